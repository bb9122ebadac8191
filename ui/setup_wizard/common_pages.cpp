/*
 * Provides the wizard's general steps, from welcome to finish. Pages with choices fill their
 * controls from stored values in the constructor and write them only in save(), so looking at a
 * page changes nothing. Theme and wording go to config, other habits to prefs(), and the business
 * identity to the company row through the wizard. Where a stored value may be missing from a list,
 * it is added as an item so that passing through the page keeps it. A save() can refuse by
 * throwing UserError, as the business page does for a blank name.
 */
#include "ui/setup_wizard/common_pages.h"

#include "core/books/companies.h"
#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/navigator.h"
#include "ui/setup_wizard/tax_pages.h"
#include "ui/kit/startup_prefs.h"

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

// Text only: there is nothing here to load or store.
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

// None of the controls is connected to an action. The look of the app changes in save(), not at
// the click.
SetupLookFeelPage::SetupLookFeelPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Look & feel"), QStringLiteral("Make the app comfortable to use."));
    add(why_what(QStringLiteral("Set the theme and wording to your taste so day-to-day entry feels natural."),
                 QStringLiteral("10 seconds. No downside \u2014 change it any time in the sidebar.")));

    auto* theme_row = new QHBoxLayout;
    theme_row->addWidget(new QLabel(QStringLiteral("Theme:")));
    ui_.light = new ChoiceButton(QStringLiteral("Light"));
    ui_.dark = new ChoiceButton(QStringLiteral("Dark"));
    theme_row->addWidget(ui_.light);
    theme_row->addWidget(ui_.dark);
    theme_row->addStretch(1);
    // Theme and menu style each get a group of their own, so choosing one does not clear the
    // other. Exclusive groups keep one button checked, which lets save() ask a single button: if
    // Dark is unchecked, the answer is light. A current mode other than "dark" starts on Light.
    auto* theme_group = new QButtonGroup(this);
    theme_group->setExclusive(true);
    theme_group->addButton(ui_.light);
    theme_group->addButton(ui_.dark);
    (config::current_theme_mode() == QLatin1String("dark") ? ui_.dark : ui_.light)->setChecked(true);
    add_layout(theme_row);

    add(new QLabel(QStringLiteral("Menu style:")));
    ui_.nav_sidebar = new ChoiceButton(QStringLiteral("Sidebar \u2014 a list down the left (classic)"));
    ui_.nav_launcher = new ChoiceButton(QStringLiteral("Launcher \u2014 a tile grid you open with one key (modern)"));
    add(ui_.nav_sidebar);
    add(ui_.nav_launcher);
    auto* nav_group = new QButtonGroup(this);
    nav_group->setExclusive(true);
    nav_group->addButton(ui_.nav_sidebar);
    nav_group->addButton(ui_.nav_launcher);
    // The mode the window behind is in; without one, the window's default.
    const auto* window = dynamic_cast<const Navigator*>(wizard->parentWidget());
    const QString nav = window ? window->nav_mode()
                               : prefs().get(pref_key(NAV_MODE_KEY), QStringLiteral("launcher")).toString();
    (nav == QLatin1String("launcher") ? ui_.nav_launcher : ui_.nav_sidebar)->setChecked(true);

    ui_.style_combo = new QComboBox;
    // The second argument is what gets stored. These are the same three keys the settings page
    // offers under its own captions, so they must not be changed on one side only.
    ui_.style_combo->addItem(QStringLiteral("Plain (Money in / out)"), QStringLiteral("natural"));
    ui_.style_combo->addItem(QStringLiteral("Traditional (Dr / Cr)"), QStringLiteral("traditional"));
    ui_.style_combo->addItem(QStringLiteral("Accounting (Debit / Credit)"), QStringLiteral("accounting"));
    select_combo_data_or_first(ui_.style_combo, config::current_style());
    add_layout(labelled_row(QStringLiteral("Debit/Credit wording:"), ui_.style_combo));

    ui_.date_combo = new QComboBox;
    // "today" and "last_used" are also the stored words used by the voucher card of the settings
    // page.
    ui_.date_combo->addItem(QStringLiteral("Today"), QStringLiteral("today"));
    ui_.date_combo->addItem(QStringLiteral("Last used (sticky)"), QStringLiteral("last_used"));
    select_combo_data_or_first(
        ui_.date_combo, prefs().get(pref_key(DEFAULT_VOUCHER_DATE_KEY), QStringLiteral("today")).toString());
    add_layout(labelled_row(QStringLiteral("Default voucher date:"), ui_.date_combo));
}

// Stores all four choices and then updates the open window. The order matters: later steps read or
// apply what earlier ones have written.
void SetupLookFeelPage::save()
{
    const QString mode = ui_.dark->isChecked() ? QStringLiteral("dark") : QStringLiteral("light");
    // Stored first, so the choice holds even when applying it fails.
    config::set_theme_mode(mode);
    // A failed restyle is logged and passed over. Without the catch it would leave the wording,
    // the voucher date and the menu style below unwritten.
    try {
        wiz()->apply_theme(mode);
    } catch (const std::exception& e) {
        qCWarning(lcWizardPages).noquote() << "theme not applied:" << error_text(e);
    }
    config::set_label_style(ui_.style_combo->currentData().toString());
    prefs().set(pref_key(DEFAULT_VOUCHER_DATE_KEY), ui_.date_combo->currentData().toString());
    prefs().set(pref_key(NAV_MODE_KEY),
                ui_.nav_launcher->isChecked() ? QStringLiteral("launcher") : QStringLiteral("sidebar"));
    // The window behind the wizard takes both at once.
    if (auto* window = dynamic_cast<Navigator*>(wiz()->parentWidget())) {
        // Neither call is handed a value, so the theme and menu style have to be stored by now.
        // Without a window behind the wizard there is nothing to redraw, and the stored values
        // remain.
        window->reskin_chrome();
        window->apply_nav_mode();
    }
}

// Adds either a combo or, once the year is locked, a plain label. The combo is returned; in the
// locked case the result is null and the label goes out through `fy_lock`. `*fy_lock` is written
// only then, so the caller must set it to null beforehand and must pass a valid pointer.
QComboBox* add_fy_start_row(WizardPage* page, const QString& stored_start, QLabel** fy_lock, bool lock_note)
{
    page->add(new QLabel(QStringLiteral("Books year \u2014 when your accounting year starts:")));
    // A company without a stored start gets the default here. It is preselected like a stored one,
    // so a page that saves the combo's value also stores the default.
    const QString start = stored_start.isEmpty() ? companies::default_fy_start() : stored_start;
    if (page->wiz()->fy_locked()) {
        auto* lock = new QLabel(QStringLiteral("\U0001F512  ") + fy_label(start)
                                + QStringLiteral("  \u2014  set when you started; it can't be changed now that "
                                                 "vouchers are posted (that would mislabel them)."));
        lock->setWordWrap(true);
        lock->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(wizard_colour("text_secondary")));
        page->add(lock);
        *fy_lock = lock;
        // Null tells the caller there is no year to save; BusinessProfilePage::save() then leaves
        // fy_start out.
        return nullptr;
    }
    auto* fy = new QComboBox;
    for (const FyPreset& p : FY_PRESETS)
        fy->addItem(QString::fromUtf8(p.label), QString::fromLatin1(p.start));
    // A start outside the presets is offered under its own label. Otherwise the combo would show a
    // preset, and saving would move the company's year without the user asking.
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

// Fills the boxes from the company row. Only one of the EIN and PAN boxes is made, and save() goes
// by which one exists instead of asking for the tax profile again.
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
    ui_.name_edit = new QLineEdit(row_text(row, "name"));
    ui_.name_edit->setPlaceholderText(QStringLiteral("Business / firm name"));
    ui_.address_edit = new QLineEdit(row_text(row, "address"));
    ui_.address_edit->setPlaceholderText(QStringLiteral("Address"));
    add_layout(labelled_row(QStringLiteral("Name:"), ui_.name_edit));
    if (us) {
        ui_.ein_edit = new_ein_edit(row_text(row, "ein"));
        add_layout(labelled_row(QStringLiteral("EIN:"), ui_.ein_edit));
    } else {
        ui_.pan_edit = new QLineEdit(row_text(row, "pan"));
        ui_.pan_edit->setPlaceholderText(QStringLiteral("PAN (10 chars)"));
        add_layout(labelled_row(QStringLiteral("PAN:"), ui_.pan_edit));
    }
    add_layout(labelled_row(QStringLiteral("Address:"), ui_.address_edit));
    ui_.fy_combo = add_fy_start_row(this, row_text(row, "fy_start"), &ui_.fy_lock_label, /*lock_note=*/true);
    add(skip_note());
    // Taken once, after all the controls exist, and kept for save(). The list can hold null
    // entries: the unused EIN or PAN box, and the combo when the year is locked.
    editable_ = settings_editable({ui_.name_edit, ui_.pan_edit, ui_.ein_edit, ui_.address_edit, ui_.fy_combo});
}

// Collects the fields first and writes them in one update at the end, so an exception on the way
// leaves the company row as it was.
void BusinessProfilePage::save()
{
    // A role that may not change settings moves on without writing.
    if (!editable_)
        return;
    const QString name = ui_.name_edit->text().trimmed();
    // A name of blanks alone is trimmed to nothing and refused too. The focus is set before the
    // throw, so the user is back in the box that needs filling.
    if (name.isEmpty()) {
        ui_.name_edit->setFocus();
        throw UserError(QStringLiteral("The business name is required."));
    }
    QList<QPair<QString, QVariant>> fields{{QStringLiteral("name"), name}};
    if (ui_.ein_edit)
        fields.append({QStringLiteral("ein"), checked_ein(ui_.ein_edit)});
    // Trimmed and put in capitals, so " abcde1234f " is stored as "ABCDE1234F". Under the US
    // profile the box does not exist and the stored PAN is not touched.
    if (ui_.pan_edit)
        fields.append({QStringLiteral("pan"), ui_.pan_edit->text().trimmed().toUpper()});
    fields.append({QStringLiteral("address"), ui_.address_edit->text().trimmed()});
    // With a locked year there is no combo. The field is then left out of the update, not sent
    // empty, so the year of posted books stays as it is.
    if (ui_.fy_combo)
        fields.append({QStringLiteral("fy_start"), ui_.fy_combo->currentData().toString()});
    wiz()->update_company(fields);
}

// The two switches are independent, so unlike the look and feel choices they are in no button
// group.
SetupVoucherFormPage::SetupVoucherFormPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Entry & reconciliation"), QStringLiteral("Small touches for daily work."));
    add(why_what(QStringLiteral("A success popup confirms each posting; switching it off lets you post silently and "
                                "faster. When reconciling, a comment prompt records why you ignored a bank line "
                                "(duplicate, already booked, etc.)."),
                 QStringLiteral("Two toggles \u2014 vouchers and reconciliation work either way.")));
    toast_ = new ChoiceButton(QStringLiteral("Show a success popup after posting a voucher"));
    // Read through truthy(), as the settings page does for its tick boxes, so a stored value need
    // not be a real boolean to count as on.
    toast_->setChecked(startup_prompts::truthy(prefs().get(pref_key(AFTER_POST_TOAST_KEY), true)));
    add(toast_);
    reco_ = new ChoiceButton(QStringLiteral("Ask for a comment when ignoring a bank-statement line"));
    reco_->setChecked(startup_prompts::truthy(prefs().get(pref_key(BANK_RECO_COMMENT_KEY), true)));
    add(reco_);
}

// Writes real booleans, whatever kind of value was stored before.
void SetupVoucherFormPage::save()
{
    prefs().set(pref_key(AFTER_POST_TOAST_KEY), toast_->isChecked());
    prefs().set(pref_key(BANK_RECO_COMMENT_KEY), reco_->isChecked());
}

// The number beside each text is the interval in days that is stored, with 0 for no reminder. The
// settings page edits the same preference with a list of its own.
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
        prefs().get(pref_key(startup_prompts::BACKUP_REMINDER_DAYS_KEY)));
    // A stored 7 selects "Every week". A 3 chosen on the settings page is not in this list, so it
    // is added as "Every 3 days" and selected, and save() writes 3 again.
    select_combo_data_or_add(freq_, days,
                             days == 0 ? QStringLiteral("Don't remind me") : QStringLiteral("Every %1 days").arg(days));
    add_layout(labelled_row(QStringLiteral("Remind me to back up:"), freq_));
}

// The combo's data is an int in every item, so the interval is stored as a number and not as text.
void SetupBackupPage::save()
{
    prefs().set(pref_key(startup_prompts::BACKUP_REMINDER_DAYS_KEY), freq_->currentData().toInt());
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
    // The address is asked for at the click, not when the page is built, and opened through the
    // wizard.
    connect(manual_btn_, &QPushButton::clicked, this, [this] { wiz()->open_url(QUrl(manual_url())); });
    add(manual_btn_);
}

// Two marks are kept: one flag without a company, saying the wizard has been finished, and a
// pending value that takes the wizard's slug into account.
void SetupFinishPage::save()
{
    prefs().set(pref_key(startup_prompts::SETUP_WIZARD_DONE_KEY), true);
    const QString pending = pref_key(startup_prompts::SETUP_WIZARD_PENDING_KEY);
    // The pending value is read, changed for this slug and written back whole. Writing a fresh
    // value instead would discard whatever else is kept under the key.
    prefs().set(pending, startup_prompts::with_pending(prefs().get(pending), wiz()->slug(), false));
}
