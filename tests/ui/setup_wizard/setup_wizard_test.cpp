#include "ai/ai_client.h"
#include "core/books/companies.h"
#include "core/country/country.h"
#include "core/inbox/mailbox_settings.h"
#include "core/platform/ai_routing.h"
#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/widget_test.h"
#include "tests/ui/setup_wizard/wizard_test_support.h"
#include "ui/kit/theme.h"
#include "ui/setup_wizard/common_pages.h"
#include "ui/setup_wizard/inbox_pages.h"
#include "ui/setup_wizard/tax_pages.h"
#include "ui/shell/main_window.h"
#include "ui/shell/startup_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

namespace {

// A wizard whose failure boxes and opened addresses are recorded instead of
// shown or handed to a browser.
class RecordingWizard : public SetupWizard {
public:
    using SetupWizard::SetupWizard;
    QStringList failures;
    QList<QUrl> opened;
    // The mailbox as the set-up dialog would leave it.
    QString mailbox;
    std::function<void()> on_mailbox_setup;
    int mailbox_setups = 0;
    void report_save_failure(const QString& text) override { failures << text; }
    void open_url(const QUrl& url) override { opened << url; }
    QString connected_mailbox() const override { return mailbox; }
    void run_mailbox_setup(QWidget* over) override
    {
        EXPECT_NE(over, nullptr);
        ++mailbox_setups;
        if (on_mailbox_setup)
            on_mailbox_setup();
    }
};

Actor wizard_viewer_actor()
{
    Actor a;
    a.user_id = 9;
    a.name = QStringLiteral("viewer");
    a.permissions = {QStringLiteral("view_reports")};
    return a;
}

class EngineWizardTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        branding::set_product_name(QStringLiteral("Accounts Qelvo"));
        theme::set_theme_mode(QStringLiteral("light"));
        country::set_active(QStringLiteral("IN"));
        db = std::make_unique<Database>(QStringLiteral("acme_traders"));
        cid = add_company(*db, QStringLiteral("Acme Traders"));
    }
    void TearDown() override
    {
        theme::set_theme_mode(QStringLiteral("light"));
        country::reset_active();
    }

    std::unique_ptr<RecordingWizard> wizard(const Actor& actor = Actor::books_owner()) const
    {
        return std::unique_ptr<RecordingWizard>(
            SetupWizard::create<RecordingWizard>(CompanySession(*db, cid, {}, {}, actor), db->slug()));
    }

    template <class P>
    static P* page(RecordingWizard& w)
    {
        return wizard_page<P>(w);
    }
    template <class P>
    static P* next_to(RecordingWizard& w)
    {
        return wizard_next_to<P>(w);
    }
    static QStringList titles(RecordingWizard& w)
    {
        QStringList out;
        for (int id : w.pageIds())
            out << w.page(id)->title();
        return out;
    }
    void set_company(const QString& column, const QVariant& value) const { set_company_column(*db, cid, column, value); }
    QVariant company(const QString& column) const { return company_column(*db, cid, column); }
    void add_voucher(bool cancelled) const { add_wizard_test_voucher(*db, cid, cancelled); }

    std::unique_ptr<Database> db;
    qint64 cid = 0;
};

const QString kWelcome = QStringLiteral("Welcome to Accounts Qelvo");
const QStringList kIndiaTitles{
    kWelcome, QStringLiteral("Look & feel"), QStringLiteral("Your business"), QStringLiteral("GST"),
    QStringLiteral("TDS"), QStringLiteral("Track invoices bill-by-bill"), QStringLiteral("AI document reading"),
    QStringLiteral("Auto-import invoices from email"), QStringLiteral("Scan paper invoices straight in"),
    QStringLiteral("Entry & reconciliation"), QStringLiteral("Backups \u2014 your safety net"),
    QStringLiteral("You're set up")};

} // namespace

TEST_F(EngineWizardTest, PagesFollowTheCountryProfile)
{
    QStringList us = kIndiaTitles;
    us.removeAll(QStringLiteral("TDS"));
    us.replace(us.indexOf(QStringLiteral("GST")), QStringLiteral("Sales tax"));
    struct Case {
        const char* country;
        QStringList titles;
    };
    for (const Case& c : {Case{"IN", kIndiaTitles}, Case{"US", us}}) {
        SCOPED_TRACE(c.country);
        country::set_active(QString::fromLatin1(c.country));
        auto w = wizard();
        EXPECT_EQ(titles(*w), c.titles);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Accounts Qelvo \u2014 Quick Setup"));
    }
}

TEST_F(EngineWizardTest, FirstRunWithNextAndFinishOnlyKeepsTheCompanyAndRecordsCompletion)
{
    for (const char* country_code : {"IN", "US"}) {
        SCOPED_TRACE(country_code);
        country::set_active(QString::fromLatin1(country_code));
        prefs().set(QStringLiteral("setup_wizard_done"), false);
        auto w = wizard();
        show_and_wait(w.get());
        auto* finish = next_to<SetupFinishPage>(*w);
        ASSERT_NE(finish, nullptr) << w->failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(w->failures.isEmpty());
        EXPECT_FALSE(startup_prompts::truthy(prefs().get(QStringLiteral("setup_wizard_done"))));
        w->button(QWizard::FinishButton)->click();
        EXPECT_TRUE(startup_prompts::truthy(prefs().get(QStringLiteral("setup_wizard_done"))));

        EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Acme Traders"));
        EXPECT_EQ(company(QStringLiteral("fy_start")).toString(), QStringLiteral("04-01"));
        EXPECT_EQ(prefs().get(QStringLiteral("nav_mode")).toString(), QStringLiteral("launcher"));
        EXPECT_EQ(prefs().get(QStringLiteral("bill_wise_enabled")).toBool(false), true);
        EXPECT_EQ(prefs().get(QStringLiteral("backup_reminder_days")).toInt(-1), 7);
        EXPECT_EQ(prefs().get(QStringLiteral("document_inbox_active")).toBool(true), false);
        EXPECT_EQ(prefs().get(QStringLiteral("ai_doc_reader_active")).toBool(false), true);
        EXPECT_TRUE(prefs().get(QStringLiteral("ai_mode")).isNull());
        EXPECT_TRUE(w->opened.isEmpty());
    }
    // India: the GST page's untouched fields, the state code "07" without a GSTIN.
    EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QString());
    EXPECT_EQ(company(QStringLiteral("state_code")).toString(), QStringLiteral("07"));
    EXPECT_EQ(company(QStringLiteral("tan")).toString(), QString());
}

TEST_F(EngineWizardTest, CancelKeepsWhatEarlierPagesStored)
{
    auto w = wizard();
    show_and_wait(w.get());
    next_to<SetupLookFeelPage>(*w)->parts().dark->click();
    auto* business = next_to<BusinessProfilePage>(*w);
    ASSERT_NE(business, nullptr);
    EXPECT_EQ(theme::get_theme_mode(), QStringLiteral("dark"));
    business->parts().name_edit->setText(QStringLiteral("Not stored"));
    w->reject();
    EXPECT_EQ(config::current_theme_mode(), QStringLiteral("dark"));
    EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Acme Traders"));
    EXPECT_FALSE(startup_prompts::truthy(prefs().get(QStringLiteral("setup_wizard_done"))));
}

TEST_F(EngineWizardTest, BackThenNextSavesThePageAgainWithWhatItShows)
{
    auto w = wizard();
    show_and_wait(w.get());
    auto* gst = next_to<GSTPage>(*w);
    ASSERT_NE(gst, nullptr);
    gst->gstin_edit()->setText(QStringLiteral(" 27aapfu0939f1zv "));
    ASSERT_NE(next_to<TDSPage>(*w), nullptr);
    EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QStringLiteral("27AAPFU0939F1ZV"));
    w->back();
    ASSERT_EQ(w->currentPage(), gst);
    gst->gstin_edit()->setText(QStringLiteral("07AAPFU0939F1ZZ"));
    gst->state_edit()->clear();
    // Back stored nothing.
    EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QStringLiteral("27AAPFU0939F1ZV"));
    ASSERT_NE(next_to<TDSPage>(*w), nullptr) << w->failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QStringLiteral("07AAPFU0939F1ZZ"));
}

TEST_F(EngineWizardTest, GstPageStoresTrimmedUpperCaseAndTakesTheStateFromTheGstin)
{
    struct Case {
        const char* stored_state;
        const char* typed_gstin;
        const char* typed_state; // nullptr: as shown
        const char* gstin;
        const char* state;
        const char* shown_state;
    };
    for (const Case& c : {
             Case{"", "", nullptr, "", "07", "07"},
             Case{"", " 27aapfu0939f1zv ", "", "27AAPFU0939F1ZV", "27", "07"},
             Case{"", "27AAPFU0939F1ZV", " 29 ", "27AAPFU0939F1ZV", "29", "07"},
             Case{"33", "", "", "", "07", "33"},
         }) {
        SCOPED_TRACE(std::string(c.typed_gstin) + "/" + c.stored_state);
        set_company(QStringLiteral("state_code"), QString::fromLatin1(c.stored_state));
        set_company(QStringLiteral("gstin"), QString());
        auto w = wizard();
        auto* gst = page<GSTPage>(*w);
        EXPECT_EQ(gst->state_edit()->text(), QString::fromLatin1(c.shown_state));
        EXPECT_EQ(gst->gstin_edit()->placeholderText(), QStringLiteral("22ABCDE1234F1Z5"));
        gst->gstin_edit()->setText(QString::fromLatin1(c.typed_gstin));
        if (c.typed_state)
            gst->state_edit()->setText(QString::fromLatin1(c.typed_state));
        gst->user_edit()->setText(QStringLiteral("  PortalUser "));
        EXPECT_TRUE(gst->validatePage());
        EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QString::fromLatin1(c.gstin));
        EXPECT_EQ(company(QStringLiteral("state_code")).toString(), QString::fromLatin1(c.state));
        EXPECT_EQ(company(QStringLiteral("gst_username")).toString(), QStringLiteral("PortalUser"));
    }
    // Opening again with a GSTIN but no state code shows the GSTIN's state.
    set_company(QStringLiteral("gstin"), QStringLiteral("27AAPFU0939F1ZV"));
    set_company(QStringLiteral("state_code"), QString());
    EXPECT_EQ(page<GSTPage>(*wizard())->state_edit()->text(), QStringLiteral("27"));
}

TEST_F(EngineWizardTest, AGstinThatFailsTheCompanyCheckIsRefusedWithItsSentence)
{
    set_company(QStringLiteral("gstin"), QStringLiteral("27AAPFU0939F1ZV"));
    auto w = wizard();
    show_and_wait(w.get());
    auto* gst = next_to<GSTPage>(*w);
    gst->gstin_edit()->setText(QStringLiteral("not-a-gstin"));
    w->next();
    EXPECT_EQ(w->currentPage(), gst);
    ASSERT_EQ(w->failures.size(), 1);
    EXPECT_FALSE(w->failures.first().isEmpty());
    EXPECT_EQ(company(QStringLiteral("gstin")).toString(), QStringLiteral("27AAPFU0939F1ZV"));
}

TEST_F(EngineWizardTest, TdsAndBusinessPagesStoreTrimmedValues)
{
    auto w = wizard();
    auto* business = page<BusinessProfilePage>(*w);
    business->parts().name_edit->setText(QStringLiteral("  Acme & Sons  "));
    business->parts().pan_edit->setText(QStringLiteral(" aapfu0939f "));
    business->parts().address_edit->setText(QStringLiteral(" 12 Mall Road "));
    ASSERT_NE(business->parts().fy_combo, nullptr);
    business->parts().fy_combo->setCurrentIndex(2); // July – June
    EXPECT_TRUE(business->validatePage());
    EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Acme & Sons"));
    EXPECT_EQ(company(QStringLiteral("pan")).toString(), QStringLiteral("AAPFU0939F"));
    EXPECT_EQ(company(QStringLiteral("address")).toString(), QStringLiteral("12 Mall Road"));
    EXPECT_EQ(company(QStringLiteral("fy_start")).toString(), QStringLiteral("07-01"));

    auto* tds = page<TDSPage>(*w);
    tds->tan_edit()->setText(QStringLiteral(" dela12345b "));
    EXPECT_TRUE(tds->validatePage());
    EXPECT_EQ(company(QStringLiteral("tan")).toString(), QStringLiteral("DELA12345B"));
    EXPECT_TRUE(w->failures.isEmpty());
}

TEST_F(EngineWizardTest, BusinessNameIsRequiredAndTheWizardStays)
{
    auto w = wizard();
    show_and_wait(w.get());
    auto* business = next_to<BusinessProfilePage>(*w);
    business->parts().name_edit->setText(QStringLiteral("   "));
    business->parts().pan_edit->setText(QStringLiteral("AAPFU0939F"));
    w->next();
    EXPECT_EQ(w->currentPage(), business);
    EXPECT_EQ(w->failures, QStringList{QStringLiteral("The business name is required.")});
    EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Acme Traders"));
    EXPECT_TRUE(company(QStringLiteral("pan")).toString().isEmpty());
}

TEST_F(EngineWizardTest, BooksYearStartKeptWhenCustomAndLockedOnceAVoucherExists)
{
    set_company(QStringLiteral("fy_start"), QStringLiteral("09-01"));
    {
        auto w = wizard();
        auto* business = page<BusinessProfilePage>(*w);
        ASSERT_NE(business->parts().fy_combo, nullptr);
        EXPECT_EQ(business->parts().fy_combo->count(), 5);
        EXPECT_EQ(business->parts().fy_combo->currentText(), QStringLiteral("Custom (09-01)"));
        business->save();
        EXPECT_EQ(company(QStringLiteral("fy_start")).toString(), QStringLiteral("09-01"));
    }
    add_voucher(/*cancelled=*/true);
    auto w = wizard();
    auto* business = page<BusinessProfilePage>(*w);
    EXPECT_EQ(business->parts().fy_combo, nullptr);
    ASSERT_NE(business->parts().fy_lock_label, nullptr);
    EXPECT_TRUE(business->parts().fy_lock_label->text().startsWith(QStringLiteral("\U0001F512  Custom (09-01)  \u2014  ")));
    business->parts().name_edit->setText(QStringLiteral("Acme Two"));
    business->save();
    EXPECT_EQ(company(QStringLiteral("name")).toString(), QStringLiteral("Acme Two"));
    EXPECT_EQ(company(QStringLiteral("fy_start")).toString(), QStringLiteral("09-01"));
}

TEST_F(EngineWizardTest, CompanyPagesAreReadOnlyWithoutTheSettingsPermission)
{
    set_company(QStringLiteral("gstin"), QStringLiteral("27AAPFU0939F1ZV"));
    set_company(QStringLiteral("tan"), QStringLiteral("DELA12345B"));
    set_company(QStringLiteral("sales_tax_rate"), 6.5);
    struct Case {
        const char* who;
        Actor actor;
        bool editable;
    };
    for (const Case& c : {Case{"viewer", wizard_viewer_actor(), false}, Case{"owner", Actor::books_owner(), true}}) {
        SCOPED_TRACE(c.who);
        for (const char* country_code : {"IN", "US"}) {
            country::set_active(QString::fromLatin1(country_code));
            auto w = wizard(c.actor);
            if (auto* business = page<BusinessProfilePage>(*w)) {
                EXPECT_EQ(business->editable(), c.editable);
                EXPECT_EQ(business->parts().name_edit->isEnabled(), c.editable);
                EXPECT_EQ(business->parts().name_edit->text(), company(QStringLiteral("name")).toString());
                business->parts().name_edit->setText(QStringLiteral("Renamed"));
                EXPECT_TRUE(business->validatePage());
            }
            if (auto* gst = page<GSTPage>(*w)) {
                EXPECT_EQ(gst->gstin_edit()->isEnabled(), c.editable);
                EXPECT_EQ(gst->gstin_edit()->text(), QStringLiteral("27AAPFU0939F1ZV"));
                gst->gstin_edit()->clear();
                EXPECT_TRUE(gst->validatePage());
            }
            if (auto* tds = page<TDSPage>(*w)) {
                EXPECT_EQ(tds->tan_edit()->isEnabled(), c.editable);
                tds->tan_edit()->clear();
                EXPECT_TRUE(tds->validatePage());
            }
            if (auto* tax = page<SalesTaxPage>(*w)) {
                EXPECT_EQ(tax->rate_box()->isEnabled(), c.editable);
                EXPECT_DOUBLE_EQ(tax->rate_box()->value(), 6.5);
                tax->rate_box()->setValue(1.0);
                EXPECT_TRUE(tax->validatePage());
            }
        }
        EXPECT_EQ(company(QStringLiteral("name")).toString() == QStringLiteral("Renamed"), c.editable);
        EXPECT_EQ(company(QStringLiteral("gstin")).toString().isEmpty(), c.editable);
        EXPECT_EQ(company(QStringLiteral("tan")).toString().isEmpty(), c.editable);
        EXPECT_EQ(company(QStringLiteral("sales_tax_rate")).toDouble() == 1.0, c.editable);
    }
}

TEST_F(EngineWizardTest, SalesTaxRateKeptUnlessTheUserChangesIt)
{
    country::set_active(QStringLiteral("US"));
    struct Case {
        QVariant stored;
        double shown;
        std::optional<double> typed;
        double written;
    };
    for (const Case& c : {Case{8.25, 8.25, std::nullopt, 8.25}, Case{45.0, 30.0, std::nullopt, 45.0},
                          Case{45.0, 30.0, 10.0, 10.0}, Case{QStringLiteral("7.5"), 7.5, std::nullopt, 7.5},
                          Case{QVariant(), 0.0, std::nullopt, 0.0}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        set_company(QStringLiteral("sales_tax_rate"), c.stored);
        auto w = wizard();
        auto* tax = page<SalesTaxPage>(*w);
        ASSERT_NE(tax, nullptr);
        EXPECT_DOUBLE_EQ(tax->rate_box()->value(), c.shown);
        if (c.typed)
            tax->rate_box()->setValue(*c.typed);
        EXPECT_TRUE(tax->validatePage());
        EXPECT_DOUBLE_EQ(company(QStringLiteral("sales_tax_rate")).toDouble(), c.written);
    }
}

// A US company's wizard asks for its EIN (in place of the PAN) and the state
// it charges sales tax in, checked as at company creation, and its books
// year starts in January.
TEST_F(EngineWizardTest, UsProfileAsksForTheEinAndTheSalesTaxState)
{
    country::set_active(QStringLiteral("US"));
    cid = companies::create_company(*db, {QStringLiteral("Maple Books")});
    struct Case {
        const char* ein;
        const char* state;
        const char* stored_ein;
        const char* stored_state;
        const char* refusal; // start of the sentence, or empty
    };
    const Case cases[] = {
        {" 123456789 ", "ca", "12-3456789", "CA", ""},
        {"12-34", "NY", "12-3456789", "CA", "\"12-34\" is not an EIN"},
        {"98-7654321", "XX", "98-7654321", "CA", "\"XX\" is not a US state"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ein);
        auto w = wizard();
        auto* business = page<BusinessProfilePage>(*w);
        auto* tax = page<SalesTaxPage>(*w);
        ASSERT_NE(business, nullptr);
        ASSERT_NE(tax, nullptr);
        EXPECT_EQ(business->parts().pan_edit, nullptr);
        ASSERT_NE(business->parts().ein_edit, nullptr);
        ASSERT_NE(business->parts().fy_combo, nullptr);
        EXPECT_EQ(business->parts().fy_combo->currentData().toString(), QStringLiteral("01-01"));
        EXPECT_EQ(business->parts().fy_combo->currentText(), QStringLiteral("January \u2013 December"));
        ASSERT_NE(tax->state_edit(), nullptr);
        business->parts().ein_edit->setText(QString::fromLatin1(c.ein));
        tax->state_edit()->setText(QString::fromLatin1(c.state));
        const bool moved_on = business->validatePage() && tax->validatePage();
        const QString refusal = QString::fromLatin1(c.refusal);
        EXPECT_EQ(moved_on, refusal.isEmpty());
        EXPECT_EQ(w->failures.size(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty() && !w->failures.isEmpty())
            EXPECT_TRUE(w->failures.first().startsWith(refusal)) << w->failures.first().toStdString();
        EXPECT_EQ(company(QStringLiteral("ein")).toString(), QString::fromLatin1(c.stored_ein));
        EXPECT_EQ(company(QStringLiteral("us_state")).toString(), QString::fromLatin1(c.stored_state));
        EXPECT_TRUE(company(QStringLiteral("pan")).toString().isEmpty());
    }
}

TEST_F(EngineWizardTest, BackupIntervalTheListLacksIsKeptAndWrittenBack)
{
    struct Case {
        QJsonValue stored;
        const char* shown;
        int count;
        int written;
    };
    for (const Case& c : {Case{QJsonValue(), "Every week", 4, 7}, Case{14, "Every fortnight", 4, 14},
                          Case{QStringLiteral("30"), "Every month", 4, 30}, Case{0, "Don't remind me", 4, 0},
                          Case{1, "Every 1 days", 5, 1}, Case{3, "Every 3 days", 5, 3},
                          Case{QStringLiteral("3"), "Every 3 days", 5, 3}}) {
        SCOPED_TRACE(c.shown);
        if (c.stored.isNull())
            prefs().remove(QStringLiteral("backup_reminder_days"));
        else
            prefs().set(QStringLiteral("backup_reminder_days"), c.stored);
        auto w = wizard();
        auto* backup = page<SetupBackupPage>(*w);
        EXPECT_EQ(backup->freq_combo()->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(backup->freq_combo()->count(), c.count);
        EXPECT_TRUE(backup->validatePage());
        EXPECT_EQ(prefs().get(QStringLiteral("backup_reminder_days")), QJsonValue(c.written));
    }
}

TEST_F(EngineWizardTest, LookAndFeelReadsAnAbsentNavModeAsLauncher)
{
    for (const char* stored : {"", "sidebar", "launcher"}) {
        SCOPED_TRACE(stored);
        if (*stored)
            prefs().set(QStringLiteral("nav_mode"), QString::fromLatin1(stored));
        else
            prefs().remove(QStringLiteral("nav_mode"));
        auto w = wizard();
        auto* look = page<SetupLookFeelPage>(*w);
        const bool launcher = QLatin1String(stored) != QLatin1String("sidebar");
        EXPECT_EQ(look->parts().nav_launcher->isChecked(), launcher);
        look->save();
        EXPECT_EQ(prefs().get(QStringLiteral("nav_mode")).toString(),
                  launcher ? QStringLiteral("launcher") : QStringLiteral("sidebar"));
    }
}

TEST_F(EngineWizardTest, BillWiseStartsTickedAndStoresTheChoice)
{
    auto w = wizard();
    auto* bill = page<BillWisePage>(*w);
    EXPECT_TRUE(bill->choice()->isChecked());
    bill->choice()->click();
    bill->save();
    EXPECT_EQ(prefs().get(QStringLiteral("bill_wise_enabled")), QJsonValue(false));
    EXPECT_FALSE(page<BillWisePage>(*wizard())->choice()->isChecked());
}

TEST_F(EngineWizardTest, AiChoiceCanBeUntickedAndWritesTheModeOnlyWhenItMeansOne)
{
    struct Case {
        const char* name;
        const char* stored_mode; // nullptr: none
        const char* stored_key;
        bool click;              // the choice, once
        const char* typed_key;   // nullptr: as shown
        const char* mode_after;  // nullptr: not written
        const char* key_after;
    };
    for (const Case& c : {
             Case{"byok kept", "byok", "sk-ant-old", false, nullptr, "byok", "sk-ant-old"},
             Case{"byok unticked", "byok", "sk-ant-old", true, nullptr, "wallet", "sk-ant-old"},
             Case{"never byok", nullptr, "", false, nullptr, nullptr, ""},
             Case{"wallet stays unwritten", "wallet", "", false, nullptr, "wallet", ""},
             Case{"ticked with a key", nullptr, "", true, "  sk-ant-new  ", "byok", "sk-ant-new"},
             Case{"ticked, empty field keeps the key", "wallet", "sk-ant-old", true, "", "byok", "sk-ant-old"},
         }) {
        SCOPED_TRACE(c.name);
        if (c.stored_mode)
            prefs().set(QStringLiteral("ai_mode"), QString::fromLatin1(c.stored_mode));
        else
            prefs().remove(QStringLiteral("ai_mode"));
        routing().set_own_key(QString::fromLatin1(c.stored_key));
        auto w = wizard();
        auto* ai = page<AIChoicePage>(*w);
        const bool was_byok = c.stored_mode && QLatin1String(c.stored_mode) == QLatin1String("byok");
        EXPECT_EQ(ai->byok()->isChecked(), was_byok);
        EXPECT_EQ(ai->key_edit()->isEnabled(), was_byok);
        EXPECT_EQ(ai->get_key_button()->isEnabled(), was_byok);
        EXPECT_EQ(ai->key_edit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(ai->key_edit()->text(), QString::fromLatin1(c.stored_key));
        if (c.click)
            ai->byok()->click();
        EXPECT_EQ(ai->key_edit()->isEnabled(), ai->byok()->isChecked());
        if (c.typed_key)
            ai->key_edit()->setText(QString::fromLatin1(c.typed_key));
        const bool on = ai->byok()->isChecked();
        EXPECT_TRUE(ai->validatePage());
        if (c.mode_after)
            EXPECT_EQ(prefs().get(QStringLiteral("ai_mode")).toString(), QString::fromLatin1(c.mode_after));
        else
            EXPECT_TRUE(prefs().get(QStringLiteral("ai_mode")).isNull());
        EXPECT_EQ(routing().get_own_key(), QString::fromLatin1(c.key_after));
        EXPECT_EQ(prefs().get(QStringLiteral("document_inbox_active")), QJsonValue(on));
        EXPECT_EQ(prefs().get(QStringLiteral("ai_doc_reader_active")), QJsonValue(!on));
    }
}

TEST_F(EngineWizardTest, ButtonsOpenTheConsoleTheManualAndTheInboxFolder)
{
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
    auto w = wizard();
    page<AIChoicePage>(*w)->get_key_button()->click();
    auto* scanner = page<ScannerPage>(*w);
    const QString folder = scanner->folder_label()->text();
    EXPECT_TRUE(QDir::fromNativeSeparators(folder).endsWith(db->slug() + QStringLiteral("/incoming")));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(scanner->folder_label()->wordWrap());
    scanner->open_button()->click();
    page<SetupFinishPage>(*w)->manual_button()->click();
    ASSERT_EQ(w->opened.size(), 3);
    EXPECT_EQ(w->opened[0], QUrl(QStringLiteral("https://console.anthropic.com/settings/keys")));
    EXPECT_EQ(w->opened[1], QUrl::fromLocalFile(folder));
    EXPECT_TRUE(w->opened[2].toString().endsWith(QStringLiteral("/downloads/AccountsQelvo-Manual.pdf")));
    EXPECT_EQ(page<AIChoicePage>(*w)->get_key_button()->text(),
              QStringLiteral("Get a key (opens console.anthropic.com)"));
}

TEST_F(EngineWizardTest, EmailStatusFollowsTheMailboxAfterEachSetUpRun)
{
    auto w = wizard();
    auto* email = page<EmailPage>(*w);
    EXPECT_EQ(email->status_label()->text(), QStringLiteral("Not connected yet."));
    struct Step {
        const char* name;
        std::function<void()> dialog;
        const char* status;
    };
    for (const Step& step : {
             Step{"saved", [&] { w->mailbox = QStringLiteral("bills@acme.example"); }, "Connected: bills@acme.example"},
             Step{"cancelled", [] {}, "Connected: bills@acme.example"},
             Step{"failing", [] { throw UserError(QStringLiteral("no dialog")); }, "Connected: bills@acme.example"},
             Step{"cleared", [&] { w->mailbox.clear(); }, "Not connected yet."},
         }) {
        SCOPED_TRACE(step.name);
        w->on_mailbox_setup = step.dialog;
        email->connect_button()->click();
        EXPECT_EQ(email->status_label()->text(), QString::fromLatin1(step.status));
    }
    EXPECT_EQ(w->mailbox_setups, 4);
    // The page stores nothing of its own.
    EXPECT_TRUE(email->validatePage());
}

namespace {
class WizardWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    using MainWindow::make_setup_wizard;
};
} // namespace

TEST_F(EngineWizardTest, TheEngineWindowOpensItsWizardUntilItIsFinished)
{
    prefs().set(QStringLiteral("setup_wizard_done"), false);
    std::unique_ptr<WizardWindow> win(MainWindow::create<WizardWindow>(CompanyContext(*db, cid)));
    {
        std::unique_ptr<QDialog> made(win->make_setup_wizard(db->slug()));
        auto* wiz = qobject_cast<SetupWizard*>(made.get());
        ASSERT_NE(wiz, nullptr);
        EXPECT_EQ(wiz->parentWidget(), win.get());
        EXPECT_EQ(wiz->pageIds().size(), kIndiaTitles.size());
        EXPECT_EQ(wiz->slug(), db->slug());
    }
    // Opened by itself shortly after the window opens: finish it there.
    QStringList seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* wiz = qobject_cast<SetupWizard*>(QApplication::activeModalWidget());
        if (!wiz)
            return;
        seen << wiz->currentPage()->title();
        while (wiz->currentId() != wiz->pageIds().last())
            wiz->next();
        wiz->button(QWizard::FinishButton)->click();
    });
    poll.start(50);
    show_and_wait(win.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 60000));
    EXPECT_EQ(seen, QStringList{kWelcome});
    EXPECT_TRUE(startup_prompts::truthy(prefs().get(QStringLiteral("setup_wizard_done"))));
    poll.stop();
}

namespace {
// The engine wizard as the program makes it: the e-mail page asks the stored
// mailbox settings, not a stand-in.
class StoredMailboxWizard : public SetupWizard {
public:
    using SetupWizard::SetupWizard;
    QString stored_mailbox() const { return SetupWizard::connected_mailbox(); }
};
} // namespace

TEST_F(EngineWizardTest, EmailPageReadsTheCompanysStoredMailbox)
{
    std::unique_ptr<StoredMailboxWizard> w(
        SetupWizard::create<StoredMailboxWizard>(CompanySession(*db, cid), db->slug()));
    EXPECT_TRUE(w->stored_mailbox().isEmpty());

    inbox::EmailConfig cfg;
    cfg.email = QStringLiteral("accounts@acme.example");
    cfg.host = QStringLiteral("imap.acme.example");
    inbox::save_config(db->slug(), cfg);
    EXPECT_TRUE(w->stored_mailbox().isEmpty()) << "no password: not connected";

    cfg.password = QStringLiteral("app-password");
    inbox::save_config(db->slug(), cfg);
    EXPECT_EQ(w->stored_mailbox(), QStringLiteral("accounts@acme.example"));
}

TEST_F(EngineWizardTest, GetAKeyOpensTheConsoleAddressOfTheSettings)
{
    ScopedEnvVar console(ai::ANTHROPIC_CONSOLE_URL_ENV, "http://127.0.0.1:8471/");
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
    auto w = wizard();
    auto* ai_page = page<AIChoicePage>(*w);
    EXPECT_EQ(ai_page->get_key_button()->text(), QStringLiteral("Get a key (opens 127.0.0.1)"));
    ai_page->get_key_button()->click();
    ASSERT_EQ(w->opened.size(), 1);
    EXPECT_EQ(w->opened[0], QUrl(QStringLiteral("http://127.0.0.1:8471/settings/keys")));
}

TEST(WizardManualUrl, TheDownloadServerIsASettingThatOnlyHttpsOrLoopbackMayReplace)
{
    const struct {
        const char* override_value;
        const char* server;
    } cases[] = {
        {"", "https://qelvo.com"},
        {"http://127.0.0.1:9100/", "http://127.0.0.1:9100"},
        {"https://mirror.example.test", "https://mirror.example.test"},
        {"http://mirror.example.test", "https://qelvo.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override_value);
        ScopedEnvVar env(setup_wizard::MANUAL_SERVER_ENV, c.override_value);
        EXPECT_TRUE(setup_wizard::manual_url().startsWith(QString::fromLatin1(c.server) + QStringLiteral("/downloads/")))
            << setup_wizard::manual_url().toStdString();
    }
}
