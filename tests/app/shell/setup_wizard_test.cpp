/*
 * Walks the setup wizard page by page over a fresh company and checks what each page shows,
 * refuses and stores. The fixture owns the database and builds wizards on it; the tests move
 * forward or save a page directly, then read the company row, the settings and the user
 * preferences back. Leaving a page forward is what stores it, so expectations on stored values
 * come after the step to the following page. Theme mode, active country and an environment
 * variable outlive a single test, so the code that changes them also puts them back.
 */
#include "app/services/society/society_books.h"
#include "app/pages/common/session_host.h"
#include "app/services/users/settings.h"
#include "app/shell/setup_wizard.h"
#include "app/pages/common/theme.h"
#include "core/books/gstin.h"
#include "core/country/country.h"
#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/books/fy.h"
#include "core/platform/user_prefs.h"
#include "tests/app/pages/page_actor.h"
#include "tests/support/widget_test.h"
#include "tests/ui/setup_wizard/wizard_test_support.h"
#include "ui/shell/startup_prompts.h"
#include "tests/app/acting_users.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

#include <optional>

namespace {

// A wizard whose failure box is recorded instead of shown.
class TestWizard : public RWASetupWizard {
public:
    using RWASetupWizard::RWASetupWizard;
    // Texts in the order they were reported. An empty list means no save has failed so far, so
    // tests compare the whole list and not just its last entry.
    QStringList failures;
    void report_save_failure(const QString& text) override { failures << text; }
};

// A window with a signed-in user of one role, for the permission checks.
class Host : public QWidget, public SessionHost {
public:
    // The user id and name are fixed, since the tests using this host vary nothing but the role.
    Host(const Database& db, qint64 cid, const QString& role)
        : db_(db), cid_(cid), session_(1, QStringLiteral("u"), role)
    {
    }
    // Points into this object, so the host has to outlive whatever keeps the session pointer.
    const AuthSession* auth_session() const override { return &session_; }
    std::optional<Database> host_database() const override { return db_; }
    qint64 host_company_id() const override { return cid_; }

private:
    Database db_;
    qint64 cid_;
    AuthSession session_;
};

// Gives every test one company, "Green Park", in its own database. The tests rely on its starting
// state: books year 04-01, unit type FLAT and no voucher.
class SetupWizardTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        branding::set_product_name(QStringLiteral("RWA Qelvo"));
        // The light theme is set before each test because the look page shows the current mode,
        // and one test expects the light option to be ticked.
        rwa_theme::set_theme_mode(QStringLiteral("light"));
        db = std::make_unique<Database>(QStringLiteral("green_park"));
        cid = add_company(*db, QStringLiteral("Green Park"));
    }
    // Tests that pick dark on the look page switch the theme at once for the whole process, so it
    // is set back here for whatever runs next.
    void TearDown() override { rwa_theme::set_theme_mode(QStringLiteral("light")); }

    // The acting user is taken from the parent, so a Host passed here decides the role. The wizard
    // is then both a Qt child and owned by the returned pointer: it must be destroyed before its
    // parent, or both would delete it.
    std::unique_ptr<TestWizard> wizard(QWidget* parent = nullptr) const
    {
        return std::unique_ptr<TestWizard>(SetupWizard::create<TestWizard>(
            CompanySession(*db, cid, {}, {}, acting_user_of(parent)), db->slug(), parent));
    }

    // Finds a page without moving the wizard, so nothing is validated or stored on the way. Use it
    // to look at initial values or to call save() directly.
    template <class P>
    static P* page(TestWizard& w)
    {
        return wizard_page<P>(w);
    }
    // Moves forward to the wanted page, crossing others if need be: from the welcome page one call
    // can pass the look page and land on the society page. Pages left behind are stored as they
    // go. Callers check the result for null before using it.
    template <class P>
    static P* next_to(TestWizard& w)
    {
        return wizard_next_to<P>(w);
    }
    void set_company(const QString& column, const QVariant& value) const { set_company_column(*db, cid, column, value); }
    QVariant company(const QString& column) const { return company_column(*db, cid, column); }
    void add_voucher(bool cancelled) const { add_wizard_test_voucher(*db, cid, cancelled); }

    // Reads the years straight from the table, so a test sees what was written and not what a page
    // believes. The fixed order lets two snapshots be compared with ==.
    QStringList fy_labels() const
    {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT fy FROM financial_years WHERE company_id=? ORDER BY fy"),
                                        {cid})
                                .rows())
            out << r.text(u"fy");
        return out;
    }

    // Held by pointer because it can be opened only in SetUp, once the temporary environment
    // exists. Wizards are built from it, so they should not outlive the fixture.
    std::unique_ptr<Database> db;
    qint64 cid = 0;
};

QStringList wizard_item_texts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

// The titles are compared as one ordered list, so a page added, dropped or moved fails here, as
// does a title that ignores the product name set in SetUp.
TEST_F(SetupWizardTest, SocietyWizardHasSixPagesInOrder)
{
    auto w = wizard();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("RWA Qelvo \u2014 Quick Setup"));
    QStringList titles;
    for (int id : w->pageIds())
        titles << w->page(id)->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Welcome to RWA Qelvo"), QStringLiteral("Look & feel"),
                                   QStringLiteral("Your society"), QStringLiteral("Entry & reconciliation"),
                                   QStringLiteral("Backups \u2014 your safety net"), QStringLiteral("You're set up")}));
    EXPECT_TRUE(w->testOption(QWizard::NoBackButtonOnStartPage));
}

TEST_F(SetupWizardTest, DefaultsAndEveryChoiceStoredOnTheWayThrough)
{
    auto w = wizard();
    show_and_wait(w.get());

    auto* look = next_to<SetupLookFeelPage>(*w);
    ASSERT_NE(look, nullptr);
    EXPECT_TRUE(look->parts().light->isChecked());
    // Nothing stored: the mode a window opens in.
    EXPECT_TRUE(look->parts().nav_launcher->isChecked());
    EXPECT_EQ(look->parts().style_combo->currentText(), QStringLiteral("Plain (Money in / out)"));
    EXPECT_EQ(look->parts().date_combo->currentText(), QStringLiteral("Today"));
    // The chosen option carries its tick in the button text itself, so code that compares these
    // captions has to allow for the prefix.
    EXPECT_TRUE(look->parts().light->text().startsWith(QStringLiteral("\u2713   ")));
    // These clicks change the widgets; the stored values are checked only after the step to the
    // society page below.
    look->parts().dark->click();
    look->parts().nav_sidebar->click();
    look->parts().style_combo->setCurrentIndex(2);
    look->parts().date_combo->setCurrentIndex(1);

    auto* society = next_to<SocietyProfilePage>(*w);
    ASSERT_NE(society, nullptr);
    // Applied at once, not at the next start.
    EXPECT_EQ(rwa_theme::get_theme_mode(), QStringLiteral("dark"));
    EXPECT_EQ(config::current_theme_mode(), QStringLiteral("dark"));
    EXPECT_EQ(prefs().get(QStringLiteral("nav_mode")).toString(), QStringLiteral("sidebar"));
    EXPECT_EQ(config::current_style(), QStringLiteral("accounting"));
    EXPECT_EQ(prefs().get(QStringLiteral("default_voucher_date")).toString(), QStringLiteral("last_used"));

    EXPECT_EQ(society->name_edit()->text(), QStringLiteral("Green Park"));
    EXPECT_TRUE(society->editable());
    ASSERT_NE(society->fy_combo(), nullptr);
    // Four starting months are offered while the stored one is among them; a stored start outside
    // the list adds a fifth entry.
    EXPECT_EQ(society->fy_combo()->count(), 4);
    EXPECT_EQ(society->fy_combo()->currentText(), QStringLiteral("April \u2013 March (India default)"));
    EXPECT_EQ(society->unit_combo()->currentData().toString(), QStringLiteral("FLAT"));
    // The padding and the lower-case letters are deliberate: the name and state code must come
    // back trimmed, and the GSTIN both trimmed and in capitals.
    society->name_edit()->setText(QStringLiteral("  Green Park Residents  "));
    society->gstin_edit()->setText(QStringLiteral(" 07abcde1234f1z5 "));
    society->state_edit()->setText(QStringLiteral(" 07 "));
    society->unit_combo()->setCurrentIndex(1);
    society->fy_combo()->setCurrentIndex(1); // January – December

    auto* entry = next_to<SetupVoucherFormPage>(*w);
    ASSERT_NE(entry, nullptr);
    // Checked before the stored values, so that a refused save shows its own message instead of
    // just a row of mismatches.
    EXPECT_TRUE(w->failures.isEmpty()) << w->failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Green Park Residents"));
    EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QStringLiteral("07ABCDE1234F1Z5"));
    EXPECT_EQ(company(QStringLiteral("state_code")).toString(), QStringLiteral("07"));
    EXPECT_EQ(company(QStringLiteral("fy_start")).toString(), QStringLiteral("01-01"));
    EXPECT_EQ(SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()).unit_type(), QStringLiteral("PLOT"));
    // No voucher yet: the years follow the new start.
    EXPECT_TRUE(fy_labels().contains(fy::fy_for_date(QStringLiteral("01-01"), QDate::currentDate())));
    // The April label created with the company has to be gone, not merely joined by the January
    // one. The two labels must differ on any day the test runs, or this check and the one before
    // it could not both hold.
    EXPECT_FALSE(fy_labels().contains(fy::fy_for_date(QStringLiteral("04-01"), QDate::currentDate())));

    EXPECT_TRUE(entry->toast()->isChecked());
    EXPECT_TRUE(entry->reco()->isChecked());
    // One box is switched off and the other left as it was, so the two preferences read back below
    // must differ: false for the toast, true for the reconciliation comment.
    entry->toast()->click();

    auto* backup = next_to<SetupBackupPage>(*w);
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(prefs().get(QStringLiteral("after_post_toast")).toBool(), false);
    EXPECT_EQ(prefs().get(QStringLiteral("bank_reco_comment_on_ignore")).toBool(), true);
    EXPECT_EQ(backup->freq_combo()->currentText(), QStringLiteral("Every week"));
    backup->freq_combo()->setCurrentIndex(3); // Don't remind me

    ASSERT_NE(next_to<SetupFinishPage>(*w), nullptr);
    // No reminder is stored as 0 days. The fallback of -1 tells a stored 0 from a missing value,
    // which would otherwise also read as 0.
    EXPECT_EQ(prefs().get(QStringLiteral("backup_reminder_days")).toInt(-1), 0);
    // Reaching the last page is not enough: the flag is set by the Finish button, so a user who
    // closes the wizard here has not completed it.
    EXPECT_FALSE(startup_prompts::truthy(prefs().get(QStringLiteral("setup_wizard_done"))));
    // This society and another one wait for their wizards.
    prefs().set(QStringLiteral("setup_wizard_pending"), QJsonArray({QStringLiteral("other"), db->slug()}));
    // Finishing takes this database's slug off the pending list and leaves the rest: ["other",
    // "green_park"] becomes ["other"].
    w->button(QWizard::FinishButton)->click();
    EXPECT_TRUE(startup_prompts::truthy(prefs().get(QStringLiteral("setup_wizard_done"))));
    EXPECT_EQ(prefs().get(QStringLiteral("setup_wizard_pending")).toArray(), QJsonArray({QStringLiteral("other")}));
}

// The values are stored before the wizard is built and the pages are read without being visited,
// so each page must load its state up front.
TEST_F(SetupWizardTest, StoredValuesAreShownWhenTheWizardOpens)
{
    config::set_theme_mode(QStringLiteral("dark"));
    prefs().set(QStringLiteral("nav_mode"), QStringLiteral("launcher"));
    prefs().set(QStringLiteral("backup_reminder_days"), 14);
    prefs().set(QStringLiteral("after_post_toast"), false);
    // Stored in lower case on purpose: the combo must still find its PLOT entry.
    SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()).set(QString::fromLatin1(settings_keys::SOCIETY_UNIT_TYPE), QStringLiteral("plot"));
    // A start in May is not one of the four offered, so the combo gets a fifth entry, "Custom
    // (05-01)", and selects it. Without that entry, saving an untouched page could replace the
    // company's own start.
    set_company(QStringLiteral("fy_start"), QStringLiteral("05-01"));

    auto w = wizard();
    EXPECT_TRUE(page<SetupLookFeelPage>(*w)->parts().dark->isChecked());
    EXPECT_TRUE(page<SetupLookFeelPage>(*w)->parts().nav_launcher->isChecked());
    EXPECT_EQ(page<SetupBackupPage>(*w)->freq_combo()->currentText(), QStringLiteral("Every fortnight"));
    EXPECT_FALSE(page<SetupVoucherFormPage>(*w)->toast()->isChecked());
    auto* society = page<SocietyProfilePage>(*w);
    EXPECT_EQ(society->unit_combo()->currentData().toString(), QStringLiteral("PLOT"));
    ASSERT_NE(society->fy_combo(), nullptr);
    EXPECT_EQ(wizard_item_texts(society->fy_combo()).size(), 5);
    EXPECT_EQ(society->fy_combo()->currentText(), QStringLiteral("Custom (05-01)"));

    // Saving with the same start must leave the years as they are; they are rebuilt for a changed
    // start, as the January case shows.
    const QStringList years_before = fy_labels();
    society->save();
    EXPECT_EQ(company(QStringLiteral("fy_start")).toString(), QStringLiteral("05-01"));
    EXPECT_EQ(fy_labels(), years_before);
}

TEST_F(SetupWizardTest, BooksYearLocksOnceAVoucherExists)
{
    // A cancelled voucher is the weakest case and still locks the year, so the lock depends on a
    // voucher existing, not on its being in force.
    add_voucher(/*cancelled=*/true);
    auto w = wizard();
    auto* society = page<SocietyProfilePage>(*w);
    // Exactly one of the two widgets is there: the combo while the year can change, the label once
    // it cannot. Callers must test for null.
    EXPECT_EQ(society->fy_combo(), nullptr);
    ASSERT_NE(society->fy_lock_label(), nullptr);
    EXPECT_TRUE(society->fy_lock_label()->text().startsWith(
        QStringLiteral("\U0001F512  April \u2013 March (India default)  \u2014  set when you started")));
    // Saving has to cope with the missing combo and keep the stored start.
    society->save();
    EXPECT_EQ(company(QStringLiteral("fy_start")).toString(), QStringLiteral("04-01"));
}

TEST_F(SetupWizardTest, SocietyNameIsRequiredAndTheWizardStays)
{
    auto w = wizard();
    show_and_wait(w.get());
    auto* society = next_to<SocietyProfilePage>(*w);
    ASSERT_NE(society, nullptr);
    // Spaces alone count as empty, because the name is trimmed before it is checked.
    society->name_edit()->setText(QStringLiteral("   "));
    // A valid change beside the bad name: the unit type must still read FLAT afterwards, which
    // shows that the page stores all of its fields or none.
    society->unit_combo()->setCurrentIndex(1);
    w->next();
    EXPECT_EQ(w->currentPage(), society);
    EXPECT_EQ(w->failures, QStringList{QStringLiteral("The society name is required.")});
    EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Green Park"));
    EXPECT_EQ(SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()).unit_type(), QStringLiteral("FLAT"));
}

// The GSTIN passes the check every other road applies (the engine's GST
// page, the Settings card): one that is no GSTIN keeps the wizard on the
// page and stores nothing of it.
TEST_F(SetupWizardTest, SocietyGstinGetsTheSameCheckAsEveryOtherRoad)
{
    struct Case {
        const char* typed;
        const char* stored;
        bool refused;
    };
    // The rows share one database and build on each other. The first stores 27AAPFU0939F1ZV, the
    // two refused ones must leave exactly that, and the empty one clears it, since a society may
    // have no GSTIN. Reordering them changes the expected values.
    const Case cases[] = {
        {" 27aapfu0939f1zv ", "27AAPFU0939F1ZV", false},
        {"07ABC", "27AAPFU0939F1ZV", true},
        {"99AAPFU0939F1ZV", "27AAPFU0939F1ZV", true}, // no such state
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto w = wizard();
        show_and_wait(w.get());
        auto* society = next_to<SocietyProfilePage>(*w);
        ASSERT_NE(society, nullptr);
        // The row index makes each name unique, so "Green Park 1" in the company row could come
        // only from the second case. It needs c to be a reference into the array; a copy would
        // break the pointer subtraction.
        society->name_edit()->setText(QStringLiteral("Green Park %1").arg(&c - cases));
        society->gstin_edit()->setText(QString::fromLatin1(c.typed));
        w->next();
        EXPECT_EQ(w->currentPage() == society, c.refused);
        EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QString::fromLatin1(c.stored));
        // Normalised the way the page does it, so the expected message is worked out from the same
        // text the page checked.
        const QString gstin = QString::fromLatin1(c.typed).trimmed().toUpper();
        EXPECT_EQ(w->failures, c.refused ? QStringList{gstin::gstin_problem(gstin)} : QStringList{});
        // Nothing of the page is stored.
        EXPECT_EQ(company(QStringLiteral("name")).toString() == QStringLiteral("Green Park %1").arg(&c - cases),
                  !c.refused);
    }
}

// Under the US profile the society's page asks for the EIN, the state and
// the sales-tax rate in place of the GSTIN and GST state code.
TEST_F(SetupWizardTest, UsSocietyPageAsksForTheEinStateAndSalesTaxRate)
{
    // The active country is shared by the whole process. The guard resets it even when an ASSERT
    // leaves the test early.
    const auto restore = qScopeGuard([] { country::reset_active(); });
    // Has to come before the wizards are created, because the page decides while it is built which
    // tax fields it has.
    country::set_active(QStringLiteral("US"));
    set_company(QStringLiteral("sales_tax_rate"), 45.0);
    struct Case {
        const char* ein;
        const char* state;
        std::optional<double> rate;
        const char* stored_ein;
        const char* stored_state;
        double stored_rate;
        bool refused;
    };
    // Each row starts from what the last accepted one stored. Rows two and three fail on the EIN
    // and on the state, so their rate of 5.0 must not get through either: 45.0 stays until the
    // last row stores 6.25. The first row also shows nine bare digits gaining their dash and the
    // state its capitals.
    const Case cases[] = {
        {" 123456789 ", "ca", std::nullopt, "12-3456789", "CA", 45.0, false}, // a rate the box clamps stays
        {"12-34", "NY", 5.0, "12-3456789", "CA", 45.0, true},
        {"98-7654321", "ZZ", 5.0, "12-3456789", "CA", 45.0, true},
        {"98-7654321", "tx", 6.25, "98-7654321", "TX", 6.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ein);
        auto w = wizard();
        auto* society = page<SocietyProfilePage>(*w);
        ASSERT_NE(society, nullptr);
        EXPECT_EQ(society->gstin_edit(), nullptr);
        ASSERT_NE(society->ein_edit(), nullptr);
        ASSERT_NE(society->rate_box(), nullptr);
        QStringList captions;
        for (QLabel* l : society->findChildren<QLabel*>())
            captions << l->text();
        for (const char* caption : {"EIN:", "State:", "Sales tax rate:"})
            EXPECT_TRUE(captions.contains(QString::fromLatin1(caption))) << caption;
        EXPECT_FALSE(captions.contains(QStringLiteral("GSTIN:")));
        EXPECT_FALSE(captions.contains(QStringLiteral("State code:")));
        society->ein_edit()->setText(QString::fromLatin1(c.ein));
        society->state_edit()->setText(QString::fromLatin1(c.state));
        // With no rate given the box is left untouched, so saving must not write back the number
        // it happens to display.
        if (c.rate)
            society->rate_box()->setValue(*c.rate);
        // Called directly, without showing the wizard; the return value is what lets Next leave
        // the page.
        EXPECT_EQ(society->validatePage(), !c.refused);
        EXPECT_EQ(w->failures.size(), c.refused ? 1 : 0);
        EXPECT_EQ(company(QStringLiteral("ein")).toString(), QString::fromLatin1(c.stored_ein));
        EXPECT_EQ(company(QStringLiteral("us_state")).toString(), QString::fromLatin1(c.stored_state));
        EXPECT_DOUBLE_EQ(company(QStringLiteral("sales_tax_rate")).toDouble(), c.stored_rate);
        EXPECT_TRUE(company(QStringLiteral("gstin")).toString().isEmpty());
    }
}

TEST_F(SetupWizardTest, RoleWithoutSettingsPermissionOnlyViews)
{
    struct Case {
        const char* role;
        bool editable;
    };
    for (const Case c : {Case{"auditor", false}, Case{"treasurer", false}, Case{"admin", true}}) {
        SCOPED_TRACE(c.role);
        // Declared before the wizard, which becomes its child and takes the role from it.
        Host host(*db, cid, QString::fromLatin1(c.role));
        auto w = wizard(&host);
        auto* society = page<SocietyProfilePage>(*w);
        EXPECT_EQ(society->editable(), c.editable);
        EXPECT_EQ(society->name_edit()->isEnabled(), c.editable);
        // setText works on a disabled edit too, so for the auditor and treasurer the new name
        // really is in the box. The save itself must then refuse it; a greyed-out field would not
        // be enough.
        society->name_edit()->setText(QStringLiteral("Renamed ") + QString::fromLatin1(c.role));
        society->save();
        EXPECT_EQ(company(QStringLiteral("name")).toString() == QStringLiteral("Renamed ") + QString::fromLatin1(c.role),
                  c.editable);
        // Destroyed while the host is still alive, so the host no longer lists it as a child to
        // delete.
        w.reset();
    }
}

TEST_F(SetupWizardTest, CancelKeepsWhatEarlierPagesStored)
{
    auto w = wizard();
    show_and_wait(w.get());
    auto* look = next_to<SetupLookFeelPage>(*w);
    look->parts().dark->click();
    auto* society = next_to<SocietyProfilePage>(*w);
    society->name_edit()->setText(QStringLiteral("Not stored"));
    // The look page was left with Next and is already stored, while the society page is still
    // open, so its edited name is dropped. Cancelling does not undo earlier pages, nor does it
    // mark the setup as done.
    w->reject();
    EXPECT_EQ(config::current_theme_mode(), QStringLiteral("dark"));
    EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Green Park"));
    EXPECT_FALSE(startup_prompts::truthy(prefs().get(QStringLiteral("setup_wizard_done"))));
}

TEST(SetupWizardBlocks, FyLabelsAndManual)
{
    EXPECT_EQ(setup_wizard::fy_label(QStringLiteral("04-01")), QStringLiteral("April \u2013 March (India default)"));
    EXPECT_EQ(setup_wizard::fy_label(QStringLiteral("02-01")), QStringLiteral("Custom (02-01)"));
    // The variable is looked up on every call, not cached: the same process gets two different
    // manuals below.
    qputenv("ACCTARSK_PRODUCT", "rwatarsk");
    EXPECT_TRUE(setup_wizard::manual_url().endsWith(QStringLiteral("/downloads/RWAQelvo-Manual.pdf")));
    // An unknown product name falls back to the general manual instead of giving an empty address.
    qputenv("ACCTARSK_PRODUCT", "something-else");
    EXPECT_TRUE(setup_wizard::manual_url().endsWith(QStringLiteral("/downloads/AccountsQelvo-Manual.pdf")));
    // Removed again, since the environment is shared with the tests that run later in this
    // process.
    qunsetenv("ACCTARSK_PRODUCT");
}
