// PDFExporter: construction, the financial statements, receipts and
// payments and the generic table.
#include "core/exporters/pdf_exporter.h"

#include "core/exporters/export_common.h"
#include "core/exporters/pdf_document.h"
#include "core/platform/money.h"
#include "core/reports/reports_books.h"

using exporters::_fmt;
using exporters::cut;

PDFExporter::PDFExporter()
{
    // Laying out text needs the fonts of a GUI application.
    available_ = PdfDocument::can_start();
}

void PDFExporter::trial_balance(const QVector<TrialBalanceRow>& data, const CompanyRecord& company,
                                const QString& as_of, const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, QStringLiteral("Trial Balance as on ") + as_of);
    QList<QStringList> rows{{QStringLiteral("#"), QStringLiteral("Ledger"), QStringLiteral("Group"),
                             QStringLiteral("Nature"), QStringLiteral("Op Dr"), QStringLiteral("Op Cr"),
                             QStringLiteral("Txn Dr"), QStringLiteral("Txn Cr"), QStringLiteral("Cl Dr"),
                             QStringLiteral("Cl Cr")}};
    double sums[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    for (const TrialBalanceRow& r : data) {
        const double amounts[6] = {r.opening_dr, r.opening_cr, r.txn_dr, r.txn_cr, r.closing_dr, r.closing_cr};
        // The nature in full, as the screen shows it ("LIABILITY", not "LIA").
        QStringList row{QString::number(++n), cut(r.ledger, 26), cut(r.group, 18), r.nature};
        for (int i = 0; i < 6; ++i) {
            row << _fmt(amounts[i]);
            sums[i] += amounts[i];
        }
        rows << row;
    }
    QStringList total{QString(), QStringLiteral("TOTAL"), QString(), QString()};
    for (double s : sums)
        total << _fmt(round2(s));
    rows << total;
    doc.table_cm(rows, {0.8, 4.2, 3.2, 1.9, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5});
    doc.save(path);
}

void PDFExporter::profit_and_loss(const ProfitAndLossReport& data, const CompanyRecord& company,
                                  const QString& path) const
{
    PdfDocument doc(false, &progress_);
    doc.heading(company, QStringLiteral("P&L: ") + data.from_date + QStringLiteral(" to ") + data.to_date);
    QList<QStringList> rows{{QStringLiteral("Section"), QStringLiteral("Ledger"), exporters::amount_header()}};
    for (const ProfitAndLossLine& l : data.income)
        rows << QStringList{QStringLiteral("Income"), cut(l.ledger, 38), _fmt(l.amount)};
    rows << QStringList{QString(), QStringLiteral("Total Income"), _fmt(data.total_income)};
    for (const ProfitAndLossLine& l : data.expenses)
        rows << QStringList{QStringLiteral("Expense"), cut(l.ledger, 38), _fmt(l.amount)};
    rows << QStringList{QString(), QStringLiteral("Total Expenses"), _fmt(data.total_expense)};
    rows << QStringList{QString(), data.net_caption(), _fmt(data.net_amount())};
    doc.table_cm(rows, {2.5, 9, 4});
    doc.save(path);
}

void PDFExporter::balance_sheet(const BalanceSheetReport& data, const CompanyRecord& company,
                                const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, QStringLiteral("Balance Sheet as on ") + data.as_of);
    QList<QStringList> rows{
        {QStringLiteral("Assets"), QStringLiteral("Amount"), QStringLiteral("Liabilities"), QStringLiteral("Amount")}};
    const auto signed_balance = [](const BalanceSheetLine& l, const char* natural) {
        return l.side == QLatin1String(natural) ? l.balance : -l.balance;
    };
    const qsizetype n = qMax(data.assets.size(), data.liabilities.size());
    for (qsizetype i = 0; i < n; ++i) {
        QStringList row{QString(), QString(), QString(), QString()};
        if (i < data.assets.size()) {
            row[0] = cut(data.assets.at(i).ledger, 30);
            row[1] = _fmt(signed_balance(data.assets.at(i), "Dr"));
        }
        if (i < data.liabilities.size()) {
            row[2] = cut(data.liabilities.at(i).ledger, 30);
            row[3] = _fmt(signed_balance(data.liabilities.at(i), "Cr"));
        }
        rows << row;
    }
    rows << QStringList{QStringLiteral("Total Assets"), _fmt(data.total_assets), QStringLiteral("Total Liabilities"),
                        _fmt(data.total_liabilities)};
    doc.table_cm(rows, {6, 3.5, 6, 3.5});
    doc.save(path);
}

void PDFExporter::receipts_payments(const ReceiptsPaymentsReport& data, const CompanyRecord& company,
                                    const QString& path) const
{
    PdfDocument doc(false, &progress_);
    doc.heading(company,
                QStringLiteral("Receipts & Payments: ") + data.from_date + QStringLiteral(" to ") + data.to_date);
    QList<QStringList> rows{{QStringLiteral("Voucher Type"), QStringLiteral("Count"), exporters::amount_header()}};
    const std::pair<const char*, const VoucherTypeTotals*> kinds[] = {
        {"Receipts", &data.receipts}, {"Payments", &data.payments},        {"Sales", &data.sales},
        {"Purchases", &data.purchases}, {"Journal Entries", &data.journals}, {"Contra", &data.contras}};
    for (const auto& [label, t] : kinds)
        rows << QStringList{QString::fromUtf8(label), QString::number(t->count), _fmt(round2(t->total))};
    doc.table_cm(rows, {6, 3, 5});
    doc.save(path);
}

void PDFExporter::simple_table(const QString& title, const QString& subtitle, const QStringList& headers,
                               const QList<TableRow>& rows, const CompanyRecord& company, const QString& path,
                               const QVector<double>& widths, bool wide) const
{
    PdfDocument doc(wide, &progress_);
    doc.heading(company, subtitle.isEmpty() ? title : subtitle);
    QList<QStringList> table{headers};
    for (const TableRow& r : rows) {
        QStringList row;
        for (const QVariant& v : r)
            row << v.toString();
        table << row;
    }
    doc.table(table, widths);
    doc.save(path);
}
