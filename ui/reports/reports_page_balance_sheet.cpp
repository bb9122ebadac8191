#include "ui/reports/reports_page_balance_sheet.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>

using table_utils::report_item;
using table_utils::report_number_item;

BalanceSheetPage::~BalanceSheetPage() = default;

void BalanceSheetPage::build_shell()
{
    ReportBase::build_shell();
    auto* split = new QSplitter(Qt::Horizontal);
    auto panel = [&](const QString& heading, const QString& colour, QTableWidget*& table, QLabel*& total) {
        const report_ui::Panel p = report_ui::make_panel(
            heading, colour,
            {QStringLiteral("Ledger"), QStringLiteral("Group"), QStringLiteral("Balance"), QStringLiteral("Side")});
        table = p.table;
        total = p.total;
        split->addWidget(p.card);
        connect(table, &QTableWidget::cellDoubleClicked, this, [this, t = table](int row, int) { drill(t, row); });
    };
    panel(QStringLiteral("ASSETS"), theme::at(QStringLiteral("accent")), ast_table_, ast_total_);
    panel(QStringLiteral("LIABILITIES & CAPITAL"), theme::at(QStringLiteral("warning")), lib_table_, lib_total_);
    body()->addWidget(split, 1);
}

void BalanceSheetPage::extra_filters(QHBoxLayout* row)
{
    row->addWidget(widgets::make_label(QStringLiteral("Format")));
    fmt_combo_ = new QComboBox;
    fmt_combo_->addItem(QStringLiteral("Grouped"), QStringLiteral("grouped"));
    fmt_combo_->addItem(QStringLiteral("Flat"), QStringLiteral("flat"));
    fmt_combo_->setFixedHeight(30);
    connect(fmt_combo_, &QComboBox::currentIndexChanged, this, [this] {
        if (data_)
            guarded(title(), [this] { fill_both(); });
    });
    row->addWidget(fmt_combo_);
}

void BalanceSheetPage::fill_both()
{
    fill(ast_table_, data_->assets, theme::at(QStringLiteral("accent")), QStringLiteral("Dr"));
    fill(lib_table_, data_->liabilities, theme::at(QStringLiteral("warning")), QStringLiteral("Cr"));
}

void BalanceSheetPage::fill(QTableWidget* table, const QVector<BalanceSheetLine>& rows, const QString& colour,
                            const QString& natural_side)
{
    const bool flat = fmt_combo_ && fmt_combo_->currentData().toString() == QLatin1String("flat");
    table->setSortingEnabled(false);
    if (flat) {
        {
            auto guard = table_utils::populating(table);
            table->setRowCount(int(rows.size()));
            for (int i = 0; i < rows.size(); ++i) {
                const BalanceSheetLine& r = rows[i];
                table->setItem(i, 0, report_item(r.ledger));
                table->setItem(i, 1, report_item(r.group));
                table->setItem(i, 2, report_number_item(fmt_money(r.balance), r.balance, colour));
                table->setItem(i, 3, report_item(r.side));
            }
        }
        table_utils::make_sortable(table);
        register_filter_target(table);
        return;
    }

    table->horizontalHeader()->setSortIndicatorShown(false);
    // Group names in plain code-unit order (upper case before lower case);
    // each group's lines in the order they came.
    std::map<QString, QVector<const BalanceSheetLine*>> groups;
    for (const BalanceSheetLine& r : rows)
        groups[r.group].append(&r);
    auto guard = table_utils::populating(table);
    table->setRowCount(int(groups.size() + rows.size()));
    const QColor header_bg(theme::at(QStringLiteral("bg_input")));
    const QString other_side = natural_side == QLatin1String("Dr") ? QStringLiteral("Cr") : QStringLiteral("Dr");
    int i = 0;
    for (const auto& [group, lines] : groups) {
        double net = 0.0;
        for (const BalanceSheetLine* l : lines)
            net += l->side == natural_side ? l->balance : -l->balance;
        net = round2(net);
        const QString side = net >= 0 ? natural_side : other_side;
        QTableWidgetItem* cells[] = {report_item(group, false, QString(), true),
                                     report_item(QString(), false, QString(), true),
                                     report_number_item(fmt_money(std::fabs(net)), std::fabs(net), colour, true),
                                     report_item(side, false, QString(), true)};
        for (int c = 0; c < 4; ++c) {
            cells[c]->setBackground(header_bg);
            table->setItem(i, c, cells[c]);
        }
        ++i;
        for (const BalanceSheetLine* l : lines) {
            table->setItem(i, 0, report_item(QStringLiteral("    ") + l->ledger));
            table->setItem(i, 1, report_item(QString()));
            table->setItem(i, 2, report_number_item(fmt_money(l->balance), l->balance, colour));
            table->setItem(i, 3, report_item(l->side));
            ++i;
        }
    }
}

void BalanceSheetPage::load()
{
    const QString as_of = as_of_text();
    data_ = std::make_unique<BalanceSheetReport>(rpt().balance_sheet(as_of));
    fill_both();
    const BalanceSheetReport& d = *data_;
    ast_total_->setText(QStringLiteral("Total Assets: ") + fmt_money(d.total_assets));
    lib_total_->setText(QStringLiteral("Total Liabilities: ") + fmt_money(d.total_liabilities));
    const double diff = round2(d.total_assets - d.total_liabilities);
    status()->setText(QStringLiteral("As of: ") + as_of + QStringLiteral("  |  Assets: ") + fmt_money(d.total_assets) +
                      QStringLiteral("  |  Liabilities: ") + fmt_money(d.total_liabilities) + QStringLiteral("  |  Diff: ") +
                      fmt_money(diff));
}

void BalanceSheetPage::drill(QTableWidget* table, int row)
{
    const QTableWidgetItem* it = table->item(row, 0);
    if (!it)
        return;
    drill_to_ledger(it->text(), QString(), as_of_text());
}

void BalanceSheetPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const auto& d, const CompanyRecord& c) {
        e.balance_sheet(d, c, path);
    });
}
