#include "app/company_dialog.h"
#include "app/models/rwa_schema.h"
#include "core/account_tree.h"
#include "core/fy.h"
#include "core/paths.h"
#include "tests/support/widget_test.h"
#include "ui/field_error.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <sqlite3.h>

namespace {

struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

class TestCompanyDialog : public CompanyDialog {
public:
    using CompanyDialog::CompanyDialog;
    QList<Message> messages;

protected:
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text) override
    {
        messages.append({icon, title, text});
    }
};

QString folder() { return paths::companies_dir(); }

// A society file the way the program leaves one.
void make_society(const QString& slug, const QString& name)
{
    const Database db(slug);
    add_company(db, name);
    db.close();
}

// A file written with plain SQLite: only what the test puts there.
void raw_sqlite(const QString& file_name, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(QDir(folder()).filePath(file_name)).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

bool raw_has_table(const QString& file_name, const char* table)
{
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(QFile::encodeName(QDir(folder()).filePath(file_name)).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &stmt, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
            found = sqlite3_step(stmt) == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
    }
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

qint64 count(const Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.execute(sql, params).scalar().toLongLong();
}

class CompanyDialogTest : public TempEnvTest {
protected:
    void SetUp() override { install_rwa_schema(); }
};

} // namespace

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

    show_and_wait(&dlg);
    dlg.goto_create_button()->click();
    EXPECT_EQ(dlg.stack()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), dlg.name_edit());
}

TEST_F(CompanyDialogTest, ListsSocietyFilesOnlyByFileNameAndReadsThemWithoutWriting)
{
    make_society(QStringLiteral("b"), QStringLiteral("Alpha"));
    make_society(QStringLiteral("a"), QStringLiteral("Zenith"));
    make_society(QStringLiteral("c_third"), QStringLiteral("Middle"));
    make_society(QStringLiteral("inbox_store"), QStringLiteral("Not a society"));
    make_society(QStringLiteral("empty"), QStringLiteral("gone"));
    {
        const Database e(QStringLiteral("empty"));
        e.execute(QStringLiteral("DELETE FROM companies"));
        e.commit();
        e.close();
    }
    QFile junk(QDir(folder()).filePath(QStringLiteral("notes.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no database at all, only some text that is long enough");
    junk.close();
    raw_sqlite(QStringLiteral("bare.db"), "CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT);"
                                          "INSERT INTO companies(name) VALUES ('Bare Society');");
    raw_sqlite(QStringLiteral("Has Space.db"), "CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT);"
                                               "INSERT INTO companies(name) VALUES ('Bad name');");

    TestCompanyDialog dlg;
    ASSERT_NE(dlg.company_combo(), nullptr);
    EXPECT_EQ(item_texts(dlg.company_combo()),
              (QStringList{QStringLiteral("Zenith"), QStringLiteral("Alpha"), QStringLiteral("Bare Society"),
                           QStringLiteral("Middle")}));
    EXPECT_EQ(dlg.company_combo()->currentIndex(), 0);
    EXPECT_EQ(dlg.company_combo()->itemData(3).toString(), QStringLiteral("c_third"));
    EXPECT_EQ(dlg.goto_create_button()->text(), QStringLiteral("+ Create new society"));

    // Listing brought no schema into the plain file.
    EXPECT_FALSE(raw_has_table(QStringLiteral("bare.db"), "vouchers"));
    EXPECT_TRUE(raw_has_table(QStringLiteral("bare.db"), "companies"));
}

TEST_F(CompanyDialogTest, OpensThePickedSociety)
{
    make_society(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    make_society(QStringLiteral("beta"), QStringLiteral("Beta"));
    TestCompanyDialog dlg;
    dlg.company_combo()->setCurrentIndex(1);
    dlg.open_button()->click();

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(dlg.selected_db());
    EXPECT_EQ(dlg.selected_db()->slug(), QStringLiteral("beta"));
    ASSERT_TRUE(dlg.selected_cid());
    EXPECT_EQ(*dlg.selected_cid(),
              count(*dlg.selected_db(), QStringLiteral("SELECT id FROM companies WHERE name='Beta'")));
    ASSERT_TRUE(dlg.selected_tree());
    EXPECT_EQ(dlg.selected_tree()->company_id(), *dlg.selected_cid());
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_F(CompanyDialogTest, CreatesASocietyWithItsRowsChartYearAndTables)
{
    TestCompanyDialog dlg;
    dlg.goto_create();
    dlg.name_edit()->setText(QStringLiteral("  Green Park (Phase 2) CHS  "));
    dlg.gstin_edit()->setText(QStringLiteral(" 09abcde1234f1z"));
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
    EXPECT_EQ(row->text(u"gstin"), QStringLiteral("09abcde1234f1z"));
    EXPECT_EQ(row->text(u"state_code"), QStringLiteral("09"));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM companies")), 1);

    // The current year by today's date and the company's start, not a fixed label.
    const QString current = fy::fy_for_date(row->text(u"fy_start"), QDate::currentDate());
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM financial_years WHERE company_id=? AND fy=?"),
                    {*dlg.selected_cid(), current}),
              1);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM account_groups WHERE company_id=?"), {*dlg.selected_cid()}),
              qint64(AccountTree::DEFAULT_GROUPS.size()));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE company_id=?"), {*dlg.selected_cid()}),
              qint64(AccountTree::DEFAULT_LEDGERS.size()));
    EXPECT_FALSE(table_columns(db, QStringLiteral("rwa_users")).isEmpty());
    EXPECT_FALSE(table_columns(db, QStringLiteral("rwa_settings")).isEmpty());
    EXPECT_EQ(dlg.selected_tree()->company_id(), *dlg.selected_cid());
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

TEST_F(CompanyDialogTest, StateCodeRule)
{
    struct Case {
        const char* gstin;
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {"09AAACG1234F1Z5", "27", "09"}, {"9", " 07 ", "07"}, {"", "", "27"}, {"  ", "  ", "27"}, {"", "DL", "DL"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(new_society_state_code(QString::fromLatin1(c.gstin), QString::fromLatin1(c.field)),
                  QString::fromLatin1(c.expected))
            << c.gstin << " / " << c.field;
    }
}

TEST_F(CompanyDialogTest, RefusedNamesWriteNothing)
{
    make_society(QStringLiteral("green_park"), QStringLiteral("Green Park"));
    struct Case {
        const char* name;
        const char* sentence; // empty: only the red border
    };
    const Case cases[] = {
        {"", ""},
        {"    ", ""},
        {"()", "The society name must contain at least one letter or digit: it also names the society's file."},
        {"CON", "\"CON\" cannot name a society file. Add a word to the society name."},
        {"green park", "The society \"Green Park\" already uses the file green_park.db. Open it from the list, or "
                       "choose a name that differs in its letters or digits."},
        {"Green  Park!", ""}, // another slug: allowed, checked below
    };
    const QStringList before = QDir(folder()).entryList({QStringLiteral("*.db")}, QDir::Files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCompanyDialog dlg;
        dlg.goto_create();
        dlg.name_edit()->setText(QString::fromLatin1(c.name));
        dlg.create_button()->click();
        if (QString::fromLatin1(c.name) == QLatin1String("Green  Park!")) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            continue;
        }
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.selected_db());
        EXPECT_EQ(dlg.stack()->currentIndex(), 1);
        if (*c.sentence) {
            ASSERT_EQ(dlg.messages.size(), 1);
            EXPECT_EQ(dlg.messages[0].icon, QMessageBox::Warning);
            EXPECT_EQ(dlg.messages[0].text, QString::fromLatin1(c.sentence));
        } else {
            EXPECT_TRUE(dlg.messages.isEmpty());
            EXPECT_TRUE(dlg.name_edit()->styleSheet().startsWith(QStringLiteral("border: 1px solid ")));
        }
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.db")}, QDir::Files), before);
    }
    // The existing society kept its one row.
    EXPECT_EQ(count(Database(QStringLiteral("green_park")), QStringLiteral("SELECT COUNT(*) FROM companies")), 1);
}

TEST_F(CompanyDialogTest, FileLeftByAFailedCreationIsTakenOver)
{
    // A file with the tables but no society row (creation stopped halfway).
    Database(QStringLiteral("maple_court")).connect();
    const auto [db, cid] = create_society({QStringLiteral("Maple Court"), {}, {}});
    EXPECT_EQ(db.slug(), QStringLiteral("maple_court"));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM companies")), 1);
    EXPECT_GT(cid, 0);
}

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
    EXPECT_EQ(dlg.gstin_edit()->maxLength(), 15);
    EXPECT_EQ(dlg.state_edit()->maxLength(), 2);
}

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
