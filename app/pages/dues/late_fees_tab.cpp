/*
 * Shows and saves the late-fee part of the billing schedule, which it reads and writes through the
 * owning page. refresh copies the stored schedule into the editors and the hint, and on_save
 * collects the editors into schedule items, stores them with an audit entry and refreshes again.
 * The hint also depends on the GST rate, which is edited elsewhere, so it is rebuilt each time the
 * tab is shown. Assessing fees is left to the page.
 */
#include "app/pages/dues/late_fees_tab.h"

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "ui/kit/combo_select.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <tuple>

LateFeesTab::LateFeesTab(AutoBillingPage* page_, QWidget* parent) : QWidget(parent), page(page_)
{
    QVBoxLayout* outer = billing_ui::tab_layout(this, 10);
    QFormLayout* form = billing_ui::settings_card(this, outer);
    // settings_card returns just the form layout; the widget it sits on is fetched so that the
    // editors get the card as parent.
    QWidget* card = form->parentWidget();

    enabled = new QCheckBox(QStringLiteral("Levy a late fee on overdue dues"), card);
    form->addRow(QString(), enabled);
    fee_type = new QComboBox(card);
    fee_type->addItems({QStringLiteral("FLAT"), QStringLiteral("PERCENT")});
    form->addRow(QStringLiteral("Fee type:"), fee_type);
    fee_value = new QDoubleSpinBox(card);
    fee_value->setDecimals(2);
    // The range must be widened before refresh sets a value. A double spin box stops at 99.99 by
    // default, so a stored fee of 500 would be cut to 99.99 and then saved that way.
    fee_value->setRange(0, 10000000);
    form->addRow(QStringLiteral("Fee value:"), fee_value);
    grace_days = new QSpinBox(card);
    grace_days->setRange(0, 365);
    grace_days->setSuffix(QStringLiteral(" day(s)"));
    form->addRow(QStringLiteral("Grace period after the bill is raised:"), grace_days);
    min_dues = new QDoubleSpinBox(card);
    min_dues->setDecimals(2);
    min_dues->setRange(0, 10000000);
    min_dues->setPrefix(money_symbol() + QLatin1Char(' '));
    form->addRow(QStringLiteral("Don't charge dues at or below:"), min_dues);
    narration = new QLineEdit(card);
    narration->setFixedHeight(28);
    form->addRow(QStringLiteral("Late-fee narration:"), narration);
    register_ui::centre_labels(form);

    // Created empty; refresh, at the end of the constructor, fills it from the schedule.
    hint = billing_ui::note(QString(), "text_dim", 11, this);
    outer->addWidget(hint);
    std::tie(save_btn, assess_now) = billing_ui::settings_buttons(this, outer, QStringLiteral("Save late-fee rule"),
                                                                  QStringLiteral("\u25B6 Assess late fees now"));

    connect(fee_type, &QComboBox::currentTextChanged, this, [this](const QString& t) { sync_value_suffix(t); });
    connect(save_btn, &QPushButton::clicked, this, [this] { on_save(); });
    // The page does the work and is passed none of the editors' values.
    connect(assess_now, &QPushButton::clicked, page, [this] { page->assess_late_fees_now(); });
    refresh();
}

// Shows the unit of the fee value: with PERCENT, 2 reads "2.00 %"; with any other type the money
// symbol stands in front. The number itself is not converted, so switching from FLAT 500 to
// PERCENT leaves 500.
void LateFeesTab::sync_value_suffix(const QString& type)
{
    const bool percent = type == auto_billing::LATE_FEE_PERCENT;
    fee_value->setPrefix(percent ? QString() : money_symbol() + QLatin1Char(' '));
    fee_value->setSuffix(percent ? QStringLiteral(" %") : QString());
}

// Overwrites all editors with the stored rule, so unsaved edits are lost. An empty stored type is
// shown as FLAT.
void LateFeesTab::refresh()
{
    const BillingSchedule s = page->svc.get_schedule();
    enabled->setChecked(s.late_fee_enabled);
    select_combo_text(fee_type, s.late_fee_type.isEmpty() ? QStringLiteral("FLAT") : s.late_fee_type);
    // Called directly because the combo signals only a change of text: it starts on FLAT, so a
    // stored FLAT would emit nothing and leave the value without its money symbol.
    sync_value_suffix(fee_type->currentText());
    fee_value->setValue(s.late_fee_value);
    grace_days->setValue(s.late_fee_grace_days);
    min_dues->setValue(s.late_fee_min_dues);
    narration->setText(s.late_fee_narration);
    // Only saving is tied to the permission here; the editors stay usable and on_save checks
    // again.
    save_btn->setEnabled(page->can_manage());
    show_hint(s);
}

void LateFeesTab::show_hint(const BillingSchedule& s)
{
    // A fee is taxed as the dues it is charged on, which only a society
    // billing GST has.
    const QString posting =
        s.gst_rate == 0.0
            ? QStringLiteral("Each charge posts a journal voucher (Dr the flat ledger, Cr Late Fee Income) \u2014 no GST.")
            : QStringLiteral("Each charge posts a sales voucher (Dr the flat ledger, Cr Late Fee Income) taxed as the "
                             "dues it is charged on: GST at %1% on the fee of a taxable flat, exempt where the dues "
                             "were billed GST-free under the limit.")
                  .arg(QString::number(s.gst_rate));
    // The symbol is filled in before the posting text is appended, so percent signs in that text
    // cannot be taken for placeholders. A rate of 18 reads "18%" and 12.5 reads "12.5%".
    hint->setText(QStringLiteral("A late fee is charged once per bill of a period still unpaid when the grace period "
                                 "has run from the day the bill was raised (or dated, if later), on what the bill "
                                 "still asks (never more than the flat owes, less any advance), dated the day after "
                                 "the grace. FLAT charges a fixed %1 amount; PERCENT charges that % of the unpaid "
                                 "bill. A flat excluded on the Per-flat tab is also excluded from late fees. ")
                      .arg(money_symbol())
                  + posting);
}

// Rebuilds the hint alone. Calling refresh here would throw away unsaved edits whenever the user
// looked at another tab and came back.
void LateFeesTab::showEvent(QShowEvent* event)
{
    // The GST rate is the schedule tab's: its changes show here on the next visit.
    show_hint(page->svc.get_schedule());
    QWidget::showEvent(event);
}

// The keys must match those of the billing schedule. The type is the combo's text, so renaming its
// entries would change what is stored. A narration that is blank after trimming is written as a
// null value, not as an empty string.
ScheduleItems LateFeesTab::entered_items() const
{
    const QString text = narration->text().trimmed();
    return {
        {QStringLiteral("late_fee_enabled"), enabled->isChecked()},
        {QStringLiteral("late_fee_type"), fee_type->currentText()},
        {QStringLiteral("late_fee_value"), fee_value->value()},
        {QStringLiteral("late_fee_grace_days"), grace_days->value()},
        {QStringLiteral("late_fee_min_dues"), min_dues->value()},
        {QStringLiteral("late_fee_narration"), text.isEmpty() ? QVariant() : QVariant(text)},
    };
}

void LateFeesTab::on_save()
{
    if (!require_permission(this, page->actor(), QLatin1String(auth::MANAGE_BILLING)))
        return;
    // When the save reports failure the editors keep what was typed, because refresh is not
    // reached.
    if (!save_schedule_audited(this, page, entered_items(), QStringLiteral("save_late_fee_rule"),
                               QStringLiteral("Late-fee rule saved")))
        return;
    // Reads the rule back, so the tab shows what was stored rather than what was typed.
    refresh();
    QMessageBox::information(this, QStringLiteral("Saved"), QStringLiteral("Late-fee rule saved."));
}
