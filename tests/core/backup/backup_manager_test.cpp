/*
 * Checks how a company's backup sets are made, logged, pruned and restored, working on real files
 * in a temporary data folder. BackupManagerTest seeds a company with two vouchers and hands out
 * managers that run on a clock moved by hand, so names, stamps and day counts can be foretold.
 * RestoreTest takes a backup and then changes books, store and folders, so that each part shows
 * whether it is today's or the backup's. Hooks and fault points throw at chosen moments to play a
 * failure or a killed program. copy_written_hook and set_fault are global and must be set back to
 * null after use.
 */
#include "core/backup/backup_manager.h"

#include "core/backup/sqlite_copy.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "tests/support/backup_company.h"
#include "tests/support/test_env.h"
#include "tests/support/zip_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace backup;

namespace {

// A clock the test moves by hand.
struct FakeClock {
    QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 12));
    // The function holds a pointer to this clock, so managers already made see each later change
    // of now, and the clock must outlive them.
    std::function<QDateTime()> fn()
    {
        return [this] { return now; };
    }
};

// Gives the entry names in sorted order, so a comparison does not hang on the order of writing. An
// archive that cannot be opened gives an empty list, the same as an archive without entries;
// callers check existence separately.
QStringList zip_names(const QString& path)
{
    QStringList out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        out << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
    // Closes the archive without writing anything to it.
    zip_discard(z);
    out.sort();
    return out;
}

// A mask to AND with a file's permissions: a result of zero means that nobody but the owner can
// read, write or run it.
QFileDevice::Permissions others_and_group()
{
    return QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
         | QFileDevice::WriteOther | QFileDevice::ExeOther;
}

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected text fails instead of stopping the run.
QString read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Owns the company and the clock that the managers of a test share. Tests move the clock
// themselves, since two backups in one second get different names.
class BackupManagerTest : public TempEnvTest {
protected:
    // The two payments are the two vouchers that later counts start from.
    void SetUp() override
    {
        company = std::make_unique<BackupCompany>();
        company->pay(100.0);
        company->pay(200.0);
    }
    // Makes a new manager on each call. The default actor may do everything the tests need;
    // permission tests pass one with fewer rights.
    std::unique_ptr<BackupManager> manager(Actor actor = Actor::books_owner())
    {
        auto m = std::make_unique<BackupManager>(company->db.path(), company->db.slug(), std::move(actor));
        m->set_clock(clock.fn());
        return m;
    }
    QString backups_dir() const { return env.data_dir() + QStringLiteral("/backups"); }

    std::unique_ptr<BackupCompany> company;
    FakeClock clock;
};

} // namespace

// ---------------------------------------------------------------- sets

TEST_F(BackupManagerTest, SetHoldsTheCompanyFileAndWhatTheCompanyHasBesideIt)
{
    const struct {
        const char* name;
        bool store;
        bool documents;
        bool inbox;
    } cases[] = {
        {"company file alone", false, false, false},
        {"with a document store", true, false, false},
        {"with documents", false, true, false},
        {"with store, documents and inbox", true, true, true},
    };
    // The sets of earlier cases stay in the folder, so the list is expected to grow by one with
    // each case.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left beside the company file, so each set holds just what
        // its own row asks for.
        QDir(company->documents_dir()).removeRecursively();
        QDir(env.data_dir() + "/inbox").removeRecursively();
        QFile::remove(company->store_path());
        if (c.store)
            company->stock_store(QString(5000, 'x'));
        if (c.documents) {
            write_text(company->documents_dir() + "/minutes.pdf", "%PDF minutes");
            write_text(company->documents_dir() + "/2025/agm.pdf", "%PDF agm");
        }
        if (c.inbox)
            write_text(env.data_dir() + "/inbox/green_park/incoming/bill.png", "png");
        // An empty inbox folder is no reason for an archive.
        QDir().mkpath(env.data_dir() + "/inbox/green_park/store");

        // A minute further for each case gives each set its own stem: the first is
        // green_park_20250305_140812.
        clock.now = clock.now.addSecs(60);
        auto m = manager();
        const QString path = m->create_backup();
        ++n;
        const QString stem = backups_dir() + "/green_park_" + clock.now.toString("yyyyMMdd_HHmmss");
        EXPECT_EQ(path, stem + ".db");
        EXPECT_EQ(voucher_count(path), 2);
        EXPECT_EQ(QFileInfo::exists(stem + "_store.db"), c.store);
        EXPECT_EQ(QFileInfo::exists(stem + "_files.zip"), c.documents || c.inbox);
        QStringList expected_entries;
        if (c.documents)
            expected_entries << "documents/2025/agm.pdf" << "documents/minutes.pdf";
        if (c.inbox)
            expected_entries << "inbox/incoming/bill.png";
        // Without an archive both sides are empty lists, so this line holds for each of the four
        // cases.
        EXPECT_EQ(zip_names(stem + "_files.zip"), expected_entries);

        qint64 set_size = 0;
        for (const QString& f : QStringList{stem + ".db", stem + "_store.db", stem + "_files.zip"}) {
            // QFileInfo gives size 0 for a missing file, so the sum covers the files that the set
            // really has.
            set_size += QFileInfo(f).size();
            if (QFileInfo::exists(f))
                EXPECT_EQ(QFileInfo(f).permissions() & others_and_group(), QFileDevice::Permissions()) << f.toStdString();
        }
        const QVector<BackupEntry> list = m->list_backups();
        ASSERT_EQ(list.size(), n);
        // The newest entry comes first, and its path is logged with the platform's own separators.
        EXPECT_EQ(list.front().path, QDir::toNativeSeparators(path));
        EXPECT_EQ(list.front().size_bytes, set_size);
        EXPECT_EQ(QFileInfo(backups_dir()).permissions() & others_and_group(), QFileDevice::Permissions());
        // The copy stands alone: no write-ahead log is needed to read it.
        EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    }
}

TEST_F(BackupManagerTest, CopyHoldsCommittedWorkStillInTheWriteAheadLog)
{
    // A writer that never lets its log be folded into the file.
    const Database writer = Database::at_path(company->db.path());
    // With automatic checkpoints off, the 20 payments stay in the -wal file, and a plain copy of
    // the .db file would miss them.
    writer.execute("PRAGMA wal_autocheckpoint=0");
    for (int i = 0; i < 20; ++i)
        company->pay(10.0 + i, "in the log", &writer);
    ASSERT_GT(QFileInfo(company->db.path() + "-wal").size(), 0);

    const QString path = manager()->create_backup();
    // The 2 payments of SetUp and the 20 from the log.
    EXPECT_EQ(voucher_count(path), 22);
    EXPECT_EQ(voucher_count(path, "narration = 'in the log'"), 20);
}

TEST_F(BackupManagerTest, CopyTakenWhileAnotherThreadPostsIsWholeAndHoldsWhatWasCommittedBefore)
{
    std::atomic<bool> stop{false};
    // Starts at 2 for SetUp's vouchers. It is raised after pay() has returned, so it may lag one
    // behind the books but never runs ahead of them.
    std::atomic<qint64> committed{2};
    std::thread writer([&] {
        // The writer uses a connection of its own, opened and closed on its own thread.
        const Database own = Database::at_path(company->db.path());
        while (!stop) {
            company->pay(5.0, "during", &own);
            ++committed;
        }
        own.close();
    });
    // Waits until the writer is well under way, so the copy really is taken in the middle of its
    // postings.
    while (committed < 30)
        std::this_thread::yield();
    // Read before the copy starts: whatever was committed by now has to be in it.
    const qint64 before = committed.load();
    auto m = manager();
    const BackupSet set = m->make_copy(QString());
    stop = true;
    writer.join();
    const qint64 copied = voucher_count(set.db_file);
    EXPECT_GE(copied, before);
    // The upper bound is read after the join, when the counter has caught up. Read earlier, it
    // could be one short of a voucher that is already in the copy.
    EXPECT_LE(copied, committed.load());
    // Every copied voucher has its lines: the copy is one snapshot.
    EXPECT_EQ(voucher_count(set.db_file, "id NOT IN (SELECT voucher_id FROM voucher_lines)"), 0);

    // Put back, it is those books: every voucher whole and balanced.
    RestoreHooks hooks;
    // Restoring replaces the live files, so the company's connections have to be closed first; the
    // manager leaves that to this hook.
    hooks.close_company = [&] { company->db.close_all(); };
    m->restore_backup(set.db_file, company->company_id, hooks);
    const QString live = company->db.path();
    EXPECT_EQ(voucher_count(live), copied);
    EXPECT_EQ(voucher_count(live, "id NOT IN (SELECT voucher_id FROM voucher_lines)"), 0);
    // Debits and credits of a voucher may differ by up to 0.001, which leaves room for rounding in
    // the sums.
    EXPECT_EQ(voucher_count(live, "id IN (SELECT voucher_id FROM voucher_lines GROUP BY voucher_id "
                                  "HAVING abs(sum(dr_amount) - sum(cr_amount)) > 0.001)"),
              0);
}

TEST_F(BackupManagerTest, BackupsInTheSameSecondTakeNumberedStems)
{
    // The clock is not moved here, so all three backups want the stem of 14:07:12; the second and
    // third get _2 and _3.
    auto m = manager();
    const QString stem = backups_dir() + "/green_park_20250305_140712";
    EXPECT_EQ(m->create_backup(), stem + ".db");
    EXPECT_EQ(m->create_backup(), stem + "_2.db");
    EXPECT_EQ(m->create_backup(), stem + "_3.db");
    EXPECT_EQ(m->list_backups().size(), 3);
}

TEST_F(BackupManagerTest, BackupNeedsEditAccounts)
{
    Actor reader;
    // This user may change settings but not accounts. Making a backup and restoring one hang on
    // different rights, so can_restore is true for the very user who cannot make a backup.
    reader.user_id = 7;
    reader.permissions = {"view_reports", "edit_settings"};
    const struct {
        const char* name;
        Actor actor;
        bool may_restore;
    } cases[] = {{"a user without the right", reader, true}, {"no user", Actor{}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = manager(c.actor);
        EXPECT_FALSE(m->can_backup());
        EXPECT_EQ(m->can_restore(), c.may_restore);
        EXPECT_EQ(user_error_of([&] { m->create_backup(); }), "You do not have permission to make a backup.");
        EXPECT_EQ(user_error_of([&] { m->make_copy(QString()); }), "You do not have permission to make a backup.");
        // The refusal comes before any work on the disk: not even the folder is made.
        EXPECT_FALSE(QFileInfo::exists(backups_dir()));
    }
}

TEST_F(BackupManagerTest, FailedCopyLeavesNoFilesAndNoEntry)
{
    auto m = manager();
    // A plain file stands where a parent folder would be needed, so the target folder cannot be
    // created.
    const QString blocked = env.path("blocked");
    write_text(blocked, "a file where a folder should be");
    EXPECT_FALSE(user_error_of([&] { m->create_backup(blocked + "/sub"); }).isEmpty());
    EXPECT_TRUE(m->list_backups().isEmpty());
    // The log is written for finished backups, so a failed first one does not even create it.
    EXPECT_FALSE(QFileInfo::exists(env.data_dir() + "/backup_log.json"));
}

namespace {

// The file's bytes with `from` replaced by `to` (of the same length) once.
void replace_bytes_in_file(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(from);
    // If the text were not in the file, nothing would be changed and the test would prove nothing,
    // so that counts as a failure.
    ASSERT_GE(at, 0);
    // Puts the new bytes over the old ones at the same place; with equal lengths the file keeps
    // its size and its later bytes do not move.
    bytes.replace(at, to.size(), to);
    f.seek(0);
    f.write(bytes);
}

// Runs SQLite's own check, which answers "ok" for a well-formed file. It opens a connection on the
// path, so the test gives it a copy set aside and not the backup under test.
QString integrity_of(const QString& path)
{
    Connection conn(path);
    return conn.execute(QStringLiteral("PRAGMA integrity_check")).scalar().toString();
}

} // namespace

// A copy is sound when its structure holds and every page on the disk is the
// one written: a copy that reads back otherwise is refused, however well
// formed it is, and so are books whose structure is damaged. Neither leaves
// a file or an entry behind.
TEST_F(BackupManagerTest, ACopyIsRefusedUnlessItsPagesReadBackAsWrittenAndItsStructureHolds)
{
    // Puts a word into the books that the first case can find and alter in the copy's bytes.
    company->pay(300.0, "Rent for the clubhouse");
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString refusal;
    } cases[] = {
        {"a page changed on the disk",
         [&] {
             // Runs after the copy is written and before it is read back, which is the moment when
             // a bad disk would change a page. One letter changes and the length stays.
             copy_written_hook = [](const QString& copy) {
                 replace_bytes_in_file(copy, "clubhouse", "clubhousf");
                 // Well formed still: the whole integrity check passes it.
                 const QString aside = copy + ".aside";
                 QFile::copy(copy, aside);
                 EXPECT_EQ(integrity_of(aside), "ok");
                 QFile::remove(aside);
             };
         },
         "does not read back as it was written (page "},
        {"books damaged in their structure",
         [&] {
             const QString live = company->db.path();
             // Page size and root page are asked for while the company is still open; they give
             // the place in the file to damage.
             const int page_size = company->db.execute("PRAGMA page_size").scalar().toInt();
             const int root = company->db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'vouchers'").scalar().toInt();
             // Folds the log into the file first. Otherwise a newer version of the page in the log
             // could cover the damage made in the file.
             company->db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
             company->db.close_all();
             // The count of fragmented bytes in the header of the vouchers' page.
             QFile f(live);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // SQLite counts pages from 1, so page n starts at (n - 1) times the page size: with
             // root page 5 and pages of 4096 bytes the byte changed is 16384 + 7 = 16391.
             f.seek(qint64(root - 1) * page_size + 7);
             f.write(QByteArray(1, char(37)));
         },
         "failed its integrity check: "},
    };
    // The order matters: the second case damages the live books themselves, so no case that needs
    // sound books can follow it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto m = manager();
        const QString refused = user_error_of([&] { m->create_backup(); });
        // The hook is global, so it is cleared before the next case makes its copy.
        copy_written_hook = nullptr;
        EXPECT_TRUE(refused.contains(c.refusal)) << refused.toStdString();
        EXPECT_TRUE(m->list_backups().isEmpty());
        // Hidden files are listed as well, so a temporary file left behind would show.
        EXPECT_EQ(QDir(backups_dir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// ---------------------------------------------------------------- retention

TEST_F(BackupManagerTest, DefaultFolderKeepsTwelveSetsAndPrunesTheOldestWhole)
{
    // Gives each set an archive, so that pruning has more than the company file to remove.
    write_text(company->documents_dir() + "/deed.pdf", "%PDF deed");
    auto m = manager();
    const QString elsewhere = env.path("usb");
    QStringList made;
    // Three sets go to a folder the user chose. They are the oldest of all, and still they must
    // not count towards the limit.
    for (int i = 0; i < 3; ++i) {
        clock.now = clock.now.addSecs(1);
        m->create_backup(elsewhere);
    }
    for (int i = 0; i < 12; ++i) {
        clock.now = clock.now.addSecs(1);
        made << m->create_backup();
    }
    // 3 in the chosen folder and 12 in the default one, just at the limit: nothing has been pruned
    // yet.
    EXPECT_EQ(m->list_backups().size(), 15);
    ASSERT_TRUE(QFileInfo::exists(files_zip_of_set(made.front())));

    clock.now = clock.now.addSecs(1);
    // The thirteenth default set pushes out the first, so the list stays at 3 + 12 = 15.
    made << m->create_backup();
    const QVector<BackupEntry> list = m->list_backups();
    EXPECT_EQ(list.size(), 15);
    // The oldest default set went, its archive with it; the chosen folder's stay.
    EXPECT_FALSE(QFileInfo::exists(made.front()));
    EXPECT_FALSE(QFileInfo::exists(files_zip_of_set(made.front())));
    EXPECT_EQ(QDir(elsewhere).entryList({"*.db"}).size(), 3);
    for (const BackupEntry& e : list)
        EXPECT_NE(e.path, QDir::toNativeSeparators(made.front()));

    // A backup into a chosen folder prunes nothing, even into the default one.
    clock.now = clock.now.addSecs(1);
    // The folder is the default one, but it is named by the caller, which makes it a chosen
    // folder: the list grows to 16.
    m->create_backup(backups_dir());
    EXPECT_EQ(m->list_backups().size(), 16);
}

TEST_F(BackupManagerTest, OneSetIsPrunedPerBackupAndAMissingFileIsDroppedQuietly)
{
    // Fifteen default entries left by a hand edit, the first one's file gone.
    QJsonArray entries;
    // Stamps run from 2025-01-01 to 2025-01-15, so entry 0 is the oldest.
    for (int i = 0; i < 15; ++i)
        entries.append(QJsonObject{{"timestamp", QString("2025-01-%1T10:00:00").arg(i + 1, 2, 10, QChar('0'))},
                                   {"path", QDir::toNativeSeparators(backups_dir() + QString("/green_park_old_%1.db").arg(i))},
                                   {"size_bytes", 10}});
    // Starts at 1: the file of entry 0 is the missing one.
    for (int i = 1; i < 15; ++i)
        write_text(backups_dir() + QString("/green_park_old_%1.db").arg(i), "old");
    write_text(env.data_dir() + "/backup_log.json", QJsonDocument(QJsonObject{{"green_park", entries}}).toJson());
    auto m = manager();
    m->create_backup();
    const QVector<BackupEntry> list = m->list_backups();
    // 15 old entries and the new one make 16, and one is dropped. The list stays above the limit
    // of twelve, as a single backup removes no more than one set.
    EXPECT_EQ(list.size(), 15);
    // Entry 0 went although its file was already gone, so the oldest left is entry 1, with its
    // file untouched.
    EXPECT_EQ(list.back().path, QDir::toNativeSeparators(backups_dir() + "/green_park_old_1.db"));
    EXPECT_TRUE(QFileInfo::exists(backups_dir() + "/green_park_old_1.db"));
}

// ---------------------------------------------------------------- log

TEST_F(BackupManagerTest, LogKeepsItsFormatAndIsWrittenWhole)
{
    // The quarter second shows how fractions are logged: as .250000, while the second backup, on a
    // whole second, gets no fraction at all.
    clock.now = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 12, 250));
    auto m = manager();
    // A folder name with a letter outside ASCII, to show that the log escapes it.
    const QString dest = env.path("Sicherung B\u00e4ckups");
    const QString path = m->create_backup(dest);
    clock.now = QDateTime(QDate(2025, 3, 6), QTime(9, 0, 0));
    m->create_backup();
    const QString text = read_all(env.data_dir() + "/backup_log.json");
    // In the log the letter stands as a backslash, u and four hex digits, so the path is turned
    // into that form before comparing.
    const QString escaped = QString(QDir::toNativeSeparators(path)).replace(QString("\u00e4"), QString("\\u00e4"));
    EXPECT_TRUE(text.startsWith("{\n  \"green_park\": [\n    {\n      \"timestamp\": \"2025-03-05T14:07:12.250000\",\n"
                                "      \"path\": \"" + escaped + "\",\n      \"size_bytes\": "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\"timestamp\": \"2025-03-06T09:00:00\",")) << text.toStdString();
    // Checked over the whole text, not just the path: each character lies below 128.
    for (const QChar ch : text)
        EXPECT_LT(ch.unicode(), 128);
    EXPECT_EQ(QFileInfo(env.data_dir() + "/backup_log.json").permissions() & others_and_group(),
              QFileDevice::Permissions());
    // Written through a temporary file and a rename: nothing else is left.
    EXPECT_EQ(QDir(env.data_dir()).entryList({"backup_log*"}, QDir::Files), QStringList{"backup_log.json"});
}

TEST_F(BackupManagerTest, UnreadableLogIsSetAsideAndCountsAsEmpty)
{
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"not JSON", "{ \"green_park\": [ {\"timestamp\": "},
        {"an array at the top", "[1, 2, 3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before set aside, so the check below sees this case's file.
        QFile::remove(env.data_dir() + "/backup_log.json.bad");
        write_text(env.data_dir() + "/backup_log.json", c.text);
        auto m = manager();
        EXPECT_TRUE(m->list_backups().isEmpty());
        EXPECT_EQ(m->last_backup_display(), "Never");
        // -1 stands for no backup known, which is not the same as 0, a backup made today.
        EXPECT_EQ(m->days_since_backup(), -1);
        EXPECT_TRUE(m->needs_reminder());
        // The unreadable text is kept byte for byte under the .bad name before a new log takes its
        // place.
        EXPECT_EQ(read_all(env.data_dir() + "/backup_log.json.bad").toUtf8(), c.text);
        // A new log is begun with this one backup: the broken text does not stop the manager from
        // saving.
        m->create_backup();
        const QJsonDocument doc = QJsonDocument::fromJson(read_all(env.data_dir() + "/backup_log.json").toUtf8());
        EXPECT_EQ(doc.object().value("green_park").toArray().size(), 1);
        QFile::remove(env.data_dir() + "/backup_log.json");
    }
}

TEST_F(BackupManagerTest, AnotherManagersEntriesSurviveASave)
{
    BackupCompany other(QStringLiteral("lake_view"));
    // This manager exists before the other company's backup is logged. If it saved only the
    // entries of its own company, lake_view's would be lost from the file that both share.
    auto mine = manager();
    BackupManager theirs(other.db.path(), other.db.slug());
    theirs.create_backup();
    mine->create_backup();
    const QJsonObject top = QJsonDocument::fromJson(read_all(env.data_dir() + "/backup_log.json").toUtf8()).object();
    EXPECT_EQ(top.value("lake_view").toArray().size(), 1);
    EXPECT_EQ(top.value("green_park").toArray().size(), 1);
}

// ---------------------------------------------------------------- reminder

TEST_F(BackupManagerTest, ReminderAndDisplayFollowTheLastEntryAndTheClock)
{
    // Days are counted against the clock's 5 March 2025 by calendar date, not in spans of 24
    // hours: 23:59 the evening before is 1 day ago, though just over 14 hours have passed. With no
    // preference set a reminder is due at 7 days and not at 6. A threshold of 0 turns reminders
    // off, and the text "14" counts as the number. A stamp after today counts as 0 days.
    const struct {
        const char* name;
        const char* last; // nullptr: no entry
        QJsonValue threshold;
        int days;
        bool due;
        const char* display;
    } cases[] = {
        {"never backed up", nullptr, QJsonValue(QJsonValue::Undefined), -1, true, "Never"},
        {"never, reminders off", nullptr, QJsonValue(0), -1, false, "Never"},
        {"backed up long ago, reminders off", "2024-01-01T10:00:00", QJsonValue(0), 429, false, "01 Jan 2024  10:00"},
        {"earlier today, threshold 1", "2025-03-05T08:30:00.500000", QJsonValue(1), 0, false, "05 Mar 2025  08:30"},
        {"yesterday 23:59, threshold 1", "2025-03-04T23:59:00", QJsonValue(1), 1, true, "04 Mar 2025  23:59"},
        {"six days ago", "2025-02-27T14:07:00", QJsonValue(QJsonValue::Undefined), 6, false, "27 Feb 2025  14:07"},
        {"seven days ago", "2025-02-26T14:07:00", QJsonValue(QJsonValue::Undefined), 7, true, "26 Feb 2025  14:07"},
        {"threshold as text", "2025-02-26T14:07:00", QJsonValue("14"), 7, false, "26 Feb 2025  14:07"},
        {"unreadable stamp", "last Tuesday", QJsonValue(QJsonValue::Undefined), -1, true, "Unknown"},
        {"dated after today", "2025-03-09T10:00:00", QJsonValue(1), 0, false, "09 Mar 2025  10:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().remove("backup_reminder_days");
        // An undefined threshold leaves the preference unset, so the manager's default applies.
        if (!c.threshold.isUndefined())
            prefs().set("backup_reminder_days", c.threshold);
        QJsonObject top;
        // With no last stamp the log is written as an empty object, without the company's key.
        if (c.last)
            top.insert("green_park", QJsonArray{QJsonObject{{"timestamp", c.last}, {"path", "/nowhere/x.db"}, {"size_bytes", 1}}});
        write_text(env.data_dir() + "/backup_log.json", QJsonDocument(top).toJson());
        auto m = manager();
        EXPECT_EQ(m->days_since_backup(), c.days);
        EXPECT_EQ(m->needs_reminder(), c.due);
        EXPECT_EQ(m->last_backup_display(), c.display);
    }
    // The preference is taken away again so that it does not reach other tests.
    prefs().remove("backup_reminder_days");
}

// ---------------------------------------------------------------- restore

namespace {

// Sets up a company that has moved on since its backup. The backup holds 2 vouchers, store v1 and
// the v1 files; the live company has 4 vouchers, v1 and v2 in its store, changed files, a log not
// folded in and an unfinished posting.
class RestoreTest : public BackupManagerTest {
protected:
    void SetUp() override
    {
        BackupManagerTest::SetUp();
        write_text(company->documents_dir() + "/deed.pdf", "%PDF deed v1");
        write_text(env.data_dir() + "/inbox/green_park/incoming/bill.png", "bill v1");
        company->stock_store("v1");
        // Taken while everything is at v1; the changes that follow must come after this line, or
        // the backup would hold them too.
        backup_path = manager()->create_backup();
        // An hour further, so what a restore makes cannot share a stamp with the backup.
        clock.now = clock.now.addSecs(3600);
        // What happens after the backup.
        company->db.execute("UPDATE vouchers SET narration = 'changed after the backup'");
        company->db.commit();
        // The third voucher; the one the second connection writes to the log below is the fourth.
        company->pay(999.0, "after");
        write_text(company->documents_dir() + "/deed.pdf", "%PDF deed v2");
        write_text(company->documents_dir() + "/new.pdf", "%PDF new");
        write_text(env.data_dir() + "/inbox/green_park/incoming/bill.png", "bill v2");
        company->stock_store("v2");
        // A writer on another connection keeps the company open in WAL mode.
        writer = std::make_unique<Database>(Database::at_path(company->db.path()));
        writer->execute("PRAGMA wal_autocheckpoint=0");
        company->pay(1.0, "in the log", writer.get());
        // A store posting of the live books left unfinished.
        write_text(intent_path(), R"({"anchor": {}, "vouchers": []})");
    }
    // Closes the second connection before the base class takes the temporary folder apart. It is
    // checked for null because SetUp may have stopped before making it.
    void TearDown() override
    {
        if (writer)
            writer->close_all();
        BackupManagerTest::TearDown();
    }
    QString intent_path() const { return company->folder() + "/green_park_store.pending"; }
    // Live files as they are now: company file and log, store and its
    // unfinished posting, both folders.
    QMap<QString, QMap<QString, QByteArray>> live_state() const
    {
        // Digests by part, so two states can be compared as a whole and a difference shows which
        // part changed.
        return {{"db", tree_digest(company->db.path())},
                {"store", tree_digest(company->store_path())},
                {"intent", tree_digest(intent_path())},
                {"documents", tree_digest(company->documents_dir())},
                {"inbox", tree_digest(env.data_dir() + "/inbox/green_park")}};
    }
    // Lists whatever a restore may leave beside the live files. Prepared copies, files moved aside
    // and the journal all have ".restore-" in their names; matching the full path also catches
    // files inside such a folder.
    QStringList leftovers() const
    {
        QStringList out;
        QDirIterator it(env.data_dir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.contains(".restore-"))
                out << p;
        }
        return out;
    }
    // Closes both connections to the company, since either would keep hold of the files about to
    // be swapped. closes counts the calls, so a test can tell whether a refusal came before or
    // after the closing.
    RestoreHooks closing_hooks()
    {
        RestoreHooks hooks;
        hooks.close_company = [this] {
            ++closes;
            company->db.close_all();
            writer->close_all();
        };
        return hooks;
    }

    QString backup_path;
    std::unique_ptr<Database> writer;
    int closes = 0;
};

} // namespace

TEST_F(RestoreTest, GoodSetComesBackWholeAfterASafetyCopy)
{
    auto m = manager();
    const QVector<BackupEntry> before = m->list_backups();
    const QString display = m->last_backup_display();
    // The restore takes the unfinished posting away, so a copy is kept to compare with the one in
    // the safety copy.
    QFile::copy(intent_path(), intent_path() + ".was");
    const QString safety = m->restore_backup(backup_path, company->company_id, closing_hooks());
    EXPECT_EQ(closes, 1);
    // The live books' unfinished posting went with them, into the safety copy.
    EXPECT_FALSE(QFileInfo::exists(intent_path()));

    // The safety copy holds the company as it was, and is in no list.
    EXPECT_TRUE(safety.startsWith(backups_dir() + "/pre_restore/green_park_pre_restore_"));
    // All 4 vouchers, the one that was still in the write-ahead log among them.
    EXPECT_EQ(voucher_count(safety), 4);
    EXPECT_TRUE(QFileInfo::exists(files_zip_of_set(safety)));
    EXPECT_TRUE(QFileInfo::exists(store_file_of_set(safety)));
    EXPECT_EQ(digest_of(intent_file_of_set(safety)), digest_of(intent_path() + ".was"));
    // Safety copies are not logged, so they neither fill the list nor put off the next reminder.
    EXPECT_EQ(m->list_backups().size(), before.size());
    EXPECT_EQ(m->last_backup_display(), display);

    // The reopened company shows the backup's rows.
    EXPECT_FALSE(QFileInfo::exists(company->db.path() + "-wal"));
    const Database reopened = Database::at_path(company->db.path());
    EXPECT_EQ(reopened.execute("SELECT count(*) FROM vouchers").scalar().toLongLong(), 2);
    // Both narrations are back to what they were before the update made after the backup.
    EXPECT_EQ(reopened.execute("SELECT count(*) FROM vouchers WHERE narration = 'Rent'").scalar().toLongLong(), 2);
    // The restore is recorded in the books it brought back, with the name of the backup file used.
    const auto audit = reopened.execute("SELECT action, table_name, new_data FROM audit_log WHERE action = 'RESTORE'").fetchall();
    ASSERT_EQ(audit.size(), 1);
    EXPECT_TRUE(audit.front().text(u"new_data").contains(QFileInfo(backup_path).fileName()));
    reopened.close_all();

    EXPECT_EQ(read_all(company->documents_dir() + "/deed.pdf"), "%PDF deed v1");
    // The folder is replaced, not merged: a document added after the backup is gone from the live
    // folder and lies in the safety copy.
    EXPECT_FALSE(QFileInfo::exists(company->documents_dir() + "/new.pdf"));
    EXPECT_EQ(read_all(env.data_dir() + "/inbox/green_park/incoming/bill.png"), "bill v1");
    EXPECT_EQ(store_categories_of(company->store_path()), QStringList{"v1"});
    EXPECT_EQ(leftovers(), QStringList());
}

// Each restore keeps its own safety copy and the newest of the earlier ones,
// three in all; older sets go whole, and nothing of another company's.
TEST_F(RestoreTest, SafetyCopiesBeyondTheNewestThreeGoWhole)
{
    const QString safety_dir = backups_dir() + "/pre_restore";
    // This slug begins with green_park, so pruning that matched the bare slug would take the other
    // company's copy for its own.
    write_text(safety_dir + "/green_parkland_pre_restore_20200101_000000.db", "another company's");
    auto m = manager();
    QStringList made;
    for (int i = 0; i < 5; ++i) {
        clock.now = clock.now.addSecs(60);
        made << m->restore_backup(backup_path, company->company_id, closing_hooks());
    }
    // A clock put back: the copy just made is kept all the same.
    clock.now = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
    made << m->restore_backup(backup_path, company->company_id, closing_hooks());

    // Takes off the ending and the _store or _files part, so the three files of a set come down to
    // one stem.
    const auto stems_in_folder = [&] {
        QSet<QString> stems;
        for (const QString& f : QDir(safety_dir).entryList(QDir::Files))
            stems.insert(f.section(QLatin1Char('.'), 0, 0).remove(QStringLiteral("_store")).remove(QStringLiteral("_files")));
        return stems;
    };
    const auto stem = [](const QString& db_file) { return QFileInfo(db_file).completeBaseName(); };
    // The latest copy, made[5], is kept with made[3] and made[4], the newest of the earlier ones
    // by date.
    EXPECT_EQ(stems_in_folder(), (QSet<QString>{stem(made[3]), stem(made[4]), stem(made[5]),
                                                QStringLiteral("green_parkland_pre_restore_20200101_000000")}));
    for (const QString& kept : {made[3], made[4], made[5]}) {
        // These copies were taken when the live books were already the restored ones, hence 2
        // vouchers; just the first copy, since pruned, held 4.
        EXPECT_EQ(voucher_count(kept), 2);
        EXPECT_TRUE(QFileInfo::exists(store_file_of_set(kept)));
        EXPECT_TRUE(QFileInfo::exists(files_zip_of_set(kept)));
    }
    EXPECT_EQ(leftovers(), QStringList());
}

// Restores cut off after the swap, before they pruned, pile up safety
// copies; the next start keeps each company's newest three. A company whose
// cut-off restore has not been settled yet keeps every copy until a start
// after its settling: its journal may still need them.
TEST_F(RestoreTest, SafetyCopiesLeftByCutOffRestoresArePrunedAtTheNextStart)
{
    const QString safety_dir = backups_dir() + "/pre_restore";
    write_text(safety_dir + "/green_parkland_pre_restore_20200101_000000.db", "another company's");
    // The sets of the company's, oldest first, by the stem every file of a set shares.
    const auto stems = [&] {
        QStringList out;
        for (const QString& f : QDir(safety_dir).entryList({"green_park_pre_restore_*"}, QDir::Files, QDir::Name)) {
            const QString stem = f.section(QLatin1Char('.'), 0, 0).remove(QStringLiteral("_store")).remove(QStringLiteral("_files"));
            if (!out.contains(stem))
                out << stem;
        }
        return out;
    };
    // Runs one restore and kills it. Settled: the swap is recorded, so the next open finishes it
    // and the copy stays. Not settled: it dies in the middle of the store file's step, and its
    // journal is left on the disk.
    const auto restore_cut_off = [&](bool settled) {
        clock.now = clock.now.addSecs(60);
        RestoreHooks hooks = closing_hooks();
        if (settled)
            hooks.swapped = [](bool recorded) {
                if (recorded)
                    throw SimulatedKill(); // the swap is done, the pruning never came
            };
        else
            hooks.between_renames = [](int step) {
                if (step == 3)
                    throw SimulatedKill();
            };
        EXPECT_THROW(manager()->restore_backup(backup_path, company->company_id, hooks), SimulatedKill);
        if (settled)
            EXPECT_EQ(settle_interrupted_restore(company->db.path(), company->db.slug(), env.data_dir()),
                      RestoreRecovery::finished);
    };
    for (int i = 0; i < 5; ++i)
        restore_cut_off(true);
    const QStringList five = stems();
    ASSERT_EQ(five.size(), 5);

    // Cut off midway and not yet settled: nothing of the company's goes.
    restore_cut_off(false);
    ASSERT_EQ(stems().size(), 6);
    // The journal of the sixth restore is still there, so the tidying leaves all six sets alone.
    tidy_backups_at_start(Locations{env.data_dir()}, company->folder());
    EXPECT_EQ(stems().size(), 6);

    // Settled at its open (undone: its own copy goes with it), the next start prunes.
    EXPECT_EQ(settle_interrupted_restore(company->db.path(), company->db.slug(), env.data_dir()), RestoreRecovery::undone);
    EXPECT_EQ(stems(), five);
    tidy_backups_at_start(Locations{env.data_dir()}, company->folder());
    // The names sort by time, so leaving out the first two of five keeps the newest three.
    EXPECT_EQ(stems(), five.mid(2));
    for (const QString& kept : stems()) {
        EXPECT_EQ(voucher_count(safety_dir + "/" + kept + ".db"), 2);
        EXPECT_TRUE(QFileInfo::exists(store_file_of_set(safety_dir + "/" + kept + ".db")));
        EXPECT_TRUE(QFileInfo::exists(files_zip_of_set(safety_dir + "/" + kept + ".db")));
    }
    EXPECT_TRUE(QFileInfo::exists(safety_dir + "/green_parkland_pre_restore_20200101_000000.db"));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(RestoreTest, RefusedSetLeavesLiveFilesByteIdentical)
{
    const QString dir = env.path("candidates");
    QDir().mkpath(dir);
    // Each case makes a set to restore from a copy of the good one.
    const auto copy_set = [&](const QString& stem) {
        const QString db = dir + "/" + stem + ".db";
        QFile::copy(backup_path, db);
        QFile::copy(store_file_of_set(backup_path), store_file_of_set(db));
        QFile::copy(files_zip_of_set(backup_path), files_zip_of_set(db));
        return db;
    };
    // Uses SQLite directly, so a file can be given contents that the program's own database class
    // need not accept.
    const auto run_sql = [](const QString& path, const char* sql) {
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &h);
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        sqlite3_close(h);
    };
    // Keeps the good books and store and puts an archive of the given entries in place of the real
    // one.
    const auto zip_with = [&](const QString& stem, const zip_fixture::Parts& parts) {
        const QString db = copy_set(stem);
        QFile::remove(files_zip_of_set(db));
        zip_fixture::write(files_zip_of_set(db), parts);
        return db;
    };
    // Likewise, but builds a new store file from the SQL.
    const auto store_of = [&](const QString& stem, const char* sql) {
        const QString db = copy_set(stem);
        QFile::remove(store_file_of_set(db));
        run_sql(store_file_of_set(db), sql);
        return db;
    };
    // Each row spoils one thing and names words the refusal must hold, so a set refused for some
    // other reason does not pass.
    const struct {
        const char* name;
        std::function<QString()> make;
        const char* says;
        qint64 free_bytes = -1; // what the disk has free; -1: what it really has
    } cases[] = {
        {"missing file", [&] { return dir + "/gone.db"; }, "Backup not found: "},
        {"not a database", [&] { const QString p = dir + "/notes.db"; write_text(p, "just some text"); return p; },
         "it is no database file"},
        {"another program's database",
         [&] { const QString p = dir + "/foreign.db"; run_sql(p, "CREATE TABLE t (x); INSERT INTO t VALUES (1);"); return p; },
         "not made by this program"},
        {"damaged company file",
         [&] {
             const QString p = copy_set("damaged");
             // 3000 rows of 200 characters are about 600,000 bytes, or some 146 pages of 4096.
             // That makes the file long enough for the write below, which begins 40 pages before
             // its end and covers 20, to hit table data and leave the file's header whole.
             run_sql(p, "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                        "INSERT INTO filler SELECT printf('%0200d', i) FROM n;");
             QFile f(p);
             f.open(QIODevice::ReadWrite);
             f.seek(f.size() - 40 * 4096);
             f.write(QByteArray(20 * 4096, '\x5a'));
             return p;
         },
         "it is damaged"},
        {"books' tables gone", [&] { const QString p = copy_set("no_vouchers"); run_sql(p, "PRAGMA foreign_keys=OFF; DROP TABLE voucher_lines;"); return p; },
         "the tables of its books (voucher_lines) are missing"},
        {"a trigger of its own",
         [&] {
             const QString p = copy_set("trigger");
             run_sql(p, "CREATE TRIGGER sneaky AFTER INSERT ON vouchers BEGIN DELETE FROM ledgers; END;");
             return p;
         },
         "it holds trigger sneaky that this program does not make"},
        {"a view of its own", [&] { const QString p = copy_set("view"); run_sql(p, "CREATE VIEW peek AS SELECT * FROM users;"); return p; },
         "it holds view peek that this program does not make"},
        {"damaged store",
         [&] { const QString p = copy_set("bad_store"); write_text(store_file_of_set(p), "SQLite format 3\0garbage garbage"); return p; },
         "is not a document store of this program"},
        {"company file of a newer version", [&] { const QString p = copy_set("newer_books"); run_sql(p, "PRAGMA user_version=99;"); return p; },
         "it was made by a newer version of this program (format 99, this one reads up to 1)"},
        {"store of another program", [&] { return store_of("foreign_store", "CREATE TABLE t (x); INSERT INTO t VALUES (1);"); },
         "is not a document store of this program: it was not made by this program"},
        {"company file as the store",
         [&] {
             const QString p = copy_set("company_store");
             QFile::remove(store_file_of_set(p));
             QFile::copy(backup_path, store_file_of_set(p));
             return p;
         },
         "is not a document store of this program: it is a company file, not a store file"},
        {"store of a newer version",
         [&] {
             const QString p = copy_set("store_too_new");
             run_sql(store_file_of_set(p), "PRAGMA user_version=99; CREATE TABLE store_loyalty (card TEXT);");
             return p;
         },
         "it was made by a newer version of this program (store format 99, this one reads up to 1)"},
        {"archive that unpacks to far more than its size",
         [&] {
             const QString p = copy_set("bomb");
             QFile::remove(files_zip_of_set(p));
             // Zeros pack down to very little, so 100 MB unpacked is far beyond 20 times the size
             // of the archive.
             zip_fixture::write_zeros(files_zip_of_set(p), "documents/zeros.pdf", 100 * 1024 * 1024);
             return p;
         },
         "more than an archive that does not say what it holds may (20 times its size)"},
        {"archive holding more than it says",
         [&] {
             const QString p = copy_set("more_than_said");
             int err = 0;
             // Adds a file to a good archive behind the back of its own statement of contents.
             // That says 2 files and 19 bytes, "%PDF deed v1" (12) and "bill v1" (7); now there
             // are 3 files and 29 bytes.
             zip_t* z = zip_open(QFile::encodeName(files_zip_of_set(p)).constData(), 0, &err);
             zip_file_add(z, "documents/extra.pdf", zip_source_buffer(z, "%PDF extra", 10, 0), 0);
             zip_close(z);
             return p;
         },
         "more than the 2 files and 19 bytes it says it holds"},
        {"no room on the disk for the documents", [&] { return copy_set("cramped"); }, "has only 10.0 MB free", 10 * 1024 * 1024},
        {"archive entry with ..", [&] { return zip_with("dotdot", {{"documents/../../evil.txt", "x"}}); }, "leaves its folder"},
        {"archive entry with an absolute path", [&] { return zip_with("absolute", {{"/etc/evil.txt", "x"}}); }, "absolute or foreign path"},
        {"archive entry outside its folders", [&] { return zip_with("outside", {{"config/user_prefs.json", "{}"}}); }, "lies outside its folders"},
        {"archive entry that is a link",
         [&] {
             const QString db = zip_with("link", {{"documents/ok.pdf", "x"}});
             int err = 0;
             zip_t* z = zip_open(QFile::encodeName(files_zip_of_set(db)).constData(), 0, &err);
             zip_source_t* s = zip_source_buffer(z, "/etc/passwd", 11, 0);
             const zip_int64_t i = zip_file_add(z, "documents/passwd", s, 0);
             // The upper 16 bits of the external attributes carry the Unix mode; 0120777 marks a
             // symbolic link, so the entry's content is the path it points to.
             zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
             zip_close(z);
             return db;
         },
         "is a link"},
        {"not a zip archive", [&] { const QString db = copy_set("badzip"); write_text(files_zip_of_set(db), "PK not really"); return db; },
         "no sound zip archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString candidate = c.make();
        // Taken for each case just before the restore, so the comparison covers what this one
        // attempt did.
        const auto before = live_state();
        auto m = manager();
        if (c.free_bytes >= 0)
            m->set_free_space([&c](const QString&) { return c.free_bytes; });
        const QString error = user_error_of([&] { m->restore_backup(candidate, company->company_id, closing_hooks()); });
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        // The set is judged before the company is closed: a refused restore does not interrupt the
        // user's work.
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(live_state(), before);
        EXPECT_EQ(leftovers(), QStringList());
        // No safety copy stays either, not even its folder.
        EXPECT_FALSE(QFileInfo::exists(backups_dir() + "/pre_restore"));
    }
}

TEST_F(RestoreTest, RestoreNeedsEditSettings)
{
    Actor keeper;
    keeper.user_id = 3;
    // The counterpart of the backup's test: the right to edit accounts, which allows making a
    // backup, does not allow restoring one.
    keeper.permissions = {"edit_accounts"};
    for (const Actor& actor : {keeper, Actor{}}) {
        SCOPED_TRACE(actor.user_id ? "a user without the right" : "no user");
        const auto before = live_state();
        EXPECT_EQ(user_error_of([&] { manager(actor)->restore_backup(backup_path, company->company_id, closing_hooks()); }),
                  "You do not have permission to restore a backup.");
        EXPECT_EQ(live_state(), before);
        EXPECT_EQ(closes, 0);
    }
}

TEST_F(RestoreTest, CompanyThatWillNotCloseRefusesAndNothingIsSwapped)
{
    const auto before = live_state();
    RestoreHooks hooks;
    // The hook's error reaches the caller word for word. It is thrown before any file is renamed,
    // so nothing has to be undone.
    hooks.close_company = [] { throw UserError("The backup cannot be restored while the sync is still running."); };
    EXPECT_EQ(user_error_of([&] { manager()->restore_backup(backup_path, company->company_id, hooks); }),
              "The backup cannot be restored while the sync is still running.");
    EXPECT_EQ(live_state(), before);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(RestoreTest, PreparedRestoreGivenUpLeavesNothingBehind)
{
    const struct {
        const char* name;
        bool cancel_first;
    } cases[] = {
        {"let go unfinished", false},
        {"cancelled", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = live_state();
        auto m = manager();
        CancelToken token;
        if (c.cancel_first)
            token.cancel();
        try {
            // Lives until the end of the try block. Its destruction without complete_restore is
            // what gives the restore up and removes the prepared files and the safety copy.
            backup::PreparedRestore prepared = m->prepare_restore(backup_path, token);
            EXPECT_FALSE(c.cancel_first);
            // Ready beside the live files, which are as they were.
            EXPECT_FALSE(leftovers().isEmpty());
            EXPECT_TRUE(QFileInfo::exists(prepared.safety_copy()));
            EXPECT_EQ(live_state(), before);
        } catch (const CopyCancelled&) {
            // With the token cancelled beforehand, prepare_restore has to throw and never returns
            // an object.
            EXPECT_TRUE(c.cancel_first);
        }
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(live_state(), before);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(backups_dir() + "/pre_restore"));
    }
}

TEST_F(RestoreTest, PreparedOnAWorkerPutInPlaceOnTheCallersThread)
{
    auto m = manager();
    // An optional, so that the worker can fill it and this thread can go on with it after the
    // join.
    std::optional<backup::PreparedRestore> prepared;
    std::thread worker([&] { prepared.emplace(m->prepare_restore(backup_path)); });
    worker.join();
    ASSERT_TRUE(prepared);
    // The company is closed and the files are swapped here, on the calling thread; the long
    // copying was done by the worker.
    const QString safety = m->complete_restore(*prepared, company->company_id, closing_hooks());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(safety, prepared->safety_copy());
    EXPECT_EQ(voucher_count(company->db.path()), 2);
    EXPECT_EQ(voucher_count(safety), 4);
    // Once put in place it is settled: a second go changes nothing.
    EXPECT_EQ(user_error_of([&] { m->complete_restore(*prepared, company->company_id, closing_hooks()); }),
              "This restore was already finished or given up. Nothing was changed.");
    // The second call was refused before its close hook ran.
    EXPECT_EQ(closes, 1);
    // Destroying a completed restore must not remove the safety copy, as destroying one given up
    // does.
    prepared.reset();
    EXPECT_TRUE(QFileInfo::exists(safety));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(RestoreTest, FailureMidwayIsUndone)
{
    // Steps: company file, its -wal and -shm, the store's three, its
    // unfinished posting, then the folders.
    for (const int failing_step : {1, 3, 6, 7, 8}) {
        SCOPED_TRACE(failing_step);
        // Closed before the digests are taken: closing can fold the log into the company file, and
        // that change would otherwise be taken for one made by the restore.
        company->db.close_all();
        writer->close_all();
        const auto before = live_state();
        RestoreHooks hooks = closing_hooks();
        // The steps before the failing one have already been carried out, so a failure at step 8,
        // the last, has the most to put back. An ordinary error like this is undone at once, in
        // the same call.
        hooks.before_rename = [failing_step](int step) {
            if (step == failing_step)
                throw UserError("disk pulled out");
        };
        const QString error = user_error_of([&] { manager()->restore_backup(backup_path, company->company_id, hooks); });
        EXPECT_EQ(error, "The restore failed midway and was undone: disk pulled out");
        EXPECT_EQ(live_state(), before);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_EQ(voucher_count(company->db.path()), 4);
    }
}

// Books and store belong together: the older books beside a store of later days would not match,
// so the live store and its unfinished posting leave with the live books.
TEST_F(RestoreTest, SetWithoutAStoreTakesTheLiveStoreAwayWithTheBooks)
{
    // The company file alone, as a user might carry it.
    const QString lone = env.path("usb/green_park_lone.db");
    QDir().mkpath(QFileInfo(lone).absolutePath());
    ASSERT_TRUE(QFile::copy(backup_path, lone));
    const auto documents = tree_digest(company->documents_dir());
    const QString safety = manager()->restore_backup(lone, company->company_id, closing_hooks());
    EXPECT_EQ(voucher_count(company->db.path()), 2);
    EXPECT_FALSE(QFileInfo::exists(company->store_path()));
    EXPECT_FALSE(QFileInfo::exists(intent_path()));
    // The store taken away is not lost; it lies in the safety copy.
    EXPECT_TRUE(QFileInfo::exists(store_file_of_set(safety)));
    // With no archive in the set the folders stay as they are.
    EXPECT_EQ(tree_digest(company->documents_dir()), documents);
    EXPECT_EQ(leftovers(), QStringList());
}

// ---------------------------------------------------------------- cut off

namespace {

// Kills each run at the first point no earlier run was killed at.
struct KillPoints {
    // Kept from run to run, while now is cleared at the start of each.
    QStringList tried;
    QString now; // where this run was killed; empty when it ran through
    void start_run() { now.clear(); }
    // A point met before is passed over, and the first new one is noted and throws. So run 1 dies
    // at the first point, run 2 passes it and dies at the second, and so on, without a list of
    // points written beforehand.
    void reach(const QString& point)
    {
        if (tried.contains(point))
            return;
        tried << point;
        now = point;
        throw SimulatedKill();
    }
};

} // namespace

TEST_F(RestoreTest, KilledAtAnyPointOfTheSwapTheNextOpenFindsOneWholeCompany)
{
    // Whose each part of the live company is: "today" (as it is now) or the
    // backup's.
    const auto whose = [&] {
        // Names the state a part is in. If it is neither today's nor the backup's, the answer
        // describes what was found, so a half-done swap shows in the failure text.
        const auto one = [](bool today, bool backup, const QString& what) {
            return today ? QStringLiteral("today") : backup ? QStringLiteral("backup") : what;
        };
        const qint64 vouchers = voucher_count(company->db.path());
        const QStringList stock = store_categories_of(company->store_path());
        const QString deed = read_all(company->documents_dir() + "/deed.pdf");
        const QString bill = read_all(env.data_dir() + "/inbox/green_park/incoming/bill.png");
        return QStringList{
            one(vouchers == 4, vouchers == 2, QStringLiteral("books with %1 vouchers").arg(vouchers)),
            one(stock == QStringList{"v1", "v2"}, stock == QStringList{"v1"}, "store " + stock.join(',')),
            one(QFileInfo::exists(intent_path()), !QFileInfo::exists(intent_path()), QString()),
            one(deed == "%PDF deed v2" && QFileInfo::exists(company->documents_dir() + "/new.pdf"), deed == "%PDF deed v1",
                "documents " + deed),
            one(bill == "bill v2", bill == "bill v1", "inbox " + bill),
        };
    };
    // Makes sure that all five parts really read as today's before the first kill.
    ASSERT_EQ(whose(), QStringList(5, "today"));
    KillPoints kill;
    // Each undone swap leaves the company as it was, so the next run starts from the same state
    // and gets one point further. The loop ends once the swap has been recorded, as from there on
    // the backup's state is kept.
    for (bool kept = false; !kept;) {
        kill.start_run();
        RestoreHooks hooks = closing_hooks();
        hooks.before_rename = [&](int step) { kill.reach(QStringLiteral("before step %1").arg(step)); };
        hooks.between_renames = [&](int step) { kill.reach(QStringLiteral("between the renames of step %1").arg(step)); };
        // The record in the journal decides: killed with all files renamed but nothing recorded,
        // the restore is undone; killed after the record, it is finished.
        hooks.swapped = [&](bool recorded) { kill.reach(recorded ? QStringLiteral("swap recorded") : QStringLiteral("all renamed")); };
        EXPECT_THROW(manager()->restore_backup(backup_path, company->company_id, hooks), SimulatedKill);
        ASSERT_FALSE(kill.now.isEmpty());
        SCOPED_TRACE(kill.now.toStdString());
        kept = kill.now == "swap recorded";

        // The next open settles what the program left, before anything reads.
        const RestoreRecovery outcome = settle_interrupted_restore(company->db.path(), company->db.slug(), env.data_dir());
        EXPECT_EQ(outcome, kept ? RestoreRecovery::finished : RestoreRecovery::undone);
        EXPECT_EQ(whose(), QStringList(5, kept ? "backup" : "today"));
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_NO_THROW(Database::at_path(company->db.path()).verify());
        // A swap undone leaves its safety copy no use; one kept keeps it.
        EXPECT_EQ(QDir(backups_dir() + "/pre_restore").entryList(QDir::Files).isEmpty(), !kept);
        // A second call finds nothing to do, so settling leaves no work or journal of its own
        // behind.
        EXPECT_EQ(settle_interrupted_restore(company->db.path(), company->db.slug(), env.data_dir()), RestoreRecovery::nothing);
    }
    // Guards against a loop that passes because a hook was never called: these points must have
    // been reached, in the company file, the store, the unfinished posting and both folders.
    for (const char* must : {"before step 0", "between the renames of step 0", "between the renames of step 3",
                             "before step 6", "between the renames of step 7", "between the renames of step 8", "all renamed"})
        EXPECT_TRUE(kill.tried.contains(must)) << must;
}

TEST_F(RestoreTest, CopiesLeftWithoutAJournalGoAndAJournalNamingOtherFilesIsNotFollowed)
{
    company->db.close_all();
    writer->close_all();
    const auto before = live_state();
    // Prepared copies of a restore cut off before its swap began.
    QFile::copy(backup_path, company->db.path() + ".restore-new");
    write_text(company->documents_dir() + ".restore-new/deed.pdf", "%PDF deed v1");
    EXPECT_EQ(settle_interrupted_restore(company->db.path(), company->db.slug(), env.data_dir()), RestoreRecovery::left_behind);
    EXPECT_EQ(live_state(), before);
    EXPECT_EQ(leftovers(), QStringList());

    const QString victim = env.path("elsewhere/notes.txt");
    write_text(victim, "notes");
    // If the journal were followed, this file would be put over notes.txt, which lies outside the
    // company's folder.
    write_text(victim + ".restore-old", "old notes");
    const QString journal = company->db.path() + ".restore-journal";
    write_text(journal, QJsonDocument(QJsonObject{{"state", "swapping"},
                                                  {"steps", QJsonArray{QJsonObject{{"target", victim}, {"fresh", true}}}}})
                            .toJson());
    const QString error = user_error_of([&] { settle_interrupted_restore(company->db.path(), company->db.slug(), env.data_dir()); });
    EXPECT_TRUE(error.contains("it names a file that is not the company's")) << error.toStdString();
    EXPECT_EQ(read_all(victim), "notes");
    EXPECT_EQ(read_all(victim + ".restore-old"), "old notes");
    // The journal refused is left where it is, and nothing it names has been touched.
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_EQ(live_state(), before);
}

// What a restore killed while SQLite or QSaveFile was writing leaves beside
// the company file: the prepared file's own rollback journal (hot, from a
// transaction on the prepared copy) and a rewrite of the restore's journal
// never put in place. The next open removes them, and the next restore of a
// sound backup is not refused because of them.
TEST_F(RestoreTest, JournalsLeftBesideAPreparedCopyOrOfAJournalRewriteGoAndTheNextRestoreTakesTheSet)
{
    // Both connections are closed so that the files stay still while their digests are compared.
    company->db.close_all();
    writer->close_all();
    const QString prepared = company->db.path() + ".restore-new";
    // A hot journal: a transaction on a copy of today's books, spilled to
    // the disk and never committed.
    QByteArray hot;
    {
        // The transaction runs on a scratch copy, so the live books are not changed while the
        // journal is being made.
        const QString copy = env.path("scratch/copy.db");
        QDir().mkpath(QFileInfo(copy).absolutePath());
        ASSERT_TRUE(QFile::copy(company->db.path(), copy));
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &h), SQLITE_OK);
        // SQLite writes a -journal file in DELETE mode but not in WAL mode. A cache of two pages
        // is too small for the rewritten rows, so changed pages spill to the disk, and the old
        // ones must be in the journal before that.
        ASSERT_EQ(sqlite3_exec(h, "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN; "
                                  "UPDATE vouchers SET narration = hex(randomblob(400));",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Read while the transaction is still open: the ROLLBACK below deletes the journal.
        QFile f(copy + "-journal");
        if (f.open(QIODevice::ReadOnly))
            hot = f.readAll();
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    // Makes sure that the journal holds more than a few header bytes; with an empty one the cases
    // would show nothing.
    ASSERT_GT(hot.size(), 512);
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
    } cases[] = {
        {"the prepared file's rollback journal", prepared + "-journal", hot},
        {"a rewrite of the restore's journal", company->db.path() + ".restore-journal.Ab12Cd", R"({"state": "swapped", "st)"},
    };
    const auto before = live_state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(c.file, c.bytes);
        EXPECT_EQ(settle_interrupted_restore(company->db.path(), company->db.slug(), env.data_dir()), RestoreRecovery::left_behind);
        EXPECT_FALSE(QFileInfo::exists(c.file));
        EXPECT_EQ(live_state(), before);
        EXPECT_EQ(leftovers(), QStringList());
    }
    // Left there even so, the prepared file's journal goes with the next
    // prepared copy rather than being read into it.
    write_text(prepared + "-journal", hot);
    manager()->restore_backup(backup_path, company->company_id, closing_hooks());
    // Two vouchers and a sound file show that pages of today's books were not rolled back into the
    // backup's copy.
    EXPECT_EQ(voucher_count(company->db.path()), 2);
    EXPECT_NO_THROW(Database::at_path(company->db.path()).verify());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(RestoreTest, WorkEnteredWhileARestoreIsPreparedIsRefusedNotLost)
{
    // The one sentence a user gets from each refused write, so payments and store postings are
    // compared with the same text.
    const QString sentence = "A backup is being restored into this company, so nothing can be saved now. Once the "
                             "restore is over and the company reopened, enter it again.";
    for (const bool put_in_place : {true, false}) {
        SCOPED_TRACE(put_in_place ? "put in place" : "given up");
        auto m = manager();
        // An optional, so that reset() can end the restore at a chosen line, whether it was put in
        // place or not.
        std::optional<PreparedRestore> prepared(m->prepare_restore(backup_path));
        // The safety copy is made: other screens and workers go on meanwhile.
        EXPECT_EQ(user_error_of([&] { company->pay(77.0, "while the restore is prepared"); }), sentence);
        QString from_worker;
        // The block holds for other threads too, not just for the one that prepared the restore.
        // The thread is joined at once, so from_worker can be read on the next line.
        std::thread([&] { from_worker = user_error_of([&] { company->pay(78.0, "while the restore is prepared"); }); }).join();
        EXPECT_EQ(from_worker, sentence);
        // The store is a file of its own and must refuse in the same way as the books.
        EXPECT_EQ(user_error_of([&] { company->stock_store("while the restore is prepared"); }), sentence);
        if (put_in_place)
            m->complete_restore(*prepared, company->company_id, closing_hooks());
        // If the restore was not completed, this gives it up, and with that the company takes work
        // again.
        prepared.reset();
        // The company takes work again once the restore is over.
        EXPECT_EQ(voucher_count(company->db.path(), "narration = 'while the restore is prepared'"), 0);
        const QString after = put_in_place ? "after the restore" : "after the restore was given up";
        EXPECT_GT(company->pay(5.0, after), 0);
        company->stock_store(after);
        EXPECT_TRUE(store_categories_of(company->store_path()).contains(after));
    }
}

TEST_F(BackupManagerTest, ABackupCutOffIsRemovedByTheNextBackupOrTheNextStart)
{
    // Store, documents and unfinished posting give the set more than its company file, so the
    // fault points of those parts are reached as well.
    company->stock_store("shelf");
    write_text(company->documents_dir() + "/deed.pdf", "%PDF deed");
    write_text(company->folder() + "/green_park_store.pending", R"({"anchor": {}, "vouchers": []})");
    // Two ways to clean up after the same kills: a further backup by the same manager, or the
    // tidying at the program's start.
    const struct {
        const char* name;
        std::function<void(BackupManager&)> clean;
    } cleaners[] = {
        {"the next backup", [](BackupManager& m) { m.create_backup(); }},
        {"the next start", [](BackupManager&) { remove_unfinished_sets(Locations::standard()); }},
    };
    for (const auto& cleaner : cleaners) {
        SCOPED_TRACE(cleaner.name);
        KillPoints kill;
        while (true) {
            kill.start_run();
            // Gives each run a stem of its own, so files_of_stem sees the files of this run alone.
            clock.now = clock.now.addSecs(60);
            const QString stem = "green_park_" + clock.now.toString("yyyyMMdd_HHmmss");
            const auto files_of_stem = [&] { return QDir(backups_dir()).entryList({stem + "*"}, QDir::Files | QDir::Hidden); };
            // Called by the backup code with the name of each point it passes; at a new one
            // reach() throws, and the backup stops there.
            set_fault = [&](const QString& point) {
                // The empty company file that reserves the name is the user's alone from the start.
                if (point == "reserved")
                    EXPECT_EQ(QFileInfo(backups_dir() + "/" + stem + ".db").permissions() & others_and_group(), QFileDevice::Permissions());
                kill.reach(point);
            };
            auto m = manager();
            const QVector<BackupEntry> logged = m->list_backups();
            try {
                m->create_backup();
            } catch (const SimulatedKill&) {
            }
            set_fault = nullptr;
            // No new point was left to die at, so this backup ran to its end, and all points have
            // been tried for this cleaner.
            if (kill.now.isEmpty())
                break;
            SCOPED_TRACE(kill.now.toStdString());
            // The kill must really have left something, or the cleaning after it would prove
            // nothing.
            EXPECT_FALSE(files_of_stem().isEmpty());
            // A backup cut off has no entry, so the list never offers an unfinished set.
            EXPECT_EQ(m->list_backups().size(), logged.size());
            // Moves on so that the next backup takes another stem and does not write over the
            // files it is meant to remove.
            clock.now = clock.now.addSecs(60);
            cleaner.clean(*m);
            EXPECT_EQ(files_of_stem(), QStringList());
        }
        for (const char* must : {"reserved", "copied company file", "copied store file", "copied documents", "placed documents"})
            EXPECT_TRUE(kill.tried.contains(must)) << must;
        // What stays is whole and in the log.
        const QVector<BackupEntry> list = manager()->list_backups();
        // The pattern wants a digit before .db, which picks the company files and leaves out those
        // ending in _store.db.
        for (const QString& f : QDir(backups_dir()).entryList({"green_park_*[0-9].db"}, QDir::Files)) {
            EXPECT_GT(QFileInfo(backups_dir() + "/" + f).size(), 0) << f.toStdString();
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const BackupEntry& e) { return e.path.endsWith(f); })) << f.toStdString();
        }
        EXPECT_EQ(QDir(backups_dir()).entryList({"*.part*"}, QDir::Files), QStringList());
    }
}

TEST_F(BackupManagerTest, OnlySetsCutOffAreRemovedAndOnlyTheCompanysOwnAtItsBackup)
{
    const QString dir = backups_dir();
    // As cut-off backups leave them: an empty company file, copies still
    // named ".part", libzip's temporary file.
    const QStringList cut_off_here = {"green_park_20250101_101010_2.db", "green_park_20250101_101010_2_files.zip.part.Xy12Ab",
                                      "green_park_20250101_111111.db", "green_park_20250101_111111.db.part",
                                      "green_park_20250101_111111_store.db.part"};
    const QStringList cut_off_elsewhere = {"lake_view_20250101_101010.db", "lake_view_20250101_101010.db.part"};
    // A whole set outside the log, and files that are no part of a set.
    const QStringList kept = {"green_park_20250101_090000.db", "green_park_20250101_090000_files.zip", "notes.db",
                              "green_park_notes.db.part"};
    for (const QString& f : cut_off_here + cut_off_elsewhere + kept)
        write_text(dir + "/" + f, f.startsWith("green_park_20250101_09") || f == "green_park_20250101_111111.db.part" ? "SQLite" : "");
    // Keeps the order of the names given, so the result can be compared with the same list
    // directly.
    const auto present = [&](const QStringList& names) {
        QStringList out;
        for (const QString& f : names)
            if (QFileInfo::exists(dir + "/" + f))
                out << f;
        return out;
    };
    // A backup cleans up after its own company alone; lake_view's remains could belong to a backup
    // that is still running.
    const QString made = manager()->create_backup();
    EXPECT_EQ(present(cut_off_here), QStringList());
    EXPECT_EQ(present(cut_off_elsewhere), cut_off_elsewhere);
    EXPECT_EQ(present(kept), kept);
    EXPECT_GT(QFileInfo(made).size(), 0);

    // At the program's start the remains of all companies go, while whole sets and the files that
    // are no part of a set stay.
    remove_unfinished_sets(Locations::standard());
    EXPECT_EQ(present(cut_off_elsewhere), QStringList());
    EXPECT_EQ(present(kept), kept);
    EXPECT_TRUE(QFileInfo::exists(made));
}
