#pragma once
// "Bill Members": bill the ticked members now for one amount, date and
// service (or each member's scheduled rate), as a tax invoice or a proforma
// demand, through the page's billing run scoped to those flats.

#include "app/services/billing/auto_billing.h"
#include "app/pages/common/widgets_fwd.h"

#include <QVector>
#include <QWidget>

#include <optional>

class AutoBillingPage;
class QRadioButton;
class QTableWidget;
class SmartDateEdit;

class BillMembersTab : public QWidget {
    Q_OBJECT
public:
    enum Column { C_CHK = 0, C_FLAT = 1, C_PAYER = 2, C_AMOUNT = 3 };

    explicit BillMembersTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();

    QString _basis() const;
    QString _period() const;
    std::optional<double> _custom_amount() const;
    void _on_mode(bool checked = false);
    void _refresh_hint();
    void _refresh_amounts();
    void _fill();
    void _set_all(bool on);
    QVector<qint64> _checked_ids() const;
    void _update_count();
    void _bill();

    AutoBillingPage* page;
    const AutoBillingService& svc;
    BillingSchedule _sched;
    QVector<FlatListRow> _rows;

    QRadioButton* rb_invoice = nullptr;
    QRadioButton* rb_proforma = nullptr;
    SmartDateEdit* date_edit = nullptr;
    QLineEdit* amount_edit = nullptr;
    QCheckBox* use_sched = nullptr;
    QLineEdit* desc_edit = nullptr;
    QLabel* hint = nullptr;
    QLineEdit* filter = nullptr;
    QPushButton* select_all_btn = nullptr;
    QPushButton* none_btn = nullptr;
    QTableWidget* table = nullptr;
    QLabel* count_lbl = nullptr;
    QPushButton* bill_btn = nullptr;
};
