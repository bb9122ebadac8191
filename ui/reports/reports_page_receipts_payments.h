#pragma once
// Receipts and payments: how many vouchers of each main type a period holds
// and their total, with the period's total activity.

#include "core/reports/reports_books.h"
#include "ui/reports/record_shown.h"
#include "ui/reports/table_report_page.h"

class ReceiptsPaymentsPage : public RecordShown<ReceiptsPaymentsReport, TableReportPage> {
public:
    using RecordShown::RecordShown;

    QString title() const override { return QStringLiteral("Receipts & Payments"); }
    QString subtitle() const override { return QStringLiteral("Voucher-type summary for the period"); }

protected:
    QStringList headers() const override;
    void load() override;
    Describe describe() const override;
};
