#pragma once
// Bill-wise outstanding as on a date: every open bill of the debtors (or the
// creditors) with its age, the pending amounts summed into age buckets. The
// figures are summed by the books; the table reads the bills a window at a
// time as it shows them, and an export reads them all on its worker.

#include "ui/reports/report_base.h"

#include <QHash>

#include <memory>

class QComboBox;
struct OpenBillsSummary;
namespace bill_wise {
struct AgingRow;
}
namespace record_table {
class RecordTable;
template <class R>
class RecordWindows;
} // namespace record_table

class BillWiseOutstandingPage : public ReportBase {
    Q_OBJECT
public:
    explicit BillWiseOutstandingPage(const CompanySession& session, QWidget* parent = nullptr);
    ~BillWiseOutstandingPage() override;

    QString title() const override { return QStringLiteral("Bill-wise Outstanding"); }
    QString subtitle() const override
    {
        return QStringLiteral("Open bills, bill-by-bill, with aging (Against Reference)");
    }
    bool as_of_page() const override { return true; }

    QComboBox* group_combo() const { return grp_; }
    record_table::RecordTable* table() const { return table_; }
    // Keys b0_30, b31_60, b61_90, b90p and total.
    QLabel* bucket_label(const QString& key) const { return bucket_lbls_.value(key); }

protected:
    void build_shell() override;
    void extra_filters(QHBoxLayout* row) override;
    void load() override;
    ExportWrite export_write() const override;

private:
    QComboBox* grp_ = nullptr;
    QHash<QString, QLabel*> bucket_lbls_;
    record_table::RecordTable* table_ = nullptr;
    // The shown report's figures (its date and group) and its bills.
    std::unique_ptr<OpenBillsSummary> shown_;
    std::shared_ptr<record_table::RecordWindows<bill_wise::AgingRow>> bills_;
};
