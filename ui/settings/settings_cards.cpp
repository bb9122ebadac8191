// The Settings page's cards for navigation, dates, theme, the company's own
// row (financial year, tax numbers) and the user's own AI key.

#include "ai/ai_client.h"
#include "core/books/companies.h"
#include "core/books/gstin.h"
#include "core/books/us_registration.h"
#include "core/platform/ai_routing.h"
#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/http_client.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"
#include "ui/settings/settings_page.h"
#include "ui/kit/startup_prefs.h"
#include "ui/setup_wizard/tax_pages.h"
#include "ui/kit/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString cards_colour(const char* key) { return theme::at(QString::fromLatin1(key)); }

QLabel* cards_hint(const QString& text, bool wrap = true)
{
    auto* hint = new QLabel(text);
    hint->setWordWrap(wrap);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(cards_colour("text_dim")));
    return hint;
}

void cards_set_status(QLabel* label, const QString& text, const char* colour)
{
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(cards_colour(colour)));
}

QString cards_column_text(const QVariantMap& row, const char* column)
{
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

QString cards_fy_label(const QString& start)
{
    for (const auto& [value, label] : SettingsPage::fy_presets())
        if (value == start)
            return label;
    return QStringLiteral("Custom  (%1)").arg(start);
}

// How one key test ended, as the card words it.
struct AiKeyTestResult {
    enum class Kind { Accepted, Rejected, Unreachable };
    Kind kind = Kind::Unreachable;
    int status = 0;
    QString text;
};

AiKeyTestResult cards_test_key(const QString& key, const CancelToken& token)
{
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("Hi")}};
    const QJsonObject payload{{QStringLiteral("model"), QString::fromLatin1(ai::MODEL)},
                              {QStringLiteral("max_tokens"), 5},
                              {QStringLiteral("messages"), QJsonArray{message}}};
    AiKeyTestResult r;
    try {
        ai::call_direct(key, payload, SettingsPage::AI_KEY_TEST_TIMEOUT_SECONDS, &token);
        r.kind = AiKeyTestResult::Kind::Accepted;
    } catch (const ai::HttpStatusError& e) {
        r.kind = AiKeyTestResult::Kind::Rejected;
        r.status = e.code();
        r.text = e.body_text().left(160);
    } catch (const http_client::Cancelled&) {
        throw;
    } catch (const ai::AIRouteError& e) {
        r.text = e.message();
    } catch (const std::exception& e) {
        r.text = error_text(e);
    }
    return r;
}

} // namespace

const std::vector<std::pair<QString, QString>>& SettingsPage::fy_presets()
{
    static const std::vector<std::pair<QString, QString>> presets = {
        {QStringLiteral("04-01"), QStringLiteral("April \u2013 March   (India)")},
        {QStringLiteral("01-01"), QStringLiteral("January \u2013 December   (Calendar year)")},
        {QStringLiteral("07-01"), QStringLiteral("July \u2013 June   (Australia, and others)")},
        {QStringLiteral("10-01"), QStringLiteral("October \u2013 September   (US federal)")},
        {QStringLiteral("04-06"), QStringLiteral("6 April \u2013 5 April   (UK)")},
    };
    return presets;
}

// ---------------------------------------------------------------------------
// Navigation style and date format

void SettingsPage::build_nav_mode_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Navigation style"), layout);
    card->addWidget(cards_hint(QStringLiteral(
        "How you move between screens. Both can be used any time \u2014 this sets the default. Tip: press Ctrl+Q (or "
        "the \u2630 Menu button at the bottom) to open the tile launcher whenever you like.")));
    const std::vector<std::pair<QString, QString>> choices = {
        {QStringLiteral("sidebar"),
         QStringLiteral("Sidebar\nGrouped menu rail on the left. \u2630 hides it when you want more room.")},
        {QStringLiteral("launcher"),
         QStringLiteral("Tile launcher\nNo rail. One key press shows every screen as tiles, grouped by category.")},
    };
    card->addLayout(choice_row(
        nav_mode_btns_, choices, 58, 16, 11, true, [this](const QString& mode) { apply_nav_mode_choice(mode); },
        // The same default as the window's: an absent mode is the launcher.
        [this] { return prefs().get(QStringLiteral("nav_mode"), QStringLiteral("launcher")).toString(); }));
}

void SettingsPage::apply_nav_mode_choice(const QString& mode)
{
    prefs().set(QStringLiteral("nav_mode"), mode);
    if (mode == QLatin1String("sidebar"))
        prefs().set(QStringLiteral("sidebar_hidden"), false);
    else // the launcher is chosen as the way in: the rail goes, now and at the next start
        prefs().set(QString::fromLatin1(startup_prompts::LAUNCHER_SIDEBAR_SHOWN_KEY), false);
    mark_buttons(nav_mode_btns_, mode);
    window_.apply_nav_mode();
}

void SettingsPage::build_date_format_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Date format"), layout);
    card->addWidget(cards_hint(QStringLiteral("How dates appear throughout the app. Already-open screens pick the new "
                                              "format up when you switch to them or reopen them.")));
    std::vector<std::pair<QString, QString>> choices;
    for (const auto& [fmt, label] : date_format::OPTIONS)
        choices.emplace_back(QString::fromLatin1(fmt), QString::fromUtf8(label));
    card->addLayout(choice_row(
        date_fmt_btns_, choices, 46, 16, 11, true, [this](const QString& fmt) { apply_date_format_choice(fmt); },
        [] { return date_format::qt_format(); }));
}

void SettingsPage::apply_date_format_choice(const QString& fmt)
{
    date_format::set_format(fmt);
    mark_buttons(date_fmt_btns_, fmt);
    // The page on show takes the format now; the others on their next visit.
    auto* shown = qobject_cast<ScreenPage*>(window_.current_page());
    if (shown && shown != this) {
        try {
            shown->refresh();
        } catch (const std::exception& e) {
            qInfo().noquote() << "page not refreshed after a date-format change:" << error_text(e);
        }
    }
}

// ---------------------------------------------------------------------------
// Theme

void SettingsPage::build_theme_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Theme"), layout);
    card->addWidget(cards_hint(QStringLiteral("Light or dark appearance. Same as the toggle on the sidebar."), false));
    const std::vector<std::pair<QString, QString>> choices = {
        {QStringLiteral("light"), QStringLiteral("\u2600  Light")},
        {QStringLiteral("dark"), QStringLiteral("\U0001F319  Dark")},
    };
    card->addLayout(choice_row(
        theme_btns_, choices, 40, 22, 12, false, [this](const QString& mode) { choose_theme(mode); },
        [] { return theme::get_theme_mode(); }));
    // The window keeps these in step whichever switch changes the mode.
    window_.set_theme_buttons(theme_btns_.value(QStringLiteral("light")), theme_btns_.value(QStringLiteral("dark")));
}

void SettingsPage::choose_theme(const QString& mode)
{
    window_.set_theme(mode);
    // A click on the checked button unchecks it; the mode in force decides.
    mark_buttons(theme_btns_, theme::get_theme_mode());
}

// ---------------------------------------------------------------------------
// Updates

void SettingsPage::build_updates_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Updates"), layout);
    ui_.version_label = new QLabel(QStringLiteral("You're on version %1.").arg(app_release::version_text()));
    ui_.version_label->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(cards_colour("text_dim")));
    card->addWidget(ui_.version_label, 0, Qt::AlignLeft);
    ui_.check_updates_button = new QPushButton(QStringLiteral("Check for updates"));
    ui_.check_updates_button->setCursor(Qt::PointingHandCursor);
    connect(ui_.check_updates_button, &QPushButton::clicked, this, [this] { window_.check_updates(true); });
    card->addWidget(ui_.check_updates_button, 0, Qt::AlignLeft);
    window_.set_update_button(ui_.check_updates_button);
}

// ---------------------------------------------------------------------------
// Financial year and tax registration (the company's row)

void SettingsPage::build_fy_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Financial year"), layout);
    card->addWidget(cards_hint(QStringLiteral(
        "The month your accounting year starts. Drives the FY label on voucher numbers and the period covered by "
        "reports. Set this before you post vouchers \u2014 changing it later does not relabel vouchers that are "
        "already posted.")));
    ui_.fy_combo = new QComboBox;
    ui_.fy_combo->setFixedHeight(32);
    card->addWidget(ui_.fy_combo);
    ui_.fy_lock_label = new QLabel;
    ui_.fy_lock_label->setWordWrap(true);
    ui_.fy_lock_label->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(cards_colour("text_secondary")));
    card->addWidget(ui_.fy_lock_label);
    ui_.fy_status = new QLabel;
    ui_.fy_status->setWordWrap(true);
    ui_.fy_status->hide();
    card->addWidget(ui_.fy_status);
    load_fy();
    reloaders_.push_back([this] { load_fy(); });
    guarded_connect(ui_.fy_combo, &QComboBox::currentIndexChanged, this,
                    [this] { save_fy_start(ui_.fy_combo->currentData().toString()); });
}

void SettingsPage::load_fy()
{
    QString start = cards_column_text(companies::setup_fields(session_.db, session_.company_id), "fy_start");
    if (start.isEmpty())
        start = companies::default_fy_start();
    const bool locked = companies::has_vouchers(session_.db, session_.company_id);
    const QSignalBlocker block(ui_.fy_combo);
    ui_.fy_combo->clear();
    for (const auto& [value, label] : fy_presets())
        ui_.fy_combo->addItem(label, value);
    int index = ui_.fy_combo->findData(start);
    if (index < 0) {
        ui_.fy_combo->addItem(QStringLiteral("Custom  (%1)").arg(start), start);
        index = ui_.fy_combo->count() - 1;
    }
    ui_.fy_combo->setCurrentIndex(index);
    ui_.fy_combo->setEnabled(may_edit_company());
    ui_.fy_combo->setVisible(!locked);
    // Vouchers carry their year's label: the start is fixed once any exists.
    ui_.fy_lock_label->setText(QStringLiteral("\U0001F512  ") + cards_fy_label(start)
                      + QStringLiteral("  \u2014  set when you started; it can't be changed now that vouchers are "
                                       "posted (that would mislabel them)."));
    ui_.fy_lock_label->setVisible(locked);
}

void SettingsPage::save_fy_start(const QString& fy_start)
{
    if (!may_edit_company())
        return;
    ui_.fy_status->hide();
    try {
        if (companies::has_vouchers(session_.db, session_.company_id)) {
            load_fy();
            throw UserError(QStringLiteral("The financial year is fixed now that vouchers are posted."));
        }
        // The start and its rebuilt year rows go in together or not at all.
        companies::update_setup_fields(session_.db, session_.company_id, {{QStringLiteral("fy_start"), fy_start}});
    } catch (const std::exception& e) {
        load_fy();
        cards_set_status(ui_.fy_status, QStringLiteral("\u2717 Not saved: ") + error_text(e), "danger");
        ui_.fy_status->show();
    }
}

void SettingsPage::build_tax_reg_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("Tax registration"), layout);
    // The US edition registers an EIN and a state and charges one sales-tax
    // rate; India a GSTIN and a TAN.
    const bool us = us_sales_tax_profile();
    card->addWidget(cards_hint(
        (us ? QStringLiteral("Your EIN and the state you collect sales tax in. Captured for use on invoices and tax "
                             "reports \u2014 leave blank if not registered. ")
            : QStringLiteral("Your GST and TDS registration numbers. Captured for use on invoices and tax reports "
                             "\u2014 leave blank if not registered. "))
        + branding::product_name() + QStringLiteral(" records these; it does not decide when you must register.")));
    const auto field_row = [this, card](const QString& caption, QLineEdit* edit, const QString& field) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption);
        label->setFixedWidth(70);
        row->addWidget(label);
        edit->setFixedHeight(30);
        row->addWidget(edit);
        // A box of fixed width (the state's) stays on the left.
        if (edit->minimumWidth() == edit->maximumWidth())
            row->addStretch(1);
        card->addLayout(row);
        tax_edits_.insert(field, edit);
        guarded_connect(edit, &QLineEdit::editingFinished, this,
                        [this, edit, field] { save_company_field(field, edit->text()); });
    };
    const auto placeholder_edit = [](const QString& placeholder) {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    if (us) {
        field_row(QStringLiteral("EIN"), new_ein_edit(QString()), QStringLiteral("ein"));
        field_row(QStringLiteral("State"), new_us_state_edit(QString()), QStringLiteral("us_state"));
    } else {
        field_row(QStringLiteral("GSTIN"), placeholder_edit(QStringLiteral("15-character GSTIN, if registered")),
                  QStringLiteral("gstin"));
        field_row(QStringLiteral("TAN"), placeholder_edit(QStringLiteral("10-character TAN, if you deduct TDS")),
                  QStringLiteral("tan"));
    }
    // The US edition's one rate: the voucher form and the store charge it on
    // sales. The wizard's page is the only other place it is set.
    if (us) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Sales tax"));
        label->setFixedWidth(70);
        row->addWidget(label);
        ui_.sales_tax_edit = new_sales_tax_rate_box(0.0);
        ui_.sales_tax_edit->setFixedHeight(30);
        ui_.sales_tax_edit->setToolTip(QStringLiteral("The rate you charge on sales (e.g. 8.25); 0 if you don't "
                                                   "charge sales tax."));
        row->addWidget(ui_.sales_tax_edit);
        row->addStretch(1);
        card->addLayout(row);
        guarded_connect(ui_.sales_tax_edit, &QDoubleSpinBox::editingFinished, this,
                        [this] { save_sales_tax_rate(ui_.sales_tax_edit->value()); });
    }
    ui_.tax_status = new QLabel;
    ui_.tax_status->setTextFormat(Qt::PlainText); // it quotes what was typed
    ui_.tax_status->setWordWrap(true);
    ui_.tax_status->hide();
    card->addWidget(ui_.tax_status);
    load_tax();
    reloaders_.push_back([this] { load_tax(); });
}

void SettingsPage::load_tax()
{
    const QVariantMap row = companies::setup_fields(session_.db, session_.company_id);
    const bool editable = may_edit_company();
    for (auto it = tax_edits_.cbegin(); it != tax_edits_.cend(); ++it) {
        const QString value = cards_column_text(row, qPrintable(it.key()));
        stored_tax_.insert(it.key(), value);
        it.value()->setText(value);
        it.value()->setReadOnly(!editable);
    }
    if (ui_.sales_tax_edit) {
        const QSignalBlocker block(ui_.sales_tax_edit);
        ui_.sales_tax_edit->setValue(stored_sales_tax_rate(row.value(QStringLiteral("sales_tax_rate"))));
        shown_sales_tax_ = ui_.sales_tax_edit->value();
        ui_.sales_tax_edit->setReadOnly(!editable);
    }
    ui_.tax_status->hide();
}

void SettingsPage::save_sales_tax_rate(double rate)
{
    if (!ui_.sales_tax_edit || !may_edit_company())
        return;
    ui_.tax_status->hide();
    // Compared as the box shows it: three decimals.
    if (std::llround(rate * 1000.0) == std::llround(shown_sales_tax_ * 1000.0))
        return;
    try {
        if (const QString problem = sales_tax_rate_problem(rate); !problem.isEmpty())
            throw UserError(problem);
        companies::update_setup_fields(session_.db, session_.company_id, {{QStringLiteral("sales_tax_rate"), rate}});
    } catch (const std::exception& e) {
        cards_set_status(ui_.tax_status, QStringLiteral("\u2717 Not saved: ") + error_text(e), "danger");
        ui_.tax_status->show();
        return;
    }
    shown_sales_tax_ = rate;
}

void SettingsPage::save_company_field(const QString& field, const QString& value)
{
    QLineEdit* edit = tax_edits_.value(field);
    if (!edit || !may_edit_company())
        return;
    QString clean = value.trimmed().toUpper();
    if (field == QLatin1String("ein") && !us_registration::normalised_ein(clean).isEmpty())
        clean = us_registration::normalised_ein(clean);
    ui_.tax_status->hide();
    if (clean == stored_tax_.value(field)) {
        edit->setText(clean);
        return;
    }
    try {
        // The same checks a new company's numbers pass.
        if (!clean.isEmpty()) {
            QString problem;
            if (field == QLatin1String("gstin"))
                problem = gstin::gstin_problem(clean);
            else if (field == QLatin1String("ein"))
                problem = us_registration::ein_problem(clean);
            else if (field == QLatin1String("us_state"))
                problem = us_registration::state_problem(clean);
            if (!problem.isEmpty())
                throw UserError(problem);
        }
        companies::update_setup_fields(session_.db, session_.company_id, {{field, clean}});
    } catch (const std::exception& e) {
        cards_set_status(ui_.tax_status, QStringLiteral("\u2717 Not saved: ") + error_text(e), "danger");
        ui_.tax_status->show();
        return;
    }
    stored_tax_.insert(field, clean);
    edit->setText(clean);
}

// ---------------------------------------------------------------------------
// The user's own AI key

void SettingsPage::build_ai_key_card(QVBoxLayout* layout)
{
    QVBoxLayout* card = pref_card(QStringLiteral("AI / Anthropic Key"), layout);
    auto* intro = new QLabel(QStringLiteral("Some AI features (like the AI Documents Inbox) need your own Anthropic key "
                                            "\u2014 they run on your Anthropic account."));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(cards_colour("text_secondary")));
    card->addWidget(intro);

    auto* key_row = new QHBoxLayout;
    ui_.ai_key_edit = new QLineEdit;
    ui_.ai_key_edit->setEchoMode(QLineEdit::Password);
    ui_.ai_key_edit->setPlaceholderText(QStringLiteral("sk-ant-\u2026"));
    ui_.ai_key_edit->setFixedHeight(32);
    key_row->addWidget(ui_.ai_key_edit, 1);
    ui_.ai_save_button = new QPushButton(QStringLiteral("Save"));
    ui_.ai_save_button->setFixedHeight(32);
    ui_.ai_save_button->setObjectName(QStringLiteral("btn_primary"));
    guarded_connect(ui_.ai_save_button, &QPushButton::clicked, this, [this] { save_ai_key(); });
    key_row->addWidget(ui_.ai_save_button);
    card->addLayout(key_row);

    auto* link_row = new QHBoxLayout;
    ui_.ai_get_key_button = new QPushButton(QStringLiteral("Get a key \u2192"));
    ui_.ai_get_key_button->setFixedHeight(28);
    ui_.ai_get_key_button->setStyleSheet(link_btn_style());
    guarded_connect(ui_.ai_get_key_button, &QPushButton::clicked, this, [this] {
        const QUrl url(ai::anthropic_console_url());
        if (url_opener_)
            url_opener_(url);
        else
            QDesktopServices::openUrl(url);
    });
    link_row->addWidget(ui_.ai_get_key_button);
    ui_.ai_test_button = new QPushButton(QStringLiteral("Test key"));
    ui_.ai_test_button->setFixedHeight(28);
    ui_.ai_test_button->setStyleSheet(link_btn_style());
    guarded_connect(ui_.ai_test_button, &QPushButton::clicked, this, [this] { test_ai_key(); });
    link_row->addWidget(ui_.ai_test_button);
    link_row->addStretch(1);
    card->addLayout(link_row);

    auto* help = new QLabel(QStringLiteral("How to get a key:  1) sign up at ")
                            + QUrl(ai::anthropic_console_url()).host()
                            + QStringLiteral("   2) add a billing method   3) create an API key   4) paste it above "
                                             "and Save."));
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(cards_colour("text_dim")));
    card->addWidget(help);

    ui_.ai_key_status = new QLabel;
    // It quotes the vendor's reply and the transport's errors.
    ui_.ai_key_status->setTextFormat(Qt::PlainText);
    ui_.ai_key_status->setWordWrap(true);
    ui_.ai_key_status->setStyleSheet(QStringLiteral("font-size:11px;"));
    card->addWidget(ui_.ai_key_status);

    const auto reload = [this] {
        // A test under way owns the field and the buttons until it reports.
        if (ai_test_job_.running())
            return;
        const bool editable = may_edit_company();
        ui_.ai_key_edit->setText(routing().get_own_key());
        ui_.ai_key_edit->setReadOnly(!editable);
        ui_.ai_save_button->setEnabled(editable);
        ui_.ai_test_button->setEnabled(editable);
    };
    reload();
    reloaders_.push_back(reload);
}

void SettingsPage::set_ai_status(const QString& text, const char* colour)
{
    cards_set_status(ui_.ai_key_status, text, colour);
}

void SettingsPage::set_ai_busy(bool busy)
{
    ui_.ai_save_button->setEnabled(!busy);
    ui_.ai_test_button->setEnabled(!busy);
}

void SettingsPage::save_ai_key()
{
    if (!may_edit_company() || ai_test_job_.running())
        return;
    const QString key = ui_.ai_key_edit->text().trimmed();
    routing().set_own_key(key);
    if (key.isEmpty())
        set_ai_status(QStringLiteral("Key cleared."), "text_secondary");
    else
        set_ai_status(QStringLiteral("\u2713 Key saved. AI features now use your Anthropic account."), "success");
}

void SettingsPage::test_ai_key()
{
    if (!may_edit_company() || ai_test_job_.running())
        return;
    const QString key = ui_.ai_key_edit->text().trimmed();
    if (key.isEmpty()) {
        set_ai_status(QStringLiteral("Paste a key first, then Test."), "warning");
        return;
    }
    set_ai_status(QStringLiteral("Testing\u2026"), "text_secondary");
    set_ai_busy(true);
    ai_test_job_ = window_.jobs().run(
        this, QStringLiteral("the AI key test"), [key](const CancelToken& token) { return cards_test_key(key, token); },
        [this, key](JobOutcome<AiKeyTestResult> outcome) {
            set_ai_busy(false);
            if (!outcome.ok()) {
                set_ai_status(QStringLiteral("\u2717 Could not reach Anthropic: ") + outcome.error, "danger");
                return;
            }
            const AiKeyTestResult& r = *outcome.value;
            switch (r.kind) {
            case AiKeyTestResult::Kind::Accepted:
                // Only a key the vendor accepts replaces the stored one.
                routing().set_own_key(key);
                set_ai_status(QStringLiteral("\u2713 Key works. AI features are ready."), "success");
                break;
            case AiKeyTestResult::Kind::Rejected:
                set_ai_status(QStringLiteral("\u2717 Key rejected (HTTP %1). ").arg(r.status) + r.text, "danger");
                break;
            case AiKeyTestResult::Kind::Unreachable:
                set_ai_status(QStringLiteral("\u2717 Could not reach Anthropic: ") + r.text, "danger");
                break;
            }
        });
}
