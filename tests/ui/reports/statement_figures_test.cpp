// The trial balance and the balance sheet as the user reads them, on the page
// and in the PDF and workbook they write: every trial balance row adds
// across, earlier years' profit included, and a balance sheet whose openings
// differ says so as the trial balance does.

#include "tests/ui/reports/report_pages_support.h"
#include "ui/kit/table_utils.h"
#include "ui/reports/reports_page_balance_sheet.h"
#include "ui/reports/reports_page_trial_balance.h"

#include "tests/core/exporters/file_readers.h"

#include <QComboBox>

using StatementFiguresTest = ReportPageTest;

namespace {

// Opening, transactions and closing of one row, as cents Dr less Cr.
struct Across {
    qint64 opening = 0, moved = 0, closing = 0;
};

Across across(const std::array<double, 6>& v)
{
    return {to_cents(v[0]) - to_cents(v[1]), to_cents(v[2]) - to_cents(v[3]), to_cents(v[4]) - to_cents(v[5])};
}

} // namespace

TEST_F(StatementFiguresTest, EveryTrialBalanceRowAddsAcrossOnThePageAndInItsWorkbook)
{
    seed();
    // A loss in the earlier year: its income and expense come forward as one row.
    jv(QStringLiteral("2025-03-20"), rent, bank, 22300);
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    QTableView* t = tb->table();
    const int retained = row_of(t, 1, QStringLiteral("Retained Earnings (b/f)"));
    ASSERT_GE(retained, 0);
    EXPECT_EQ(cell_text(t, retained, 4), fmt_money(0));     // Op Dr
    EXPECT_EQ(cell_text(t, retained, 6), fmt_money(22000)); // Txn Dr
    EXPECT_EQ(cell_text(t, retained, 8), fmt_money(22000)); // Cl Dr
    std::array<qint64, 6> totals{};
    for (int r = 0; r < shown_rows(t); ++r) {
        std::array<double, 6> v{};
        for (int c = 0; c < 6; ++c) {
            v[c] = cell_data(t, r, 4 + c, table_utils::SORT_ROLE).toDouble();
            totals[c] += to_cents(v[c]);
        }
        const Across a = across(v);
        EXPECT_EQ(a.opening + a.moved, a.closing) << cell_text(t, r, 1).toStdString();
    }
    EXPECT_EQ(totals[2], totals[3]); // the transactions agree as the closings do
    EXPECT_EQ(totals[4], totals[5]);
    save_theme_shots(tb.get(), QStringLiteral("trial_balance_retained"), [&] { tb->refresh(); });

    save_answer = env.path(QStringLiteral("tb.xlsx"));
    export_by(*tb, tb->excel_button());
    const XlsxSheetRead sheet = read_xlsx(save_answer).first();
    int rows = 0;
    for (int r = 1; r <= sheet.last_row; ++r) {
        if (!sheet.at(QStringLiteral("E%1").arg(r)).is_number)
            continue;
        std::array<double, 6> v{};
        for (int c = 0; c < 6; ++c)
            v[c] = sheet.at(QStringLiteral("%1%2").arg(QChar(u'E' + c)).arg(r)).number;
        const Across a = across(v);
        EXPECT_EQ(a.opening + a.moved, a.closing) << sheet.row(r).join(u'|').toStdString();
        if (sheet.at(QStringLiteral("B%1").arg(r)).text == QLatin1String("TOTAL"))
            EXPECT_EQ(to_cents(v[2]), to_cents(v[3])) << sheet.row(r).join(u'|').toStdString();
        ++rows;
    }
    EXPECT_EQ(rows, shown_rows(t) + 1); // and the total
}

TEST_F(StatementFiguresTest, ABalanceSheetOfOpeningsThatDifferSaysSoOnThePageAndInItsExports)
{
    seed();
    exec(QStringLiteral("UPDATE ledgers SET opening_balance = 56234.50, opening_type = 'Dr' WHERE id = ?"), {cash});
    const QString said =
        QStringLiteral("\u26A0 Opening balances differ: debits exceed credits by ") + fmt_money(56234.50);
    auto bs = make_page<BalanceSheetPage>();
    set_as_of(*bs, "2025-06-30");
    bs->refresh();
    const QString status = bs->status_label()->text();
    EXPECT_TRUE(status.contains(said)) << status.toStdString();
    EXPECT_TRUE(status.contains(theme::at(QStringLiteral("danger")))) << status.toStdString();
    // The trial balance says the same words.
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    EXPECT_TRUE(tb->status_label()->text().contains(said)) << tb->status_label()->text().toStdString();

    // Grouped, every ledger's line names its group, as the flat listing does.
    for (QTableView* t : {static_cast<QTableView*>(bs->assets_table()), static_cast<QTableView*>(bs->liabilities_table())})
        for (int r = 0; r < shown_rows(t); ++r)
            if (cell_text(t, r, 0).startsWith(QStringLiteral("    ")))
                EXPECT_FALSE(cell_text(t, r, 1).isEmpty()) << cell_text(t, r, 0).toStdString();
    const int debtor_line = row_of(bs->assets_table(), 0, QStringLiteral("    Flat B-202"));
    ASSERT_GE(debtor_line, 0);
    EXPECT_EQ(cell_text(bs->assets_table(), debtor_line, 1), QStringLiteral("Sundry Debtors"));
    save_theme_shots(bs.get(), QStringLiteral("balance_sheet_openings_differ"), [&] { bs->refresh(); });

    save_answer = env.path(QStringLiteral("bs.pdf"));
    export_by(*bs, bs->pdf_button());
    EXPECT_TRUE(read_pdf(save_answer).text().simplified().contains(said.simplified()))
        << read_pdf(save_answer).text().toStdString();
    save_answer = env.path(QStringLiteral("bs.xlsx"));
    export_by(*bs, bs->excel_button());
    const XlsxSheetRead sheet = read_xlsx(save_answer).first();
    QStringList column_a;
    for (int r = 1; r <= sheet.last_row; ++r)
        column_a << sheet.at(QStringLiteral("A%1").arg(r)).text;
    EXPECT_TRUE(column_a.contains(said)) << column_a.join(u'|').toStdString();
}
