/*
 * Drives the document inbox through its public calls on a real company file and real folders:
 * files come in by scan or by ingest_file, are hashed, named and placed in the store, and get one
 * row each, which the status, rename and draft-posting calls then change. The naming and path
 * helpers and the draft fingerprints are tested without an inbox, as plain values or in a
 * temporary folder. Tests that depend on time replace the inbox's clocks, and most read the row
 * back from the inbox after a change. The later tests follow one document's drafts until the last
 * is recorded and the document turns POSTED.
 */
#include "core/inbox/doc_inbox.h"

#include "core/platform/company_slug.h"
#include "core/platform/paths.h"
#include "tests/core/inbox/inbox_fixture.h"

#include <QCryptographicHash>
#include <QTimeZone>

// Inside the namespace rather than using it: files compiled together in one
// batch must not see these names.
namespace inbox {

namespace {

// Local time, with a one-digit second so that names must pad it: the time part reads 14-32-05. As
// a fixed clock it also gives several documents the same arrival, which leaves their ids to decide
// the order.
const QDateTime kJune6 = QDateTime(QDate(2026, 6, 6), QTime(14, 32, 5));

// Works out the expected hash apart from hash_file. The result is 64 lowercase hex digits, so a
// stored hash in capitals would not compare equal.
QString sha256_hex(const QByteArray& b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

} // namespace

// The folder is the company file's own slug: a society named in Indian script
// has a file slug of its own (the one the set-up wizard shows), and two
// companies never share a folder.
TEST_F(InboxTest, FoldersBelongToTheCompanyFileSlug)
{
    // The name has no Latin letter to build a slug from, so the company file gets a generated one.
    // The inbox must take over that slug as it is and not derive one from the name.
    const QString hindi_name = QString::fromUtf8("हरित निवास");
    const Database hindi_db(generated_slug(QStringLiteral("society_"), hindi_name));
    const qint64 hindi_company = add_company(hindi_db, hindi_name);
    const DocInbox hindi(hindi_db, hindi_company, inbox_clerk(0));
    EXPECT_EQ(hindi.slug(), hindi_db.slug());
    // Both sides go through absolutePath, so a difference in how the path is spelled, such as a
    // doubled slash, does not fail the test.
    EXPECT_EQ(QDir(hindi.root()).absolutePath(), QDir(paths::user_data_dir() + QStringLiteral("/inbox/") + hindi_db.slug()).absolutePath());

    const DocInbox green = make_inbox();
    EXPECT_EQ(green.slug(), QStringLiteral("green_park"));
    EXPECT_NE(green.root(), hindi.root());
    // The folders must be there as soon as the inbox is made, before any scan or ingest. Later
    // tests write into them at once.
    for (const QString& dir : {green.incoming_dir(), green.store_dir(), green.mail_staging_dir()})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
}

TEST(InboxNames, ReadableStoredNames)
{
    // One call of nice_name and the name it must give. The strings are UTF-8 bytes, and meta stays
    // empty for sources that have no mail behind them.
    struct Case {
        const char* orig;
        const char* source;
        EmailMeta meta;
        const char* expected;
    };
    // A scan keeps nothing of the original name but its suffix: the name is the date, "scan" and
    // the time. A mail gives the date, then the sender's name, else the address, else "email",
    // then the subject, else the original stem. A file added by hand keeps its own cleaned stem
    // without a date, and becomes a dated "document" when nothing is left, as with "#$%". The
    // suffix is put in small letters, and a name without one gets .pdf.
    const Case cases[] = {
        {"Invoice.PDF", SOURCE_SCAN, {}, "2026-06-06 scan 14-32-05.pdf"},
        {"invoice.PDF", SOURCE_EMAIL, {"k@kestrel.in", "Kestrel Traders Pvt. Ltd.", "Invoice INV/2026/114 for May", ""},
         "2026-06-06 Kestrel Traders Pvt. Ltd. Invoice INV 2026 114 for May.pdf"},
        {"bill.pdf", SOURCE_EMAIL, {"", "", "May bill", ""}, "2026-06-06 email May bill.pdf"},
        {"bill.pdf", SOURCE_EMAIL, {"", "", "", ""}, "2026-06-06 email bill.pdf"},
        {"u5_scan 7.png", SOURCE_EMAIL, {"a@b.in", "", "", ""}, "2026-06-06 a b.in u5_scan 7.png"},
        // 30 characters of sender, the blank left at the cut trimmed; 40 of subject.
        {"x.pdf", SOURCE_EMAIL, {"", "Abcdefghij Klmnopqrst Uvwxyza Defgh", "S123456789 123456789 123456789 123456789 trailing", ""},
         "2026-06-06 Abcdefghij Klmnopqrst Uvwxyza S123456789 123456789 123456789 123456789.pdf"},
        {"Invoice #42 (final).PDF", SOURCE_MANUAL, {}, "Invoice 42 (final).pdf"},
        {"#$%.xlsx", SOURCE_MANUAL, {}, "2026-06-06 document.xlsx"},
        {"/some/folder/notes", SOURCE_MANUAL, {}, "notes.pdf"},
        {"\xe0\xa4\xac\xe0\xa4\xbf\xe0\xa4\xb2 2026.pdf", SOURCE_MANUAL, {}, "\xe0\xa4\xac \xe0\xa4\xb2 2026.pdf"}, // a vowel sign is no letter
    };
    // Both the original and the expected name are decoded as UTF-8. Read as Latin-1, the Hindi
    // case would compare the wrong characters.
    for (const Case& c : cases)
        EXPECT_EQ(nice_name(QString::fromUtf8(c.orig), QLatin1String(c.source), kJune6, c.meta), QString::fromUtf8(c.expected))
            << c.orig;
}

TEST(InboxNames, FragmentsAndPaths)
{
    // A run of slashes or blanks turns into a single blank and the ends are trimmed, so "  a//b  c
    // " gives "a b c".
    EXPECT_EQ(clean_fragment(QStringLiteral("  a//b  c  "), 40), QStringLiteral("a b c"));
    // No text gives no text, which lets a caller fall back to another part of the name.
    EXPECT_EQ(clean_fragment(QString(), 40), QString());
    // The cut comes before the last trim: four characters of "abc def" are "abc " with its blank,
    // and "abc" is what remains.
    EXPECT_EQ(clean_fragment(QStringLiteral("abc def"), 4), QStringLiteral("abc"));
    // Characters beyond the 16-bit plane count once and are never split.
    const QString emoji_letters = QString::fromUtf8("\xf0\x9d\x90\x80\xf0\x9d\x90\x81\xf0\x9d\x90\x82"); // three math letters
    // Each of the three letters takes two 16-bit units in a QString, so two whole letters are
    // left(4). A cut counted in units would keep just one letter for a limit of 2.
    EXPECT_EQ(clean_fragment(emoji_letters, 2), emoji_letters.left(4));

    QTemporaryDir dir;
    // A free name comes back unchanged, capitals in the suffix included. Putting the suffix in
    // small letters is the work of nice_name, not of this helper.
    EXPECT_EQ(unique_path(dir.path(), QStringLiteral("a.PDF")), dir.filePath(QStringLiteral("a.PDF")));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. From here on the plain name is taken.
    QFile(dir.filePath(QStringLiteral("a.PDF"))).open(QIODevice::WriteOnly);
    // With the file holding "a.PDF" and this folder holding "a (2).PDF", the first free number is
    // 3. A check that looked at files alone would return the folder's name.
    QDir(dir.path()).mkdir(QStringLiteral("a (2).PDF"));
    EXPECT_EQ(unique_path(dir.path(), QStringLiteral("a.PDF")), dir.filePath(QStringLiteral("a (3).PDF")))
        << "a folder counts as taken and the suffix keeps its case";

    // The expected value is taken from the bytes in memory, so this shows that hash_file reads the
    // content and that the name plays no part.
    EXPECT_EQ(hash_file(write_aged(dir.filePath(QStringLiteral("h.txt")), "hello")), sha256_hex("hello"));
}

TEST_F(InboxTest, ScanTakesSettledFilesAsScansNamedInLocalTime)
{
    // In this POSIX form the sign is reversed: -5:30 means five and a half hours ahead of UTC. The
    // zone must be set before the inbox reads a time, and it lasts until the end of the test.
    const ScopedTimeZone india("IST-5:30");
    DocInbox box = make_inbox();
    // The time is built inside the clock, and so after the zone was set. kJune6 was built at
    // program start, before this zone applied.
    box.set_clock([] { return QDateTime(QDate(2026, 6, 6), QTime(14, 32, 5)); });
    write_aged(box.incoming_dir() + QStringLiteral("/Invoice.PDF"), "first");
    write_aged(box.incoming_dir() + QStringLiteral("/z.pdf"), "second");
    write_aged(box.incoming_dir() + QStringLiteral("/readme.gif"), "not a document");
    // A folder whose name ends like a document. The scan has to look at the kind of entry as well
    // as the suffix, or it would try to take this in.
    QDir(box.incoming_dir()).mkdir(QStringLiteral("sub.pdf"));
    write_aged(box.mail_staging_dir() + QStringLiteral("/u1_bill.pdf"), "staged mail");

    // Two of the five entries count: the gif has an unsupported suffix, sub.pdf is a folder, and
    // the staged mail lies in another folder.
    EXPECT_EQ(box.scan_incoming(), 2);
    EXPECT_EQ(file_names_in(box.incoming_dir()), QStringList{QStringLiteral("readme.gif")});
    EXPECT_EQ(file_names_in(box.mail_staging_dir()), QStringList{QStringLiteral("u1_bill.pdf")}) << "the scan never reads staged mail";
    // Both files arrive in the same second and so want the same name; the second one taken gets "
    // (2)". It stands first in this list because a blank sorts before a dot.
    EXPECT_EQ(file_names_in(box.store_dir()),
              QStringList({QStringLiteral("2026-06-06 scan 14-32-05 (2).pdf"), QStringLiteral("2026-06-06 scan 14-32-05.pdf")}));

    const QList<InboxDocument> rows = box.list();
    // Stops the test here when the count is wrong, since the lines below would otherwise read from
    // an empty list.
    ASSERT_EQ(rows.size(), 2);
    // The list puts the higher id first when arrivals are equal, so the document taken first is
    // the last row.
    const InboxDocument& first = rows.last(); // Invoice.PDF, taken first by name
    EXPECT_EQ(first.orig_name, QStringLiteral("Invoice.PDF"));
    EXPECT_EQ(first.source, QStringLiteral("SCAN"));
    EXPECT_EQ(first.status, QStringLiteral("PENDING"));
    EXPECT_EQ(first.stored_name, QStringLiteral("2026-06-06 scan 14-32-05.pdf"));
    EXPECT_EQ(first.stored_path, box.store_dir() + QStringLiteral("/2026-06-06 scan 14-32-05.pdf"));
    EXPECT_EQ(first.file_hash, sha256_hex("first"));
    // A scan has no mail details, and the field is then absent, not an empty JSON object.
    EXPECT_FALSE(first.email_meta);
    // The name keeps the local time; arrived_at is UTC (India is 5:30 ahead).
    EXPECT_EQ(first.arrived_at, QStringLiteral("2026-06-06 09:02:05"));
    EXPECT_EQ(rows.first().stored_name, QStringLiteral("2026-06-06 scan 14-32-05 (2).pdf"));
}

TEST_F(InboxTest, ScanLeavesFilesStillBeingWritten)
{
    DocInbox box = make_inbox();
    // The last argument is the file's age in seconds. Zero makes it look changed just now, whereas
    // the calls without it give files old enough to be taken.
    const QString fresh = write_aged(box.incoming_dir() + QStringLiteral("/scan.pdf"), "half written", 0);
    EXPECT_EQ(box.scan_incoming(), 0);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(box.list().isEmpty());

    // Writes the same path again with the full content and an age past the settle limit. The first
    // scan must have left the file usable for this second one.
    write_aged(fresh, "whole now", SCAN_SETTLE_SECONDS + 2);
    EXPECT_EQ(box.scan_incoming(), 1);
    // A scan moves the file into the store, so it is gone from the incoming folder once taken.
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

// The scan says how many files it left because they are still being
// written, measured on its own clock against each file's last change.
TEST_F(InboxTest, ScanCountsTheFilesItLeavesStillBeingWritten)
{
    DocInbox box = make_inbox();
    // Given in UTC, so the seconds between this moment and the settle clock do not depend on the
    // zone of the machine.
    const QDateTime written(QDate(2026, 12, 19), QTime(6, 58, 20), Qt::UTC);
    for (const char* name : {"Invoice.PDF", "bill.txt"}) {
        const QString path = write_aged(box.incoming_dir() + QLatin1Char('/') + QLatin1String(name), name);
        QFile f(path);
        // setFileTime works on an open file only, hence the open. It replaces the age that
        // write_aged gave the file with the exact moment the table counts from.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    write_aged(box.incoming_dir() + QStringLiteral("/notes.exe"), "never taken, never counted");
    // The rows run in order on the same two files. At one second below the limit both are still
    // left, and at exactly the limit both are taken, so the limit itself counts as settled. At 60
    // seconds nothing is left to take or to count.
    const struct {
        int seconds_after;
        int taken;
        int still_written;
    } cases[] = {{2, 0, 2}, {SCAN_SETTLE_SECONDS - 1, 0, 2}, {SCAN_SETTLE_SECONDS, 2, 0}, {60, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds_after);
        // The settle clock is set apart from the one set_clock replaces: this one only decides how
        // long ago a file changed. It returns the written time plus the row's seconds, so no real
        // waiting is needed.
        box.set_settle_clock([&] { return written.addSecs(c.seconds_after); });
        const DocInbox::ScanResult scan = box.scan_incoming_files();
        EXPECT_EQ(scan.taken, c.taken);
        EXPECT_EQ(scan.still_written, c.still_written);
    }
    EXPECT_EQ(box.list().size(), 2);
}

TEST_F(InboxTest, ContentIsTakenOncePerCompany)
{
    DocInbox box = make_inbox();
    const QString picked = write_aged(env.path("picked/bill.pdf"), "same bytes");
    // With no source or move flag given, the file is handled as one added by hand: it is copied,
    // and its stored name comes from its own.
    const auto row = box.ingest_file(picked);
    ASSERT_TRUE(row);
    EXPECT_TRUE(QFileInfo::exists(picked)) << "a file added by hand stays where it was";
    // The copy carries over the time of the original's last change, not the time at which it was
    // copied.
    EXPECT_EQ(QFileInfo(row->stored_path).lastModified(), QFileInfo(picked).lastModified());
    // Closes the first document before its content is offered again. A check that looked only at
    // open documents would let the repeat in.
    box.mark_rejected(row->id);

    EXPECT_FALSE(box.ingest_file(picked)) << "refused whatever the first row's status";
    // A mailed attachment staged twice: the second staged copy goes.
    const QString staged = write_aged(box.mail_staging_dir() + QStringLiteral("/again.pdf"), "same bytes");
    // The repeat is reported as an empty result, not an exception. Because the call may move the
    // file, the staged copy is removed as well; the hand-picked file above stayed.
    EXPECT_FALSE(box.ingest_file(staged, QLatin1String(SOURCE_EMAIL), {}, true));
    EXPECT_FALSE(QFileInfo::exists(staged));
    // The user's file dropped in again under other names: named with the
    // document it repeats and set aside, never deleted.
    const QString dropped = write_aged(box.incoming_dir() + QStringLiteral("/other name.pdf"), "same bytes");
    // Takes the name that the dropped file would get in the duplicates folder, so that setting it
    // aside has to find a free one and must not overwrite this file.
    write_aged(box.duplicates_dir() + QStringLiteral("/other name.pdf"), "an earlier one set aside");
    const DocInbox::ScanResult scan = box.scan_incoming_files();
    EXPECT_EQ(scan.taken, 0);
    // A repeat does not count as taken. It is reported in a list of its own, so the caller can
    // name both the file and the document it matches.
    ASSERT_EQ(scan.repeats.size(), 1);
    const DocInbox::Repeat& r = scan.repeats.first();
    EXPECT_EQ(r.file_name, QStringLiteral("other name.pdf"));
    // The match is by content: the names differ, and the repeat still points to the row made from
    // bill.pdf, with that row's present status.
    EXPECT_EQ(r.doc_id, row->id);
    EXPECT_EQ(r.doc_name, QStringLiteral("bill.pdf"));
    EXPECT_EQ(r.doc_status, QLatin1String(ST_REJECTED));
    EXPECT_TRUE(r.set_aside);
    EXPECT_EQ(r.kept_at, box.duplicates_dir() + QStringLiteral("/other name (2).pdf"));
    EXPECT_FALSE(QFileInfo::exists(dropped));
    // Reads the file back to show that the move kept its bytes and that the path reported is the
    // one really used.
    QFile kept(r.kept_at);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("same bytes"));
    EXPECT_TRUE(box.scan_incoming_files().repeats.isEmpty()) << "a file set aside is not scanned again";
    EXPECT_EQ(box.list().size(), 1);

    // A second company in the same company file. Content is unique per company, not per file, so
    // the same hash may stand in both inboxes.
    const qint64 other = add_company(db, QStringLiteral("Blue Hills"));
    DocInbox theirs(db, other, inbox_clerk(user));
    EXPECT_TRUE(theirs.ingest_file(picked)) << "another company takes the same content";
}

// The store's copy is the user's alone, as the company file is, whatever
// mode the file came with, copied or moved in.
TEST_F(InboxTest, StoredDocumentsAreTheUsersAlone)
{
    DocInbox box = make_inbox();
    // Copying and moving bring the file into the store in different ways, and each could carry
    // over the source's mode, so both are tried.
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "copied");
        // The bytes must differ between the two rounds. Equal content would be refused as a repeat
        // in the second round and there would be no row to check.
        const QByteArray bytes = move ? "moved in" : "copied in";
        const QString src = write_aged(env.path(move ? "in/moved.pdf" : "in/copied.pdf"), bytes);
        // Lets group and others read the source, so there is something for the store to take away.
        ASSERT_TRUE(QFile::setPermissions(src, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                   | QFileDevice::ReadOther));
        const auto row = box.ingest_file(src, QLatin1String(SOURCE_SCAN), {}, move);
        ASSERT_TRUE(row);
        const QString stored = row->stored_path;
        // No right may remain for anyone but the owner. The next check makes sure the owner was
        // not shut out along with them.
        EXPECT_EQ(others_may(stored), QFileDevice::Permissions());
        EXPECT_TRUE(QFile::permissions(stored) & QFileDevice::ReadOwner);
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        // After a move there is no source left to look at, so this holds for the copy alone.
        if (!move) {
            EXPECT_TRUE(QFile::permissions(src) & QFileDevice::ReadOther) << "the original is left as it was";
        }
    }
}

TEST_F(InboxTest, OnlySupportedRegularFilesAreTakenIn)
{
    DocInbox box = make_inbox();
    box.set_clock([] { return kJune6; });
    const auto jpg = box.ingest_file(write_aged(env.path("in/Photo.JPG"), "jpg"));
    ASSERT_TRUE(jpg);
    // The suffix is matched whatever its case and stored in small letters, while the stem keeps
    // its capital.
    EXPECT_EQ(jpg->stored_name, QStringLiteral("Photo.jpg"));
    // An unsupported suffix, no suffix at all, and a name that is nothing but a suffix. nice_name
    // would give a name without a suffix a .pdf, so ingest_file must refuse such a file itself.
    for (const char* name : {"in/anim.gif", "in/noext", "in/.pdf"}) {
        const QString path = write_aged(env.path(QString::fromLatin1(name)), name);
        EXPECT_FALSE(box.ingest_file(path, QLatin1String(SOURCE_SCAN), {}, true)) << name;
        // A refused file stays even though the call was allowed to move it. Only a file whose
        // content is already held is removed.
        EXPECT_TRUE(QFileInfo::exists(path)) << name;
    }
    // A path with no file gives an empty result like the other refusals, so callers test the
    // result and need not catch anything.
    EXPECT_FALSE(box.ingest_file(env.path("in/missing.pdf")));
    QDir().mkpath(env.path("in/folder.pdf"));
    EXPECT_FALSE(box.ingest_file(env.path("in/folder.pdf")));
}

TEST_F(InboxTest, EmailDetailsAreStoredAsJson)
{
    DocInbox box = make_inbox();
    const EmailMeta meta{QStringLiteral("a@kestrel.in"), QString::fromUtf8("Kestrel Café"), QStringLiteral("Bill"),
                         QStringLiteral("2026-06-05")};
    const auto row = box.ingest_file(write_aged(env.path("u1_bill.pdf"), "mail"), QLatin1String(SOURCE_EMAIL), meta, true);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->email_meta.value_or(QString()),
              QStringLiteral(R"({"from": "a@kestrel.in", "from_name": "Kestrel Caf\u00e9", "subject": "Bill", "date": "2026-06-05"})"));
    EXPECT_EQ(row->source, QStringLiteral("EMAIL"));
}

// A file placed in the store whose row cannot be written goes back where it
// came from: moved files return to their folder, copies are deleted.
TEST_F(InboxTest, AFileWhoseRowCannotBeWrittenIsPutBack)
{
    DocInbox box = make_inbox();
    // Makes the insert fail after the file has been placed. A TEMP trigger belongs to this
    // connection alone and is not written to the company file.
    db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_inbox BEFORE INSERT ON inbox_documents "
                              "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    // A moved file has to travel back from the store, and a copy has to be deleted there. In both
    // cases the source exists afterwards and the store is empty, and the error still reaches the
    // caller.
    for (const bool move : {true, false}) {
        const QString src = write_aged(box.incoming_dir() + QStringLiteral("/bill.pdf"), "bytes");
        EXPECT_ANY_THROW(box.ingest_file(src, QLatin1String(SOURCE_SCAN), {}, move)) << move;
        EXPECT_TRUE(QFileInfo::exists(src)) << move;
        EXPECT_EQ(file_names_in(box.store_dir()), QStringList()) << move;
    }
    EXPECT_TRUE(box.list().isEmpty());
}

TEST_F(InboxTest, QueueListsAndCounts)
{
    DocInbox box = make_inbox();
    // All four documents get the same arrival time, so the order checked below rests on the ids
    // alone.
    box.set_clock([] { return kJune6; });
    QList<qint64> ids;
    // The number is the content as well as part of the name. Without different bytes the second
    // file would be refused and reading its id would fail.
    for (int i = 0; i < 4; ++i)
        ids << box.ingest_file(write_aged(env.path(QStringLiteral("f%1.pdf").arg(i)), QByteArray::number(i)))->id;
    // After these two calls the statuses are PENDING, CLASSIFIED, ERROR and PENDING, in the order
    // of the ids.
    box.set_classified(ids[1], QStringLiteral("purchase_invoice"), 0.9, {});
    box.mark_error(ids[2], QStringLiteral("unreadable"));

    auto ids_of = [](const QList<InboxDocument>& rows) {
        QList<qint64> out;
        for (const InboxDocument& r : rows)
            out << r.id;
        return out;
    };
    EXPECT_EQ(ids_of(box.list()), QList<qint64>({ids[3], ids[2], ids[1], ids[0]})) << "same arrival: higher id first";
    // An empty filter means no filter: all statuses are listed, not none.
    EXPECT_EQ(ids_of(box.list({})), ids_of(box.list()));
    EXPECT_EQ(ids_of(box.list({QStringLiteral("PENDING"), QStringLiteral("ERROR")})),
              QList<qint64>({ids[3], ids[2], ids[0]}));
    // Three of the four: the first and last are PENDING and the second is CLASSIFIED. The one with
    // the error is left out.
    EXPECT_EQ(box.pending_count(), 3) << "PENDING and CLASSIFIED, not ERROR";
}

TEST_F(InboxTest, StatusChanges)
{
    DocInbox box = make_inbox();
    const qint64 id = box.ingest_file(write_aged(env.path("a.pdf"), "a"))->id;

    // A long message is cut to the limit and stored, not refused, so that reporting an error does
    // not itself fail.
    box.mark_error(id, QString(1500, QLatin1Char('e')));
    EXPECT_EQ(box.get(id)->error.value_or(QString()).size(), MAX_ERROR_CHARS);
    EXPECT_EQ(box.get(id)->status, QStringLiteral("ERROR"));

    // A reading that succeeds after an error clears the error text too. The fields are written as
    // JSON in the same spaced form as the mail details.
    box.set_classified(id, QStringLiteral("purchase_invoice"), 0.75, {{QStringLiteral("party"), QStringLiteral("Kestrel")}});
    InboxDocument r = *box.get(id);
    EXPECT_EQ(r.status, QStringLiteral("CLASSIFIED"));
    EXPECT_FALSE(r.error);
    EXPECT_DOUBLE_EQ(r.ai_confidence, 0.75);
    EXPECT_EQ(r.ai_meta, QStringLiteral(R"({"party": "Kestrel"})"));

    // Correcting the type by hand changes only the type; the document stays CLASSIFIED.
    box.set_doc_type(id, QStringLiteral("debit_note"));
    EXPECT_EQ(box.get(id)->doc_type, QStringLiteral("debit_note"));
    EXPECT_EQ(box.get(id)->status, QStringLiteral("CLASSIFIED"));

    box.mark_rejected(id);
    // get returns the row as it was at the time of the call, so it is read again after each
    // change.
    r = *box.get(id);
    EXPECT_EQ(r.status, QStringLiteral("REJECTED"));
    EXPECT_FALSE(r.notes) << "an empty note is stored as NULL";
    EXPECT_EQ(r.reviewed_by_user_id, user) << "the acting user reviews";
    EXPECT_FALSE(r.reviewed_at.isEmpty());

    box.mark_posted(id);
    r = *box.get(id);
    EXPECT_EQ(r.status, QStringLiteral("POSTED"));
    // Marking a document posted without naming a voucher leaves the voucher empty, not 0.
    EXPECT_FALSE(r.voucher_id);
    EXPECT_EQ(r.reviewed_by_user_id, user);

    // Another company's row is neither read nor changed.
    const qint64 other = add_company(db, QStringLiteral("Blue Hills"));
    DocInbox theirs(db, other, inbox_clerk(user));
    // Changing another company's row does nothing and raises no error. The check on the last line
    // shows that the row kept its status.
    theirs.mark_error(id, QStringLiteral("not yours"));
    EXPECT_FALSE(theirs.get(id));
    EXPECT_EQ(box.get(id)->status, QStringLiteral("POSTED"));
}

TEST_F(InboxTest, RenamingTheManagedCopy)
{
    DocInbox box = make_inbox();
    const auto a = box.ingest_file(write_aged(env.path("a.PDF"), "a"));
    const auto b = box.ingest_file(write_aged(env.path("b.pdf"), "b"));
    // The new stem is cleaned like other names, so the slash becomes a blank. The caller gives no
    // suffix; the document keeps its own.
    box.rename_stored(b->id, QStringLiteral("Kestrel INV/114"));
    EXPECT_EQ(box.get(b->id)->stored_name, QStringLiteral("Kestrel INV 114.pdf"));
    // The other document holds this name by now, so a number is added and its file is not
    // overwritten.
    box.rename_stored(a->id, QStringLiteral("Kestrel INV 114"));
    const InboxDocument renamed = *box.get(a->id);
    EXPECT_EQ(renamed.stored_name, QStringLiteral("Kestrel INV 114 (2).pdf"));
    EXPECT_TRUE(QFileInfo::exists(renamed.stored_path));
    EXPECT_EQ(renamed.orig_name, QStringLiteral("a.PDF"));

    box.rename_stored(a->id, QStringLiteral("///"));
    // Compares the whole row, so a change in a path or another field would show up as well as one
    // in the name.
    EXPECT_TRUE(*box.get(a->id) == renamed) << "a stem that cleans to nothing changes nothing";
    // With the stored file gone there is nothing to rename. The row then keeps its old name and
    // does not point to a file that was never made.
    QFile::remove(renamed.stored_path);
    box.rename_stored(a->id, QStringLiteral("Other"));
    EXPECT_EQ(box.get(a->id)->stored_name, renamed.stored_name);
}

// Scan, add and every status change need edit_accounts of the acting user.
TEST_F(InboxTest, ChangesNeedThePermissionToEditAccounts)
{
    // The row is added by an inbox whose user may edit accounts; the one without the permission
    // then works on the same company file.
    const qint64 id = make_inbox().ingest_file(write_aged(env.path("a.pdf"), "a"))->id;
    DocInbox box = make_inbox(false);
    const QString dropped = write_aged(box.incoming_dir() + QStringLiteral("/b.pdf"), "b");
    // Each entry is one call that changes something. The last passes an empty draft key and still
    // expects the permission message, so the permission must be checked before the arguments. A
    // new changing call on the inbox belongs in this list.
    const std::function<void()> actions[] = {
        [&] { box.scan_incoming(); },
        [&] { box.ingest_file(dropped); },
        [&] { box.set_classified(id, QStringLiteral("other"), 0.5, {}); },
        [&] { box.set_doc_type(id, QStringLiteral("other")); },
        [&] { box.mark_posted(id); },
        [&] { box.mark_rejected(id, QStringLiteral("no")); },
        [&] { box.mark_error(id, QStringLiteral("x")); },
        [&] { box.rename_stored(id, QStringLiteral("x")); },
        [&] { box.record_posted_draft(id, DraftKey{}, 0); },
    };
    for (const auto& act : actions)
        EXPECT_TRUE(user_error_of(act).startsWith(QStringLiteral("You do not have permission to")));
    // Nothing was moved or changed by the refused calls. That list and get answer here also shows
    // that reading does not need the permission.
    EXPECT_TRUE(QFileInfo::exists(dropped));
    EXPECT_EQ(box.list().size(), 1);
    EXPECT_EQ(box.get(id)->status, QStringLiteral("PENDING"));
}

TEST(InboxDrafts, FingerprintsIgnoreTheNewMarkerAndCountRepeats)
{
    auto draft = [](const char* dr, double amount) {
        return QVariantMap{{QStringLiteral("voucher_type"), QStringLiteral("PAYMENT")},
                           {QStringLiteral("date"), QStringLiteral("2026-06-01")},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("dr_ledger"), QString::fromLatin1(dr)},
                           {QStringLiteral("cr_ledger"), QStringLiteral("HDFC Bank")},
                           {QStringLiteral("confidence"), 0.9}};
    };
    // The amount is held in whole cents, so 1200.004 and 1200.0 both become 120000. With the (NEW)
    // marker dropped, the first two drafts have equal fingerprints.
    const QList<DraftKey> keys =
        draft_keys({draft("Rent (NEW)", 1200.004), draft("Rent", 1200.0), draft("Power", 99.5)});
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0].fingerprint, keys[1].fingerprint);
    EXPECT_EQ(keys[0].fingerprint.dr_ledger, QStringLiteral("Rent"));
    EXPECT_EQ(keys[0].fingerprint.amount_cents, 120000);
    // The occurrence counts earlier drafts with an equal fingerprint, starting at 0. The first two
    // get 0 and 1, and the third starts again at 0 because its fingerprint is new.
    EXPECT_EQ(keys[0].occurrence, 0);
    EXPECT_EQ(keys[1].occurrence, 1) << "the second equal draft is another draft";
    EXPECT_EQ(keys[2].occurrence, 0);
    EXPECT_EQ(ledger_name_without_new(QStringLiteral("  Office Rent (NEW) ")), QStringLiteral("Office Rent"));
}

// Posted drafts are kept in the company file, so a draft counts as posted
// whichever reading produced it, after a restart too.
TEST_F(InboxTest, PostedDraftsAreRecordedInTheCompanyFile)
{
    DocInbox box = make_inbox();
    const qint64 id = box.ingest_file(write_aged(env.path("a.pdf"), "a"))->id;
    auto draft = [](const char* dr, double amount) {
        return QVariantMap{{QStringLiteral("voucher_type"), QStringLiteral("JOURNAL")},
                           {QStringLiteral("date"), QStringLiteral("2026-06-01")},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("dr_ledger"), QString::fromLatin1(dr)},
                           {QStringLiteral("cr_ledger"), QStringLiteral("Kestrel (NEW)")}};
    };
    const QList<QVariantMap> first_reading = {draft("Rent", 500), draft("Power", 80)};
    const QList<DraftKey> keys = draft_keys(first_reading);
    box.record_posted_draft(id, keys[1], 0);
    // One of the two drafts is recorded, which is not enough: each draft of the reading must have
    // its record.
    EXPECT_FALSE(box.all_drafts_posted(id, first_reading));

    // Inside a transaction that does not stay, nothing is recorded.
    {
        // The transaction is never committed, so leaving the block rolls it back. The record must
        // take part in the caller's transaction; committed by itself, it would remain.
        Transaction tx(db);
        box.record_posted_draft(id, keys[0], 0);
    }
    EXPECT_EQ(box.posted_drafts(id), QSet<DraftKey>{keys[1]});

    box.record_posted_draft(id, keys[0], 0);
    // A new inbox on the same database has nothing in memory from the first one, so its answer has
    // to come from the stored records.
    const DocInbox after_restart = make_inbox();
    const QList<QVariantMap> second_reading = {draft("Power (NEW)", 80.0), draft("Rent", 500.0)};
    EXPECT_TRUE(after_restart.all_drafts_posted(id, second_reading)) << "another reading, another order";
    // Two equal drafts need the occurrences 0 and 1, and only 0 has been recorded.
    EXPECT_FALSE(after_restart.all_drafts_posted(id, {draft("Rent", 500), draft("Rent", 500)}))
        << "a second equal draft is not the first";
    EXPECT_ANY_THROW(box.record_posted_draft(id, keys[0], 0)) << "recorded once";

    // The lowest id is the Power draft, recorded first. Its amount of 80 is stored as 8000 cents,
    // and its credit ledger without the (NEW) marker.
    const Row rec = db.execute(QStringLiteral("SELECT * FROM inbox_posted_drafts WHERE document_id=? ORDER BY id"), {id})
                        .rows()
                        .first();
    EXPECT_EQ(rec.integer(u"user_id"), user);
    EXPECT_EQ(rec.text(u"cr_ledger"), QStringLiteral("Kestrel"));
    EXPECT_EQ(rec.integer(u"amount_cents"), 8000);
    EXPECT_TRUE(QDateTime::fromString(rec.text(u"posted_at"), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
}

// Approving a draft records it and, with the last one, posts the document
// with that voucher; all inside the voucher's own transaction.
TEST_F(InboxTest, ApprovingTheLastDraftPostsTheDocument)
{
    DocInbox box = make_inbox();
    const qint64 id = box.ingest_file(write_aged(env.path("a.pdf"), "a"))->id;
    auto draft = [](double amount) {
        return QVariantMap{{QStringLiteral("voucher_type"), QStringLiteral("JOURNAL")},
                           {QStringLiteral("date"), QStringLiteral("2026-06-01")},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("dr_ledger"), QStringLiteral("Rent")},
                           {QStringLiteral("cr_ledger"), QStringLiteral("Cash")}};
    };
    // The first and third drafts are equal and differ only in their occurrence. Posting the third
    // before the first checks that the two are not mixed up.
    const QList<QVariantMap> drafts = {draft(10), draft(20), draft(10)};
    // Inserts and commits a bare voucher, so that each approval below has the id of a real row to
    // refer to.
    auto voucher = [&](const char* no) {
        Transaction tx(db);
        const qint64 v = tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, "
                                                   "voucher_date) VALUES (?, 'JOURNAL', ?, '2026-06-01')"),
                                    {company, QString::fromLatin1(no)})
                             .lastrowid();
        tx.commit();
        return v;
    };
    const qint64 v1 = voucher("J1");
    const qint64 v2 = voucher("J2");
    const qint64 v3 = voucher("J3");

    {
        // Left without a commit, so the record made inside is rolled back, and the same draft can
        // be approved again further down.
        Transaction outer(db); // a voucher whose posting fails takes its record with it
        EXPECT_FALSE(box.record_approved_draft(id, drafts, 1, v1));
    }
    EXPECT_TRUE(box.posted_drafts(id).isEmpty());

    EXPECT_FALSE(box.record_approved_draft(id, drafts, 1, v1));
    // The second approval of a draft is refused with a message meant for the user, even under the
    // same voucher.
    EXPECT_EQ(user_error_of([&] { box.record_approved_draft(id, drafts, 1, v1); }),
              QStringLiteral("This draft has been posted already."));
    EXPECT_FALSE(box.record_approved_draft(id, drafts, 2, v2));
    // Two of three are recorded and the document is still open. The next call completes the set,
    // returns true and posts the document.
    EXPECT_EQ(box.get(id)->status, QStringLiteral("PENDING"));
    EXPECT_TRUE(box.record_approved_draft(id, drafts, 0, v3));
    const InboxDocument posted = *box.get(id);
    EXPECT_EQ(posted.status, QStringLiteral("POSTED"));
    EXPECT_EQ(posted.voucher_id.value_or(0), v3) << "the last voucher";
    EXPECT_EQ(posted.reviewed_by_user_id, user);
}

} // namespace inbox
