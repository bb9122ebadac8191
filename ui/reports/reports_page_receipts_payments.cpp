#include "ui/reports/reports_page_receipts_payments.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/reports_books.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>


ReceiptsPaymentsPage::~ReceiptsPaymentsPage() = default;

void ReceiptsPaymentsPage::build_shell()
{
    ReportBase::build_shell();
    table_ = table_utils::make_report_table(
        {QStringLiteral("Voucher Type"), QStringLiteral("Count"), QStringLiteral("Total Amount")}, {0});
    body()->addWidget(table_, 1);
}

void ReceiptsPaymentsPage::load()
{
    const auto [from, to] = period();
    data_ = std::make_unique<ReceiptsPaymentsReport>(LedgerBooks(rpt()).receipts_payments(from, to));
    const ReceiptsPaymentsReport& d = *data_;
    const struct {
        const char* label;
        const VoucherTypeTotals& entry;
        const char* type;
    } rows[] = {
        {"Receipts", d.receipts, "RECEIPT"},   {"Payments", d.payments, "PAYMENT"},
        {"Sales", d.sales, "SALES"},           {"Purchases", d.purchases, "PURCHASE"},
        {"Journal Entries", d.journals, "JOURNAL"}, {"Contra", d.contras, "CONTRA"},
    };
    auto guard = table_utils::populating(table_);
    table_->setRowCount(6);
    double activity = 0.0;
    int i = 0;
    for (const auto& r : rows) {
        const QString colour =
            theme::VOUCHER_COLOURS.get(QString::fromLatin1(r.type), theme::at(QStringLiteral("text_secondary")));
        table_->setItem(i, 0, table_utils::report_item(QString::fromLatin1(r.label), false, colour));
        table_->setItem(i, 1, table_utils::report_number_item(QString::number(r.entry.count), double(r.entry.count)));
        table_->setItem(i, 2, table_utils::report_number_item(fmt_money(r.entry.total), r.entry.total));
        activity += r.entry.total;
        ++i;
    }
    status()->setText(QStringLiteral("Period: ") + from + QStringLiteral("  \u2192  ") + to +
                      QStringLiteral("  |  Total activity: ") + fmt_money(activity));
}

void ReceiptsPaymentsPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(),
                  [&](const auto& e, const auto& d, const CompanyRecord& c) { e.receipts_payments(d, c, path); });
}
