// The exports of the financial statements, the books and receipts and
// payments.
#include "core/platform/money.h"
#include "core/reports/report_export.h"
#include "core/reports/reports_books.h"

namespace report_export {

namespace {

// A column both writers show; `cut` code points of its texts on the page.
Column col(const Label& heading, double sheet_width, double page_width, int cut = 0)
{
    return Column{heading, sheet_width, page_width, cut};
}

// The balance on its column's natural side is positive, the other negative.
double signed_balance(const BalanceSheetLine& l, const char* natural)
{
    // An asset of 500 on "Dr" shows as 500, and one on "Cr" as -500. A side that is not exactly
    // the natural one, an empty one included, turns the sign.
    return l.side == QLatin1String(natural) ? l.balance : -l.balance;
}

} // namespace

// The totals are added up here from the rows, unlike those of the other statements in these
// exports, which come with the report.
ReportExport trial_balance_export(const QVector<TrialBalanceRow>& data, const QString& as_of,
                                  const QStringList& notes)
{
    Table t;
    t.columns = {col("#", 4, 0.8), col("Ledger", 30, 4.2, 26), col("Group", 22, 3.2, 18),
                 // The nature in full, as the screen shows it ("LIABILITY", not "LIA").
                 col("Nature", 10, 1.9), col("Op Dr", 14, 2.5), col("Op Cr", 14, 2.5), col("Txn Dr", 14, 2.5),
                 col("Txn Cr", 14, 2.5), col("Cl Dr", 14, 2.5), col("Cl Cr", 14, 2.5)};
    // One sum for each amount column, in the order of the `amounts` array below. That order must
    // also match the last six columns, or figures land under the wrong heading.
    double sums[6] = {0, 0, 0, 0, 0, 0};
    qint64 n = 0;
    for (const TrialBalanceRow& r : data) {
        const double amounts[6] = {r.opening_dr, r.opening_cr, r.txn_dr, r.txn_cr, r.closing_dr, r.closing_cr};
        // The four leading cells fill #, Ledger, Group and Nature; the count is raised first, so
        // numbering starts at 1.
        TableRow row{{Cell::count(++n), r.ledger, r.group, r.nature}};
        for (int i = 0; i < 6; ++i) {
            row.cells << Cell::money(amounts[i]);
            sums[i] += amounts[i];
        }
        t.rows << row;
    }
    TableRow total{{Cell(), "TOTAL", Cell(), Cell()}};
    // The sums are rounded only here, once, so rounding errors do not build up from row to row.
    for (double s : sums)
        total.cells << Cell::money(round2(s));
    t.rows << total;
    return ReportExport{
        QStringLiteral("Trial Balance"), QString(QStringLiteral("Trial Balance as on ") + as_of), true, {t}, notes};
}

// Income lines, their total, expense lines, their total and the net follow one another in a single
// table. The section totals and the net are the report's own, so they show even when a section has
// no lines.
ReportExport profit_and_loss_export(const ProfitAndLossReport& data)
{
    Table t;
    t.columns = {col("Section", 12, 2.5), col("Ledger", 36, 9, 38), col(amount_heading(), 16, 4)};
    for (const ProfitAndLossLine& l : data.income)
        t.rows << TableRow{{"Income", l.ledger, Cell::money(l.amount)}};
    t.rows << TableRow{{Cell(), "Total Income", Cell::money(data.total_income)}};
    for (const ProfitAndLossLine& l : data.expenses)
        t.rows << TableRow{{"Expense", l.ledger, Cell::money(l.amount)}};
    t.rows << TableRow{{Cell(), "Total Expenses", Cell::money(data.total_expense)}};
    // Caption and amount both come from the report, so the wording of the result and its sign are
    // decided in one place.
    t.rows << TableRow{{Cell(), data.net_caption(), Cell::money(data.net_amount())}};
    const QString dates = data.from_date + QStringLiteral(" to ") + data.to_date;
    return ReportExport{QStringLiteral("P and L"),
                        Label(QStringLiteral("Profit & Loss: ") + dates, QStringLiteral("P&L: ") + dates),
                        false,
                        {t}};
}

ReportExport balance_sheet_export(const BalanceSheetReport& data)
{
    Table t;
    t.columns = {col("Assets", 30, 6, 30), col("Amount", 14, 3.5), col("Liabilities", 30, 6, 30),
                 col("Amount", 14, 3.5)};
    // The two sides are listed next to each other, so the longer one sets the row count: with 3
    // assets and 5 liabilities there are 5 rows, the last two blank on the left.
    const qsizetype n = qMax(data.assets.size(), data.liabilities.size());
    for (qsizetype i = 0; i < n; ++i) {
        // All four cells are made first because the sides below are filled by index; a side that
        // has run out keeps its empty cells.
        TableRow row{{Cell(), Cell(), Cell(), Cell()}};
        if (i < data.assets.size()) {
            row.cells[0] = data.assets.at(i).ledger;
            // Assets are naturally debit and liabilities credit, so a line on the opposite side
            // shows as a negative amount within its own column.
            row.cells[1] = Cell::money(signed_balance(data.assets.at(i), "Dr"));
        }
        if (i < data.liabilities.size()) {
            row.cells[2] = data.liabilities.at(i).ledger;
            row.cells[3] = Cell::money(signed_balance(data.liabilities.at(i), "Cr"));
        }
        t.rows << row;
    }
    t.rows << TableRow{
        {"Total Assets", Cell::money(data.total_assets), "Total Liabilities", Cell::money(data.total_liabilities)}};
    return ReportExport{QStringLiteral("Balance Sheet"), QString(QStringLiteral("Balance Sheet as on ") + data.as_of),
                        true, {t}, data.notes.lines()};
}

ReportExport receipts_payments_export(const ReceiptsPaymentsReport& data)
{
    Table t;
    t.columns = {col("Voucher Type", 24, 6), col("Count", 10, 3), col(amount_heading(), 18, 5)};
    // The table holds pointers into `data`, so no totals are copied. Its order is the order of the
    // rows, and a kind with no vouchers still gets its row.
    const std::pair<const char*, const VoucherTypeTotals*> kinds[] = {
        {"Receipts", &data.receipts},   {"Payments", &data.payments},        {"Sales", &data.sales},
        {"Purchases", &data.purchases}, {"Journal Entries", &data.journals}, {"Contra", &data.contras}};
    for (const auto& [label, totals] : kinds)
        t.rows << TableRow{{label, Cell::count(totals->count), Cell::money(round2(totals->total))}};
    return ReportExport{
        QStringLiteral("Receipts and Payments"),
        QString(QStringLiteral("Receipts & Payments: ") + data.from_date + QStringLiteral(" to ") + data.to_date),
        false,
        {t}};
}

// Each ledger becomes a table with its own sheet name, subtitle and page caption, so one export
// carries a whole set of ledger statements.
ReportExport ledger_book_export(const LedgerBookReport& data, const QString& title)
{
    const QString dates = data.from_date + QStringLiteral(" to ") + data.to_date;
    ReportExport out{title, QString(title + QStringLiteral(": ") + dates), true, {}};
    if (data.books.isEmpty()) {
        // A workbook needs a sheet: say why it holds no statement.
        Table note;
        // The note is for the sheet only; the page gets no table from it.
        note.shown = Shown::Sheet;
        note.sheet = title;
        note.sheet_name_limit = 28;
        note.sheet_subtitle = title + QStringLiteral(": ") + dates;
        note.rows << TableRow{{"no ledgers"}};
        out.tables << note;
    }
    // Dr and Cr stay empty at zero; the balance never does.
    const QList<Cell> blanks(7);
    // The choice between a balance with its side and a plain amount is made once for the report,
    // so the opening, running and closing balances read alike.
    const auto balance = [sides = data.balance_sides](double v) { return sides ? Cell::balance(v) : Cell::money(v); };
    for (const LedgerBook& b : data.books) {
        Table t;
        t.sheet = b.ledger;
        t.sheet_name_limit = 28;
        t.sheet_subtitle = title + QStringLiteral(": ") + b.ledger + QStringLiteral(" (") + dates + QLatin1Char(')');
        t.page_caption = b.ledger;
        t.page_gap_after_cm = 0.5;
        // Narration and reference whole on the page: a cheque or UTR number
        // cut short is no reference at all; a longer one wraps in its cell.
        t.columns = {col("Date", 12, 2),
                     col("Voucher", 14, 2.6),
                     col("Type", 8, 1.1, 3),
                     col("Particulars", 26, 4.6, 24),
                     col("Narration", 26, 4.2),
                     col("Ref", 12, 2),
                     col("Dr", 12, 2.3),
                     col("Cr", 12, 2.3),
                     col("Balance", 14, 2.6)};
        // One caption, seven blanks and the balance make nine cells, one for each column; adding a
        // column means changing the count of blanks too. The opening balance is given twice, here
        // for the sheet and below as a page-only row.
        t.sheet_lead << TableRow{QList<Cell>{"Opening Balance"} + blanks + QList<Cell>{balance(b.opening)}};
        t.rows << TableRow{QList<Cell>{"Opening"} + blanks + QList<Cell>{balance(b.opening)}, Shown::Page};
        // Each line brings its own running balance from the report; it is not added up here from
        // Dr and Cr.
        for (const BookLine& l : b.transactions)
            t.rows << TableRow{{l.date, l.voucher_no, l.voucher_type, l.party, l.narration, l.reference,
                           Cell::money_or_blank(l.dr), Cell::money_or_blank(l.cr), balance(l.balance)}};
        t.rows << TableRow{QList<Cell>{Label("Closing Balance", "Closing")} + blanks + QList<Cell>{balance(b.closing)}};
        t.notes = b.notes;
        out.tables << t;
    }
    return out;
}

} // namespace report_export
