// ExcelExporter: construction, the financial statements, receipts and
// payments and the generic table.
#include "core/exporters/excel_exporter.h"

#include "core/exporters/export_common.h"
#include "core/exporters/xlsx_sheet.h"
#include "core/platform/money.h"
#include "core/reports/reports_books.h"

#include <QMetaType>

#include <xlsxwriter.h>

namespace {

using A = XlsxCell;

// A row whose amounts are formatted numbers.
XlsxCell money_cell(double v) { return XlsxCell::amount(v); }

} // namespace

ExcelExporter::ExcelExporter()
{
    // The writer starts when the library answers and a temporary folder for
    // its parts can be made.
    available_ = lxw_version() != nullptr && QTemporaryDir().isValid();
}

void ExcelExporter::trial_balance(const QVector<TrialBalanceRow>& data, const CompanyRecord& company,
                                  const QString& as_of, const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("Trial Balance"), &progress_);
    sheet->header(company, QStringLiteral("Trial Balance as on ") + as_of);
    sheet->col_hdrs(4, {QStringLiteral("#"), QStringLiteral("Ledger"), QStringLiteral("Group"),
                        QStringLiteral("Nature"), QStringLiteral("Op Dr"), QStringLiteral("Op Cr"),
                        QStringLiteral("Txn Dr"), QStringLiteral("Txn Cr"), QStringLiteral("Cl Dr"),
                        QStringLiteral("Cl Cr")});
    double sums[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    for (const TrialBalanceRow& r : data) {
        const double amounts[6] = {r.opening_dr, r.opening_cr, r.txn_dr, r.txn_cr, r.closing_dr, r.closing_cr};
        XlsxRow row{XlsxCell::number(++n), r.ledger, r.group, r.nature};
        for (int i = 0; i < 6; ++i) {
            row << money_cell(amounts[i]);
            sums[i] += amounts[i];
        }
        sheet->append(row);
    }
    XlsxRow total{A(), QStringLiteral("TOTAL"), A(), A()};
    for (double s : sums)
        total << money_cell(round2(s));
    sheet->append(total);
    sheet->set_widths({4, 30, 22, 10, 14, 14, 14, 14, 14, 14});
    book->save(path);
}

void ExcelExporter::profit_and_loss(const ProfitAndLossReport& data, const CompanyRecord& company,
                                    const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("P and L"), &progress_);
    sheet->header(company, QStringLiteral("Profit & Loss: ") + data.from_date + QStringLiteral(" to ") + data.to_date);
    sheet->col_hdrs(4, {QStringLiteral("Section"), QStringLiteral("Ledger"), exporters::amount_header()});
    for (const ProfitAndLossLine& l : data.income)
        sheet->append({QStringLiteral("Income"), l.ledger, money_cell(l.amount)});
    sheet->append({A(), QStringLiteral("Total Income"), money_cell(data.total_income)});
    for (const ProfitAndLossLine& l : data.expenses)
        sheet->append({QStringLiteral("Expense"), l.ledger, money_cell(l.amount)});
    sheet->append({A(), QStringLiteral("Total Expenses"), money_cell(data.total_expense)});
    sheet->append({A(), data.net_caption(), money_cell(data.net_amount())});
    sheet->set_widths({12, 36, 16});
    book->save(path);
}

namespace {

// The balance on its column's natural side is positive, the other negative.
double signed_balance(const BalanceSheetLine& l, const char* natural)
{
    return l.side == QLatin1String(natural) ? l.balance : -l.balance;
}

} // namespace

void ExcelExporter::balance_sheet(const BalanceSheetReport& data, const CompanyRecord& company,
                                  const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("Balance Sheet"), &progress_);
    sheet->header(company, QStringLiteral("Balance Sheet as on ") + data.as_of);
    sheet->col_hdrs(4, {QStringLiteral("Assets"), QStringLiteral("Amount"), QStringLiteral("Liabilities"),
                        QStringLiteral("Amount")});
    const qsizetype n = qMax(data.assets.size(), data.liabilities.size());
    for (qsizetype i = 0; i < n; ++i) {
        XlsxRow row{A(), A(), A(), A()};
        if (i < data.assets.size()) {
            row[0] = data.assets.at(i).ledger;
            row[1] = money_cell(signed_balance(data.assets.at(i), "Dr"));
        }
        if (i < data.liabilities.size()) {
            row[2] = data.liabilities.at(i).ledger;
            row[3] = money_cell(signed_balance(data.liabilities.at(i), "Cr"));
        }
        sheet->append(row);
    }
    sheet->append({QStringLiteral("Total Assets"), money_cell(data.total_assets), QStringLiteral("Total Liabilities"),
                   money_cell(data.total_liabilities)});
    sheet->set_widths({30, 14, 30, 14});
    book->save(path);
}

void ExcelExporter::receipts_payments(const ReceiptsPaymentsReport& data, const CompanyRecord& company,
                                      const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("Receipts and Payments"), &progress_);
    sheet->header(company,
                  QStringLiteral("Receipts & Payments: ") + data.from_date + QStringLiteral(" to ") + data.to_date);
    sheet->col_hdrs(4, {QStringLiteral("Voucher Type"), QStringLiteral("Count"), exporters::amount_header()});
    const std::pair<const char*, const VoucherTypeTotals*> kinds[] = {
        {"Receipts", &data.receipts}, {"Payments", &data.payments},        {"Sales", &data.sales},
        {"Purchases", &data.purchases}, {"Journal Entries", &data.journals}, {"Contra", &data.contras}};
    for (const auto& [label, t] : kinds)
        sheet->append({label, XlsxCell::number(static_cast<double>(t->count)), money_cell(round2(t->total))});
    sheet->set_widths({24, 10, 18});
    book->save(path);
}

namespace {

// A generic cell: a fractional number is taken for an amount, a whole
// number for a count; anything else is its text.
XlsxCell generic_cell(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return money_cell(v.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return XlsxCell::number(v.toDouble());
    default:
        return v.isNull() ? XlsxCell() : XlsxCell(v.toString());
    }
}

} // namespace

void ExcelExporter::simple_table(const QString& title, const QString& subtitle, const QStringList& headers,
                                 const QList<TableRow>& rows, const CompanyRecord& company, const QString& path,
                                 const QVector<double>& widths) const
{
    auto [book, sheet] = new_workbook(title, &progress_);
    sheet->header(company, subtitle.isEmpty() ? title : subtitle);
    sheet->col_hdrs(4, headers);
    for (const TableRow& r : rows) {
        XlsxRow row;
        for (const QVariant& v : r)
            row << generic_cell(v);
        sheet->append(row);
    }
    sheet->set_widths(widths.isEmpty() ? QVector<double>(headers.size(), 20.0) : widths);
    book->save(path);
}
