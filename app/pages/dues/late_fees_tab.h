#pragma once
// "Late fees": the society's late-fee rule (on/off, FLAT or PERCENT, value,
// grace days, minimum dues, narration) and "▶ Assess late fees now".

#include "app/services/billing/auto_billing.h"
#include "app/pages/common/widgets_fwd.h"

#include <QWidget>

class AutoBillingPage;

class LateFeesTab : public QWidget {
    Q_OBJECT
public:
    explicit LateFeesTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();
private:
    void sync_value_suffix(const QString& fee_type);
public:
    void on_save();
private:
    // The six keys this tab writes, from its editors.
    ScheduleItems entered_items() const;
public:

    AutoBillingPage* page;

    QCheckBox* enabled = nullptr;
    QComboBox* fee_type = nullptr;
    QDoubleSpinBox* fee_value = nullptr;
    QSpinBox* grace_days = nullptr;
    QDoubleSpinBox* min_dues = nullptr;
    QLineEdit* narration = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* assess_now = nullptr;
    // How the fees are worked out and posted (with or without GST).
    QLabel* hint = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show_hint(const BillingSchedule& s);
};
