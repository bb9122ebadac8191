/*
 * Shows a period as six fixed lines, one per voucher type, each with a count and a total. load()
 * gets the record from the engine, pairs each of its totals with a label and a colour, and gives
 * the lines to the table that the base page built from headers(). The sum of the six totals goes
 * to the status line.
 */
#include "ui/reports/reports_page_receipts_payments.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/reports/reports_books.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>


QStringList ReceiptsPaymentsPage::headers() const
{
    return {QStringLiteral("Voucher Type"), QStringLiteral("Count"), QStringLiteral("Total Amount")};
}

void ReceiptsPaymentsPage::load()
{
    const auto [from, to] = period();
    const ReceiptsPaymentsReport& d = keep(LedgerBooks(rpt()).receipts_payments(from, to));
    struct TypeLine {
        QString label;
        VoucherTypeTotals entry;
        QString colour;
    };
    // The label is what the reader sees and type is the key for the colour: "Journal Entries" is
    // looked up as "JOURNAL". A key without a colour falls back to the secondary text colour.
    const auto line = [](const char* label, const VoucherTypeTotals& entry, const char* type) {
        return TypeLine{QString::fromLatin1(label), entry,
                        theme::VOUCHER_COLOURS.get(QString::fromLatin1(type), theme::at(QStringLiteral("text_secondary")))};
    };
    // The list is fixed, so a type with no vouchers in the period still gets its row.
    const QVector<TypeLine> lines = {
        line("Receipts", d.receipts, "RECEIPT"),         line("Payments", d.payments, "PAYMENT"),
        line("Sales", d.sales, "SALES"),                 line("Purchases", d.purchases, "PURCHASE"),
        line("Journal Entries", d.journals, "JOURNAL"), line("Contra", d.contras, "CONTRA"),
    };
    double activity = 0.0;
    // Totals are added whatever way the money went: receipts of 500 and payments of 300 make an
    // activity of 800, not a net 200.
    for (const TypeLine& l : lines)
        activity += l.entry.total;
    table()->show_rows(record_table::RowsOf<TypeLine>(lines)
                          .text([](const TypeLine& l) { return l.label; },
                                [](const TypeLine& l) { return record_table::Look{l.colour}; })
                          .count([](const TypeLine& l) { return l.entry.count; })
                          .money([](const TypeLine& l) { return l.entry.total; }));
    status()->setText(QStringLiteral("Period: ") + date_format::format_iso(from) + QStringLiteral("  \u2192  ") +
                      date_format::format_iso(to) +
                      QStringLiteral("  |  Total activity: ") + fmt_money(activity));
}

ReceiptsPaymentsPage::Describe ReceiptsPaymentsPage::describe() const { return &report_export::receipts_payments_export; }
