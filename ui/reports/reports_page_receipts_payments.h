#pragma once
// Receipts and payments: how many vouchers of each main type a period holds
// and their total, with the period's total activity.

#include "core/reports/reports_books.h"
#include "ui/reports/table_report_page.h"

#include <memory>

class ReceiptsPaymentsPage : public TableReportPage {
public:
    using TableReportPage::TableReportPage;
    ~ReceiptsPaymentsPage() override;

    QString title() const override { return QStringLiteral("Receipts & Payments"); }
    QString subtitle() const override { return QStringLiteral("Voucher-type summary for the period"); }

protected:
    QStringList headers() const override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<ReceiptsPaymentsReport> data_;
};
