/*
 * Lays out two ledger tables with their totals side by side and a net bar beneath, then fills them
 * all from one engine record for the chosen period. build_shell() has to run before load(),
 * because load() writes through the widget pointers that the shell stores in ui_. The record goes
 * through keep(), and everything shown is read from the reference it returns, so tables, totals,
 * net bar and status line agree with each other.
 */
#include "ui/reports/reports_page_profit_loss.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>


void ProfitLossPage::build_shell()
{
    ReportBase::build_shell();
    const auto [income, expenses] =
        add_side_panels({QStringLiteral("INCOME"), theme::at(QStringLiteral("success"))},
                        {QStringLiteral("EXPENSES"), theme::at(QStringLiteral("danger"))},
                        {QStringLiteral("Ledger"), QStringLiteral("Group"), QStringLiteral("Amount")});
    ui_.income_table = income.table;
    ui_.income_total = income.total;
    ui_.expense_table = expenses.table;
    ui_.expense_total = expenses.total;

    auto* net_bar = new QFrame;
    net_bar->setObjectName(QStringLiteral("card"));
    auto* nl = new QHBoxLayout(net_bar);
    nl->setContentsMargins(18, 10, 18, 10);
    ui_.net_caption = new QLabel(QStringLiteral("Net Profit"));
    ui_.net_caption->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold;"));
    nl->addWidget(ui_.net_caption);
    nl->addStretch();
    // Stays empty until load() gives it an amount and a colour.
    ui_.net_label = new QLabel;
    ui_.net_label->setStyleSheet(QStringLiteral("font-size:16px; font-weight:bold;"));
    nl->addWidget(ui_.net_label);
    body()->addWidget(net_bar);
}

// Both panels are filled here, so the order of the columns must match the Ledger, Group and Amount
// headers set in build_shell().
void ProfitLossPage::fill_table(record_table::RecordTable* table, const QVector<ProfitAndLossLine>& rows)
{
    using L = ProfitAndLossLine;
    table->show_rows(record_table::RowsOf<L>(rows)
                         .text([](const L& l) { return l.ledger; })
                         .text([](const L& l) { return l.group; })
                         .money([](const L& l) { return l.amount; }));
}

void ProfitLossPage::load()
{
    const auto [from, to] = period();
    const ProfitAndLossReport& d = keep(rpt().profit_and_loss(from, to));
    fill_table(ui_.income_table, d.income);
    fill_table(ui_.expense_table, d.expenses);
    // Flat lists in the engine's order: the row filter reaches them too.
    register_filter_target(ui_.income_table);
    register_filter_target(ui_.expense_table);
    ui_.income_total->setText(QStringLiteral("Total Income: ") + fmt_money(d.total_income));
    ui_.expense_total->setText(QStringLiteral("Total Expenses: ") + fmt_money(d.total_expense));
    // A loss is said once, by its caption; the amount under it is not negated again.
    const bool loss = to_cents(d.net_profit) < 0;
    // The colour follows the sign of the amount in cents, not that of the raw double. A result of
    // exactly zero is no loss and takes the success colour.
    const QString colour = theme::at(loss ? QStringLiteral("danger") : QStringLiteral("success"));
    ui_.net_caption->setText(d.net_caption());
    ui_.net_label->setText(fmt_money(d.net_amount()));
    // setStyleSheet() replaces the whole sheet, so the size and weight from build_shell() are
    // repeated here; with the colour alone the label would lose them.
    ui_.net_label->setStyleSheet(QStringLiteral("font-size:16px; font-weight:bold; color:") + colour + QStringLiteral(";"));
    status()->setText(QStringLiteral("Period: ") + date_format::format_iso(from) + QStringLiteral("  \u2192  ") +
                      date_format::format_iso(to) +
                      QStringLiteral("  |  Income: ") + fmt_money(d.total_income) + QStringLiteral("  |  Expenses: ") +
                      fmt_money(d.total_expense) + QStringLiteral("  |  ") + d.net_caption() + QStringLiteral(": ") +
                      fmt_money(d.net_amount()));
}

// Hands over the function's address without calling it, so nothing is prepared for export at this
// point.
ProfitLossPage::Describe ProfitLossPage::describe() const { return &report_export::profit_and_loss_export; }
