/*
 * Shows one balance sheet report in two tables, each either grouped under headings or flat. load()
 * fetches the report, keeps it, fills both tables and writes the totals and the status line. A
 * change of format fills the tables again from the kept report without running it anew. Both
 * tables go through the same fill(), told apart by their rows, colour and natural side.
 */
#include "ui/reports/reports_page_balance_sheet.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <map>


void BalanceSheetPage::build_shell()
{
    // The base shell comes first, then the two panels are added. The four captions match the
    // columns that both layouts in fill() add.
    ReportBase::build_shell();
    const auto [assets, liabilities] = add_side_panels(
        {QStringLiteral("ASSETS"), theme::at(QStringLiteral("accent"))},
        {QStringLiteral("LIABILITIES & CAPITAL"), theme::at(QStringLiteral("warning"))},
        {QStringLiteral("Ledger"), QStringLiteral("Group"), QStringLiteral("Balance"), QStringLiteral("Side")});
    ast_table_ = assets.table;
    ast_total_ = assets.total;
    lib_table_ = liabilities.table;
    lib_total_ = liabilities.total;
    // Ledger names keep their width beside the groups they are under.
    for (QTableView* t : {static_cast<QTableView*>(ast_table_), static_cast<QTableView*>(lib_table_)})
        table_utils::fit_name_column(t, 0);
}

void BalanceSheetPage::extra_filters(QHBoxLayout* row)
{
    row->addWidget(widgets::make_label(QStringLiteral("Format")));
    fmt_combo_ = new QComboBox;
    fmt_combo_->addItem(QStringLiteral("Grouped"), QStringLiteral("grouped"));
    fmt_combo_->addItem(QStringLiteral("Flat"), QStringLiteral("flat"));
    fmt_combo_->setFixedHeight(30);
    // Connected after the items are added, since the first item put into an empty combo moves its
    // index from -1 to 0 and would fire this. Before the first load there is no report to draw, so
    // a change then does nothing; the next fill reads the combo itself. The totals do not depend
    // on the format and are left alone.
    connect(fmt_combo_, &QComboBox::currentIndexChanged, this, [this] {
        if (data())
            guarded(title(), [this] { fill_both(); });
    });
    row->addWidget(fmt_combo_);
}

// Needs a kept report: data() is used here unchecked, so callers test it or call keep() first.
void BalanceSheetPage::fill_both()
{
    fill(ast_table_, data()->assets, theme::at(QStringLiteral("accent")), QStringLiteral("Dr"));
    fill(lib_table_, data()->liabilities, theme::at(QStringLiteral("warning")), QStringLiteral("Cr"));
}

// natural_side is the side that counts as positive in this table, "Dr" for assets and "Cr" for
// liabilities. It matters for the group headings only; the ledger lines show the side they came
// with.
void BalanceSheetPage::fill(record_table::RecordTable* table, const QVector<BalanceSheetLine>& rows,
                            const QString& colour, const QString& natural_side)
{
    using record_table::Look;
    using record_table::RowsOf;
    // Compares the item's data, not its caption, so the caption can be reworded freely. Without a
    // combo the layout is grouped.
    const bool flat = fmt_combo_ && fmt_combo_->currentData().toString() == QLatin1String("flat");
    // Turned off for both layouts, as the table may have been left sortable by an earlier flat
    // view. Sorting by a header click would part grouped lines from their headings, so only the
    // flat branch goes on to make_sortable().
    table->setSortingEnabled(false);
    if (flat) {
        using L = BalanceSheetLine;
        table->show_rows(RowsOf<L>(rows)
                             .text([](const L& r) { return r.ledger; })
                             .text([](const L& r) { return r.group; })
                             .money([](const L& r) { return r.balance; }, Look{colour})
                             .text([](const L& r) { return r.side; }));
        table_utils::make_sortable(table);
        register_filter_target(table);
        return;
    }

    table->horizontalHeader()->setSortIndicatorShown(false);
    // Each group's heading line, then its lines in the order they came.
    struct Shown {
        QString ledger;
        QString group;
        double balance = 0.0;
        QString side;
        bool heading = false;
    };
    // Group names in plain code-unit order (upper case before lower case).
    std::map<QString, QVector<const BalanceSheetLine*>> groups;
    // The map holds pointers into rows, which must stay unchanged until the loop below has copied
    // the texts and figures out.
    for (const BalanceSheetLine& r : rows)
        groups[r.group].append(&r);
    const QString other_side = natural_side == QLatin1String("Dr") ? QStringLiteral("Cr") : QStringLiteral("Dr");
    QVector<Shown> shown;
    // One heading for each group and one line for each row: 10 rows in 3 groups make 13.
    shown.reserve(int(groups.size()) + rows.size());
    for (const auto& [group, lines] : groups) {
        double net = 0.0;
        for (const BalanceSheetLine* l : lines)
            net += l->side == natural_side ? l->balance : -l->balance;
        // Rounded before the sign is tested. With 0.30 Dr, 0.10 Cr and 0.20 Cr among the assets,
        // doubles leave a tiny negative rest, which would put a nil heading on the Cr side.
        net = round2(net);
        // The heading shows the net without its sign and lets the side tell it: among the assets
        // 500 Dr and 700 Cr net to -200, shown as 200 Cr. A net of zero stays on the natural side.
        shown.append({group, QString(), std::fabs(net), net >= 0 ? natural_side : other_side, true});
        for (const BalanceSheetLine* l : lines)
            shown.append({QStringLiteral("    ") + l->ledger, l->group, l->balance, l->side, false});
    }
    // The lines keep this order: a sort picked in the flat list does not apply.
    table->records()->sort(-1);
    const QString header_bg = theme::at(QStringLiteral("bg_input"));
    table->show_rows(RowsOf<Shown>(std::move(shown))
                         .text([](const Shown& s) { return s.ledger; })
                         .text([](const Shown& s) { return s.group; })
                         .money([](const Shown& s) { return s.balance; }, Look{colour})
                         .text([](const Shown& s) { return s.side; })
                         .row_look([header_bg](const Shown& s) {
                             return s.heading ? Look{{}, header_bg, true, {}} : Look{};
                         }));
}

void BalanceSheetPage::load()
{
    const QString as_of = as_of_text();
    const BalanceSheetReport& d = keep(rpt().balance_sheet(as_of));
    // Comes after keep(), as it reads the report through data().
    fill_both();
    ast_total_->setText(QStringLiteral("Total Assets: ") + fmt_money(d.total_assets));
    lib_total_->setText(QStringLiteral("Total Liabilities: ") + fmt_money(d.total_liabilities));
    // Above zero when assets are the larger: 1,000 against 990 gives 10.
    const double diff = round2(d.total_assets - d.total_liabilities);
    QString text = QString(QStringLiteral("As of: ") + as_of + QStringLiteral("  |  Assets: ") +
                           fmt_money(d.total_assets) + QStringLiteral("  |  Liabilities: ") +
                           fmt_money(d.total_liabilities) + QStringLiteral("  |  Diff: ") + fmt_money(diff))
                       .toHtmlEscaped();
    // The sheet balances on the line that names differing openings: said as
    // the trial balance says it.
    if (!d.notes.opening_difference.isEmpty())
        text += QStringLiteral("  |  <span style='color:") + theme::at(QStringLiteral("danger")) +
                QStringLiteral(";font-weight:bold'>") + d.notes.opening_difference.toHtmlEscaped() +
                QStringLiteral("</span>");
    if (!d.notes.left_out.isEmpty())
        text += QStringLiteral("  |  ") + d.notes.left_out.toHtmlEscaped();
    // Set outright, because a label left to guess could take text without tags as plain and show
    // its escapes as typed. For the same reason the figures and notes are escaped one by one, and
    // only the span around the opening difference is real markup.
    status()->setTextFormat(Qt::RichText);
    status()->setText(text);
}

// The same export function whichever format the combo shows.
BalanceSheetPage::Describe BalanceSheetPage::describe() const { return &report_export::balance_sheet_export; }
