/*
 * Drives the dialog that lists, opens and creates society files, using real widgets and real
 * SQLite files in a temporary companies folder. Most tests put files in the folder, construct a
 * TestCompanyDialog, click its buttons, then read its result, its selected database and the
 * messages it recorded. The files have to be in place first, because the list is filled while the
 * dialog is constructed. Files come either from the program's own Database class or from plain
 * SQLite, so that the program's files can be told from foreign ones. Where a test needs the
 * process to meet a file as if newly started, it calls Database::forget_setup on the path first.
 */
#include "app/shell/company_dialog.h"
#include "app/shell/opening_work.h"
#include "app/services/society/society_books.h"
#include "core/backup/backup_manager.h"
#include "core/backup/restore_journal.h"
#include "core/books/account_tree.h"
#include "core/books/fy.h"
#include "core/country/country.h"
#include "core/platform/company_slug.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "tests/support/company_files.h"
#include "tests/support/eventually.h"
#include "tests/support/scripted_box.h"
#include "tests/support/widget_test.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/field_error.h"
#include "ui/shell/startup_prompts.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>

#include <sqlite3.h>

namespace {

// One record shape serves both messages and questions. For a question, text holds only what
// QMessageBox::text() gives, so any informative text of the box is not kept here.
struct DialogMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Replaces the two points where the dialog would stop for the user. Both overrides record what
// would be shown and return without a modal box of their own, so a click() in a test comes back
// and the outcome can be read on the next line.
class TestCompanyDialog : public CompanyDialog {
public:
    using CompanyDialog::CompanyDialog;
    // Refusals and warnings in the order they came. Tests check the size as well as the text,
    // since a second message for the same click would also be wrong.
    QList<DialogMessage> messages;
    // Questions asked, with their buttons; answered from `answers`.
    QList<DialogMessage> asked;
    // Runs parallel to asked: the entry at index i holds the buttons of the question at index i,
    // because ask() appends to both in the same call.
    QList<QStringList> asked_buttons;
    // Has to be filled before the click that raises the question, since ask() runs inside that
    // click and there is no later moment to answer.
    std::deque<QString> answers;

protected:
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text) override
    {
        messages.append({icon, title, text});
    }
    QAbstractButton* ask(QMessageBox& box) override
    {
        // Texts and buttons are recorded before the answer is chosen, while the box still exists.
        // The box belongs to the caller and is only borrowed here, so the strings are what remains
        // for the test to check.
        asked.append({box.icon(), box.windowTitle(), box.text()});
        asked_buttons.append(box_button_texts(box));
        return scripted_answer(box, answers);
    }
};

// Asked anew at each call and not kept in a constant: some tests create their own TempEnv for each
// case, and the companies folder changes with it in the middle of the test.
QString folder() { return paths::companies_dir(); }

// A society file the way the program leaves one.
void make_society(const QString& slug, const QString& name)
{
    // The slug becomes the file name and the name goes into the companies row, so the two can
    // differ. Slug "b" with name "Alpha" gives b.db, listed as Alpha. Closing the connection means
    // the dialog later opens the file by itself.
    const Database db(slug);
    add_company(db, name);
    db.close();
}

// A file written with plain SQLite: only what the test puts there.
void raw_sqlite(const QString& file_name, const char* sql)
{
    // sqlite3_open creates a file that is not there and opens one that is, so this helper both
    // makes foreign files and alters existing ones, as when the lost_books case drops two tables.
    // A failing ASSERT leaves only this helper; the calling test goes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(QDir(folder()).filePath(file_name)).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Opened read-only so that the check itself can neither create the file nor change it. A file that
// cannot be opened also gives false, so a test expecting false needs a second sign that the file
// was readable.
bool raw_has_table(const QString& file_name, const char* table)
{
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(QFile::encodeName(QDir(folder()).filePath(file_name)).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &stmt, nullptr)
            == SQLITE_OK) {
            // SQLITE_STATIC tells SQLite to keep the pointer and not copy the text. That holds
            // here because the statement is finalized before the function returns, while the
            // caller's string still exists.
            sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
            found = sqlite3_step(stmt) == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
    }
    // Closed on the failure path too: sqlite3_open_v2 normally hands back a handle even when it
    // fails, and closing a null handle does nothing.
    sqlite3_close(db);
    return found;
}

QStringList item_texts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Gives the first value of the result as a number, so it serves for SELECT COUNT(*) and equally
// for reading a single id, as expect_opened does.
qint64 count(const Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.execute(sql, params).scalar().toLongLong();
}

// The dialog was accepted with the society of that file and name.
void expect_opened(const CompanyDialog& dlg, const QString& slug, const QString& name)
{
    // The ASSERTs stand before each dereference of an optional or pointer result and end only this
    // helper. The id is looked up by name in the opened database itself, which ties the selected
    // company to that file and not just to some valid number.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(dlg.selected_db());
    EXPECT_EQ(dlg.selected_db()->slug(), slug);
    ASSERT_TRUE(dlg.selected_cid());
    EXPECT_EQ(*dlg.selected_cid(),
              count(*dlg.selected_db(), QStringLiteral("SELECT id FROM companies WHERE name=?"), {name}));
    ASSERT_TRUE(dlg.selected_tree());
    EXPECT_EQ(dlg.selected_tree()->company_id(), *dlg.selected_cid());
}

class CompanyDialogTest : public TempEnvTest {
protected:
    // Runs before each test body, so the society books are installed before the first file of a
    // test is made.
    void SetUp() override { society_books::install(); }
};

} // namespace

// With nothing to list, the picker page has no combo box and no Open button at all: the accessors
// return null, not disabled widgets. Code that uses them has to check for null, or know that the
// folder holds a society.
TEST_F(CompanyDialogTest, EmptyFolderWelcomesAndOffersCreation)
{
    TestCompanyDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("RWA Qelvo \u2014 Open Society"));
    EXPECT_EQ(dlg.company_combo(), nullptr);
    EXPECT_EQ(dlg.open_button(), nullptr);
    ASSERT_NE(dlg.goto_create_button(), nullptr);
    EXPECT_EQ(dlg.goto_create_button()->text(), QStringLiteral("+ Create your society"));
    EXPECT_EQ(dlg.goto_create_button()->objectName(), QStringLiteral("btn_primary"));
    EXPECT_EQ(dlg.goto_create_button()->maximumHeight(), 42);
    bool welcome = false;
    for (const QLabel* l : dlg.findChildren<QLabel*>())
        welcome = welcome || l->text().startsWith(QStringLiteral("Welcome to RWA Qelvo."));
    EXPECT_TRUE(welcome);

    // The window has to be shown and ready before the click, because QApplication::focusWidget()
    // reports focus only within the active window. On a hidden dialog the last check would fail
    // even if the name field had been given the focus.
    show_and_wait(&dlg);
    dlg.goto_create_button()->click();
    EXPECT_EQ(dlg.stack()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), dlg.name_edit());
}

// File names and society names sort in opposite ways here: a.db holds Zenith and b.db holds Alpha.
// Zenith coming first therefore proves the order goes by file name. Left out of the list are the
// store file, the file without a company row, the plain SQLite file and the one with a space in
// its name.
TEST_F(CompanyDialogTest, ListsSocietyFilesOnlyByFileNameAndReadsThemWithoutWriting)
{
    make_society(QStringLiteral("b"), QStringLiteral("Alpha"));
    make_society(QStringLiteral("a"), QStringLiteral("Zenith"));
    make_society(QStringLiteral("c_third"), QStringLiteral("Middle"));
    make_society(QStringLiteral("inbox_store"), QStringLiteral("Not a society"));
    make_society(QStringLiteral("empty"), QStringLiteral("gone"));
    {
        // Removes the company row but keeps the file and its tables, so this is a file of the
        // program that holds no society. It is expected to be absent from the list, not marked as
        // damaged.
        const Database e(QStringLiteral("empty"));
        e.execute(QStringLiteral("DELETE FROM companies"));
        e.commit();
        e.close();
    }
    // Text where SQLite expects its header makes the file unreadable as a database. It has to have
    // some content, since SQLite takes a file of zero bytes for an empty database. The name
    // notes.db is a valid one, so the file is listed and marked.
    QFile junk(QDir(folder()).filePath(QStringLiteral("notes.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no database at all, only some text that is long enough");
    junk.close();
    raw_sqlite(QStringLiteral("bare.db"), "CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT);"
                                          "INSERT INTO companies(name) VALUES ('Bare Society');");
    raw_sqlite(QStringLiteral("Has Space.db"), "CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT);"
                                               "INSERT INTO companies(name) VALUES ('Bad name');");
    // A society whose first pages were overwritten: SQLite cannot read it at all.
    make_society(QStringLiteral("d_broken"), QStringLiteral("Broken"));
    // Overwrites 2 * 4096 = 8192 bytes from the start of the file. That covers the SQLite header,
    // so even the society's name cannot be read, and the entry is expected under its file name
    // instead of "Broken".
    write_garbage(QDir(folder()).filePath(QStringLiteral("d_broken.db")), 0, 2 * 4096);

    TestCompanyDialog dlg;
    ASSERT_NE(dlg.company_combo(), nullptr);
    // "bare" is another program's file with a companies table: not listed.
    // Files SQLite cannot read stay listed, marked.
    EXPECT_EQ(item_texts(dlg.company_combo()),
              (QStringList{QStringLiteral("Zenith"), QStringLiteral("Alpha"), QStringLiteral("Middle"),
                           QStringLiteral("d_broken.db \u2014 damaged file, cannot be opened"),
                           QStringLiteral("notes.db \u2014 damaged file, cannot be opened")}));
    EXPECT_EQ(dlg.company_combo()->currentIndex(), 0);
    // The item data carries the slug whatever the visible text says. A damaged entry has its slug
    // too (index 3 gives d_broken), so Open can still tell which file is meant.
    EXPECT_EQ(dlg.company_combo()->itemData(2).toString(), QStringLiteral("c_third"));
    EXPECT_EQ(dlg.company_combo()->itemData(3).toString(), QStringLiteral("d_broken"));
    EXPECT_FALSE(dlg.company_combo()->itemIcon(3).isNull());
    EXPECT_TRUE(dlg.company_combo()->itemIcon(0).isNull());
    EXPECT_EQ(dlg.goto_create_button()->text(), QStringLiteral("+ Create new society"));

    // Listing brought no schema into the plain file.
    EXPECT_FALSE(raw_has_table(QStringLiteral("bare.db"), "vouchers"));
    // Shows that the file could be read at all. Without this line the check before it would also
    // pass for a file that failed to open, as raw_has_table returns false in both cases.
    EXPECT_TRUE(raw_has_table(QStringLiteral("bare.db"), "companies"));
}

// A restore the program did not live to finish is finished or undone before
// the picker reads the society, and what it prepared goes.
TEST_F(CompanyDialogTest, ARestoreCutOffIsSettledBeforeThePickerReadsTheSociety)
{
    // The backup is taken while the company is called Alpha, and the row is renamed to "Alpha
    // Today" afterwards. The listed name then tells which way the interrupted restore was settled:
    // "Alpha Today" means it was undone, "Alpha" means it was finished.
    make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    backup::BackupManager manager(Database(QStringLiteral("alpha")).path(), QStringLiteral("alpha"));
    const QString set = manager.create_backup();
    {
        const Database db(QStringLiteral("alpha"));
        db.execute(QStringLiteral("UPDATE companies SET name = 'Alpha Today'"));
        db.commit();
        db.close();
    }
    // The order of the cases matters, as both use the same folder and the same backup. The first
    // is undone and leaves "Alpha Today" for the second, which ends with "Alpha". The other way
    // round, the undone case would start from "Alpha" and could not show the name it expects.
    const struct {
        const char* name;
        bool kill_once_recorded; // else between the two renames of the company file
        const char* listed;
    } cases[] = {
        {"killed with the company file moved aside", false, "Alpha Today"},
        {"killed once the swap was recorded", true, "Alpha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backup::RestoreHooks hooks;
        // Throwing out of the hook stops the restore where a killed process would have stopped,
        // leaving the files as they are at that moment. Step 0 is the point where the company file
        // has been moved aside and the restored one is not yet in its place.
        hooks.between_renames = [&](int step) {
            if (step == 0 && !c.kill_once_recorded)
                throw backup::SimulatedKill();
        };
        hooks.swapped = [&](bool recorded) {
            if (recorded && c.kill_once_recorded)
                throw backup::SimulatedKill();
        };
        EXPECT_THROW(manager.restore_backup(set, 1, hooks), backup::SimulatedKill);

        // The program starts anew.
        TestCompanyDialog dlg;
        ASSERT_NE(dlg.company_combo(), nullptr);
        EXPECT_EQ(item_texts(dlg.company_combo()), QStringList{QString::fromLatin1(c.listed)});
        // The pattern takes in the journal as well as the prepared and set-aside copies, and the
        // filter includes hidden entries and directories, so whatever the restore left under such
        // a name would show up here.
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.restore-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
        dlg.open_button()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.messages.isEmpty());
    }
}

// A restore cut off whose journal cannot be read (damaged, empty, another
// program's), with the company file in place or moved aside: the picker
// lists the society with what is wrong, and Open offers one safe way on —
// the files opened as they stand, the journal kept aside.
TEST_F(CompanyDialogTest, ARestoreJournalThatCannotBeReadListsTheSocietyAndOpensItsFilesAsTheyStand)
{
    // The cases cross an unusable journal with the two places the company file can be in, and both
    // answers to the question are covered. The moved_aside flag decides whether a restore is
    // really started and cut off, or only a journal is written beside an intact company file.
    const struct {
        const char* name;
        QByteArray journal;
        bool moved_aside; // cut off between the two renames of the company file
        const char* answer;
    } cases[] = {
        {"damaged, company file moved aside", "{\"state\": \"swapp\x01\xff", true, "Open as they are"},
        {"empty, company file in place", "", false, "Open as they are"},
        {"another program's, company file in place", R"({"state": "swapping", "steps": [{"target": "/etc/hosts"}]})", false,
         "Open as they are"},
        {"damaged, company file moved aside, declined", "\x00\x01garbage", true, "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case. The accepted cases leave a journal with the suffix
        // .unreadable behind, which would otherwise turn up in the folder listings of the next
        // case.
        TempEnv own_env;
        make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
        const QString db_path = Database(QStringLiteral("alpha")).path();
        backup::BackupManager manager(db_path, QStringLiteral("alpha"));
        const QString set = manager.create_backup();
        {
            const Database db(QStringLiteral("alpha"));
            db.execute(QStringLiteral("UPDATE companies SET name = 'Alpha Today'"));
            db.commit();
            db.close();
        }
        const QString journal = db_path + QStringLiteral(".restore-journal");
        if (c.moved_aside) {
            backup::RestoreHooks hooks;
            hooks.between_renames = [](int step) {
                if (step == 0)
                    throw backup::SimulatedKill();
            };
            EXPECT_THROW(manager.restore_backup(set, 1, hooks), backup::SimulatedKill);
            // Confirms that the cut came after the first rename: the company file is gone from its
            // own name, so the dialog has no books to read the society's name from.
            ASSERT_FALSE(QFileInfo::exists(db_path));
        }
        // The process remembers which files it has already set up. Forgetting this one makes the
        // dialog below meet it as a newly started program would.
        Database::forget_setup(db_path);
        {
            // Replaces whatever journal stands there, or creates one where no restore was started.
            // The inner block matters: the QFile is closed at its end, so the bytes are on disk
            // before the dialog looks.
            QFile f(journal);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.journal);
        }
        // The company file's own journals aside (opening a file in
        // write-ahead mode makes them), what the folder holds.
        const auto files_now = [] {
            // Only names are compared, not contents. Hidden files are included so that a file the
            // listing created under a hidden name would be noticed too.
            QStringList out = QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            out.removeIf([](const QString& f) { return f.endsWith(QLatin1String("-wal")) || f.endsWith(QLatin1String("-shm")); });
            return out;
        };
        const QStringList files_before = files_now();

        TestCompanyDialog dlg;
        ASSERT_NE(dlg.company_combo(), nullptr);
        const QString what = QStringLiteral(" \u2014 a restore was cut off and its record cannot be read");
        // With the company file moved aside the entry falls back to alpha.db. With the file in
        // place its name can still be read, giving "Alpha Today" followed by the same remark.
        EXPECT_EQ(item_texts(dlg.company_combo()),
                  QStringList{(c.moved_aside ? QStringLiteral("alpha.db") : QStringLiteral("Alpha Today")) + what});
        EXPECT_FALSE(dlg.company_combo()->itemIcon(0).isNull());
        // The reason is kept as the entry's tooltip, and the note under the list begins with that
        // same text. Both have to name the journal's full path in the platform's own notation, so
        // that a user can find the file.
        const QString why = dlg.company_combo()->itemData(0, Qt::ToolTipRole).toString();
        EXPECT_TRUE(why.contains(QDir::toNativeSeparators(journal))) << why.toStdString();
        ASSERT_NE(dlg.entry_note(), nullptr);
        EXPECT_FALSE(dlg.entry_note()->isHidden());
        EXPECT_TRUE(dlg.entry_note()->text().startsWith(why)) << dlg.entry_note()->text().toStdString();
        // Listing touched nothing.
        EXPECT_EQ(files_now(), files_before);

        dlg.answers = {QString::fromLatin1(c.answer)};
        dlg.open_button()->click();
        ASSERT_EQ(dlg.asked.size(), 1);
        EXPECT_EQ(dlg.asked_buttons[0], (QStringList{QStringLiteral("Open as they are"), QStringLiteral("Cancel")}));
        EXPECT_TRUE(dlg.asked[0].text.contains(QDir::toNativeSeparators(journal))) << dlg.asked[0].text.toStdString();
        EXPECT_TRUE(dlg.messages.isEmpty());
        // Declining has to leave everything as it was: the same file names and the same journal
        // bytes. The strings are compared as QLatin1String because == on two const char pointers
        // would compare addresses. The remaining checks concern an accepted dialog, hence the
        // continue.
        if (QLatin1String(c.answer) == QLatin1String("Cancel")) {
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(files_now(), files_before);
            EXPECT_EQ(file_bytes(journal), c.journal);
            continue;
        }
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        ASSERT_TRUE(dlg.selected_db());
        // The books as they were before the restore, the journal kept aside
        // as it was, nothing of the restore left.
        EXPECT_EQ(dlg.selected_db()->execute(QStringLiteral("SELECT name FROM companies")).scalar().toString(),
                  QStringLiteral("Alpha Today"));
        // The connections are closed before the folder is inspected and before a second dialog
        // reads the same file.
        dlg.selected_db()->close_all();
        EXPECT_FALSE(QFileInfo::exists(journal));
        // Setting the journal aside is a rename in effect: the old name is gone and the new one
        // holds exactly the bytes written above.
        EXPECT_EQ(file_bytes(journal + QStringLiteral(".unreadable")), c.journal);
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.restore-new*"), QStringLiteral("*.restore-old*")},
                                           QDir::AllEntries | QDir::Hidden),
                  QStringList());
        // The same dialog has refreshed its own list: the remark is gone from the entry and the
        // note is hidden, without a new dialog being constructed.
        EXPECT_EQ(item_texts(dlg.company_combo()), QStringList{QStringLiteral("Alpha Today")});
        EXPECT_TRUE(dlg.entry_note()->isHidden());
        // The next start lists it as any other.
        TestCompanyDialog again;
        EXPECT_EQ(item_texts(again.company_combo()), QStringList{QStringLiteral("Alpha Today")});
    }
}

// A restore under way in another program holds the companies folder: the
// society is listed with the sentence, Open says to wait, and once the
// restore is over Open settles and opens it.
TEST_F(CompanyDialogTest, ASocietyBeingRestoredElsewhereIsListedAndOpensOnceTheRestoreIsOver)
{
    make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    const QString db_path = Database(QStringLiteral("alpha")).path();
    backup::BackupManager manager(db_path, QStringLiteral("alpha"));
    const QString set = manager.create_backup();
    backup::RestoreHooks hooks;
    hooks.between_renames = [](int step) {
        if (step == 0)
            throw backup::SimulatedKill();
    };
    EXPECT_THROW(manager.restore_backup(set, 1, hooks), backup::SimulatedKill);
    Database::forget_setup(db_path);
    // Held by this test in place of another program. It sits in an optional so that it can be
    // released halfway through by reset(), while the same dialog stays open. As long as it is
    // held, the interrupted restore cannot be settled.
    std::optional<backup::FolderLock> restoring(std::in_place, folder(), backup::FolderLock::Mode::shared);

    TestCompanyDialog dlg;
    ASSERT_NE(dlg.company_combo(), nullptr);
    EXPECT_EQ(item_texts(dlg.company_combo()), QStringList{QStringLiteral("alpha.db \u2014 a restore of it is not settled")});
    EXPECT_TRUE(dlg.entry_note()->text().startsWith(QStringLiteral("A backup is being restored at this moment")))
        << dlg.entry_note()->text().toStdString();
    dlg.open_button()->click();
    // Waiting is the only way on here, so Open gives a message and asks no question. This differs
    // from the unreadable journal, where the user has to choose.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.asked.isEmpty());
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].text.startsWith(QStringLiteral("A backup is being restored at this moment")));

    restoring.reset();
    dlg.open_button()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Still the one message from the first click: the second attempt went through in silence. The
    // company was not renamed after the backup here, so "Alpha" shows that the file can be read
    // again, not which way the restore was settled.
    EXPECT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(item_texts(dlg.company_combo()), QStringList{QStringLiteral("Alpha")});
}

TEST_F(CompanyDialogTest, OpensThePickedSociety)
{
    make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    make_society(QStringLiteral("beta"), QStringLiteral("Beta"));
    TestCompanyDialog dlg;
    // Index 1 is beta, as the list follows the file names. Choosing an entry other than the first
    // shows that Open goes by the selection.
    dlg.company_combo()->setCurrentIndex(1);
    dlg.open_button()->click();

    expect_opened(dlg, QStringLiteral("beta"), QStringLiteral("Beta"));
    EXPECT_TRUE(dlg.messages.isEmpty());
}

// The picker starts on the society opened (or created) last, kept in the
// user's preferences; one that has gone leaves the first by name.
TEST_F(CompanyDialogTest, ThePickerPreselectsTheSocietyOpenedLast)
{
    make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    make_society(QStringLiteral("beta"), QStringLiteral("Beta"));
    make_society(QStringLiteral("gamma"), QStringLiteral("Gamma"));
    {
        TestCompanyDialog first;
        EXPECT_EQ(first.company_combo()->currentIndex(), 0);
        // Index 2 is gamma, neither the first entry nor the default, so finding it selected in the
        // next dialog can only come from the stored preference.
        first.company_combo()->setCurrentIndex(2);
        first.open_button()->click();
        ASSERT_EQ(first.result(), QDialog::Accepted);
    }
    // The preference keeps the slug, not the list index or the society's name. Adding or removing
    // other files therefore does not shift it to another society.
    EXPECT_EQ(prefs().get(QString::fromLatin1(LAST_COMPANY_KEY)).toString(), QStringLiteral("gamma"));
    {
        TestCompanyDialog again;
        EXPECT_EQ(again.company_combo()->currentData().toString(), QStringLiteral("gamma"));
        again.goto_create();
        again.name_edit()->setText(QStringLiteral("Delta"));
        again.create_button()->click();
        ASSERT_EQ(again.result(), QDialog::Accepted);
    }
    {
        TestCompanyDialog after_create;
        EXPECT_EQ(after_create.company_combo()->currentData().toString(), QStringLiteral("delta"));
    }
    // The file goes but the preference still says delta. The next dialog has to cope with a stored
    // slug that matches no entry.
    QFile::remove(QDir(folder()).filePath(QStringLiteral("delta.db")));
    TestCompanyDialog gone;
    EXPECT_EQ(gone.company_combo()->currentData().toString(), QStringLiteral("alpha"));
}

// Each society made here waits for its setup wizard, whatever was set up
// before it; opening an existing one adds nothing.
TEST_F(CompanyDialogTest, EveryNewSocietyWaitsForItsSetupWizard)
{
    // Set before any society is made, as if the wizard had been completed earlier. A new society
    // must be due for its wizard even so.
    prefs().set(QString::fromLatin1(startup_prompts::SETUP_WIZARD_DONE_KEY), true);
    make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    for (const char* name : {"Beta", "Gamma"}) {
        TestCompanyDialog dlg;
        dlg.goto_create();
        dlg.name_edit()->setText(QString::fromLatin1(name));
        dlg.create_button()->click();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
    }
    TestCompanyDialog dlg;
    dlg.company_combo()->setCurrentIndex(0);
    dlg.open_button()->click();
    const QJsonValue done = prefs().get(QString::fromLatin1(startup_prompts::SETUP_WIZARD_DONE_KEY));
    const QJsonValue pending = prefs().get(QString::fromLatin1(startup_prompts::SETUP_WIZARD_PENDING_KEY));
    // Slugs stand in the order the societies were created. Alpha is not among them: it was made
    // without the dialog, and opening it through the dialog must not add it.
    EXPECT_EQ(pending.toArray(), QJsonArray({QStringLiteral("beta"), QStringLiteral("gamma")}));
    // All three are judged against the same two preferences: done is true, so alpha is not due,
    // while beta and gamma are due because they are pending. std::pair turns the literals into
    // const char pointers, which lets names of different lengths share one list.
    for (const auto& [slug, due] : {std::pair{"alpha", false}, std::pair{"beta", true}, std::pair{"gamma", true}})
        EXPECT_EQ(startup_prompts::setup_wizard_due(done, pending, QString::fromLatin1(slug)), due) << slug;
}

// Outer spaces are dropped from the name, letters are lowered for the slug, and each space or
// bracket inside becomes an underscore. " (" therefore gives two, as in green_park__phase_2__chs.
// The state field says 07, but the GSTIN begins with 09 and wins. The GSTIN is typed in small
// letters and stored in capitals.
TEST_F(CompanyDialogTest, CreatesASocietyWithItsRowsChartYearAndTables)
{
    TestCompanyDialog dlg;
    dlg.goto_create();
    dlg.name_edit()->setText(QStringLiteral("  Green Park (Phase 2) CHS  "));
    dlg.gstin_edit()->setText(QStringLiteral("09abcde1234f1z5"));
    dlg.state_edit()->setText(QStringLiteral("07"));
    dlg.create_button()->click();

    ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.value(0).text.toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(dlg.selected_db());
    const Database& db = *dlg.selected_db();
    EXPECT_EQ(db.slug(), QStringLiteral("green_park__phase_2__chs"));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(QStringLiteral("green_park__phase_2__chs.db"))));

    const std::optional<Row> row =
        db.execute(QStringLiteral("SELECT id, name, gstin, state_code, fy_start FROM companies")).fetchone();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->integer(u"id"), *dlg.selected_cid());
    EXPECT_EQ(row->text(u"name"), QStringLiteral("Green Park (Phase 2) CHS"));
    EXPECT_EQ(row->text(u"gstin"), QStringLiteral("09ABCDE1234F1Z5"));
    EXPECT_EQ(row->text(u"state_code"), QStringLiteral("09"));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM companies")), 1);

    // The current year by today's date and the company's start, not a fixed label.
    const QString current = fy::fy_for_date(row->text(u"fy_start"), QDate::currentDate());
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM financial_years WHERE company_id=? AND fy=?"),
                    {*dlg.selected_cid(), current}),
              1);
    // Compared with the size of the default lists and not with a fixed number, so adding a default
    // group or ledger does not break this test. A count that differs means rows were lost or
    // written twice.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM account_groups WHERE company_id=?"), {*dlg.selected_cid()}),
              qint64(AccountTree::DEFAULT_GROUPS.size()));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE company_id=?"), {*dlg.selected_cid()}),
              qint64(AccountTree::DEFAULT_LEDGERS.size()));
    // A table has at least one column, so a list that is not empty stands for the table being
    // there.
    EXPECT_FALSE(table_columns(db, QStringLiteral("rwa_users")).isEmpty());
    EXPECT_FALSE(table_columns(db, QStringLiteral("rwa_settings")).isEmpty());
    EXPECT_EQ(dlg.selected_tree()->company_id(), *dlg.selected_cid());
}

// Under the US profile a new society is asked for its EIN, state and
// sales-tax rate, not a GSTIN and a GST state code, and its books year
// starts on 1 January; India's keeps 1 April.
TEST_F(CompanyDialogTest, EachCountryAsksForItsOwnRegistrationAndYear)
{
    // The active country is shared by the whole process. The guard puts it back even when an
    // ASSERT leaves the test early; otherwise later tests would run under the US profile.
    const auto restore = qScopeGuard([] { country::reset_active(); });
    const struct {
        const char* country;
        const char* name;
        const char* ein;
        const char* state;
        double rate;
        const char* refusal; // start of the sentence shown, or empty
    } cases[] = {
        {"US", "Maple Court HOA", " 123456789 ", "ca", 8.25, ""},
        {"US", "Oak Court HOA", "12-34", "CA", 0, "\"12-34\" is not an EIN"},
        {"US", "Elm Court HOA", "", "ZZ", 0, "\"ZZ\" is not a US state"},
        {"IN", "Green Park CHS", "", "", 0, ""},
    };
    // The cases share one folder, so each needs a society name of its own. A repeated name would
    // be refused as already taken, and not for the reason under test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        country::set_active(QString::fromLatin1(c.country));
        const bool us = QLatin1String(c.country) == QLatin1String("US");
        TestCompanyDialog dlg;
        dlg.goto_create();
        // The fields of the other country do not exist, and their accessors return null. This is
        // why the US fields are filled in only under the us flag further down.
        EXPECT_EQ(dlg.gstin_edit() != nullptr, !us);
        EXPECT_EQ(dlg.state_edit() != nullptr, !us);
        EXPECT_EQ(dlg.ein_edit() != nullptr, us);
        EXPECT_EQ(dlg.us_state_edit() != nullptr, us);
        EXPECT_EQ(dlg.sales_tax_box() != nullptr, us);
        QStringList captions;
        for (QLabel* l : dlg.stack()->widget(1)->findChildren<QLabel*>())
            captions << l->text();
        EXPECT_EQ(captions.contains(QStringLiteral("EIN")), us);
        EXPECT_EQ(captions.contains(QStringLiteral("Sales tax rate")), us);
        EXPECT_EQ(captions.contains(QStringLiteral("GSTIN")), !us);
        EXPECT_EQ(captions.contains(QStringLiteral("State Code")), !us);
        dlg.name_edit()->setText(QString::fromLatin1(c.name));
        if (us) {
            dlg.ein_edit()->setText(QString::fromLatin1(c.ein));
            dlg.us_state_edit()->setText(QString::fromLatin1(c.state));
            dlg.sales_tax_box()->setValue(c.rate);
        }
        dlg.create_button()->click();
        const QString refusal = QString::fromLatin1(c.refusal);
        if (!refusal.isEmpty()) {
            ASSERT_EQ(dlg.messages.size(), 1);
            EXPECT_TRUE(dlg.messages[0].text.startsWith(refusal)) << dlg.messages[0].text.toStdString();
            EXPECT_FALSE(dlg.selected_db());
            // A refusal has to come before anything is created. The path is built with
            // new_society_slug, the function for the file name of a new society, so the check
            // looks where the file would have been.
            EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(new_society_slug(QString::fromLatin1(c.name))
                                                               + QStringLiteral(".db"))));
            continue;
        }
        ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.value(0).text.toStdString();
        ASSERT_TRUE(dlg.selected_db());
        const std::optional<Row> row =
            dlg.selected_db()
                ->execute(QStringLiteral("SELECT fy_start, ein, us_state, sales_tax_rate, gstin, state_code FROM "
                                         "companies"))
                .fetchone();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text(u"fy_start"), us ? QStringLiteral("01-01") : QStringLiteral("04-01"));
        if (us) {
            // The form took " 123456789 " and "ca". The stored values are trimmed, put into the
            // EIN form of two digits, a dash and seven digits, and raised to capitals.
            EXPECT_EQ(row->text(u"ein"), QStringLiteral("12-3456789"));
            EXPECT_EQ(row->text(u"us_state"), QStringLiteral("CA"));
            EXPECT_DOUBLE_EQ(row->value(u"sales_tax_rate").toDouble(), 8.25);
            EXPECT_TRUE(row->text(u"gstin").isEmpty());
        } else {
            // Neither the GSTIN nor the state field was touched in this case, so 27 is the value
            // the form starts with. The EIN is expected to be null in the row, not an empty
            // string.
            EXPECT_EQ(row->text(u"state_code"), QStringLiteral("27"));
            EXPECT_TRUE(row->value(u"ein").isNull());
        }
        const QString current = fy::fy_for_date(row->text(u"fy_start"), QDate::currentDate());
        EXPECT_EQ(count(*dlg.selected_db(), QStringLiteral("SELECT COUNT(*) FROM financial_years WHERE fy=?"),
                        {current}),
                  1);
    }
}

TEST_F(CompanyDialogTest, ReturnInTheNameFieldCreatesLikeTheButton)
{
    TestCompanyDialog dlg;
    show_and_wait(&dlg);
    dlg.goto_create();
    QTest::keyClicks(dlg.name_edit(), QStringLiteral("Sunrise Residency"));
    QTest::keyClick(dlg.name_edit(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(dlg.selected_db());
    EXPECT_EQ(dlg.selected_db()->slug(), QStringLiteral("sunrise_residency"));
}

// Return in a line edit of a QDialog can act twice: through the field's own signal and through the
// dialog's default button. Exactly one message for the taken name shows that a single creation was
// attempted. An empty name gives no message, only the marked field, so the expected count is 0.
TEST_F(CompanyDialogTest, ReturnOnARefusedNameStaysOnTheFormAndAsksOnce)
{
    make_society(QStringLiteral("green_park"), QStringLiteral("Green Park"));
    for (const char* name : {"", "Green Park"}) {
        SCOPED_TRACE(name);
        TestCompanyDialog dlg;
        show_and_wait(&dlg);
        dlg.goto_create_button()->click();
        QTest::keyClicks(dlg.name_edit(), QString::fromLatin1(name));
        QTest::keyClick(dlg.name_edit(), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.stack()->currentIndex(), 1);
        EXPECT_EQ(dlg.messages.size(), *name ? 1 : 0);
    }
}

// A full GSTIN decides by its first two digits, so 09 beats 27 in the field. A GSTIN of one
// character gives no code and the trimmed field is used. Two blanks give 27, and " 7" is padded to
// 07. "DL" comes back unchanged: this function picks a code and does not judge it.
TEST_F(CompanyDialogTest, StateCodeRule)
{
    struct Case {
        const char* gstin;
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {"09AAACG1234F1Z5", "27", "09"}, {"9", " 07 ", "07"}, {"", "", "27"}, {"  ", "  ", "27"}, {"", "DL", "DL"},
        {"", " 7", "07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(new_society_state_code(QString::fromLatin1(c.gstin), QString::fromLatin1(c.field)),
                  QString::fromLatin1(c.expected))
            << c.gstin << " / " << c.field;
    }
}

TEST_F(CompanyDialogTest, RefusedNamesAndNumbersWriteNothing)
{
    make_society(QStringLiteral("green_park"), QStringLiteral("Green Park"));
    struct Case {
        const char* name;
        const char* gstin;
        const char* state;
        const char* sentence; // empty: only the red border; "ok": created
    };
    // The order counts: the refused "Lake View" cases have to come before the last one, which
    // creates lake_view.db, since after that the name would be refused as taken. "Green  Park!" is
    // accepted because its two spaces give two underscores, so its file differs from
    // green_park.db. CON is a device name on Windows.
    const Case cases[] = {
        {"", "", "27", ""},
        {"    ", "", "27", ""},
        {"()", "", "27", "The society name must contain at least one letter or digit."},
        {"CON", "", "27", "\"CON\" cannot name a society file. Add a word to the society name."},
        {"green park", "", "27", "The society \"Green Park\" already uses the file green_park.db. Open it from the "
                                 "list, or choose a name that differs in its letters or digits."},
        {"Lake View Store", "", "27", "The society's file would be named lake_view_store.db, and names ending in "
                                      "\"_store\" are kept for the program's document stores. Add a word at the end "
                                      "of the society name."},
        {"Lake View", "HELLO WORLD", "27", "\"HELLO WORLD\" is not a GSTIN. A GSTIN has 15 characters: the two-digit "
                                           "state code, the society's PAN, one more digit or letter, \"Z\" and a "
                                           "check character (for example 27AAACG1234F1Z5)."},
        {"Lake View", "27AAACG1234F1Z", "27", "\"27AAACG1234F1Z\" is not a GSTIN. A GSTIN has 15 characters: the "
                                              "two-digit state code, the society's PAN, one more digit or letter, "
                                              "\"Z\" and a check character (for example 27AAACG1234F1Z5)."},
        {"Lake View", "99AAACG1234F1Z5", "27", "The GSTIN \"99AAACG1234F1Z5\" begins with 99, which is no GST state "
                                               "code."},
        {"Lake View", "", "HE", "\"HE\" is not a GST state code. Enter the two-digit code of the society's state, "
                                "for example 27 for Maharashtra."},
        {"Lake View", "", "00", "\"00\" is not a GST state code. Enter the two-digit code of the society's state, "
                                "for example 27 for Maharashtra."},
        {"Green  Park!", "", "27", "ok"}, // another slug
        {"Lake View", "29aaacg1234f1z5", "", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.gstin);
        SCOPED_TRACE(c.state);
        // The second pattern is the name of a file still being made, so a creation given up
        // halfway would be noticed as well. The list is taken anew for each case because the
        // accepted ones add a file.
        const QStringList files = {QStringLiteral("*.db"), QStringLiteral("*.creating")};
        const QStringList before = QDir(folder()).entryList(files, QDir::Files);
        TestCompanyDialog dlg;
        dlg.goto_create();
        dlg.name_edit()->setText(QString::fromLatin1(c.name));
        dlg.gstin_edit()->setText(QString::fromLatin1(c.gstin));
        dlg.state_edit()->setText(QString::fromLatin1(c.state));
        dlg.create_button()->click();
        if (QLatin1String(c.sentence) == QLatin1String("ok")) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << dlg.messages.value(0).text.toStdString();
            continue;
        }
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.selected_db());
        EXPECT_EQ(dlg.stack()->currentIndex(), 1);
        // An empty sentence marks the two blank names, which are refused without a message: the
        // field only gets its red border.
        if (*c.sentence) {
            ASSERT_EQ(dlg.messages.size(), 1);
            EXPECT_EQ(dlg.messages[0].icon, QMessageBox::Warning);
            EXPECT_EQ(dlg.messages[0].text, QString::fromUtf8(c.sentence));
        } else {
            EXPECT_TRUE(dlg.messages.isEmpty());
            EXPECT_TRUE(dlg.name_edit()->styleSheet().startsWith(QStringLiteral("border: 1px solid ")));
        }
        EXPECT_EQ(QDir(folder()).entryList(files, QDir::Files), before);
    }
    // The existing society kept its one row; the GSTIN is kept in capitals.
    EXPECT_EQ(count(Database(QStringLiteral("green_park")), QStringLiteral("SELECT COUNT(*) FROM companies")), 1);
    // Created from "29aaacg1234f1z5" with an empty state field, so the 29 in the row can only come
    // from the GSTIN.
    EXPECT_EQ(Database(QStringLiteral("lake_view")).execute(QStringLiteral("SELECT gstin, state_code FROM companies"))
                  .rows()
                  .first()
                  .to_map(),
              (QVariantMap{{"gstin", "29AAACG1234F1Z5"}, {"state_code", "29"}}));
}

TEST_F(CompanyDialogTest, AFileAlreadyNamedLikeTheSocietyIsRefusedAndLeftAlone)
{
    // Another program's file, one of ours that holds no society, and a journal
    // SQLite would read into a new file of that name.
    raw_sqlite(QStringLiteral("maple_court.db"), "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                                                 "INSERT INTO notes(body) VALUES ('keep me');");
    // Connecting creates the file with the program's own tables but without a company row. The
    // slug is taken, yet there is no society that could be named in the refusal.
    Database(QStringLiteral("oak_lane")).connect();
    QFile wal(QDir(folder()).filePath(QStringLiteral("pine_view.db-wal")));
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.write(QByteArray(64, 'w'));
    wal.close();

    for (const char* name : {"Maple Court", "Oak Lane", "Pine View"}) {
        SCOPED_TRACE(name);
        const QString slug = slug_from_name(QString::fromLatin1(name));
        const QString path = QDir(folder()).filePath(slug + QStringLiteral(".db"));
        const QByteArray before = file_bytes(path);
        // Calls create_society directly, without the dialog, and compares the whole sentence. All
        // three names have to give the same one, even Pine View, for which only a -wal file stands
        // in the folder.
        const QString sentence = user_error_of([&] { create_society({QString::fromLatin1(name), {}, {}}); });
        EXPECT_EQ(sentence, QStringLiteral("A file named %1.db is already in the companies folder (%2) and holds no "
                                           "society that can be opened. Choose another name, or move that file out "
                                           "of the folder.")
                                .arg(slug, QDir::toNativeSeparators(folder())));
        EXPECT_EQ(file_bytes(path), before);
    }
    EXPECT_FALSE(raw_has_table(QStringLiteral("maple_court.db"), "vouchers"));
    // 0 is what SQLite reports for a file whose application id was not set, so the foreign file
    // has not been stamped as one of the program's own.
    EXPECT_EQ(application_id_of(QDir(folder()).filePath(QStringLiteral("maple_court.db"))), 0);
}

TEST_F(CompanyDialogTest, CreationLeavesNoHalfMadeFileBehind)
{
    // Left by a creation that was interrupted: never listed, cleared by the next one.
    QFile stale(QDir(folder()).filePath(QStringLiteral("maple_court.db.creating")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("half");
    stale.close();
    // A file ending in .creating does not count as a society, so an interrupted creation leaves
    // the list empty and not with a damaged entry.
    EXPECT_TRUE(list_societies(folder()).isEmpty());

    const auto [db, cid] = create_society({QStringLiteral("Maple Court"), {}, {}});
    EXPECT_EQ(db.slug(), QStringLiteral("maple_court"));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM companies")), 1);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE company_id=?"), {cid}),
              qint64(AccountTree::DEFAULT_LEDGERS.size()));
    // This id in the file header marks it as a company file of the program. Files written by
    // raw_sqlite do not set it.
    EXPECT_EQ(application_id_of(db.path()), COMPANY_FILE_APPLICATION_ID);
    // Checked while the database is still open, because SQLite removes the -wal and -shm files
    // when the last connection closes. QFile::permissions gives no flags for a file that is not
    // there, so this also shows that both exist.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString f = db.path() + QLatin1String(suffix);
        // Qt reports the current user's rights in the User flags in addition to the Owner flags.
        // Those two are masked out, and what remains must be exactly read and write for the owner,
        // with nothing for group or others.
        EXPECT_EQ(QFile::permissions(f) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            << suffix;
    }
    // The trailing star also catches the -wal and -shm companions of a file being made, not only
    // the file itself.
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.creating*")}, QDir::Files), QStringList());
}

TEST_F(CompanyDialogTest, ANameInAnIndianScriptGetsAGeneratedFileNameAndKeepsItsLetters)
{
    const QString name = QStringLiteral("\u0939\u0930\u093f\u092f\u093e\u0932\u0940 \u0938\u094b\u0938\u093e\u0907"
                                        "\u091f\u0940");
    TestCompanyDialog dlg;
    dlg.goto_create();
    dlg.name_edit()->setText(QStringLiteral(" ") + name + QStringLiteral(" "));
    dlg.create_button()->click();
    ASSERT_TRUE(dlg.messages.isEmpty()) << dlg.messages.value(0).text.toStdString();
    ASSERT_TRUE(dlg.selected_db());
    const QString slug = dlg.selected_db()->slug();
    // The generated name depends on the society's name alone: the call here gives the same slug
    // the dialog used. That is what lets a second creation under the same name find its file
    // taken, at the end of this test.
    EXPECT_EQ(slug, new_society_slug(name));
    EXPECT_TRUE(slug.startsWith(QStringLiteral("society_"))) << slug.toStdString();
    EXPECT_EQ(dlg.selected_db()->execute(QStringLiteral("SELECT name FROM companies")).scalar().toString(), name);
    dlg.selected_db()->close_all();

    // Listed under its name, and the same name again finds its file taken.
    const QList<SocietyEntry> listed = list_societies(folder());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, name);
    EXPECT_TRUE(user_error_of([&] { create_society({name, {}, {}}); })
                    .startsWith(QStringLiteral("The society \"") + name + QStringLiteral("\" already uses the file ")));
}

TEST_F(CompanyDialogTest, AFileInTroubleKeepsThePickerOpenWithASentence)
{
    // All but the first kind are brought about after the dialog has listed the file, so Open meets
    // a file that has changed since the picker read it.
    enum class Trouble { damaged_inside, read_only, locked, replaced_by_foreign, replaced_by_our_names, lost_books };
    struct Case {
        Trouble trouble;
        const char* says;
    };
    const Case cases[] = {
        {Trouble::damaged_inside, "is damaged and cannot be used. Restore it from a backup."},
        {Trouble::read_only, "is read-only, so nothing can be saved in it."},
        {Trouble::locked, "is locked by another program"},
        {Trouble::replaced_by_foreign, "was not made by this program, so it is neither opened nor changed."},
        {Trouble::replaced_by_our_names, "was not made by this program, so it is neither opened nor changed."},
        {Trouble::lost_books, "is damaged and cannot be used: the tables that hold its books (vouchers, voucher_lines) "
                              "are gone. Restore it from a backup."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.trouble));
        TempEnv own_env; // a fresh folder for each case
        const QString path = QDir(folder()).filePath(QStringLiteral("alpha.db"));
        make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
        if (c.trouble == Trouble::damaged_inside) {
            const Database db(QStringLiteral("alpha"));
            // Damage placed in the file's interior and not at its start: the listing still reads
            // the name Alpha, and only the fuller reading on Open comes upon it.
            damage_inside(db, db.execute(QStringLiteral("SELECT id FROM companies")).scalar().toLongLong());
        }

        TestCompanyDialog dlg;
        ASSERT_NE(dlg.company_combo(), nullptr);
        ASSERT_EQ(item_texts(dlg.company_combo()), QStringList{QStringLiteral("Alpha")});
        // Held to the end of the iteration so that the trouble lasts through the click and the
        // checks. Being declared after own_env, both are released before the temporary folder
        // goes.
        std::optional<ReadOnlyFile> read_only;
        std::optional<ForeignWriteLock> lock;
        if (c.trouble == Trouble::read_only)
            read_only.emplace(path);
        if (c.trouble == Trouble::locked) {
            // Without this the process would still count the file as set up from make_society.
            // Open now has to treat it as new while another connection holds the lock.
            Database::forget_setup(path);
            lock.emplace(path);
        }
        if (c.trouble == Trouble::replaced_by_foreign) {
            QFile::remove(path);
            Database::forget_setup(path);
            raw_sqlite(QStringLiteral("alpha.db"), "CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT);"
                                                   "INSERT INTO companies(name) VALUES ('Alpha');");
        }
        // Table names alone do not make a file the program's own. This one has the expected names
        // and a matching company row but was made without the program's application id, so it must
        // be refused like any other foreign file.
        if (c.trouble == Trouble::replaced_by_our_names) {
            QFile::remove(path);
            Database::forget_setup(path);
            raw_sqlite(QStringLiteral("alpha.db"), "CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT);"
                                                   "CREATE TABLE account_groups(id INTEGER PRIMARY KEY);"
                                                   "CREATE TABLE ledgers(id INTEGER PRIMARY KEY);"
                                                   "CREATE TABLE vouchers(id INTEGER PRIMARY KEY);"
                                                   "CREATE TABLE voucher_lines(id INTEGER PRIMARY KEY);"
                                                   "INSERT INTO companies(name) VALUES ('Alpha');");
        }
        if (c.trouble == Trouble::lost_books) {
            Database::forget_setup(path);
            // Alters the real file in place, so it still bears the program's mark, yet the tables
            // of its books are gone. It therefore counts as damaged and not as foreign, and the
            // sentence names both tables.
            raw_sqlite(QStringLiteral("alpha.db"), "DROP TABLE voucher_lines; DROP TABLE vouchers;");
        }
        const QByteArray before = file_bytes(path);
        dlg.open_button()->click();

        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.selected_db());
        EXPECT_EQ(dlg.stack()->currentIndex(), 0);
        ASSERT_EQ(dlg.messages.size(), 1);
        EXPECT_EQ(dlg.messages[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(dlg.messages[0].text.contains(QDir::toNativeSeparators(path))) << dlg.messages[0].text.toStdString();
        EXPECT_TRUE(dlg.messages[0].text.contains(QString::fromLatin1(c.says))) << dlg.messages[0].text.toStdString();
        if (c.trouble != Trouble::damaged_inside) {
            EXPECT_EQ(file_bytes(path), before) << "nothing written to the file";
        }
        // Damage found on opening marks the entry too.
        EXPECT_EQ(item_texts(dlg.company_combo()).first().startsWith(QStringLiteral("alpha.db")),
                  c.trouble == Trouble::damaged_inside || c.trouble == Trouble::lost_books);
    }
}

// Reading the file through and its first set-up take seconds on a large
// society: they run on a worker while the box says so, the picker answering
// meanwhile, and what they find reaches the picker as before.
TEST_F(CompanyDialogTest, OpeningRunsOnAWorkerWhileTheProgramAnswers)
{
    // Both outcomes are run through the worker, because a failure found there has to be carried
    // back to the picker and shown as a warning just like a success has to deliver the database.
    const struct {
        const char* what;
        bool damaged;
    } cases[] = {{"a sound file", false}, {"a damaged file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempEnv own_env;
        make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
        const QString path = QDir(folder()).filePath(QStringLiteral("alpha.db"));
        if (c.damaged) {
            const Database db(QStringLiteral("alpha"));
            damage_inside(db, db.execute(QStringLiteral("SELECT id FROM companies")).scalar().toLongLong());
        }
        // As after a start of the program: the file not yet set up in it.
        Database::forget_setup(path);

        TestCompanyDialog dlg;
        dlg.show();
        // Holds the worker at the start of its work, so the state in between can be looked at for
        // as long as needed and the test does not depend on how fast the file is read.
        WorkerGate gate;
        opening_work::set_before(gate.hook());
        // The hook is shared by the process while the gate is local to this iteration. Declared
        // after the gate, the guard runs before it is destroyed, so no later opening calls into a
        // gate that is gone.
        const auto reset = qScopeGuard([] { opening_work::set_before({}); });
        bool looked = false;
        // Runs only if the event loop turns while Open is at work.
        QTimer::singleShot(0, &dlg, [&] {
            gate.wait_for_arrival();
            EXPECT_NE(gate.worker(), std::this_thread::get_id());
            EXPECT_FALSE(dlg.selected_db());
            // The progress box is not reachable through the dialog's own methods, so it is
            // searched for among the visible top-level windows by type and title. The search is
            // repeated until it succeeds, as the box need not be up at the first look.
            QProgressDialog* box = nullptr;
            const auto box_shown = [&] {
                const QWidgetList shown = QApplication::topLevelWidgets();
                const auto it = std::find_if(shown.cbegin(), shown.cend(), [](QWidget* t) {
                    return qobject_cast<QProgressDialog*>(t) && t->isVisible()
                           && t->windowTitle() == QLatin1String("Opening the society");
                });
                box = it == shown.cend() ? nullptr : qobject_cast<QProgressDialog*>(*it);
                return box != nullptr;
            };
            ASSERT_EVENTUALLY(box_shown());
            EXPECT_TRUE(box->isModal());
            if (!c.damaged && !qEnvironmentVariableIsEmpty("ACCTARSK_SHOTS_DIR")) {
                // The whole screen, the box over the picker, once it is painted.
                ASSERT_EVENTUALLY(box->windowHandle() && box->windowHandle()->isExposed());
                box->repaint();
                QGuiApplication::sync();
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QDir(qEnvironmentVariable("ACCTARSK_SHOTS_DIR")).filePath(QStringLiteral("opening_box.png")));
            }
            // Set after the checks, so it tells that this callback ran through to its end. Letting
            // the worker go comes last: from then on the box may close and the database may be
            // selected.
            looked = true;
            gate.let_go();
        });
        // Returns only when the opening has ended, one way or the other. The callback queued above
        // runs inside this call, which is possible only because the dialog lets the event loop
        // turn while it waits.
        dlg.open_button()->click();

        EXPECT_TRUE(looked);
        if (c.damaged) {
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            EXPECT_FALSE(dlg.selected_db());
            ASSERT_EQ(dlg.messages.size(), 1);
            EXPECT_EQ(dlg.messages[0].icon, QMessageBox::Warning);
            EXPECT_TRUE(dlg.messages[0].text.contains(QStringLiteral("is damaged and cannot be used.")))
                << dlg.messages[0].text.toStdString();
            EXPECT_TRUE(item_texts(dlg.company_combo()).first().startsWith(QStringLiteral("alpha.db")));
            continue;
        }
        EXPECT_TRUE(dlg.messages.isEmpty());
        expect_opened(dlg, QStringLiteral("alpha"), QStringLiteral("Alpha"));
    }
}

// "07AB" is too short for a GSTIN, yet Back neither checks nor clears it. The state field still
// shows its starting value 27: typing 07 at the head of the GSTIN does not change it, since the
// code is worked out only on creation.
TEST_F(CompanyDialogTest, BackKeepsWhatWasTyped)
{
    make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    TestCompanyDialog dlg;
    dlg.goto_create_button()->click();
    dlg.name_edit()->setText(QStringLiteral("Lake View"));
    dlg.gstin_edit()->setText(QStringLiteral("07AB"));
    dlg.back_button()->click();
    EXPECT_EQ(dlg.stack()->currentIndex(), 0);
    dlg.goto_create_button()->click();
    EXPECT_EQ(dlg.stack()->currentIndex(), 1);
    EXPECT_EQ(dlg.name_edit()->text(), QStringLiteral("Lake View"));
    EXPECT_EQ(dlg.gstin_edit()->text(), QStringLiteral("07AB"));
    EXPECT_EQ(dlg.state_edit()->text(), QStringLiteral("27"));
    // The limits match the rules used on creation: 15 characters for a GSTIN and two for a state
    // code.
    EXPECT_EQ(dlg.gstin_edit()->maxLength(), 15);
    EXPECT_EQ(dlg.state_edit()->maxLength(), 2);
}

// Creating with an empty name marks the field. The first letter typed takes away both the mark and
// the style sheet, without waiting for another click on Create. The style sheet has to be empty
// again, not merely different, so no trace of the red border stays on the field.
TEST_F(CompanyDialogTest, TheRedBorderGoesOnceTheNameIsCorrected)
{
    TestCompanyDialog dlg;
    dlg.goto_create();
    dlg.create_button()->click();
    EXPECT_TRUE(field_error::is_marked(dlg.name_edit()));
    EXPECT_FALSE(dlg.name_edit()->styleSheet().isEmpty());
    QTest::keyClicks(dlg.name_edit(), QStringLiteral("L"));
    EXPECT_FALSE(field_error::is_marked(dlg.name_edit()));
    EXPECT_TRUE(dlg.name_edit()->styleSheet().isEmpty());
    // Emptied again and refused again: marked again.
    dlg.name_edit()->clear();
    dlg.create_button()->click();
    EXPECT_TRUE(field_error::is_marked(dlg.name_edit()));
}
