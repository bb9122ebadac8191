#include "app/pages/late_fees_tab.h"

#include "app/pages/auto_billing_page.h"
#include "app/pages/session_host.h"
#include "app/theme.h"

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

LateFeesTab::LateFeesTab(AutoBillingPage* page_, QWidget* parent) : QWidget(parent), page(page_)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(10);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    auto* form = new QFormLayout(card);
    form->setContentsMargins(16, 14, 16, 14);
    form->setSpacing(8);

    enabled = new QCheckBox(QStringLiteral("Levy a late fee on overdue dues"), card);
    form->addRow(QString(), enabled);
    fee_type = new QComboBox(card);
    fee_type->addItems({QStringLiteral("FLAT"), QStringLiteral("PERCENT")});
    form->addRow(QStringLiteral("Fee type:"), fee_type);
    fee_value = new QDoubleSpinBox(card);
    fee_value->setDecimals(2);
    fee_value->setRange(0, 10000000);
    form->addRow(QStringLiteral("Fee value:"), fee_value);
    grace_days = new QSpinBox(card);
    grace_days->setRange(0, 365);
    grace_days->setSuffix(QStringLiteral(" day(s)"));
    form->addRow(QStringLiteral("Grace period after billing day:"), grace_days);
    min_dues = new QDoubleSpinBox(card);
    min_dues->setDecimals(2);
    min_dues->setRange(0, 10000000);
    min_dues->setPrefix(QStringLiteral("\u20B9 "));
    form->addRow(QStringLiteral("Don't charge dues at or below:"), min_dues);
    narration = new QLineEdit(card);
    narration->setFixedHeight(28);
    form->addRow(QStringLiteral("Late-fee narration:"), narration);
    outer->addWidget(card);

    auto* hint = new QLabel(
        QStringLiteral("The late fee is computed on each flat's outstanding ledger balance as of the billing day plus "
                       "the grace period. FLAT charges a fixed \u20B9 amount; PERCENT charges that % of the "
                       "outstanding. A flat excluded on the Per-flat tab is also excluded from late fees. Each charge "
                       "posts a journal voucher (Dr the flat ledger, Cr Late Fee Income) \u2014 no GST."),
        this);
    hint->setWordWrap(true);
    hint->setStyleSheet(
        QStringLiteral("color:%1; font-size:11px;").arg(rwa_theme::THEME().value(QStringLiteral("text_dim"))));
    outer->addWidget(hint);

    auto* buttons = new QHBoxLayout();
    save_btn = new QPushButton(QStringLiteral("Save late-fee rule"), this);
    save_btn->setObjectName(QStringLiteral("btn_primary"));
    save_btn->setFixedHeight(32);
    assess_now = new QPushButton(QStringLiteral("\u25B6 Assess late fees now"), this);
    assess_now->setFixedHeight(32);
    buttons->addWidget(save_btn);
    buttons->addWidget(assess_now);
    buttons->addStretch();
    outer->addLayout(buttons);
    outer->addStretch(1);

    connect(fee_type, &QComboBox::currentTextChanged, this, [this](const QString& t) { _sync_value_suffix(t); });
    connect(save_btn, &QPushButton::clicked, this, [this] { _save(); });
    connect(assess_now, &QPushButton::clicked, page, [this] { page->assess_late_fees_now(); });
    refresh();
}

void LateFeesTab::_sync_value_suffix(const QString& type)
{
    const bool percent = type == QLatin1String("PERCENT");
    fee_value->setPrefix(percent ? QString() : QStringLiteral("\u20B9 "));
    fee_value->setSuffix(percent ? QStringLiteral(" %") : QString());
}

void LateFeesTab::refresh()
{
    const BillingSchedule s = page->svc.get_schedule();
    enabled->setChecked(s.late_fee_enabled);
    const int i = fee_type->findText(s.late_fee_type.isEmpty() ? QStringLiteral("FLAT") : s.late_fee_type);
    if (i >= 0)
        fee_type->setCurrentIndex(i);
    _sync_value_suffix(fee_type->currentText());
    fee_value->setValue(s.late_fee_value);
    grace_days->setValue(s.late_fee_grace_days);
    min_dues->setValue(s.late_fee_min_dues);
    narration->setText(s.late_fee_narration);
    save_btn->setEnabled(page->can_manage());
}

ScheduleItems LateFeesTab::_values() const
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

void LateFeesTab::_save()
{
    if (!require_permission(this, QLatin1String(auth::MANAGE_BILLING)))
        return;
    if (!save_schedule_audited(this, page, _values(), QStringLiteral("save_late_fee_rule"),
                               QStringLiteral("Late-fee rule saved")))
        return;
    refresh();
    QMessageBox::information(this, QStringLiteral("Saved"), QStringLiteral("Late-fee rule saved."));
}
