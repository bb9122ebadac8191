#pragma once
// Receipts and payments: how many vouchers of each main type a period holds
// and their total, with the period's total activity.

#include "core/reports/reports_books.h"
#include "ui/reports/report_base.h"

#include <memory>

namespace record_table {
class RecordTable;
}

class ReceiptsPaymentsPage : public ReportBase {
public:
    using ReportBase::ReportBase;
    ~ReceiptsPaymentsPage() override;

    QString title() const override { return QStringLiteral("Receipts & Payments"); }
    QString subtitle() const override { return QStringLiteral("Voucher-type summary for the period"); }

    record_table::RecordTable* table() const { return table_; }

protected:
    void build_shell() override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    record_table::RecordTable* table_ = nullptr;
    std::unique_ptr<ReceiptsPaymentsReport> data_;
};
