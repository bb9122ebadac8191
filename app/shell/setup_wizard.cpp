#include "app/shell/setup_wizard.h"

#include "app/pages/common/session_host.h"
#include "app/services/users/auth.h"
#include "app/shell/theme.h"
#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/platform/errors.h"
#include "core/books/companies.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/combo_select.h"
#include "ui/shell/main_window.h"
#include "ui/shell/startup_prompts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWizard, "app.setup_wizard")

namespace {

QString wizard_colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key)); }

QString key(const char* name) { return QString::fromLatin1(name); }

QString text_of(const QVariantMap& row, const char* column)
{
    const QVariant v = row.value(key(column));
    return v.isNull() ? QString() : v.toString();
}

QHBoxLayout* labelled_row(const QString& label, QWidget* field, int label_width = 0)
{
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(label);
    // Rows of one block line their fields up.
    if (label_width > 0)
        caption->setMinimumWidth(label_width);
    row->addWidget(caption);
    row->addWidget(field, 1);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------
// Building blocks

namespace setup_wizard {

QString fy_label(const QString& value)
{
    for (const FyPreset& p : FY_PRESETS) {
        if (value == QLatin1String(p.start))
            return QString::fromUtf8(p.label);
    }
    return QStringLiteral("Custom (%1)").arg(value);
}

QString manual_url()
{
    QString file = QStringLiteral("AccountsQelvo-Manual.pdf");
    try {
        if (app_release::current_product() == QLatin1String("rwatarsk"))
            file = QStringLiteral("RWAQelvo-Manual.pdf");
    } catch (...) {
    }
    return QString::fromLatin1(MANUAL_SERVER) + QStringLiteral("/downloads/") + file;
}

QFrame* why_what(const QString& why, const QString& what)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(3);
    auto* why_head = new QLabel(QStringLiteral("Why this helps"));
    why_head->setStyleSheet(QStringLiteral("color:%1; font-weight:bold; font-size:12px;").arg(wizard_colour("accent")));
    lay->addWidget(why_head);
    auto* why_text = new QLabel(why);
    why_text->setWordWrap(true);
    lay->addWidget(why_text);
    lay->addSpacing(6);
    auto* what_head = new QLabel(QStringLiteral("What it takes"));
    what_head->setStyleSheet(
        QStringLiteral("color:%1; font-weight:bold; font-size:12px;").arg(wizard_colour("text_secondary")));
    lay->addWidget(what_head);
    auto* what_text = new QLabel(what);
    what_text->setWordWrap(true);
    what_text->setStyleSheet(QStringLiteral("color:%1;").arg(wizard_colour("text_secondary")));
    lay->addWidget(what_text);
    return card;
}

QLabel* skip_note()
{
    auto* note = new QLabel(QStringLiteral("Optional \u2014 leave blank to skip. You can set this up later from the "
                                           "sidebar \u201cSetup\u201d button."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-style:italic;").arg(wizard_colour("text_dim")));
    return note;
}

} // namespace setup_wizard

using namespace setup_wizard;

ChoiceButton::ChoiceButton(const QString& text, QWidget* parent) : QPushButton(parent), label_(text)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton{text-align:left; padding:11px 14px; border:1px solid %1; "
                                 "border-radius:8px; background:transparent; color:%2; font-size:13px;}"
                                 "QPushButton:checked{border-color:%3; color:%3; font-weight:bold;}")
                      .arg(wizard_colour("border"), wizard_colour("text_primary"), wizard_colour("accent")));
    connect(this, &QPushButton::toggled, this, &ChoiceButton::render);
    render(isChecked());
}

QSize ChoiceButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    QFont bold = font();
    bold.setBold(true);
    // 14 px padding either side and the border, as the style sheet draws them.
    const int needed = QFontMetrics(bold).horizontalAdvance(QStringLiteral("\u2713   ") + label_) + 2 * 14 + 4;
    hint.setWidth(std::max(hint.width(), needed));
    return hint;
}

void ChoiceButton::render(bool on)
{
    setText((on ? QStringLiteral("\u2713   ") : QStringLiteral("      ")) + label_);
}

// ---------------------------------------------------------------------------
// Frame

WizardPage::WizardPage(SetupWizard* wizard) : QWizardPage(nullptr), wiz_(wizard)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("wizard_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("wizard_body"));
    lay_ = new QVBoxLayout(body);
    lay_->setSpacing(10);
    lay_->setContentsMargins(0, 0, 6, 0);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Rows added later stay at the top.
    lay_->addStretch(1);
}

void WizardPage::add(QWidget* w) { lay_->insertWidget(lay_->count() - 1, w); }

void WizardPage::add_layout(QLayout* layout) { lay_->insertLayout(lay_->count() - 1, layout); }

void WizardPage::set_heading(const QString& title, const QString& subtitle)
{
    setTitle(title);
    setSubTitle(subtitle);
}

bool WizardPage::validatePage()
{
    try {
        save();
        return true;
    } catch (const UserError& e) {
        wiz_->report_save_failure(e.message());
    } catch (const std::exception& e) {
        qCWarning(lcWizard).noquote() << "setup page not saved:" << error_text(e);
        wiz_->report_save_failure(QStringLiteral("The settings on this page could not be saved: %1")
                                      .arg(error_text(e)));
    }
    return false;
}

SetupWizard::SetupWizard(const Database& db, qint64 company_id, const QString& slug, const Actor& actor,
                         QWidget* parent)
    : QWizard(parent), db_(db), company_id_(company_id), slug_(slug), actor_(actor)
{
    setWindowTitle(branding::product_name() + QStringLiteral(" \u2014 Quick Setup"));
    setWizardStyle(QWizard::ModernStyle);
    resize(620, 520);
    setOption(QWizard::NoBackButtonOnStartPage, true);
}

std::vector<SetupWizard::PageFactory> SetupWizard::page_set() const
{
    return {[](SetupWizard* w) -> WizardPage* { return new SetupVoucherFormPage(w); }};
}

void SetupWizard::build()
{
    if (built_)
        return;
    built_ = true;
    addPage(new SetupWelcomePage(this));
    addPage(new SetupLookFeelPage(this));
    for (const PageFactory& make : page_set())
        addPage(make(this));
    addPage(new SetupBackupPage(this));
    addPage(new SetupFinishPage(this));
}

QVariantMap SetupWizard::company_row() const
{
    try {
        return companies::setup_fields(db_, company_id_);
    } catch (const std::exception& e) {
        qCWarning(lcWizard).noquote() << "company row not read:" << error_text(e);
        return {};
    }
}

void SetupWizard::update_company(const QList<QPair<QString, QVariant>>& fields) const
{
    companies::update_setup_fields(db_, company_id_, fields);
}

bool SetupWizard::fy_locked() const
{
    try {
        return companies::has_vouchers(db_, company_id_);
    } catch (const std::exception& e) {
        qCWarning(lcWizard).noquote() << "voucher count not read:" << error_text(e);
        return false;
    }
}

void SetupWizard::report_save_failure(const QString& text)
{
    QMessageBox::warning(this, QStringLiteral("Quick Setup"), text);
}

// ---------------------------------------------------------------------------
// Outer pages

SetupWelcomePage::SetupWelcomePage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Welcome to ") + branding::product_name(),
                QStringLiteral("A two-minute setup of the optional bits \u2014 skip anything you don't need."));
    auto* intro = new QLabel(QStringLiteral("This wizard walks you through the optional features one at a time. For "
                                            "each one it tells you why it helps and what it takes, so you can decide "
                                            "whether you want it.\n\nNothing here is required \u2014 you can finish "
                                            "in seconds and configure more later."));
    intro->setWordWrap(true);
    add(intro);
}

SetupLookFeelPage::SetupLookFeelPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Look & feel"), QStringLiteral("Make the app comfortable to use."));
    add(why_what(QStringLiteral("Set the theme and wording to your taste so day-to-day entry feels natural."),
                 QStringLiteral("10 seconds. No downside \u2014 change it any time in the sidebar.")));

    auto* theme_row = new QHBoxLayout;
    theme_row->addWidget(new QLabel(QStringLiteral("Theme:")));
    light_ = new ChoiceButton(QStringLiteral("Light"));
    dark_ = new ChoiceButton(QStringLiteral("Dark"));
    theme_row->addWidget(light_);
    theme_row->addWidget(dark_);
    theme_row->addStretch(1);
    auto* theme_group = new QButtonGroup(this);
    theme_group->setExclusive(true);
    theme_group->addButton(light_);
    theme_group->addButton(dark_);
    (config::current_theme_mode() == QLatin1String("dark") ? dark_ : light_)->setChecked(true);
    add_layout(theme_row);

    add(new QLabel(QStringLiteral("Menu style:")));
    nav_sidebar_ = new ChoiceButton(QStringLiteral("Sidebar \u2014 a list down the left (classic)"));
    nav_launcher_ = new ChoiceButton(QStringLiteral("Launcher \u2014 a tile grid you open with one key (modern)"));
    add(nav_sidebar_);
    add(nav_launcher_);
    auto* nav_group = new QButtonGroup(this);
    nav_group->setExclusive(true);
    nav_group->addButton(nav_sidebar_);
    nav_group->addButton(nav_launcher_);
    // The mode the window behind is in; without one, the window's default.
    const auto* window = qobject_cast<const MainWindow*>(wizard->parentWidget());
    const QString nav = window ? window->nav_mode()
                               : prefs().get(key(NAV_MODE_KEY), QStringLiteral("launcher")).toString();
    (nav == QLatin1String("launcher") ? nav_launcher_ : nav_sidebar_)->setChecked(true);

    style_ = new QComboBox;
    style_->addItem(QStringLiteral("Plain (Money in / out)"), QStringLiteral("natural"));
    style_->addItem(QStringLiteral("Traditional (Dr / Cr)"), QStringLiteral("traditional"));
    style_->addItem(QStringLiteral("Accounting (Debit / Credit)"), QStringLiteral("accounting"));
    select_combo_data_or_first(style_, config::current_style());
    add_layout(labelled_row(QStringLiteral("Debit/Credit wording:"), style_));

    date_ = new QComboBox;
    date_->addItem(QStringLiteral("Today"), QStringLiteral("today"));
    date_->addItem(QStringLiteral("Last used (sticky)"), QStringLiteral("last_used"));
    select_combo_data_or_first(date_, prefs().get(key(DEFAULT_VOUCHER_DATE_KEY), QStringLiteral("today")).toString());
    add_layout(labelled_row(QStringLiteral("Default voucher date:"), date_));
}

void SetupLookFeelPage::save()
{
    const QString mode = dark_->isChecked() ? QStringLiteral("dark") : QStringLiteral("light");
    // Stored first, so the choice holds even when applying it fails.
    config::set_theme_mode(mode);
    try {
        rwa_theme::set_theme_mode(mode);
        if (qApp)
            qApp->setStyleSheet(rwa_theme::get_stylesheet());
    } catch (const std::exception& e) {
        qCWarning(lcWizard).noquote() << "theme not applied:" << error_text(e);
    }
    config::set_label_style(style_->currentData().toString());
    prefs().set(key(DEFAULT_VOUCHER_DATE_KEY), date_->currentData().toString());
    prefs().set(key(NAV_MODE_KEY),
                nav_launcher_->isChecked() ? QStringLiteral("launcher") : QStringLiteral("sidebar"));
    // The window behind the wizard takes both at once.
    if (auto* window = qobject_cast<MainWindow*>(wiz()->parentWidget())) {
        window->reskin_chrome();
        window->apply_nav_mode();
    }
}

SetupVoucherFormPage::SetupVoucherFormPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Entry & reconciliation"), QStringLiteral("Small touches for daily work."));
    add(why_what(QStringLiteral("A success popup confirms each posting; switching it off lets you post silently and "
                                "faster. When reconciling, a comment prompt records why you ignored a bank line "
                                "(duplicate, already booked, etc.)."),
                 QStringLiteral("Two toggles \u2014 vouchers and reconciliation work either way.")));
    toast_ = new ChoiceButton(QStringLiteral("Show a success popup after posting a voucher"));
    toast_->setChecked(startup_prompts::truthy(prefs().get(key(AFTER_POST_TOAST_KEY), true)));
    add(toast_);
    reco_ = new ChoiceButton(QStringLiteral("Ask for a comment when ignoring a bank-statement line"));
    reco_->setChecked(startup_prompts::truthy(prefs().get(key(BANK_RECO_COMMENT_KEY), true)));
    add(reco_);
}

void SetupVoucherFormPage::save()
{
    prefs().set(key(AFTER_POST_TOAST_KEY), toast_->isChecked());
    prefs().set(key(BANK_RECO_COMMENT_KEY), reco_->isChecked());
}

SetupBackupPage::SetupBackupPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Backups \u2014 your safety net"), QStringLiteral("Your data lives on this PC."));
    add(why_what(QStringLiteral("A backup protects you against a disk failure, theft or a mistake. Without one, lost "
                                "data is gone."),
                 QStringLiteral("Pick how often you'd like a reminder. Backing up itself is two clicks (Data \u2192 "
                                "Backup & Restore) to a pen-drive or cloud folder.")));
    freq_ = new QComboBox;
    freq_->addItem(QStringLiteral("Every week"), 7);
    freq_->addItem(QStringLiteral("Every fortnight"), 14);
    freq_->addItem(QStringLiteral("Every month"), 30);
    freq_->addItem(QStringLiteral("Don't remind me"), 0);
    select_combo_data_or_first(freq_, startup_prompts::reminder_threshold_days(
                           prefs().get(key(startup_prompts::BACKUP_REMINDER_DAYS_KEY))));
    add_layout(labelled_row(QStringLiteral("Remind me to back up:"), freq_));
}

void SetupBackupPage::save()
{
    prefs().set(key(startup_prompts::BACKUP_REMINDER_DAYS_KEY), freq_->currentData().toInt());
}

SetupFinishPage::SetupFinishPage(SetupWizard* wizard) : WizardPage(wizard)
{
    // No subtitle to show, but a blank one keeps the wizard's header (and the
    // page margins) the same as on every other page.
    set_heading(QStringLiteral("You're set up"), QStringLiteral(" "));
    // Wrapped: one long line would widen the page beyond the wizard.
    auto* done = new QLabel(QStringLiteral("That's it \u2014 you're ready to use %1.\n\nYou can run this wizard again "
                                           "any time from the \u201cSetup\u201d button to add or change any of these "
                                           "settings.")
                                .arg(branding::product_name()));
    done->setWordWrap(true);
    add(done);
    add(why_what(QStringLiteral("The user manual walks through every screen with examples \u2014 handy while you're "
                                "finding your feet."),
                 QStringLiteral("Opens the PDF in your browser; save it for offline reading.")));
    manual_btn_ = new QPushButton(QStringLiteral("\U0001F4D8  Download the user manual"));
    manual_btn_->setCursor(Qt::PointingHandCursor);
    connect(manual_btn_, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(manual_url())); });
    add(manual_btn_);
}

void SetupFinishPage::save()
{
    prefs().set(key(startup_prompts::SETUP_WIZARD_DONE_KEY), true);
    const QString pending = key(startup_prompts::SETUP_WIZARD_PENDING_KEY);
    prefs().set(pending, startup_prompts::with_pending(prefs().get(pending), wiz()->slug(), false));
}

// ---------------------------------------------------------------------------
// The society's wizard

SocietyProfilePage::SocietyProfilePage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Your society"), QStringLiteral("Identity that appears on notices, bills and reports."));
    add(why_what(QStringLiteral("The society name prints on maintenance bills, receipts and notices. Choosing Flats "
                                "or Plots sets what the app calls your units everywhere (the \u201cFlats\u201d screen "
                                "becomes \u201cPlots\u201d, etc.)."),
                 QStringLiteral("Set them once \u2014 you can change the name later from Society Settings; the "
                                "Flats/Plots choice is best set now, before you add units.")));

    const QVariantMap row = wiz()->company_row();
    name_ = new QLineEdit(text_of(row, "name"));
    name_->setPlaceholderText(QStringLiteral("Society / association name"));
    gstin_ = new QLineEdit(text_of(row, "gstin"));
    gstin_->setPlaceholderText(QStringLiteral("GSTIN (optional)"));
    state_ = new QLineEdit(text_of(row, "state_code"));
    state_->setPlaceholderText(QStringLiteral("GST state code, e.g. 07"));
    const int caption = QFontMetrics(font()).horizontalAdvance(QStringLiteral("State code:")) + 8;
    add_layout(labelled_row(QStringLiteral("Name:"), name_, caption));
    add_layout(labelled_row(QStringLiteral("GSTIN:"), gstin_, caption));
    add_layout(labelled_row(QStringLiteral("State code:"), state_, caption));

    settings_ = std::make_unique<SettingsService>(wiz()->db(), wiz()->company_id());
    add(new QLabel(QStringLiteral("What are your units?")));
    unit_ = new QComboBox;
    unit_->addItem(QStringLiteral("Flats (apartments / units)"), QStringLiteral("FLAT"));
    unit_->addItem(QStringLiteral("Plots (plot owners' association)"), QStringLiteral("PLOT"));
    QString unit = QStringLiteral("FLAT");
    try {
        unit = settings_->unit_type();
    } catch (const std::exception& e) {
        qCWarning(lcWizard).noquote() << "unit type not read:" << error_text(e);
    }
    select_combo_data_or_first(unit_, unit);
    add(unit_);

    add(new QLabel(QStringLiteral("Books year \u2014 when your accounting year starts:")));
    QString start = text_of(row, "fy_start");
    if (start.isEmpty())
        start = QStringLiteral("04-01");
    if (wiz()->fy_locked()) {
        fy_lock_ = new QLabel(QStringLiteral("\U0001F512  ") + fy_label(start)
                              + QStringLiteral("  \u2014  set when you started; it can't be changed now that vouchers "
                                               "are posted (that would mislabel them)."));
        fy_lock_->setWordWrap(true);
        fy_lock_->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(wizard_colour("text_secondary")));
        add(fy_lock_);
    } else {
        fy_ = new QComboBox;
        for (const FyPreset& p : FY_PRESETS)
            fy_->addItem(QString::fromUtf8(p.label), QString::fromLatin1(p.start));
        select_combo_data_or_add(fy_, start, fy_label(start));
        add(fy_);
    }
    add(skip_note());

    editable_ = wiz()->actor().can(QString::fromLatin1(auth::EDIT_SETTINGS));
    if (!editable_) {
        for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(gstin_),
                           static_cast<QWidget*>(state_), static_cast<QWidget*>(unit_)})
            w->setEnabled(false);
        if (fy_)
            fy_->setEnabled(false);
        auto* note = new QLabel(permission_refusal(QString::fromLatin1(auth::EDIT_SETTINGS)));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(wizard_colour("warning")));
        add(note);
    }
}

void SocietyProfilePage::save()
{
    // A role that may not change the society moves on without writing.
    if (!wiz()->actor().can(QString::fromLatin1(auth::EDIT_SETTINGS)))
        return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        name_->setFocus();
        throw UserError(QStringLiteral("The society name is required."));
    }
    QList<QPair<QString, QVariant>> fields{{QStringLiteral("name"), name},
                                           {QStringLiteral("gstin"), gstin_->text().trimmed().toUpper()},
                                           {QStringLiteral("state_code"), state_->text().trimmed()}};
    if (fy_)
        fields.append({QStringLiteral("fy_start"), fy_->currentData().toString()});
    wiz()->update_company(fields);
    acting(wiz()->actor(), *settings_).set_unit_type(unit_->currentData().toString());
}

std::vector<SetupWizard::PageFactory> RWASetupWizard::page_set() const
{
    return {[](SetupWizard* w) -> WizardPage* { return new SocietyProfilePage(w); },
            [](SetupWizard* w) -> WizardPage* { return new SetupVoucherFormPage(w); }};
}
