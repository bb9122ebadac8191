// The document library on real company files and a real documents folder:
// stored names from odd titles and file names, never overwriting, and adds
// and deletes that fail part-way (an injected copy failure, a register write
// refused by SQLite, a file that cannot be removed).

#include "app/services/office/documents_service.h"
#include "core/platform/errors.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Files to upload lie under picked, stored ones under documents/society. Keeping the two apart
// means that stored_files() shows only what the service has put there.
class DocumentsServiceTest : public RegisterFixture {
protected:
    // Gives a new service each time, so a hook set on one is not carried into the next call. Tests
    // that inject a failure or fixed hex digits keep a service of their own.
    DocumentsService svc(qint64 company = 0) const { return DocumentsService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }

    // A real file to upload, in a folder of its own outside the data folder's documents.
    QString source(const QString& name, const QByteArray& content = QByteArrayLiteral("%PDF-1.4 minutes"))
    {
        QDir().mkpath(env.path(QStringLiteral("picked")));
        const QString path = env.path(QStringLiteral("picked/") + name);
        // Opening for writing empties a file that is already there, so a name can be used twice in
        // a test. The file is closed when f goes out of scope, so the caller gets a path whose
        // content is complete.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(content);
        return path;
    }
    QString folder() const { return env.path(QStringLiteral("documents/society")); }
    // Folders are listed too, so a stray one would show up in the counts. If the documents folder
    // does not exist yet, the list is simply empty.
    QStringList stored_files() const { return QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    qint64 add(const QString& src, const QString& title, const QString& category = {}) const
    {
        DocumentFields f;
        f.title = title;
        f.category = category;
        return svc().add_document(src, f);
    }
    // Counts the rows of all societies in the company file, so a row under the wrong one would
    // show as well.
    qint64 rows() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_documents")); }
    // A file that cannot be opened gives empty bytes, so compare the result with content that is
    // known not to be empty.
    static QByteArray content_of(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(DocumentsServiceTest, AddCopiesTheFileUnderANameMadeFromTheTitle)
{
    const QString src = source(QStringLiteral("minutes.PDF"));
    DocumentFields f;
    // The title keeps its dash and loses only the outer blanks. In the stored name the dash and
    // the blanks around it become a single underscore.
    f.title = QStringLiteral("  AGM Minutes \u2014 March 2025  ");
    f.uploaded_by = QStringLiteral("Asha Rao");
    const qint64 id = svc().add_document(src, f);

    const DocumentRecord d = *svc().get_document(id);
    EXPECT_EQ(d.title, QStringLiteral("AGM Minutes \u2014 March 2025"));
    EXPECT_EQ(d.original_name, QStringLiteral("minutes.PDF"));
    // The extension is put in small letters for the record and the stored name, while the original
    // name keeps PDF as it was.
    EXPECT_EQ(d.file_ext, QStringLiteral("pdf"));
    EXPECT_EQ(d.file_size, QFileInfo(src).size());
    EXPECT_EQ(d.uploaded_by, QStringLiteral("Asha Rao"));
    EXPECT_TRUE(d.category.isNull());
    // The stored name is the cleaned title, an underscore, eight hex digits and the extension. The
    // digits vary from run to run, so a pattern is matched here instead of a fixed name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^AGM_Minutes_March_2025_[0-9a-f]{8}\\.pdf$"))
                    .match(d.stored_name)
                    .hasMatch())
        << d.stored_name.toStdString();

    // Per company, beside the company files.
    const QString path = svc().document_path(d);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder()).absoluteFilePath());
    EXPECT_EQ(content_of(path), content_of(src));
    // The copy takes over the modification time of the source, so the stored file keeps the date
    // of the document and not that of the upload.
    EXPECT_EQ(QFileInfo(path).lastModified(), QFileInfo(src).lastModified());
    EXPECT_TRUE(QFile::exists(src));
}

TEST_F(DocumentsServiceTest, EachCompanyFileKeepsItsDocumentsInItsOwnFolder)
{
    // A second company file in the same data folder. The name of its documents folder comes from
    // the file, hills.db giving documents/hills, and not from the society's name, Blue Hills.
    const Database hills = Database::at_path(env.path(QStringLiteral("hills.db")));
    const qint64 hills_id = add_company(hills, QStringLiteral("Blue Hills"));
    const DocumentsService theirs = DocumentsService(test_session(hills, hills_id)).acting_for(test_admin_actor());
    DocumentFields f;
    f.title = QStringLiteral("Bye-laws");
    const DocumentRecord d = *theirs.get_document(theirs.add_document(source(QStringLiteral("b.pdf")), f));
    EXPECT_EQ(QFileInfo(theirs.document_path(d)).absolutePath(),
              QFileInfo(env.path(QStringLiteral("documents/hills"))).absoluteFilePath());
    EXPECT_TRUE(stored_files().isEmpty());
}

struct StemCase {
    const char* title;
    const char* stem;
};

class StoredStem : public ::testing::TestWithParam<StemCase> {};

TEST_P(StoredStem, IsSafeForAnyTitle)
{
    EXPECT_EQ(DocumentsService::sanitise(QString::fromUtf8(GetParam().title)), QString::fromUtf8(GetParam().stem));
}

// A run of characters outside plain letters, digits, dot, hyphen and underscore becomes one
// underscore; then dots and underscores at the edges go. So ../../etc/passwd turns into
// .._.._etc_passwd and then etc_passwd. In the last case the accented letter and the blank after
// it form one run, giving r_sum_2024. If nothing is left, as with a title wholly in Devanagari,
// the stem is document.
INSTANTIATE_TEST_SUITE_P(
    Titles, StoredStem,
    ::testing::Values(StemCase{"Bye-laws (amended).final", "Bye-laws_amended_.final"},
                      StemCase{"\u0938\u092D\u093E \u0915\u093E\u0930\u094D\u092F\u0935\u0943\u0924\u094D\u0924", "document"},
                      StemCase{"?!*", "document"}, StemCase{"../../etc/passwd", "etc_passwd"},
                      StemCase{"C:\\Windows\\evil", "C_Windows_evil"}, StemCase{"..", "document"},
                      StemCase{"  AUX  ", "AUX"}, StemCase{"a\tb\nc", "a_b_c"}, StemCase{"", "document"},
                      StemCase{"r\u00E9sum\u00E9 2024", "r_sum_2024"}));

TEST(StoredStemLength, IsCutToEightyAfterTheEdgesGo)
{
    EXPECT_EQ(DocumentsService::sanitise(QString(100, QLatin1Char('a'))), QString(80, QLatin1Char('a')));
    // Shows the order of the two steps. The text has 83 characters; without the two leading
    // underscores it has 81, and the cut to 80 drops the x. Cutting first would leave only 78
    // letters b. The hyphen now at the end stays.
    EXPECT_EQ(DocumentsService::sanitise(QStringLiteral("__") + QString(79, QLatin1Char('b')) + QStringLiteral("-x")),
              QString(79, QLatin1Char('b')) + QLatin1Char('-'));
}

struct ExtCase {
    const char* file_name;
    const char* ext; // "" for none
};

class KeptExtension : public ::testing::TestWithParam<ExtCase> {};

TEST_P(KeptExtension, IsOneToTenLettersOrDigits)
{
    // Qt treats a null and an empty string as equal, so this comparison accepts either for a name
    // without an extension.
    EXPECT_EQ(DocumentsService::extension_of(QString::fromUtf8(GetParam().file_name)),
              QString::fromLatin1(GetParam().ext));
}

// Only the part after the last dot counts, and it is kept whole or not at all: ten letters pass,
// while eleven give none instead of being shortened. A leading dot, as in .bashrc, does not start
// an extension, and a blank after exe rules it out. In the last case the file name proper is y, so
// the pdf before the slash is ignored.
INSTANTIATE_TEST_SUITE_P(
    Names, KeptExtension,
    ::testing::Values(ExtCase{"SCAN.JPG", "jpg"}, ExtCase{"archive.tar.gz", "gz"}, ExtCase{"README", ""},
                      ExtCase{".bashrc", ""}, ExtCase{"ends.", ""}, ExtCase{"evil.p df", ""}, ExtCase{"x.exe ", ""},
                      ExtCase{"odd.\u00E9x\u00E9", ""}, ExtCase{"long.abcdefghijk", ""}, ExtCase{"ok.abcdefghij", "abcdefghij"},
                      ExtCase{"two..pdf", "pdf"}, ExtCase{"x.pdf/../y", ""}));

TEST_F(DocumentsServiceTest, OddFileNamesAndTitlesStayInsideTheFolder)
{
    const char* names[] = {"AGM minutes (final) v2.pdf", "\u0930\u093F\u092A\u094B\u0930\u094D\u091F.PDF",
                           ".hidden", "no extension", "semi;colon&'quote\".txt", "trailing dot.", "x.p df"};
    QSet<QString> stored;
    for (const char* n : names) {
        const QString name = QString::fromUtf8(n);
        // The title tries to climb out of the folder and also holds the odd name. The content is
        // the name itself, so a mix-up between two stored files would be noticed.
        const qint64 id = add(source(name, name.toUtf8()), QStringLiteral("../../") + name);
        const DocumentRecord d = *svc().get_document(id);
        EXPECT_EQ(d.original_name, name);
        const QString path = svc().document_path(d);
        // Compares the parent folder itself, so a file in a subfolder would fail just as one
        // outside would.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder()).absoluteFilePath()) << n;
        EXPECT_EQ(content_of(path), name.toUtf8()) << n;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9._-]+_[0-9a-f]{8}(\\.[a-z0-9]{1,10})?$"))
                        .match(d.stored_name)
                        .hasMatch())
            << d.stored_name.toStdString();
        stored.insert(d.stored_name);
    }
    // The set shows that all seven stored names differ, and the folder count below that each of
    // them is a separate file.
    EXPECT_EQ(stored.size(), int(std::size(names)));
    EXPECT_EQ(stored_files().size(), int(std::size(names)));
    // The list is newest first, so index 3 of the seven is the fourth one added, the name without
    // an extension.
    const DocumentRecord no_ext = svc().list_documents().at(3);
    EXPECT_EQ(no_ext.original_name, QStringLiteral("no extension"));
    EXPECT_TRUE(no_ext.file_ext.isNull());
}

TEST_F(DocumentsServiceTest, RefusalsBeforeTheCopyLeaveNothingBehind)
{
    // Both the title and the file are wrong here. The message about the title shows that it is
    // checked before the disk is looked at.
    EXPECT_EQ(user_error_of([&] { add(env.path(QStringLiteral("nowhere.pdf")), QStringLiteral("  ")); }),
              QStringLiteral("Document title is required."));
    const QString missing = env.path(QStringLiteral("nowhere.pdf"));
    EXPECT_EQ(user_error_of([&] { add(missing, QStringLiteral("Bye-laws")); }),
              QStringLiteral("The file '%1' was not found \u2014 it may have been moved or deleted.")
                  .arg(QDir::toNativeSeparators(missing)));
    // A folder whose name looks like a PDF. It exists, so testing for existence alone would accept
    // it; it has to be refused because it is not a file.
    QDir().mkpath(env.path(QStringLiteral("a folder.pdf")));
    EXPECT_TRUE(user_error_of([&] { add(env.path(QStringLiteral("a folder.pdf")), QStringLiteral("Bye-laws")); })
                    .startsWith(QStringLiteral("The file '")));
    EXPECT_EQ(rows(), 0);
    // Even the documents folder must not exist yet: it is created only once the checks have
    // passed.
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(DocumentsServiceTest, AStoredFileIsNeverOverwrittenAndTwentyTakenNamesAreRefused)
{
    // The first add takes deadbeef. The second draws it again, finds the name in use and goes on
    // to 0badf00d.
    QStringList hexes = {QStringLiteral("deadbeef"), QStringLiteral("deadbeef"), QStringLiteral("0badf00d")};
    DocumentsService s = svc();
    // Once the list is used up, the hook returns deadbeef for ever, so the third add can end only
    // through the service's own limit on attempts. The list is captured by reference and must
    // outlive the service, hence its place above it.
    s.set_random_hex([&hexes] { return hexes.isEmpty() ? QStringLiteral("deadbeef") : hexes.takeFirst(); });
    DocumentFields f;
    f.title = QStringLiteral("Insurance");
    const qint64 first = s.add_document(source(QStringLiteral("one.pdf"), "first"), f);
    const qint64 second = s.add_document(source(QStringLiteral("two.pdf"), "second"), f);
    EXPECT_EQ(s.get_document(first)->stored_name, QStringLiteral("Insurance_deadbeef.pdf"));
    EXPECT_EQ(s.get_document(second)->stored_name, QStringLiteral("Insurance_0badf00d.pdf"));
    // The second add met this very name, so the content is compared as well: the file must still
    // hold the bytes of the first.
    EXPECT_EQ(content_of(s.document_path(*s.get_document(first))), QByteArray("first"));

    // Every draw names a file that is there already.
    EXPECT_EQ(user_error_of([&] { s.add_document(source(QStringLiteral("three.pdf"), "third"), f); }),
              QStringLiteral("Could not allocate a unique file name."));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(stored_files().size(), 2);
    EXPECT_EQ(content_of(folder() + QStringLiteral("/Insurance_deadbeef.pdf")), QByteArray("first"));
}

TEST_F(DocumentsServiceTest, AFailedCopyLeavesNeitherAFileNorARow)
{
    DocumentsService s = svc();
    // The service calls the hook with the name of a step, and throwing from it stands for a
    // failure at that point. An error at copy is turned into a message for the user that carries
    // the original text.
    s.set_fault_hook([](const char* step) {
        if (std::string(step) == "copy")
            throw std::runtime_error("No space left on device");
    });
    DocumentFields f;
    f.title = QStringLiteral("Audit 2024");
    EXPECT_EQ(user_error_of([&] { s.add_document(source(QStringLiteral("audit.pdf")), f); }),
              QStringLiteral("Could not store the file: No space left on device"));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(stored_files().isEmpty());
}

TEST_F(DocumentsServiceTest, AFailedRegisterWriteRemovesTheCopy)
{
    // SQLite itself refuses the row.
    exec(QStringLiteral("CREATE TRIGGER refuse_documents BEFORE INSERT ON rwa_documents "
                        "BEGIN SELECT RAISE(ABORT, 'register is read-only'); END"));
    // The error from SQLite reaches the caller as it is, not as a message for the user, and the
    // file copied for the refused row must be gone.
    EXPECT_THROW(add(source(QStringLiteral("noc.pdf")), QStringLiteral("NOC")), SqliteError);
    EXPECT_TRUE(stored_files().isEmpty());
    // Dropped so that the next failure can come only from the hook.
    exec(QStringLiteral("DROP TRIGGER refuse_documents"));

    // The row is written but the commit never comes.
    DocumentsService s = svc();
    s.set_fault_hook([](const char* step) {
        // The hook throws while the row is there but not committed. Unlike the error at copy, this
        // one passes through unchanged.
        if (std::string(step) == "record")
            throw std::runtime_error("disk I/O error");
    });
    DocumentFields f;
    f.title = QStringLiteral("NOC");
    EXPECT_THROW(s.add_document(source(QStringLiteral("noc.pdf")), f), std::runtime_error);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(stored_files().isEmpty());
    // Removing the file and undoing the row is not enough: the failed add must also have ended its
    // transaction.
    EXPECT_FALSE(db->connect().in_transaction());

    // And the next attempt goes through, once.
    add(source(QStringLiteral("noc.pdf")), QStringLiteral("NOC"));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(stored_files().size(), 1);
}

TEST_F(DocumentsServiceTest, DeleteRemovesTheRowFirstThenTheFile)
{
    const qint64 id = add(source(QStringLiteral("a.pdf")), QStringLiteral("Agreement"));
    // Fetched while the row still exists, since the path is worked out from the record.
    const QString path = svc().document_path(*svc().get_document(id));

    // A delete the register refuses leaves the file where the row points.
    exec(QStringLiteral("CREATE TRIGGER keep_documents BEFORE DELETE ON rwa_documents "
                        "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
    // Shows why the row goes first. Were the file removed before it, a refused delete would leave
    // a row pointing at nothing.
    EXPECT_THROW(svc().delete_document(id), SqliteError);
    EXPECT_TRUE(svc().get_document(id));
    EXPECT_TRUE(QFile::exists(path));
    exec(QStringLiteral("DROP TRIGGER keep_documents"));

    svc().delete_document(id);
    EXPECT_FALSE(svc().get_document(id));
    EXPECT_FALSE(QFile::exists(path));
    svc().delete_document(id); // twice: nothing
}

TEST_F(DocumentsServiceTest, AFileThatCannotGoDoesNotKeepTheRow)
{
    const qint64 gone_by_hand = add(source(QStringLiteral("a.pdf")), QStringLiteral("A"));
    const qint64 stuck = add(source(QStringLiteral("b.pdf")), QStringLiteral("B"));
    const qint64 kept = add(source(QStringLiteral("c.pdf")), QStringLiteral("C"));
    QFile::remove(svc().document_path(*svc().get_document(gone_by_hand)));
    // A folder in place of the file: the removal fails.
    const QString stuck_path = svc().document_path(*svc().get_document(stuck));
    QFile::remove(stuck_path);
    // The folder is given something inside, so it cannot be removed even as an empty directory,
    // and the failure does not depend on how the service removes things.
    QDir().mkpath(stuck_path + QStringLiteral("/inside"));
    const QString kept_path = svc().document_path(*svc().get_document(kept));

    // A file already gone and one that cannot be removed are treated alike: no error reaches the
    // caller, and the row is deleted.
    svc().delete_document(gone_by_hand);
    svc().delete_document(stuck);
    // With false only the row is deleted and the file is left on disk on purpose, as the last
    // check confirms.
    svc().delete_document(kept, false);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(QFileInfo(stuck_path).isDir());
    EXPECT_TRUE(QFile::exists(kept_path));
}

TEST_F(DocumentsServiceTest, AStoredNameThatIsNotOnePlainFileNameGivesNoPath)
{
    // An empty path is the sign for no usable file. Slash, backslash and drive prefix are refused
    // on every platform, also where a backslash would be an ordinary character in a file name.
    for (const char* name : {"", ".", "..", "../society.db", "sub/x.pdf", "sub\\x.pdf", "C:x.pdf"}) {
        DocumentRecord d;
        d.stored_name = QString::fromLatin1(name);
        EXPECT_TRUE(svc().document_path(d).isEmpty()) << name;
    }
    DocumentRecord plain;
    plain.stored_name = QStringLiteral("Bye-laws_0badf00d.pdf");
    // No such file has been stored in this test. The path is worked out from the name alone, so a
    // path in hand does not mean that the file exists.
    EXPECT_EQ(svc().document_path(plain), QFileInfo(folder()).absoluteFilePath() + QStringLiteral("/Bye-laws_0badf00d.pdf"));
}

TEST_F(DocumentsServiceTest, UpdateChangesDetailsOnlyAndOnlyThoseGiven)
{
    const qint64 id = add(source(QStringLiteral("a.pdf")), QStringLiteral("Agreement"), QStringLiteral("Agreement"));
    const DocumentRecord before = *svc().get_document(id);
    EXPECT_EQ(svc().update_document(id, DocumentEdit{}), 0);

    DocumentEdit e;
    e.notes = QStringLiteral("signed copy");
    e.related_to = QStringLiteral("Lift AMC 2026");
    svc().update_document(id, e);
    DocumentEdit clear;
    // A null value clears a field, while one left unset keeps it. The field related_to, set by the
    // first edit and absent from this one, must therefore survive.
    clear.notes = QString();
    clear.category = QString();
    svc().update_document(id, clear);
    const DocumentRecord after = *svc().get_document(id);
    EXPECT_TRUE(after.notes.isNull());
    EXPECT_TRUE(after.category.isNull());
    EXPECT_EQ(after.related_to, QStringLiteral("Lift AMC 2026"));
    EXPECT_EQ(after.title, before.title);
    // The stored name is the link to the file on disk, so editing the details must leave it alone.
    EXPECT_EQ(after.stored_name, before.stored_name);

    DocumentEdit blank;
    blank.title = QStringLiteral("  ");
    EXPECT_EQ(user_error_of([&] { svc().update_document(id, blank); }), QStringLiteral("Document title is required."));
    // The same blank edit is used on another society's document. The answer is now not found, so
    // the document is looked up before the title is checked.
    const qint64 theirs = DocumentsService(test_session(*db, other)).acting_for(test_admin_actor()).add_document(source(QStringLiteral("t.pdf")), {QStringLiteral("T")});
    EXPECT_EQ(user_error_of([&] { svc().update_document(theirs, blank); }), QStringLiteral("Document not found."));
    // For another society's document the delete is silent and without effect, as it is for one
    // already deleted; the owner still finds it.
    svc().delete_document(theirs);
    EXPECT_TRUE(DocumentsService(test_session(*db, other)).acting_for(test_admin_actor()).get_document(theirs));
}

TEST_F(DocumentsServiceTest, ListsNewestFirstAndByExactCategory)
{
    const qint64 a = add(source(QStringLiteral("a.pdf")), QStringLiteral("A"), QStringLiteral("Other"));
    // Differs from the first only in the case of one letter, so a filter that ignored case would
    // return two documents.
    const qint64 b = add(source(QStringLiteral("b.pdf")), QStringLiteral("B"), QStringLiteral("other"));
    const qint64 c = add(source(QStringLiteral("c.pdf")), QStringLiteral("C"));
    QList<qint64> ids;
    for (const DocumentRecord& d : svc().list_documents())
        ids << d.id;
    EXPECT_EQ(ids, (QList<qint64>{c, b, a}));
    // Asserted, not just expected: taking the first entry of an empty list on the next line would
    // be invalid.
    ASSERT_EQ(svc().list_documents(QStringLiteral("Other")).size(), 1);
    EXPECT_EQ(svc().list_documents(QStringLiteral("Other")).first().id, a);
}

// Works as a list of what may be opened, so a name without a usable extension is refused as well.
TEST(OpenableTypes, OnlyDocumentsAndPicturesNeverProgramsOrScripts)
{
    for (const char* ok : {"a.pdf", "A.PDF", "scan.jpeg", "sheet.xlsx", "notes.txt", "dues.csv", "letter.docx"})
        EXPECT_TRUE(DocumentsService::is_openable(QString::fromLatin1(ok))) << ok;
    // Only the last extension decides, so invoice.pdf.exe counts as exe. The names .pdf and pdf
    // with a blank after it have no extension under the rule tested above, and docm is refused
    // although docx is allowed.
    for (const char* bad : {"setup.exe", "run.bat", "x.cmd", "x.js", "x.vbs", "x.ps1", "x.sh", "macro.docm",
                            "x.lnk", "x.html", "invoice.pdf.exe", "README", ".pdf", "x.pdf "})
        EXPECT_FALSE(DocumentsService::is_openable(QString::fromLatin1(bad))) << bad;
}

} // namespace
