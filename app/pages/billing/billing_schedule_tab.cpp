/*
 * Builds the billing schedule form and moves values between its editors and the stored schedule.
 * refresh() reads the schedule through page->svc into the editors; entered_items() gathers the
 * editors back into key/value pairs, which on_save() hands to save_schedule_audited after checking
 * the permission and the anchor period. A successful save ends in another refresh(), so the form
 * then shows what was stored. The template list must be filled before the schedule's template can
 * be selected, which is why refresh() starts with load_templates(). The constructor itself ends in
 * refresh(), so the page must be able to answer schedule and template queries by then.
 */
#include "app/pages/billing/billing_schedule_tab.h"

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/wheel_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QScrollArea>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The range starts at 0, so a negative amount cannot be entered. QDoubleSpinBox rounds to the two
// decimals and clamps what setValue() gives it to 0..max.
QDoubleSpinBox* money_spin(QWidget* parent, double max)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setDecimals(2);
    s->setRange(0, max);
    s->setPrefix(money_symbol() + QLatin1Char(' '));
    return s;
}

} // namespace

ScheduleTab::ScheduleTab(AutoBillingPage* page_, QWidget* parent) : QWidget(parent), page(page_)
{
    // The form is taller than a 768-pixel screen leaves it: it scrolls rather than squeezing its rows.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    wheel_guard::guard_wheel(scroll);
    // Lets the body follow the width of the viewport; without it the form would keep its own
    // preferred size inside the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    root->addWidget(scroll);
    // Created without a parent because setWidget() hands ownership to the scroll area.
    auto* body = new QWidget;
    scroll->setWidget(body);
    QVBoxLayout* outer = billing_ui::tab_layout(body, 10);
    QFormLayout* form = billing_ui::settings_card(body, outer);
    QWidget* card = form->parentWidget();

    enabled = new QCheckBox(QStringLiteral("Auto-billing enabled for this society"), card);
    form->addRow(QString(), enabled);
    frequency = new QComboBox(card);
    frequency->addItems({QStringLiteral("MONTHLY"), QStringLiteral("QUARTERLY")});
    form->addRow(QStringLiteral("Frequency:"), frequency);
    day_of_month = new QSpinBox(card);
    // 28 is the last day that February has in every year, so the chosen day exists in each month.
    day_of_month->setRange(1, 28);
    form->addRow(QStringLiteral("Billing day of month:"), day_of_month);
    rate = money_spin(card, 1000000);
    form->addRow(QStringLiteral("Rate per sq.ft:"), rate);
    area_basis = new QComboBox(card);
    area_basis->addItems({QStringLiteral("BUILTUP"), QStringLiteral("CARPET")});
    form->addRow(QStringLiteral("Area basis:"), area_basis);
    default_amount = money_spin(card, 10000000);
    form->addRow(QStringLiteral("Default amount (fallback):"), default_amount);
    narration = new QLineEdit(card);
    narration->setFixedHeight(28);
    form->addRow(QStringLiteral("Default narration:"), narration);
    gst_rate = new QDoubleSpinBox(card);
    gst_rate->setDecimals(2);
    gst_rate->setRange(0, 28);
    gst_rate->setSuffix(QStringLiteral(" %"));
    form->addRow(QStringLiteral("GST rate:"), gst_rate);
    gst_exempt = new QCheckBox(QStringLiteral("No GST on a flat's charge up to the limit a month per member "
                                              "(above it, GST on the whole charge)"),
                               card);
    form->addRow(QString(), gst_exempt);
    gst_exempt_threshold = money_spin(card, 10000000);
    form->addRow(QStringLiteral("GST-free limit a month:"), gst_exempt_threshold);
    connect(gst_exempt, &QCheckBox::toggled, gst_exempt_threshold, &QWidget::setEnabled);
    billing_basis = new QComboBox(card);
    // The label is for reading only; the item's data holds the code that refresh() matches and
    // entered_items() saves, so labels can be reworded freely.
    billing_basis->addItem(QStringLiteral("Accrual \u2014 tax invoice at billing"), auto_billing::BASIS_ACCRUAL);
    billing_basis->addItem(QStringLiteral("Proforma \u2014 invoice on payment"), auto_billing::BASIS_PROFORMA);
    form->addRow(QStringLiteral("Billing basis:"), billing_basis);
    waiver_approval = new QCheckBox(QStringLiteral("Waivers / settlements need approval before they apply"), card);
    form->addRow(QString(), waiver_approval);
    waiver_cap = money_spin(card, 10000000);
    waiver_cap->setToolTip(
        QStringLiteral("0 = no cap. A single waiver above this needs approval regardless of the toggle."));
    form->addRow(QStringLiteral("Waiver approval cap:"), waiver_cap);
    template_combo = new QComboBox(card);
    form->addRow(QStringLiteral("Default template:"), template_combo);
    anchor = new QLineEdit(card);
    anchor->setFixedHeight(28);
    anchor->setPlaceholderText(QStringLiteral("YYYY-MM \u2014 first period to bill"));
    form->addRow(QStringLiteral("Anchor period:"), anchor);
    register_ui::centre_labels(form);

    outer->addWidget(billing_ui::note(QStringLiteral("Per-flat amount = fixed override (if set) \u2192 rate \u00D7 "
                                                     "area \u2192 default amount. Set fixed overrides on the Per-flat tab."),
                                      "text_dim", 11, this));
    last_run_lbl = billing_ui::note(QString(), "text_secondary", 12, this);
    last_run_lbl->setWordWrap(false);
    outer->addWidget(last_run_lbl);
    std::tie(save_btn, run_now) =
        billing_ui::settings_buttons(this, outer, QStringLiteral("Save schedule"), QStringLiteral("\u25B6 Run now"));
    run_now->setToolTip(QStringLiteral("Bill every member for all periods that are due, per the schedule."));

    connect(save_btn, &QPushButton::clicked, this, [this] { on_save(); });
    // The page runs the billing, not this tab; as the connection's context object it also ends the
    // connection if it is destroyed first.
    connect(run_now, &QPushButton::clicked, page, [this] { page->run_now(); });
    refresh();
}

void ScheduleTab::load_templates()
{
    // Clearing and refilling the combo would otherwise emit index changes for selections the user
    // never made.
    const QSignalBlocker block(template_combo);
    template_combo->clear();
    // This item carries no data, so currentData() is invalid while it is selected; entered_items()
    // relies on that to save an empty template_id.
    template_combo->addItem(QStringLiteral("(use society default)"));
    // The id travels as item data, so the star after the default's name is display only.
    for (const InvoiceTemplate& t : page->billing.list_templates())
        template_combo->addItem(t.is_default ? t.name + QStringLiteral("  \u2605") : t.name, t.id);
}

void ScheduleTab::refresh()
{
    load_templates();
    const BillingSchedule s = page->svc.get_schedule();
    enabled->setChecked(s.enabled);
    // An empty stored frequency, like an empty area basis or billing basis further down, falls
    // back to the combo's first choice.
    select_combo_text(frequency, s.frequency.isEmpty() ? QStringLiteral("MONTHLY") : s.frequency);
    // A stored day of 0 is shown as 1, the lowest day the box accepts.
    day_of_month->setValue(s.day_of_month == 0 ? 1 : s.day_of_month);
    // A missing rate is shown as 0, and entered_items() turns 0 back into an empty value, so "no
    // rate" survives loading and saving.
    rate->setValue(s.rate_per_sqft.value_or(0.0));
    select_combo_text(area_basis, s.area_basis.isEmpty() ? QStringLiteral("BUILTUP") : s.area_basis);
    default_amount->setValue(s.default_amount.value_or(0.0));
    narration->setText(s.default_narration);
    gst_rate->setValue(s.gst_rate);
    gst_exempt->setChecked(s.gst_exempt_enabled);
    gst_exempt_threshold->setValue(s.gst_exempt_threshold);
    // toggled fires only when the tick changes. On the first load with the exemption off, the box
    // is already unticked and emits nothing, so without this line the limit would stay editable.
    gst_exempt_threshold->setEnabled(s.gst_exempt_enabled);
    // Upper-casing lets a stored "proforma" match the item's code.
    select_combo_data_or_first(billing_basis,
                               s.billing_basis.isEmpty() ? auto_billing::BASIS_ACCRUAL : s.billing_basis.toUpper());
    waiver_approval->setChecked(s.waiver_requires_approval);
    waiver_cap->setValue(s.waiver_cap_amount);
    // The first test guards the dereference. With no stored id, or one that cannot be selected in
    // the list, the combo goes to "(use society default)", and a later save then writes an empty
    // template_id.
    if (!s.template_id || !select_combo_data(template_combo, *s.template_id))
        template_combo->setCurrentIndex(0);
    anchor->setText(s.anchor_period);
    last_run_lbl->setText(s.last_run_period.isEmpty()
                              ? QStringLiteral("Last run: never")
                              : QStringLiteral("Last run: %1  \u00B7  %2")
                                    .arg(s.last_run_period, date_format::local_time_text(s.last_run_at)));
    // The disabled button is only a display state: on_save() is public and asks for the permission
    // itself.
    const bool may = page->can_manage();
    save_btn->setEnabled(may);
}

ScheduleItems ScheduleTab::entered_items() const
{
    const QVariant tmpl = template_combo->currentData();
    const QString anchor_text = anchor->text().trimmed();
    // An empty QVariant stands for "not set". A rate of 0.00, the first template item and a blank
    // anchor are written that way, while a default amount of 0 is written as the number 0. The
    // keys are the names under which the schedule is stored, so renaming a widget must leave them
    // alone.
    return {
        {QStringLiteral("enabled"), enabled->isChecked()},
        {QStringLiteral("frequency"), frequency->currentText()},
        {QStringLiteral("day_of_month"), day_of_month->value()},
        {QStringLiteral("rate_per_sqft"), rate->value() == 0.0 ? QVariant() : QVariant(rate->value())},
        {QStringLiteral("area_basis"), area_basis->currentText()},
        {QStringLiteral("default_amount"), default_amount->value()},
        {QStringLiteral("default_narration"), narration->text().trimmed()},
        {QStringLiteral("gst_rate"), gst_rate->value()},
        {QStringLiteral("gst_exempt_enabled"), gst_exempt->isChecked()},
        {QStringLiteral("gst_exempt_threshold"), gst_exempt_threshold->value()},
        {QStringLiteral("billing_basis"), billing_basis->currentData().toString()},
        {QStringLiteral("waiver_requires_approval"), waiver_approval->isChecked()},
        {QStringLiteral("waiver_cap_amount"), waiver_cap->value()},
        {QStringLiteral("template_id"), tmpl.isValid() ? QVariant(tmpl.toLongLong()) : QVariant()},
        {QStringLiteral("anchor_period"), anchor_text.isEmpty() ? QVariant() : QVariant(anchor_text)},
    };
}

void ScheduleTab::on_save()
{
    if (!require_permission(this, page->actor(), QLatin1String(auth::MANAGE_BILLING)))
        return;
    // Four digits, a hyphen and a month from 01 to 12: "2026-04" passes, "2026-4" and "2026-13" do
    // not. The pattern is static, so it is built once.
    static const QRegularExpression period(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])$"));
    const QString anchor_text = anchor->text().trimmed();
    // A blank anchor skips the pattern and is saved as empty. The text is trimmed here just as in
    // entered_items(), so the value checked is the value written.
    if (!anchor_text.isEmpty() && !period.match(anchor_text).hasMatch()) {
        QMessageBox::warning(this, QStringLiteral("Bad anchor period"),
                             QStringLiteral("Anchor period must be YYYY-MM, e.g. 2026-04."));
        return;
    }
    // On failure the editors keep what was typed, so the user can correct it and save again.
    if (!save_schedule_audited(this, page, entered_items(), QStringLiteral("save_billing_schedule"),
                               QStringLiteral("Billing schedule saved")))
        return;
    // Reloads before the message box opens, so the form behind it already shows the stored values,
    // such as the trimmed narration.
    refresh();
    QMessageBox::information(this, QStringLiteral("Saved"), QStringLiteral("Billing schedule saved."));
}
