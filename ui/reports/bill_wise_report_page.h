#pragma once
// Bill-wise outstanding as on a date: every open bill of the debtors (or the
// creditors) with its age, the pending amounts summed into age buckets. The
// figures are summed by the books; the table reads the bills a window at a
// time as it shows them, while every bill is read on a worker for a sort,
// the search and the print-out, which go through them all. An export reads
// them all on its own worker.

#include "ui/reports/report_base.h"

#include <QHash>

#include <memory>

class QComboBox;
class QLabel;
class QWidget;
class WorkProgress;
struct OpenBillsSummary;
struct PartyAccounts;
namespace bill_wise {
struct AgingRow;
}
namespace record_table {
struct ColumnOrders;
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
    // The parties whose balance is not all in their open bills, with what
    // they hold on account; hidden when there are none.
    record_table::RecordTable* accounts_table() const { return accounts_table_; }
    QWidget* accounts_box() const { return accounts_box_; }
    // Every bill of the shown report is being read on the worker (for a
    // sort or a search that asked for them, or a refresh of a sorted or
    // searched table).
    bool reading() const;
    // Shown while a sort, or a refresh of a sorted or searched table, waits
    // for that read.
    WorkProgress* reading_progress() const { return reading_; }

protected:
    void build_shell() override;
    void extra_filters(QHBoxLayout* row) override;
    void load() override;
    ExportWrite export_write() const override;
    // A text typed while the bills are read filters once they are in; one
    // set by the program filters at once.
    void on_search_changed(const QString& text) override;
    // Once every bill is in: the print-out of the rows shown, in their
    // order, made on the worker.
    std::function<print_pages::Document()> print_out_on_worker() const override;
    // Not while the bills are read, nor from a sorted or searched table
    // not yet read whole (its blank rows, where a read failed, included):
    // made once every bill is in.
    bool ready_to_print() override;

private:
    struct Whole;
    // The table over the shown report's bills, read through `at`; those
    // not `readable` (bills read as shown that could not be) show blank.
    void show_bills(qint64 count, std::function<const bill_wise::AgingRow&(int)> at,
                    std::shared_ptr<const QVector<QString>> filter_texts,
                    std::shared_ptr<const record_table::ColumnOrders> orders = nullptr,
                    std::function<bool(int)> readable = nullptr);
    // Reads every bill of the report into `whole` on the worker (with the
    // figures when it is to show them): the read the page waits for.
    void read_whole(const std::shared_ptr<Whole>& whole);
    // Every bill read: the table shows them from memory from now on.
    void take_whole(const std::shared_ptr<const Whole>& whole);
    void show_figures();
    // The parties' accounts of the shown report: what is on account and
    // owed in all, and the balances not all in bills.
    void show_accounts();
    // Starts reading every bill, if not yet, and says that a sort or a
    // search waits for them ("sort", "search").
    void wait_for_bills(const QString& to_do);
    // The table in the report's order, not searched.
    bool in_report_order() const;

    QComboBox* grp_ = nullptr;
    QHash<QString, QLabel*> bucket_lbls_;
    record_table::RecordTable* table_ = nullptr;
    QWidget* accounts_box_ = nullptr;
    record_table::RecordTable* accounts_table_ = nullptr;
    WorkProgress* reading_ = nullptr;
    // The table holds every bill of its report (not windows of them).
    bool table_whole_ = false;
    // The search box's text was changed by a key.
    bool typed_ = false;
    // A print-out waits for the read of every bill.
    bool print_waits_ = false;
    // The shown report's figures (its date and group) and its bills.
    std::unique_ptr<OpenBillsSummary> shown_;
    std::shared_ptr<const PartyAccounts> accounts_;
    std::shared_ptr<record_table::RecordWindows<bill_wise::AgingRow>> bills_;
    // The read of every bill of the shown (or the coming) report.
    std::shared_ptr<Whole> whole_;
    // The Whole the table shows, once it shows every bill.
    std::shared_ptr<const Whole> shown_whole_;
};
