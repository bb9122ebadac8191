#pragma once
// "Bill Members": bill the ticked members now for one amount, date and
// service (or each member's scheduled rate), as a tax invoice or a proforma
// demand, through the page's billing run scoped to those flats.

#include "app/services/dues/auto_billing_service.h"
#include "app/pages/common/widgets_fwd.h"

#include <QHash>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <optional>

class AutoBillingPage;
class QRadioButton;
class SmartDateEdit;
namespace record_table {
class RecordTable;
}

class BillMembersTab : public QWidget {
    Q_OBJECT
public:
    enum Column { C_CHK = 0, C_FLAT = 1, C_PAYER = 2, C_AMOUNT = 3 };

    explicit BillMembersTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();

private:
    QString chosen_basis() const;
public:
    QString chosen_period() const;
    std::optional<double> custom_amount() const;
private:
    void on_mode(bool checked = false);
    void refresh_hint();
    void refresh_amounts();
public:
    void fill_rows();
private:
    void set_all(bool on);
public:
    QVector<qint64> checked_ids() const;
private:
    void update_count();
public:
    void bill_selected();
private:
    // What a bill would charge the flat now: its scheduled rate, or the
    // typed amount; none while no amount is typed.
    std::optional<double> amount_of(const FlatListRow& f) const;
public:

    AutoBillingPage* page;
    const AutoBillingService& svc;
private:
    BillingSchedule sched_;
    QVector<FlatListRow> rows_;
    // The ticked flats, by id.
    QSet<qint64> ticked_;
    // What the amount column shows, as last worked out.
    bool scheduled_ = false;
    std::optional<double> typed_;
    QHash<qint64, FlatBilling> overrides_;
public:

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
    record_table::RecordTable* table = nullptr;
    QLabel* count_lbl = nullptr;
    QPushButton* bill_btn = nullptr;
};
