#pragma once
// "Auto-schedule": the society's billing schedule (on/off, frequency, billing
// day, rate and area basis, default amount and narration, GST, billing basis,
// waiver approval, default template, anchor period), its last run, and
// "▶ Run now".

#include "app/services/billing/auto_billing.h"
#include "app/pages/common/widgets_fwd.h"

#include <QWidget>

class AutoBillingPage;

class ScheduleTab : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();
private:
    void load_templates();
public:
    void on_save();
private:
    // The fifteen keys this tab writes, from its editors.
    ScheduleItems entered_items() const;
public:

    AutoBillingPage* page;

    QCheckBox* enabled = nullptr;
    QComboBox* frequency = nullptr;
    QSpinBox* day_of_month = nullptr;
    QDoubleSpinBox* rate = nullptr;
    QComboBox* area_basis = nullptr;
    QDoubleSpinBox* default_amount = nullptr;
    QLineEdit* narration = nullptr;
    QDoubleSpinBox* gst_rate = nullptr;
    QCheckBox* gst_exempt = nullptr;
    QDoubleSpinBox* gst_exempt_threshold = nullptr;
    QComboBox* billing_basis = nullptr;
    QCheckBox* waiver_approval = nullptr;
    QDoubleSpinBox* waiver_cap = nullptr;
    QComboBox* template_combo = nullptr;
    QLineEdit* anchor = nullptr;
    QLabel* last_run_lbl = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* run_now = nullptr;
};
