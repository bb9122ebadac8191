#include "ui/setup_wizard/common_pages.h"

#include "core/books/companies.h"
#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/combo_select.h"
#include "ui/shell/main_window.h"
#include "ui/setup_wizard/tax_pages.h"
#include "ui/shell/startup_prompts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWizardPages, "ui.setup_wizard.pages")

using namespace setup_wizard;

namespace {
QString common_page_key(const char* name) { return QString::fromLatin1(name); }
} // namespace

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
                               : prefs().get(common_page_key(NAV_MODE_KEY), QStringLiteral("launcher")).toString();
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
    select_combo_data_or_first(
        date_, prefs().get(common_page_key(DEFAULT_VOUCHER_DATE_KEY), QStringLiteral("today")).toString());
    add_layout(labelled_row(QStringLiteral("Default voucher date:"), date_));
}

void SetupLookFeelPage::save()
{
    const QString mode = dark_->isChecked() ? QStringLiteral("dark") : QStringLiteral("light");
    // Stored first, so the choice holds even when applying it fails.
    config::set_theme_mode(mode);
    try {
        wiz()->apply_theme(mode);
    } catch (const std::exception& e) {
        qCWarning(lcWizardPages).noquote() << "theme not applied:" << error_text(e);
    }
    config::set_label_style(style_->currentData().toString());
    prefs().set(common_page_key(DEFAULT_VOUCHER_DATE_KEY), date_->currentData().toString());
    prefs().set(common_page_key(NAV_MODE_KEY),
                nav_launcher_->isChecked() ? QStringLiteral("launcher") : QStringLiteral("sidebar"));
    // The window behind the wizard takes both at once.
    if (auto* window = qobject_cast<MainWindow*>(wiz()->parentWidget())) {
        window->reskin_chrome();
        window->apply_nav_mode();
    }
}

QComboBox* add_fy_start_row(WizardPage* page, const QString& stored_start, QLabel** fy_lock, bool lock_note)
{
    page->add(new QLabel(QStringLiteral("Books year \u2014 when your accounting year starts:")));
    const QString start = stored_start.isEmpty() ? companies::default_fy_start() : stored_start;
    if (page->wiz()->fy_locked()) {
        auto* lock = new QLabel(QStringLiteral("\U0001F512  ") + fy_label(start)
                                + QStringLiteral("  \u2014  set when you started; it can't be changed now that "
                                                 "vouchers are posted (that would mislabel them)."));
        lock->setWordWrap(true);
        lock->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(wizard_colour("text_secondary")));
        page->add(lock);
        *fy_lock = lock;
        return nullptr;
    }
    auto* fy = new QComboBox;
    for (const FyPreset& p : FY_PRESETS)
        fy->addItem(QString::fromUtf8(p.label), QString::fromLatin1(p.start));
    select_combo_data_or_add(fy, start, fy_label(start));
    page->add(fy);
    if (lock_note) {
        auto* note = new QLabel(QStringLiteral("Set this before posting your first voucher \u2014 it locks afterwards."));
        note->setWordWrap(true);
        note->setStyleSheet(
            QStringLiteral("color:%1; font-size:11px; font-style:italic;").arg(wizard_colour("text_dim")));
        page->add(note);
    }
    return fy;
}

BusinessProfilePage::BusinessProfilePage(SetupWizard* wizard) : WizardPage(wizard)
{
    // The US edition's business number is its EIN; India's is its PAN.
    const bool us = us_sales_tax_profile();
    set_heading(QStringLiteral("Your business"), QStringLiteral("Identity that appears on invoices and reports."));
    add(why_what(QStringLiteral("Your business name, %1 and address print on invoices, statements and reports, and "
                                "identify your books.")
                     .arg(us ? QStringLiteral("EIN") : QStringLiteral("PAN")),
                 QStringLiteral("Type them once — you can edit them later from Settings.")));
    const QVariantMap row = wiz()->company_row();
    name_ = new QLineEdit(row_text(row, "name"));
    name_->setPlaceholderText(QStringLiteral("Business / firm name"));
    addr_ = new QLineEdit(row_text(row, "address"));
    addr_->setPlaceholderText(QStringLiteral("Address"));
    add_layout(labelled_row(QStringLiteral("Name:"), name_));
    if (us) {
        ein_ = new_ein_edit(row_text(row, "ein"));
        add_layout(labelled_row(QStringLiteral("EIN:"), ein_));
    } else {
        pan_ = new QLineEdit(row_text(row, "pan"));
        pan_->setPlaceholderText(QStringLiteral("PAN (10 chars)"));
        add_layout(labelled_row(QStringLiteral("PAN:"), pan_));
    }
    add_layout(labelled_row(QStringLiteral("Address:"), addr_));
    fy_ = add_fy_start_row(this, row_text(row, "fy_start"), &fy_lock_, /*lock_note=*/true);
    add(skip_note());
    editable_ = settings_editable({name_, pan_, ein_, addr_, fy_});
}

void BusinessProfilePage::save()
{
    // A role that may not change settings moves on without writing.
    if (!editable_)
        return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        name_->setFocus();
        throw UserError(QStringLiteral("The business name is required."));
    }
    QList<QPair<QString, QVariant>> fields{{QStringLiteral("name"), name}};
    if (ein_)
        fields.append({QStringLiteral("ein"), checked_ein(ein_)});
    if (pan_)
        fields.append({QStringLiteral("pan"), pan_->text().trimmed().toUpper()});
    fields.append({QStringLiteral("address"), addr_->text().trimmed()});
    if (fy_)
        fields.append({QStringLiteral("fy_start"), fy_->currentData().toString()});
    wiz()->update_company(fields);
}

SetupVoucherFormPage::SetupVoucherFormPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Entry & reconciliation"), QStringLiteral("Small touches for daily work."));
    add(why_what(QStringLiteral("A success popup confirms each posting; switching it off lets you post silently and "
                                "faster. When reconciling, a comment prompt records why you ignored a bank line "
                                "(duplicate, already booked, etc.)."),
                 QStringLiteral("Two toggles \u2014 vouchers and reconciliation work either way.")));
    toast_ = new ChoiceButton(QStringLiteral("Show a success popup after posting a voucher"));
    toast_->setChecked(startup_prompts::truthy(prefs().get(common_page_key(AFTER_POST_TOAST_KEY), true)));
    add(toast_);
    reco_ = new ChoiceButton(QStringLiteral("Ask for a comment when ignoring a bank-statement line"));
    reco_->setChecked(startup_prompts::truthy(prefs().get(common_page_key(BANK_RECO_COMMENT_KEY), true)));
    add(reco_);
}

void SetupVoucherFormPage::save()
{
    prefs().set(common_page_key(AFTER_POST_TOAST_KEY), toast_->isChecked());
    prefs().set(common_page_key(BANK_RECO_COMMENT_KEY), reco_->isChecked());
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
    // A stored interval the list lacks stays on offer, so passing the page
    // keeps it.
    const int days = startup_prompts::reminder_threshold_days(
        prefs().get(common_page_key(startup_prompts::BACKUP_REMINDER_DAYS_KEY)));
    select_combo_data_or_add(freq_, days,
                             days == 0 ? QStringLiteral("Don't remind me") : QStringLiteral("Every %1 days").arg(days));
    add_layout(labelled_row(QStringLiteral("Remind me to back up:"), freq_));
}

void SetupBackupPage::save()
{
    prefs().set(common_page_key(startup_prompts::BACKUP_REMINDER_DAYS_KEY), freq_->currentData().toInt());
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
    connect(manual_btn_, &QPushButton::clicked, this, [this] { wiz()->open_url(QUrl(manual_url())); });
    add(manual_btn_);
}

void SetupFinishPage::save()
{
    prefs().set(common_page_key(startup_prompts::SETUP_WIZARD_DONE_KEY), true);
    const QString pending = common_page_key(startup_prompts::SETUP_WIZARD_PENDING_KEY);
    prefs().set(pending, startup_prompts::with_pending(prefs().get(pending), wiz()->slug(), false));
}
