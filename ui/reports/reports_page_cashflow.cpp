/*
 * Lets the user give each large open receipt or payment an expected period and shows the cash
 * position projected from those choices. The shell builds two tables side by side; a load then
 * reads periods, open items and saved choices, fills the worksheet on the left and draws the
 * forecast on the right. A pick in a worksheet cell goes from the delegate to assign(), which
 * saves it, changes the line in place and draws the forecast again. The periods, items, lines and
 * date kept between these calls come from one load and must be replaced together. The last
 * forecast drawn is also the one exported.
 */
#include "ui/reports/reports_page_cashflow.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/reports/reports_cashflow.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Serves both as the picker's first entry and as the text of a cell without a period, so the cell
// reads the same whether it is being edited or not.
const QString NOT_SCHEDULED = QStringLiteral("\u2014 not scheduled \u2014");

} // namespace

// The period picker of an "Expect by" cell, made when the cell is edited: a
// combo box on every row made a large society's worksheet take seconds. A
// choice is saved as soon as it is made.
class CashFlowPlanningPage::PeriodDelegate : public QStyledItemDelegate {
public:
    // The page is also the QObject parent: a view does not take ownership of its delegate, so the
    // page deletes it.
    explicit PeriodDelegate(CashFlowPlanningPage* page) : QStyledItemDelegate(page), page_(page) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        // An empty period start stands for "not scheduled" throughout: here, in the worksheet
        // lines and in what assign() saves. Choosing this entry therefore clears an earlier choice
        // by the same path as any other pick.
        combo->addItem(NOT_SCHEDULED, QString());
        for (const CashflowPeriod& p : std::as_const(page_->periods_))
            combo->addItem(p.label, p.start);
        // Editor data is set with signals blocked: a change is the user's choice.
        auto* self = const_cast<PeriodDelegate*>(this);
        // Connected only after the entries are in: the first one added moves the current index
        // from -1 to 0, which would otherwise count as a choice and commit at once. The cast is
        // needed because createEditor() is const while emitting commitData is not.
        connect(combo, &QComboBox::currentIndexChanged, self, [self, combo] { Q_EMIT self->commitData(combo); });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        const QSignalBlocker block(combo);
        // The row is the view's, which stored_period() maps to its line. A line with no period has
        // an empty start, the data of the first entry.
        select_combo_data_or_first(combo, page_->stored_period(index.row()));
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        // Also reached when the editor loses focus or closes, after the pick itself was committed;
        // assign() then finds the same period stored and returns true without saving again.
        if (page_->assign(index.row(), combo->currentData().toString(), combo->currentText()))
            return;
        // Not saved: the picker goes back to what is stored.
        setEditorData(editor, index);
    }

private:
    CashFlowPlanningPage* page_;
};

QLabel* CashFlowPlanningPage::mini(const QString& text)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size:10px; font-weight:bold; letter-spacing:1px; color:") +
                     theme::at(QStringLiteral("text_secondary")) + QStringLiteral(";"));
    return l;
}

void CashFlowPlanningPage::build_shell()
{
    ReportBase::build_shell();
    auto* split = new QSplitter(Qt::Horizontal);
    // Hands back the layout with the card, so that the caller adds its table below the caption.
    // The card has no parent until the splitter takes it.
    auto pane = [](const QString& caption) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("card"));
        auto* lay = new QVBoxLayout(card);
        lay->setContentsMargins(12, 10, 12, 10);
        lay->setSpacing(4);
        lay->addWidget(mini(caption));
        return std::pair{card, lay};
    };

    auto [left, left_lay] = pane(QStringLiteral("PLAN THE BIG ITEMS  (\u224880% of receipts & payments)"));
    ws_ = table_utils::make_report_view({QStringLiteral("Party"), QStringLiteral("Direction"),
                                          QStringLiteral("Outstanding"), QStringLiteral("Expect by")});
    ws_->verticalHeader()->setDefaultSectionSize(36);
    QHeaderView* h = ws_->horizontalHeader();
    // The party column starts at 150 pixels and can be dragged; the last column takes up whatever
    // width is left, which gives the picker its room.
    h->setSectionResizeMode(0, QHeaderView::Interactive);
    ws_->setColumnWidth(0, 150);
    h->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(3, QHeaderView::Stretch);
    ws_->setTextElideMode(Qt::ElideRight);
    ws_->setItemDelegateForColumn(3, new PeriodDelegate(this));
    // CurrentChanged opens the picker as soon as its cell becomes the current one, by mouse or
    // keyboard; the other two triggers reopen it on a cell that is already current.
    ws_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked);
    left_lay->addWidget(ws_, 1);
    tail_lbl_ = new QLabel;
    tail_lbl_->setWordWrap(true);
    tail_lbl_->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                             QStringLiteral("; font-size:11px;"));
    left_lay->addWidget(tail_lbl_);

    auto [right, right_lay] = pane(QStringLiteral("PROJECTED CASH POSITION"));
    fc_ = table_utils::make_report_view({QStringLiteral("Period"), QStringLiteral("Expected In"),
                                          QStringLiteral("Expected Out"), QStringLiteral("Net"),
                                          QStringLiteral("Projected Cash")},
                                         {}); // every column sized to its text: nothing is squeezed to "1…"
    right_lay->addWidget(fc_, 1);

    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({500, 580});
    // The sizes above set the first split; equal factors then share later changes of width between
    // both panes.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    body()->addWidget(split, 1);
}

void CashFlowPlanningPage::load()
{
    // All reads go into locals first, so a read that throws leaves the page with the periods,
    // items and lines of the previous load, still matching one another.
    const QString as_of = as_of_text();
    const CashflowPlanner planner(session_);
    QVector<CashflowPeriod> periods = CashflowPlanner::cashflow_periods(as_of, HORIZON);
    auto read_items = std::make_unique<CashflowOpenItems>(planner.cashflow_open_items(as_of));
    const CashflowExpectations saved = planner.cashflow_get_expectations();
    // Everything read: from here on the page changes.
    periods_ = std::move(periods);
    refreshed_as_of_ = as_of;
    items_ = std::move(read_items);
    const CashflowOpenItems& items = *items_;

    auto lines = std::make_shared<QVector<WorksheetLine>>();
    for (const auto& [kind, vital] : {std::pair{QStringLiteral("IN"), &items.in.vital},
                                      std::pair{QStringLiteral("OUT"), &items.out.vital}}) {
        for (const CashflowOpenItem& it : *vital) {
            // The key needs the direction as well as the ledger, so receipts and payments of one
            // ledger keep separate choices. No saved choice gives an empty string.
            const QString stored = saved.value({it.ledger_id, kind});
            bool offered = false;
            // A saved choice counts only if it is the start of a period now on offer. With periods
            // starting at A and B, a stored A is kept, while a stored C becomes empty and the line
            // shows as not scheduled; the saved value itself is not touched here.
            for (const CashflowPeriod& p : std::as_const(periods_))
                offered = offered || (!stored.isEmpty() && p.start == stored);
            lines->append({it, kind, offered ? stored : QString()});
        }
    }
    // Kept writable by the page while the table gets it as const: assign() edits a line here and
    // the table's label function reads the new period from it.
    ws_lines_ = lines;
    using record_table::Look;
    using W = WorksheetLine;
    const QString success = theme::at(QStringLiteral("success"));
    const QString danger = theme::at(QStringLiteral("danger"));
    // The label of a line's period, read as the line is painted: a choice
    // changes it in place.
    const auto label_of = [this](const W& w) {
        for (const CashflowPeriod& p : std::as_const(periods_))
            if (!w.stored.isEmpty() && p.start == w.stored)
                return p.label;
        return NOT_SCHEDULED;
    };
    // The columns follow the order of the headers given in build_shell(); the period must stay in
    // column 3, where the delegate is set.
    ws_->show_rows(
        record_table::RowsOf<W>(std::shared_ptr<const QVector<W>>(lines))
            .text([](const W& w) { return w.item.party; })
            .text([](const W& w) { return w.kind == QLatin1String("IN") ? QStringLiteral("Receipt") : QStringLiteral("Payment"); },
                  [success, danger](const W& w) { return Look{w.kind == QLatin1String("IN") ? success : danger}; })
            .money([](const W& w) { return w.item.amount; })
            .text(label_of, Look{{}, {}, false, QStringLiteral("Click to choose when this is expected")})
            .editable());
    tail_lbl_->setText(QStringLiteral("Small items (~20% tail) auto-spread evenly \u2014 receipts ") +
                       fmt_money(items.in.tail) + QStringLiteral(", payments ") + fmt_money(items.out.tail) +
                       QStringLiteral("."));
    // Comes last because the forecast is worked out from the items stored above.
    render_forecast(as_of);
}

QString CashFlowPlanningPage::stored_period(int row) const
{
    // The view's row is not the line's index once the table is sorted, so it is mapped back first.
    // A row without a line gives an empty string, the same as an unscheduled one.
    const int line = ws_->records()->source_row(row);
    return ws_lines_ && line >= 0 && line < ws_lines_->size() ? ws_lines_->at(line).stored : QString();
}

bool CashFlowPlanningPage::assign(int row, const QString& period_start, const QString& label)
{
    Q_UNUSED(label);
    const int line = ws_->records()->source_row(row);
    if (!ws_lines_ || line < 0 || line >= ws_lines_->size())
        return false;
    WorksheetLine& w = (*ws_lines_)[line];
    if (w.stored == period_start)
        return true;
    // The order matters: the line changes only once the save has returned, so after a failed save
    // it still holds the old period, and the delegate sets the picker back to that.
    const bool saved = guarded(title(), [&] {
        CashflowPlanner(session_).cashflow_set_expectation(w.item.ledger_id, w.kind, period_start);
        w.stored = period_start;
        ws_->records()->cells_changed();
        // The worksheet shows the items and periods of the last refresh: the
        // projection stays on that date, whatever the date field shows now.
        render_forecast(refreshed_as_of_);
    });
    return saved;
}

void CashFlowPlanningPage::render_forecast(const QString& as_of)
{
    const CashflowPlanner planner(session_);
    // Reuses the items of the last load, so that a pick does not read them again; without any, the
    // planner is called without them. The result is built before the old one is replaced, so a
    // throw leaves the shown forecast as it was.
    auto forecast = std::make_unique<CashflowForecastReport>(
        items_ ? planner.cashflow_forecast(as_of, HORIZON, *items_) : planner.cashflow_forecast(as_of, HORIZON));
    data_ = std::move(forecast);
    const CashflowForecastReport& d = *data_;
    // The opening cash, then each period.
    struct Line {
        CashflowForecastRow row;
        bool opening = false;
    };
    // The opening cash travels in the closing field: an opening of 5,000 becomes a row with three
    // zeros and 5,000, of which only the last column shows an amount.
    QVector<Line> lines{{CashflowForecastRow{QStringLiteral("Opening cash"), 0, 0, 0, d.opening}, true}};
    for (const CashflowForecastRow& r : d.rows)
        lines.append({r, false});
    using record_table::Look;
    const QString success = theme::at(QStringLiteral("success"));
    const QString danger = theme::at(QStringLiteral("danger"));
    const QString primary = theme::at(QStringLiteral("text_primary"));
    // The opening line shows its cash alone.
    const auto amount = [](double CashflowForecastRow::*field) {
        // Blank only for the opening line; a period with nothing expected still shows its zero as
        // money. The number itself comes from the function below, apart from its text.
        return [field](const Line& l) { return l.opening ? QString() : fmt_money(l.row.*field); };
    };
    const auto value = [](double CashflowForecastRow::*field) { return [field](const Line& l) { return l.row.*field; }; };
    fc_->show_rows(
        record_table::RowsOf<Line>(std::move(lines))
            .text([](const Line& l) { return l.row.label; }, [](const Line& l) { return Look{{}, {}, l.opening, {}}; })
            .number(value(&CashflowForecastRow::inflow), amount(&CashflowForecastRow::inflow))
            .number(value(&CashflowForecastRow::outflow), amount(&CashflowForecastRow::outflow))
            .number(value(&CashflowForecastRow::net), amount(&CashflowForecastRow::net),
                    [success, danger](const Line& l) {
                        // A net of exactly zero takes the success colour.
                        return Look{l.opening ? QString() : (l.row.net >= 0 ? success : danger)};
                    })
            .money([](const Line& l) { return l.row.closing; },
                   [danger, primary](const Line& l) {
                       // Only a period's cash is coloured by its sign: -500 at the end of a period
                       // shows in the danger colour, while an opening of -500 gets no colour of
                       // its own.
                       return l.opening ? Look{{}, {}, true, {}}
                                        : Look{l.row.closing < 0 ? danger : primary, {}, true, {}};
                   }));
    QString text = QStringLiteral("As on ") + date_format::format_iso(as_of) + QStringLiteral("  |  opening cash ") + fmt_money(d.opening);
    // One side is enough for the warning, and both amounts are then shown: nothing unscheduled in
    // and 300 out prints zero receipts and 300 payments.
    if (d.unscheduled_in != 0.0 || d.unscheduled_out != 0.0)
        text += QStringLiteral("   \u26A0 unscheduled: receipts ") + fmt_money(d.unscheduled_in) +
                QStringLiteral(", payments ") + fmt_money(d.unscheduled_out) + QStringLiteral(" \u2014 tick them above");
    status()->setText(text);
}

ReportBase::ExportWrite CashFlowPlanningPage::export_write() const
{
    // Exports the forecast as last drawn, with the choices made since the load, rather than
    // working it out again for the date field. The pointer is null until a first forecast has been
    // drawn.
    return export_described(data_.get(), &report_export::cash_flow_export);
}
