/*
 * Builds the first page of the society's setup wizard, writes its answers back, and supplies the
 * wizard's page list and theme switch. The page fills its fields from the company row and picks a
 * US or a GST set of identity fields; the pointers left null by that choice later tell save()
 * which set to store. save() collects the company fields first, writes them in one call, then
 * stores the unit type through the settings service. The permission to edit settings is checked
 * both when the page is built and when it is saved.
 */
#include "app/shell/setup_wizard.h"

#include "app/pages/common/session_host.h"
#include "app/services/users/auth.h"
#include "app/pages/common/theme.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/setup_wizard/tax_pages.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWizard, "app.setup_wizard")

using namespace setup_wizard;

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
    name_ = new QLineEdit(row_text(row, "name"));
    name_->setPlaceholderText(QStringLiteral("Society / association name"));
    // Only one branch runs, so either ein_ and rate_ or gstin_ is set, while state_ serves both
    // with a different meaning: a US state here, a GST state code below.
    if (us_sales_tax_profile()) {
        // The US edition registers an EIN and a state, and charges one sales-tax rate.
        ein_ = new_ein_edit(row_text(row, "ein"));
        state_ = new_us_state_edit(row_text(row, "us_state"));
        rate_.emplace(row.value(QStringLiteral("sales_tax_rate")));
        // Measured from the longest caption of this branch, so the fields line up in one column; a
        // longer caption added later has to be measured here instead.
        const int caption = QFontMetrics(font()).horizontalAdvance(QStringLiteral("Sales tax rate:")) + 8;
        add_layout(labelled_row(QStringLiteral("Name:"), name_, caption));
        add_layout(labelled_row(QStringLiteral("EIN:"), ein_, caption));
        // The two short boxes keep their width, on the left.
        for (const auto& [text, field] : {std::pair<QString, QWidget*>{QStringLiteral("State:"), state_},
                                          std::pair<QString, QWidget*>{QStringLiteral("Sales tax rate:"), rate_->box()}}) {
            QHBoxLayout* row = labelled_row(text, field, caption);
            row->setStretch(1, 0);
            row->addStretch(1);
            add_layout(row);
        }
    } else {
        gstin_ = new QLineEdit(row_text(row, "gstin"));
        gstin_->setPlaceholderText(QStringLiteral("GSTIN (optional)"));
        state_ = new QLineEdit(row_text(row, "state_code"));
        state_->setPlaceholderText(QStringLiteral("GST state code, e.g. 07"));
        const int caption = QFontMetrics(font()).horizontalAdvance(QStringLiteral("State code:")) + 8;
        add_layout(labelled_row(QStringLiteral("Name:"), name_, caption));
        add_layout(labelled_row(QStringLiteral("GSTIN:"), gstin_, caption));
        add_layout(labelled_row(QStringLiteral("State code:"), state_, caption));
    }

    settings_ = std::make_unique<SettingsService>(wiz()->session());
    add(new QLabel(QStringLiteral("What are your units?")));
    unit_ = new QComboBox;
    // The second argument is the stored value; save() reads that, so the visible wording can
    // change freely but FLAT and PLOT cannot.
    unit_->addItem(QStringLiteral("Flats (apartments / units)"), QStringLiteral("FLAT"));
    unit_->addItem(QStringLiteral("Plots (plot owners' association)"), QStringLiteral("PLOT"));
    // Stays in force when the read below throws: the failure is logged and the page still opens,
    // with Flats selected.
    QString unit = QStringLiteral("FLAT");
    try {
        unit = settings_->unit_type();
    } catch (const std::exception& e) {
        qCWarning(lcWizard).noquote() << "unit type not read:" << error_text(e);
    }
    select_combo_data_or_first(unit_, unit);
    add(unit_);

    // fy_ can be null, so both the disabling below and save() test it before use.
    fy_ = add_fy_start_row(this, row_text(row, "fy_start"), &fy_lock_, /*lock_note=*/false);
    add(skip_note());

    editable_ = wiz()->actor().can(QString::fromLatin1(auth::EDIT_SETTINGS));
    if (!editable_) {
        // The list names the fields of both editions, and the null test skips those this edition
        // did not build.
        for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(gstin_), static_cast<QWidget*>(ein_),
                           static_cast<QWidget*>(state_), rate_ ? static_cast<QWidget*>(rate_->box()) : nullptr, static_cast<QWidget*>(unit_)})
            if (w)
                w->setEnabled(false);
        if (fy_)
            fy_->setEnabled(false);
        auto* note = new QLabel(permission_refusal(QString::fromLatin1(auth::EDIT_SETTINGS)));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(wizard_colour("warning")));
        add(note);
    }
}

// Nothing is written until update_company, so a throw while the fields are gathered leaves the
// company row as it was.
void SocietyProfilePage::save()
{
    // A role that may not change the society moves on without writing.
    if (!wiz()->actor().can(QString::fromLatin1(auth::EDIT_SETTINGS)))
        return;
    // Trimmed before the test, so a name of three spaces counts as empty and is refused.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        name_->setFocus();
        throw UserError(QStringLiteral("The society name is required."));
    }
    QList<QPair<QString, QVariant>> fields{{QStringLiteral("name"), name}};
    if (ein_) {
        fields.append({QStringLiteral("ein"), checked_ein(ein_)});
        fields.append({QStringLiteral("us_state"), checked_us_state(state_)});
        // Tests whether a rate is present, not its size: 0.0 is still sent, while an empty result
        // leaves sales_tax_rate out of the update.
        if (const std::optional<double> rate = rate_->rate_to_store())
            fields.append({QStringLiteral("sales_tax_rate"), *rate});
    } else {
        const QString gstin = checked_gstin(gstin_);
        fields.append({QStringLiteral("gstin"), gstin});
        fields.append({QStringLiteral("state_code"), state_->text().trimmed()});
    }
    if (fy_)
        fields.append({QStringLiteral("fy_start"), fy_->currentData().toString()});
    wiz()->update_company(fields);
    // Comes last, so a throw from update_company leaves the unit type unwritten too.
    acting(wiz()->actor(), *settings_).set_unit_type(unit_->currentData().toString());
}

std::vector<SetupWizard::PageFactory> RWASetupWizard::page_set() const
{
    // The list order puts the society page before the voucher form page; each is created only when
    // its factory is called.
    return {[](SetupWizard* w) -> WizardPage* { return new SocietyProfilePage(w); },
            [](SetupWizard* w) -> WizardPage* { return new SetupVoucherFormPage(w); }};
}

void RWASetupWizard::apply_theme(const QString& mode)
{
    // get_stylesheet() takes no mode, so the mode must be set before the sheet is fetched.
    rwa_theme::set_theme_mode(mode);
    if (qApp)
        qApp->setStyleSheet(rwa_theme::get_stylesheet());
}
