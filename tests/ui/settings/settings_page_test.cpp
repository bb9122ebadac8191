// The Settings page on a real company file, with real widgets offscreen.
#include "ai/ai_client.h"
#include "core/books/companies.h"
#include "core/books/gstin.h"
#include "core/country/country.h"
#include "core/platform/ai_routing.h"
#include "core/platform/config.h"
#include "core/platform/database.h"
#include "core/platform/date_format.h"
#include "core/platform/user_prefs.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/db_fingerprint.h"
#include "tests/support/eventually.h"
#include "tests/support/llm_standin.h"
#include "tests/support/log_capture.h"
#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"
#include "ui/settings/settings_page.h"
#include "ui/vouchers/voucher_ai_fill.h"
#include "ui/shell/main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A window whose user may do everything but change the settings.
class NoSettingsWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    bool can(const QString& permission) const override
    {
        return permission != QLatin1String(permissions::EDIT_SETTINGS);
    }
};

// A product window whose own cards fail half-way.
class FailingCardsWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    void build_extra_settings_cards(QVBoxLayout* layout) override
    {
        SettingsPage::pref_card(QStringLiteral("Product card"), layout);
        throw std::runtime_error("product card broke");
    }
};

const char* const PREF_KEYS[] = {"nav_mode",         "sidebar_hidden",         "date_display_format",
                                 "theme_mode",       "label_style",            "after_post_toast",
                                 "default_voucher_date", "bank_reco_comment_on_ignore", "backup_reminder_days"};

class EngineSettingsTest : public MainWindowTestBase {
protected:
    void SetUp() override
    {
        MainWindowTestBase::SetUp();
        routing().set_own_key(QString());
        // The engine window's first-run wizard (modal) stays away.
        prefs().set(QStringLiteral("setup_wizard_done"), true);
    }

    template <class W = MainWindow>
    SettingsPage* open(const QString& company = QStringLiteral("Green Park Traders"))
    {
        ctx.emplace(new_company_context(company, true));
        window = MainWindow::create<W>(*ctx);
        window->resize(1300, 900);
        page = qobject_cast<SettingsPage*>(window->page_widget(QStringLiteral("Settings")));
        if (page) {
            page->set_notice_sink([this](const QString& t, const QString& x) { notices << t + QStringLiteral(": ") + x; });
            page->set_url_opener([this](const QUrl& u) { opened << u.toString(); });
        }
        return page;
    }
    const Database& db() const { return ctx->db; }
    qint64 company() const { return ctx->company_id; }
    QString company_text(const char* column) const
    {
        return companies::setup_fields(db(), company()).value(QString::fromLatin1(column)).toString();
    }
    // Shows the page again, as the navigation does.
    void revisit()
    {
        window->select_page(0);
        ASSERT_TRUE(window->select_page_by_label(QStringLiteral("Settings")));
    }
    QComboBox* combo_after(const QString& caption) const
    {
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == caption)
                return l->parentWidget()->findChild<QComboBox*>();
        return nullptr;
    }
    QCheckBox* box(const QString& text) const
    {
        for (QCheckBox* b : page->findChildren<QCheckBox*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    static QString checked_key(const QHash<QString, QPointer<QAbstractButton>>& buttons)
    {
        QStringList keys;
        for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
            if (it.value() && it.value()->isChecked())
                keys << it.key();
        return keys.join(QLatin1Char(','));
    }
    // An entry typed into a tax box and confirmed by leaving it: the column
    // then holds `stored`, and the status line shows for a refusal only.
    struct TaxEntry {
        QLineEdit* edit;
        const char* column;
        const char* typed;
        const char* stored;
        bool refused;
    };
    void enter_tax(const TaxEntry& c)
    {
        c.edit->setFocus();
        c.edit->setText(QString::fromLatin1(c.typed));
        emit c.edit->editingFinished();
        EXPECT_EQ(company_text(c.column), QString::fromLatin1(c.stored));
        EXPECT_EQ(page->parts().tax_status->isHidden(), !c.refused);
    }
    void insert_voucher(bool cancelled)
    {
        Transaction tx(db());
        tx.execute(QStringLiteral("INSERT INTO vouchers(company_id, voucher_type, voucher_number, voucher_date, "
                                  "is_cancelled) VALUES (?, 'PAYMENT', 'PV/1', '2026-05-01', ?)"),
                   {company(), cancelled ? 1 : 0});
        tx.commit();
    }

    std::optional<CompanyContext> ctx;
    MainWindow* window = nullptr;
    SettingsPage* page = nullptr;
    QStringList notices;
    QStringList opened;
};

const char* const CARD_TITLES[] = {"Navigation style",  "Date format",     "Theme", "Updates",
                                   "Dr / Cr Label Style", "Voucher form",  "Financial year",
                                   "Tax registration",  "Bank reconciliation", "Backups",
                                   "AI / Anthropic Key", "Accounting period locks"};

QStringList card_titles(const SettingsPage& page)
{
    QStringList out;
    for (QWidget* card : page.cards())
        if (auto* title = qobject_cast<QLabel*>(card->layout()->itemAt(0)->widget()))
            out << title->text();
    return out;
}

QStringList expected_titles(std::initializer_list<const char*> extra = {})
{
    QStringList out;
    for (const char* t : CARD_TITLES)
        out << QString::fromLatin1(t);
    for (const char* t : extra)
        out << QString::fromLatin1(t);
    return out;
}

// ---------------------------------------------------------------------------
// Frame, first run, writing

TEST_F(EngineSettingsTest, FirstRunShowsTheDefaultsInCardOrderAndBuildingWritesNothing)
{
    ctx.emplace(new_company_context(QStringLiteral("Fresh Books"), true));
    window = MainWindow::create(*ctx);
    const QString before = db_fingerprint(db());
    const quint64 changes = prefs().change_count();
    ASSERT_TRUE(window->select_page_by_label(QStringLiteral("Settings")));
    page = qobject_cast<SettingsPage*>(window->stack()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->pages().back().label, QStringLiteral("Settings"));

    EXPECT_EQ(card_titles(*page), expected_titles());
    EXPECT_EQ(checked_key(page->nav_mode_buttons()), QStringLiteral("launcher"));
    EXPECT_EQ(checked_key(page->date_format_buttons()), QStringLiteral("dd-MMM-yyyy"));
    EXPECT_EQ(checked_key(page->theme_buttons()), QStringLiteral("light"));
    EXPECT_EQ(checked_key(page->style_buttons()), QStringLiteral("natural"));
    EXPECT_TRUE(box(QStringLiteral("Show success toast after posting a voucher"))->isChecked());
    EXPECT_TRUE(box(QStringLiteral("Ask for a comment when ignoring a statement line"))->isChecked());
    EXPECT_EQ(combo_after(QStringLiteral("Default voucher date"))->currentText(), QStringLiteral("Today"));
    EXPECT_EQ(combo_after(QStringLiteral("Backup reminder interval"))->currentText(), QStringLiteral("Every 7 days"));
    EXPECT_EQ(page->parts().fy_combo->currentData().toString(), QStringLiteral("04-01"));
    EXPECT_TRUE(page->parts().fy_lock_label->isHidden());
    EXPECT_TRUE(page->parts().ai_key_edit->text().isEmpty());
    EXPECT_TRUE(page->parts().ai_key_status->text().isEmpty());

    revisit();
    EXPECT_EQ(prefs().change_count(), changes);
    for (const char* k : PREF_KEYS)
        EXPECT_FALSE(prefs().contains(QString::fromLatin1(k))) << k;
    EXPECT_EQ(db_fingerprint(db()), before);
}

TEST_F(EngineSettingsTest, EachControlWritesItsPreferenceAtOnce)
{
    ASSERT_NE(open(), nullptr);
    box(QStringLiteral("Show success toast after posting a voucher"))->click();
    EXPECT_EQ(prefs().get(QStringLiteral("after_post_toast")), QJsonValue(false));
    box(QStringLiteral("Ask for a comment when ignoring a statement line"))->click();
    EXPECT_EQ(prefs().get(QStringLiteral("bank_reco_comment_on_ignore")), QJsonValue(false));
    combo_after(QStringLiteral("Default voucher date"))->setCurrentIndex(1);
    EXPECT_EQ(prefs().get(QStringLiteral("default_voucher_date")), QJsonValue(QStringLiteral("last_used")));
    combo_after(QStringLiteral("Backup reminder interval"))->setCurrentIndex(3);
    EXPECT_EQ(prefs().get(QStringLiteral("backup_reminder_days")), QJsonValue(14));

    // Choice rows: a click on any button, the checked one included, leaves
    // exactly that choice checked and stored.
    struct Case {
        const QHash<QString, QPointer<QAbstractButton>>* buttons;
        const char* key;
        const char* pref;
    };
    const Case cases[] = {
        {&page->nav_mode_buttons(), "sidebar", "nav_mode"},
        {&page->nav_mode_buttons(), "sidebar", "nav_mode"},
        {&page->nav_mode_buttons(), "launcher", "nav_mode"},
        {&page->date_format_buttons(), "yyyy-MM-dd", "date_display_format"},
        {&page->date_format_buttons(), "yyyy-MM-dd", "date_display_format"},
        {&page->style_buttons(), "traditional", "label_style"},
        {&page->style_buttons(), "traditional", "label_style"},
        {&page->theme_buttons(), "dark", "theme_mode"},
        {&page->theme_buttons(), "dark", "theme_mode"},
        {&page->theme_buttons(), "light", "theme_mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.buttons->value(QString::fromLatin1(c.key))->click();
        EXPECT_EQ(checked_key(*c.buttons), QString::fromLatin1(c.key));
        EXPECT_EQ(prefs().get(QString::fromLatin1(c.pref)).toString(), QString::fromLatin1(c.key));
    }
    EXPECT_EQ(notices, QStringList(2, QStringLiteral("Applied: Labels updated to 'traditional' style.")));
    EXPECT_EQ(config::current_style(), QStringLiteral("traditional"));
}

TEST_F(EngineSettingsTest, NavigationChoiceShowsOrHidesTheRailAndSidebarBringsItBack)
{
    prefs().set(QStringLiteral("sidebar_hidden"), true);
    ASSERT_NE(open(), nullptr);
    page->nav_mode_buttons().value(QStringLiteral("sidebar"))->click();
    EXPECT_EQ(prefs().get(QStringLiteral("sidebar_hidden")), QJsonValue(false));
    EXPECT_FALSE(window->sidebar()->isHidden());
    page->nav_mode_buttons().value(QStringLiteral("launcher"))->click();
    EXPECT_TRUE(window->sidebar()->isHidden());
    EXPECT_EQ(prefs().get(QStringLiteral("sidebar_hidden")), QJsonValue(false));

    // A rail kept beside the launcher with its toggle goes too, also for the
    // next start, when the launcher is picked.
    window->toggle_sidebar();
    ASSERT_FALSE(window->sidebar()->isHidden());
    page->nav_mode_buttons().value(QStringLiteral("launcher"))->click();
    EXPECT_TRUE(window->sidebar()->isHidden());
    EXPECT_EQ(prefs().get(QStringLiteral("launcher_sidebar_shown")), QJsonValue(false));
}

// Texts that send the user to an AI page name one the window opens: the
// Settings AI card and the AI fill's note for several transactions.
TEST_F(EngineSettingsTest, TheAiTextsNameAPageTheMenusOpen)
{
    ASSERT_NE(open(), nullptr);
    QString intro;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Some AI features")))
            intro = l->text();
    const QStringList texts = {intro, voucher_ai_fill::done_text(3)};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(QStringLiteral("AI Document Reader")));
        EXPECT_TRUE(text.contains(QStringLiteral("AI Documents Inbox")));
    }
    EXPECT_GE(window->page_index(QStringLiteral("AI Documents Inbox")), 0);
    EXPECT_LT(window->page_index(QStringLiteral("AI Document Reader")), 0);
}

TEST_F(EngineSettingsTest, ThemeCardFollowsTheSidebarToggleAndSwitchesThePalette)
{
    ASSERT_NE(open(), nullptr);
    window->toggle_theme();
    EXPECT_EQ(theme::get_theme_mode(), QStringLiteral("dark"));
    EXPECT_EQ(checked_key(page->theme_buttons()), QStringLiteral("dark"));
    page->theme_buttons().value(QStringLiteral("light"))->click();
    EXPECT_EQ(theme::get_theme_mode(), QStringLiteral("light"));
    EXPECT_EQ(config::current_theme_mode(), QStringLiteral("light"));
}

// A stored value a list lacks keeps an item of its own and is never
// rewritten; a whole number stored as text is that number.
TEST_F(EngineSettingsTest, StoredValuesAreShownAsStoredAndNeverReplaced)
{
    struct Case {
        const char* caption;
        const char* key;
        QJsonValue stored;
        const char* shown;
        int extra_items;
    };
    const Case cases[] = {
        {"Backup reminder interval", "backup_reminder_days", 0, "Don't remind me", 1},
        {"Backup reminder interval", "backup_reminder_days", 5, "Every 5 days", 1},
        {"Backup reminder interval", "backup_reminder_days", QStringLiteral("14"), "Every 14 days", 0},
        {"Backup reminder interval", "backup_reminder_days", QStringLiteral(" 3 "), "Every 3 days", 0},
        {"Default voucher date", "default_voucher_date", QStringLiteral("yesterday"), "yesterday", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        prefs().set(QString::fromLatin1(c.key), c.stored);
        ASSERT_NE(open(QStringLiteral("Kept Co %1").arg(&c - cases)), nullptr);
        QComboBox* combo = combo_after(QString::fromLatin1(c.caption));
        const int options = QString::fromLatin1(c.key) == QLatin1String("backup_reminder_days") ? 5 : 2;
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(combo->count(), options + c.extra_items);
        revisit();
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(combo->count(), options + c.extra_items);
        EXPECT_EQ(prefs().get(QString::fromLatin1(c.key)), c.stored);
        window->close();
        live_main_windows();
    }
}

TEST_F(EngineSettingsTest, ShowingThePageAgainReReadsWhatOthersStoredWithoutWriting)
{
    ASSERT_NE(open(), nullptr);
    // What the setup wizard might store while the page exists.
    prefs().set(QStringLiteral("nav_mode"), QStringLiteral("sidebar"));
    date_format::set_format(QStringLiteral("dd/MM/yyyy"));
    config::set_label_style(QStringLiteral("accounting"));
    prefs().set(QStringLiteral("after_post_toast"), false);
    prefs().set(QStringLiteral("backup_reminder_days"), 30);
    prefs().set(QStringLiteral("default_voucher_date"), QStringLiteral("last_used"));
    companies::update_setup_fields(db(), company(),
                                   {{QStringLiteral("fy_start"), QStringLiteral("01-01")},
                                    {QStringLiteral("gstin"), QStringLiteral("27AAPFU0939F1ZV")}});
    routing().set_own_key(QStringLiteral("sk-from-wizard"));
    const quint64 changes = prefs().change_count();
    const QString before = db_fingerprint(db());

    revisit();
    EXPECT_EQ(checked_key(page->nav_mode_buttons()), QStringLiteral("sidebar"));
    EXPECT_EQ(checked_key(page->date_format_buttons()), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(checked_key(page->style_buttons()), QStringLiteral("accounting"));
    EXPECT_FALSE(box(QStringLiteral("Show success toast after posting a voucher"))->isChecked());
    EXPECT_EQ(combo_after(QStringLiteral("Backup reminder interval"))->currentText(), QStringLiteral("Every 30 days"));
    EXPECT_EQ(combo_after(QStringLiteral("Default voucher date"))->currentText(), QStringLiteral("Last used date"));
    EXPECT_EQ(page->parts().fy_combo->currentData().toString(), QStringLiteral("01-01"));
    EXPECT_EQ(page->gstin_edit()->text(), QStringLiteral("27AAPFU0939F1ZV"));
    EXPECT_EQ(page->parts().ai_key_edit->text(), QStringLiteral("sk-from-wizard"));
    EXPECT_EQ(prefs().change_count(), changes);
    EXPECT_EQ(db_fingerprint(db()), before);
}

TEST_F(EngineSettingsTest, ProductCardsThatThrowLeaveThePageWhole)
{
    LogCapture log;
    ASSERT_NE(open<FailingCardsWindow>(), nullptr);
    EXPECT_EQ(card_titles(*page), expected_titles({"Product card"}));
    EXPECT_TRUE(log.all().contains(QStringLiteral("extra settings cards skipped:\nproduct card broke")));
    // The closing stretch still follows the cards.
    QLayoutItem* last = page->card_column()->itemAt(page->card_column()->count() - 1);
    EXPECT_NE(last->spacerItem(), nullptr);
}

TEST_F(EngineSettingsTest, PeriodLocksButtonOpensThatPage)
{
    ASSERT_NE(open(), nullptr);
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Open Period Locks \u2192"))
            b->click();
    EXPECT_EQ(window->pages()[size_t(window->current_index())].label, QStringLiteral("Period Locks"));
}

// ---------------------------------------------------------------------------
// The company's row

TEST_F(EngineSettingsTest, FinancialYearComboShowsPresetsOrTheStoredCustomStart)
{
    struct Case {
        const char* stored; // empty: the column's default
        const char* selected_text;
        int items;
    };
    const Case cases[] = {
        {"", "April \u2013 March   (India)", 5},
        {"03-15", "Custom  (03-15)", 6},
        {"04-06", "6 April \u2013 5 April   (UK)", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ctx.emplace(new_company_context(QStringLiteral("Year Co %1").arg(QString::fromLatin1(c.stored)), true));
        {
            Transaction tx(db());
            tx.execute(QStringLiteral("UPDATE companies SET fy_start=? WHERE id=?"),
                       {QString::fromLatin1(c.stored), company()});
            tx.commit();
        }
        window = MainWindow::create(*ctx);
        const QString before = db_fingerprint(db());
        page = qobject_cast<SettingsPage*>(window->page_widget(QStringLiteral("Settings")));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parts().fy_combo->currentText(), QString::fromUtf8(c.selected_text));
        EXPECT_EQ(page->parts().fy_combo->count(), c.items);
        EXPECT_EQ(db_fingerprint(db()), before);
        window->close();
        live_main_windows();
    }
}

TEST_F(EngineSettingsTest, ChoosingAStartWritesItWithRebuiltYearsAndTheCustomStartCanReturn)
{
    ASSERT_NE(open(), nullptr);
    {
        Transaction tx(db());
        tx.execute(QStringLiteral("UPDATE companies SET fy_start='03-15' WHERE id=?"), {company()});
        tx.commit();
    }
    revisit();
    ASSERT_EQ(page->parts().fy_combo->currentText(), QStringLiteral("Custom  (03-15)"));
    page->parts().fy_combo->setCurrentIndex(page->parts().fy_combo->findData(QStringLiteral("01-01")));
    EXPECT_EQ(company_text("fy_start"), QStringLiteral("01-01"));
    const QVariant years_start =
        db().execute(QStringLiteral("SELECT MIN(substr(start_date, 6)) FROM financial_years WHERE company_id=?"),
                     {company()})
            .scalar();
    EXPECT_EQ(years_start.toString(), QStringLiteral("01-01"));
    EXPECT_TRUE(page->parts().fy_status->isHidden());
    page->parts().fy_combo->setCurrentIndex(page->parts().fy_combo->findData(QStringLiteral("03-15")));
    EXPECT_EQ(company_text("fy_start"), QStringLiteral("03-15"));
}

TEST_F(EngineSettingsTest, AnyVoucherFixesTheYearStartBehindAPadlock)
{
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled voucher" : "voucher");
        ASSERT_NE(open(QStringLiteral("Locked Co %1").arg(cancelled)), nullptr);
        insert_voucher(cancelled);
        revisit();
        EXPECT_TRUE(page->parts().fy_combo->isHidden());
        EXPECT_FALSE(page->parts().fy_lock_label->isHidden());
        EXPECT_TRUE(page->parts().fy_lock_label->text().startsWith(QStringLiteral("\U0001F512  April \u2013 March   (India)")));
        // Even a combo that outlived the first voucher cannot move the start.
        page->save_fy_start(QStringLiteral("01-01"));
        EXPECT_EQ(company_text("fy_start"), QStringLiteral("04-01"));
        EXPECT_FALSE(page->parts().fy_status->isHidden());
        window->close();
        live_main_windows();
    }
}

TEST_F(EngineSettingsTest, AFailedYearChangeIsShownAndStoresNothing)
{
    ASSERT_NE(open(), nullptr);
    {
        Transaction tx(db());
        tx.execute(QStringLiteral("CREATE TRIGGER no_years BEFORE INSERT ON financial_years "
                                  "BEGIN SELECT RAISE(ABORT, 'year rows refused'); END"));
        tx.commit();
    }
    const QString before = db_fingerprint(db());
    page->parts().fy_combo->setCurrentIndex(page->parts().fy_combo->findData(QStringLiteral("07-01")));
    EXPECT_EQ(db_fingerprint(db()), before);
    EXPECT_FALSE(page->parts().fy_status->isHidden());
    EXPECT_TRUE(page->parts().fy_status->text().contains(QStringLiteral("year rows refused")));
    EXPECT_EQ(page->parts().fy_combo->currentData().toString(), QStringLiteral("04-01"));
}

TEST_F(EngineSettingsTest, TaxNumbersAreStoredTrimmedAndUpperCasedAndAGstinMustBeValid)
{
    ASSERT_NE(open(), nullptr);
    const TaxEntry cases[] = {
        {page->gstin_edit(), "gstin", "  27aapfu0939f1zv \t", "27AAPFU0939F1ZV", false},
        {page->gstin_edit(), "gstin", "27A", "27AAPFU0939F1ZV", true},
        {page->gstin_edit(), "gstin", "", "", false},
        {page->tan_edit(), "tan", " delh12345a ", "DELH12345A", false},
        {page->tan_edit(), "tan", "", "", false},
    };
    for (const TaxEntry& c : cases) {
        SCOPED_TRACE(c.typed);
        enter_tax(c);
        if (c.refused)
            EXPECT_TRUE(page->parts().tax_status->text().contains(gstin::gstin_problem(QStringLiteral("27A"))));
    }
    const QString before = db_fingerprint(db());
    page->save_company_field(QStringLiteral("name"), QStringLiteral("Other"));
    EXPECT_EQ(db_fingerprint(db()), before);
}

// Under the US profile the tax card offers the company's sales-tax rate, as
// the wizard's page does; a stored rate the box can only show clamped stays
// until the user picks another.
TEST_F(EngineSettingsTest, UsProfileOffersTheSalesTaxRateOnTheTaxCard)
{
    struct Case {
        const char* name;
        QVariant stored;
        double shown;
        std::optional<double> typed;
        double kept;
    };
    const Case cases[] = {
        {"none stored, 8.25 typed", QVariant(), 0.0, 8.25, 8.25},
        {"stored, left alone", 7.5, 7.5, std::nullopt, 7.5},
        {"above the box, left alone", 45.0, 30.0, std::nullopt, 45.0},
        {"above the box, changed", 45.0, 30.0, 10.0, 10.0},
    };
    country::set_active(QStringLiteral("US"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.emplace(new_company_context(QStringLiteral("Rate Co %1").arg(&c - cases), true));
        companies::update_setup_fields(ctx->db, ctx->company_id, {{QStringLiteral("sales_tax_rate"), c.stored}});
        window = MainWindow::create<MainWindow>(*ctx);
        page = qobject_cast<SettingsPage*>(window->page_widget(QStringLiteral("Settings")));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->parts().sales_tax_edit, nullptr);
        EXPECT_DOUBLE_EQ(page->parts().sales_tax_edit->value(), c.shown);
        if (c.typed)
            page->parts().sales_tax_edit->setValue(*c.typed);
        emit page->parts().sales_tax_edit->editingFinished();
        EXPECT_DOUBLE_EQ(companies::setup_fields(db(), company()).value(QStringLiteral("sales_tax_rate")).toDouble(),
                         c.kept);
        EXPECT_TRUE(page->parts().tax_status->isHidden());
        window->close();
        live_main_windows();
    }

    // Read-only without the settings permission; the handler refuses too.
    ctx.emplace(new_company_context(QStringLiteral("Viewer US"), true));
    window = MainWindow::create<NoSettingsWindow>(*ctx);
    page = qobject_cast<SettingsPage*>(window->page_widget(QStringLiteral("Settings")));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->parts().sales_tax_edit->isReadOnly());
    page->save_sales_tax_rate(5.0);
    EXPECT_TRUE(companies::setup_fields(db(), company()).value(QStringLiteral("sales_tax_rate")).isNull());
    window->close();
    live_main_windows();

    // India has no such rate.
    country::set_active(QStringLiteral("IN"));
    ASSERT_NE(open(QStringLiteral("Indian Co")), nullptr);
    EXPECT_EQ(page->parts().sales_tax_edit, nullptr);
}

// Under the US profile the tax card asks for the company's EIN and state, not
// its GSTIN and TAN, with the checks a new company's numbers pass.
TEST_F(EngineSettingsTest, UsProfileTaxCardAsksForTheEinAndState)
{
    const auto restore = qScopeGuard([] { country::set_active(QStringLiteral("IN")); });
    country::set_active(QStringLiteral("US"));
    ASSERT_NE(open(QStringLiteral("Maple Books")), nullptr);
    EXPECT_EQ(page->gstin_edit(), nullptr);
    EXPECT_EQ(page->tan_edit(), nullptr);
    ASSERT_NE(page->ein_edit(), nullptr);
    ASSERT_NE(page->us_state_edit(), nullptr);
    QStringList captions;
    for (QLabel* l : page->ein_edit()->parentWidget()->findChildren<QLabel*>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("EIN")));
    EXPECT_TRUE(captions.contains(QStringLiteral("State")));
    EXPECT_FALSE(captions.contains(QStringLiteral("GSTIN")));
    EXPECT_FALSE(captions.contains(QStringLiteral("TAN")));
    EXPECT_TRUE(std::any_of(captions.begin(), captions.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("Your EIN and the state")); }));

    const TaxEntry cases[] = {
        {page->ein_edit(), "ein", " 123456789 ", "12-3456789", false},
        {page->ein_edit(), "ein", "12-34", "12-3456789", true},
        {page->ein_edit(), "ein", "", "", false},
        {page->us_state_edit(), "us_state", "ca", "CA", false},
        {page->us_state_edit(), "us_state", "XX", "CA", true},
    };
    for (const TaxEntry& c : cases) {
        SCOPED_TRACE(c.typed);
        enter_tax(c);
        if (!c.refused)
            EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.stored));
    }
    // The card reads the stored values back on the next visit.
    companies::update_setup_fields(db(), company(), {{QStringLiteral("ein"), QStringLiteral("98-7654321")}});
    revisit();
    EXPECT_EQ(page->ein_edit()->text(), QStringLiteral("98-7654321"));
    EXPECT_EQ(page->us_state_edit()->text(), QStringLiteral("CA"));
}

TEST_F(EngineSettingsTest, WithoutEditSettingsCompanyControlsAndTheKeyAreReadOnly)
{
    ctx.emplace(new_company_context(QStringLiteral("Viewer Co"), true));
    companies::update_setup_fields(ctx->db, ctx->company_id,
                                   {{QStringLiteral("gstin"), QStringLiteral("27AAPFU0939F1ZV")},
                                    {QStringLiteral("tan"), QStringLiteral("DELH12345A")},
                                    {QStringLiteral("fy_start"), QStringLiteral("07-01")}});
    routing().set_own_key(QStringLiteral("sk-stored"));
    window = MainWindow::create<NoSettingsWindow>(*ctx);
    page = qobject_cast<SettingsPage*>(window->page_widget(QStringLiteral("Settings")));
    ASSERT_NE(page, nullptr);
    const QString before = db_fingerprint(db());

    EXPECT_EQ(page->gstin_edit()->text(), QStringLiteral("27AAPFU0939F1ZV"));
    EXPECT_EQ(page->tan_edit()->text(), QStringLiteral("DELH12345A"));
    EXPECT_EQ(page->parts().fy_combo->currentData().toString(), QStringLiteral("07-01"));
    EXPECT_EQ(page->parts().ai_key_edit->text(), QStringLiteral("sk-stored"));
    EXPECT_TRUE(page->gstin_edit()->isReadOnly());
    EXPECT_TRUE(page->tan_edit()->isReadOnly());
    EXPECT_TRUE(page->parts().ai_key_edit->isReadOnly());
    EXPECT_FALSE(page->parts().fy_combo->isEnabled());
    EXPECT_FALSE(page->parts().ai_save_button->isEnabled());
    EXPECT_FALSE(page->parts().ai_test_button->isEnabled());

    // Every handler refuses too.
    page->save_fy_start(QStringLiteral("01-01"));
    page->save_company_field(QStringLiteral("gstin"), QString());
    page->parts().ai_key_edit->setText(QStringLiteral("sk-other"));
    page->save_ai_key();
    page->test_ai_key();
    EXPECT_EQ(db_fingerprint(db()), before);
    EXPECT_EQ(routing().get_own_key(), QStringLiteral("sk-stored"));

    // The per-machine preferences stay open.
    box(QStringLiteral("Show success toast after posting a voucher"))->click();
    EXPECT_EQ(prefs().get(QStringLiteral("after_post_toast")), QJsonValue(false));
    EXPECT_TRUE(combo_after(QStringLiteral("Backup reminder interval"))->isEnabled());
}

// ---------------------------------------------------------------------------
// The user's own AI key, against the stand-in

class EngineSettingsAiKeyTest : public EngineSettingsTest {
protected:
    void SetUp() override
    {
        EngineSettingsTest::SetUp();
        // These tests wait on slow replies: the backup reminder's box, due on
        // its timer meanwhile, would hold them.
        keep_startup_prompts_away();
        llm = &process_llm_standin();
        llm->clear();
    }
    LlmStandin* llm = nullptr;
};

TEST_F(EngineSettingsAiKeyTest, SaveStoresTheTrimmedKeyAndAnEmptyFieldClearsIt)
{
    ASSERT_NE(open(), nullptr);
    page->parts().ai_key_edit->setText(QStringLiteral("  sk-ant-mine  "));
    page->parts().ai_save_button->click();
    EXPECT_EQ(routing().get_own_key(), QStringLiteral("sk-ant-mine"));
    EXPECT_EQ(page->parts().ai_key_status->text(), QStringLiteral("\u2713 Key saved. AI features now use your Anthropic account."));
    page->parts().ai_key_edit->setText(QStringLiteral("   "));
    page->parts().ai_save_button->click();
    EXPECT_EQ(routing().get_own_key(), QString());
    EXPECT_EQ(page->parts().ai_key_status->text(), QStringLiteral("Key cleared."));
    EXPECT_TRUE(llm->requests().isEmpty());
}

TEST_F(EngineSettingsAiKeyTest, TestWithAnEmptyFieldWarnsAndSendsNothing)
{
    routing().set_own_key(QStringLiteral("sk-old"));
    ASSERT_NE(open(), nullptr);
    page->parts().ai_key_edit->setText(QStringLiteral("  "));
    page->parts().ai_test_button->click();
    EXPECT_EQ(page->parts().ai_key_status->text(), QStringLiteral("Paste a key first, then Test."));
    EXPECT_FALSE(page->ai_key_test_running());
    EXPECT_TRUE(llm->requests().isEmpty());
    EXPECT_EQ(routing().get_own_key(), QStringLiteral("sk-old"));
}

// Only a key the vendor accepts replaces the stored one.
TEST_F(EngineSettingsAiKeyTest, TestStoresTheKeyOnlyWhenTheVendorAcceptsIt)
{
    const QByteArray long_error = QByteArray("{\"error\":\"invalid x-api-key\",\"pad\":\"") + QByteArray(300, 'x') + "\"}";
    struct Case {
        const char* name;
        int status; // 0: nobody listens
        QByteArray body;
        QString status_line;
        bool stored;
    };
    const Case cases[] = {
        {"accepted", 200, LlmStandin::model_reply(QStringLiteral("Hi")),
         QStringLiteral("\u2713 Key works. AI features are ready."), true},
        {"rejected", 401, long_error,
         QStringLiteral("\u2717 Key rejected (HTTP 401). ") + QString::fromLatin1(long_error.left(160)), false},
        {"not json", 200, "hello", QStringLiteral("\u2717 Could not reach Anthropic: "), false},
        {"unreachable", 0, {}, QStringLiteral("\u2717 Could not reach Anthropic: "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llm->clear();
        routing().set_own_key(QStringLiteral("sk-old"));
        std::optional<ScopedEnvVar> closed;
        if (c.status == 0)
            closed.emplace(ai::ANTHROPIC_URL_ENV, (LlmStandin::closed_origin() + QStringLiteral("/v1/messages")).toUtf8());
        else
            llm->reply(c.status, c.body);
        ASSERT_NE(open(QStringLiteral("Key Co %1").arg(&c - cases)), nullptr);
        page->parts().ai_key_edit->setText(QStringLiteral(" sk-ant-new "));
        page->parts().ai_test_button->click();
        EXPECT_EQ(page->parts().ai_key_status->text(), QStringLiteral("Testing\u2026"));
        ASSERT_EVENTUALLY(!page->ai_key_test_running() && page->parts().ai_save_button->isEnabled());
        if (c.status == 401 || (c.status == 200 && c.stored))
            EXPECT_EQ(page->parts().ai_key_status->text(), c.status_line);
        else
            EXPECT_TRUE(page->parts().ai_key_status->text().startsWith(c.status_line)) << page->parts().ai_key_status->text().toStdString();
        EXPECT_TRUE(page->parts().ai_test_button->isEnabled());
        // It quotes the vendor's reply: shown as plain text.
        EXPECT_EQ(page->parts().ai_key_status->textFormat(), Qt::PlainText);
        EXPECT_EQ(routing().get_own_key(), c.stored ? QStringLiteral("sk-ant-new") : QStringLiteral("sk-old"));
        if (c.status != 0) {
            const QList<HttpStandinRequest> sent = llm->requests();
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0].method, QStringLiteral("POST"));
            EXPECT_EQ(sent[0].path, QStringLiteral("/v1/messages"));
            EXPECT_EQ(sent[0].headers.value(QStringLiteral("x-api-key")), QStringLiteral("sk-ant-new"));
            EXPECT_EQ(sent[0].headers.value(QStringLiteral("anthropic-version")), QStringLiteral("2023-06-01"));
            const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
            EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QString::fromLatin1(ai::MODEL));
            EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 5);
        }
        window->close();
        live_main_windows();
    }
}

TEST_F(EngineSettingsAiKeyTest, ASlowReplyLeavesTheWindowResponsiveWithBothButtonsHeld)
{
    // The reply is held back until the test has seen the window at work.
    HttpStandinReply ok;
    ok.body = LlmStandin::model_reply(QStringLiteral("Hi"));
    llm->reply(ok);
    llm->http().hold();
    const auto let_go = qScopeGuard([this] { llm->http().release(); });
    ASSERT_NE(open(), nullptr);
    page->parts().ai_key_edit->setText(QStringLiteral("sk-ant-slow"));
    page->parts().ai_test_button->click();
    // The click came back while the request is still out.
    EXPECT_TRUE(page->ai_key_test_running());
    EXPECT_FALSE(page->parts().ai_save_button->isEnabled());
    EXPECT_FALSE(page->parts().ai_test_button->isEnabled());
    // Clicks while the test runs do nothing.
    page->parts().ai_test_button->click();
    page->save_ai_key();
    EXPECT_EQ(routing().get_own_key(), QString());
    bool ticked = false;
    QTimer::singleShot(100, page, [&] { ticked = true; });
    ASSERT_EVENTUALLY(ticked);
    EXPECT_TRUE(page->ai_key_test_running());
    llm->http().release();
    ASSERT_EVENTUALLY(page->parts().ai_save_button->isEnabled());
    EXPECT_EQ(page->parts().ai_key_status->text(), QStringLiteral("\u2713 Key works. AI features are ready."));
    EXPECT_EQ(routing().get_own_key(), QStringLiteral("sk-ant-slow"));
    EXPECT_EQ(llm->requests().size(), 1);
}

TEST_F(EngineSettingsAiKeyTest, GetAKeyOpensTheConsoleAddressWhichOnlyHttpsOrLoopbackMayReplace)
{
    struct Case {
        const char* override_value;
        const char* opened;
    };
    const Case cases[] = {
        {"", "https://console.anthropic.com"},
        {"http://127.0.0.1:9/console", "http://127.0.0.1:9/console"},
        {"https://console.example.test", "https://console.example.test"},
        {"http://console.example.test", "https://console.anthropic.com"},
        {"ftp://127.0.0.1/x", "https://console.anthropic.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override_value);
        ScopedEnvVar env_override(ai::ANTHROPIC_CONSOLE_URL_ENV, c.override_value);
        EXPECT_EQ(ai::anthropic_console_url(), QString::fromLatin1(c.opened));
    }
    ASSERT_NE(open(), nullptr);
    page->parts().ai_get_key_button->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://console.anthropic.com")});
}

} // namespace
