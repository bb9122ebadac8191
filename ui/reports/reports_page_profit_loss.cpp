#include "ui/reports/reports_page_profit_loss.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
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
    inc_table_ = income.table;
    inc_total_ = income.total;
    exp_table_ = expenses.table;
    exp_total_ = expenses.total;

    auto* net_bar = new QFrame;
    net_bar->setObjectName(QStringLiteral("card"));
    auto* nl = new QHBoxLayout(net_bar);
    nl->setContentsMargins(18, 10, 18, 10);
    net_caption_ = new QLabel(QStringLiteral("Net Profit"));
    net_caption_->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold;"));
    nl->addWidget(net_caption_);
    nl->addStretch();
    net_lbl_ = new QLabel;
    net_lbl_->setStyleSheet(QStringLiteral("font-size:16px; font-weight:bold;"));
    nl->addWidget(net_lbl_);
    body()->addWidget(net_bar);
}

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
    fill_table(inc_table_, d.income);
    fill_table(exp_table_, d.expenses);
    // Flat lists in the engine's order: the row filter reaches them too.
    register_filter_target(inc_table_);
    register_filter_target(exp_table_);
    inc_total_->setText(QStringLiteral("Total Income: ") + fmt_money(d.total_income));
    exp_total_->setText(QStringLiteral("Total Expenses: ") + fmt_money(d.total_expense));
    // A loss is said once, by its caption; the amount under it is not negated again.
    const bool loss = to_cents(d.net_profit) < 0;
    const QString colour = theme::at(loss ? QStringLiteral("danger") : QStringLiteral("success"));
    net_caption_->setText(d.net_caption());
    net_lbl_->setText(fmt_money(d.net_amount()));
    net_lbl_->setStyleSheet(QStringLiteral("font-size:16px; font-weight:bold; color:") + colour + QStringLiteral(";"));
    status()->setText(QStringLiteral("Period: ") + from + QStringLiteral("  \u2192  ") + to +
                      QStringLiteral("  |  Income: ") + fmt_money(d.total_income) + QStringLiteral("  |  Expenses: ") +
                      fmt_money(d.total_expense) + QStringLiteral("  |  ") + d.net_caption() + QStringLiteral(": ") +
                      fmt_money(d.net_amount()));
}

ProfitLossPage::Writers ProfitLossPage::writers() const
{
    return {&ExcelExporter::profit_and_loss, &PDFExporter::profit_and_loss};
}
