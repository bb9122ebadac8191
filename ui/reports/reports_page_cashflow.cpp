#include "ui/reports/reports_page_cashflow.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/reports_cashflow.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using table_utils::report_item;
using table_utils::report_number_item;

namespace {

// The "Expect by" cell keeps the stored period start under this role; the
// row's party ledger and direction under the next two.
constexpr int PERIOD_ROLE = Qt::UserRole;
constexpr int LEDGER_ROLE = Qt::UserRole + 1;
constexpr int KIND_ROLE = Qt::UserRole + 2;

const QString NOT_SCHEDULED = QStringLiteral("\u2014 not scheduled \u2014");

} // namespace

// The period picker of an "Expect by" cell, made when the cell is edited: a
// combo box on every row made a large society's worksheet take seconds. A
// choice is saved as soon as it is made.
class CashFlowPlanningPage::PeriodDelegate : public QStyledItemDelegate {
public:
    explicit PeriodDelegate(CashFlowPlanningPage* page) : QStyledItemDelegate(page), page_(page) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        combo->addItem(NOT_SCHEDULED, QString());
        for (const CashflowPeriod& p : std::as_const(page_->periods_))
            combo->addItem(p.label, p.start);
        // Editor data is set with signals blocked: a change is the user's choice.
        auto* self = const_cast<PeriodDelegate*>(this);
        connect(combo, &QComboBox::currentIndexChanged, self, [self, combo] { Q_EMIT self->commitData(combo); });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        const QSignalBlocker block(combo);
        select_combo_data_or_first(combo, index.data(PERIOD_ROLE));
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        if (page_->assign(index.row(), combo->currentData().toString(), combo->currentText()))
            return;
        // Not saved: the picker goes back to what is stored.
        setEditorData(editor, index);
    }

private:
    CashFlowPlanningPage* page_;
};

CashFlowPlanningPage::~CashFlowPlanningPage() = default;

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
    ws_ = table_utils::make_report_table({QStringLiteral("Party"), QStringLiteral("Direction"),
                                          QStringLiteral("Outstanding"), QStringLiteral("Expect by")});
    ws_->verticalHeader()->setDefaultSectionSize(36);
    QHeaderView* h = ws_->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Interactive);
    ws_->setColumnWidth(0, 150);
    h->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(3, QHeaderView::Stretch);
    ws_->setTextElideMode(Qt::ElideRight);
    ws_->setItemDelegateForColumn(3, new PeriodDelegate(this));
    ws_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked);
    left_lay->addWidget(ws_, 1);
    tail_lbl_ = new QLabel;
    tail_lbl_->setWordWrap(true);
    tail_lbl_->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                             QStringLiteral("; font-size:11px;"));
    left_lay->addWidget(tail_lbl_);

    auto [right, right_lay] = pane(QStringLiteral("PROJECTED CASH POSITION"));
    fc_ = table_utils::make_report_table({QStringLiteral("Period"), QStringLiteral("Expected In"),
                                          QStringLiteral("Expected Out"), QStringLiteral("Net"),
                                          QStringLiteral("Projected Cash")},
                                         {}); // every column sized to its text: nothing is squeezed to "1…"
    right_lay->addWidget(fc_, 1);

    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({500, 580});
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    body()->addWidget(split, 1);
}

void CashFlowPlanningPage::load()
{
    const QString as_of = as_of_text();
    const CashflowPlanner planner(rpt(), actor_);
    QVector<CashflowPeriod> periods = CashflowPlanner::cashflow_periods(as_of, HORIZON);
    auto read_items = std::make_unique<CashflowOpenItems>(planner.cashflow_open_items(as_of));
    const CashflowExpectations saved = planner.cashflow_get_expectations();
    // Everything read: from here on the page changes.
    periods_ = std::move(periods);
    refreshed_as_of_ = as_of;
    items_ = std::move(read_items);
    const CashflowOpenItems& items = *items_;

    struct WsRow {
        const CashflowOpenItem* item;
        QString kind;
    };
    QVector<WsRow> rows;
    for (const CashflowOpenItem& it : items.in.vital)
        rows.append({&it, QStringLiteral("IN")});
    for (const CashflowOpenItem& it : items.out.vital)
        rows.append({&it, QStringLiteral("OUT")});

    {
        auto guard = table_utils::populating(ws_);
        ws_->setRowCount(0);
        ws_->setRowCount(int(rows.size()));
        const QString success = theme::at(QStringLiteral("success"));
        const QString danger = theme::at(QStringLiteral("danger"));
        for (int i = 0; i < rows.size(); ++i) {
            const WsRow& r = rows[i];
            const bool in = r.kind == QLatin1String("IN");
            const Qt::ItemFlags read_only = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            QTableWidgetItem* cells[] = {
                report_item(r.item->party),
                report_item(in ? QStringLiteral("Receipt") : QStringLiteral("Payment"), false, in ? success : danger),
                report_number_item(fmt_money(r.item->amount), r.item->amount)};
            for (int c = 0; c < 3; ++c) {
                cells[c]->setFlags(read_only);
                ws_->setItem(i, c, cells[c]);
            }
            const QString stored = saved.value({r.item->ledger_id, r.kind});
            QString shown = NOT_SCHEDULED;
            for (const CashflowPeriod& p : std::as_const(periods_))
                if (!stored.isEmpty() && p.start == stored)
                    shown = p.label;
            auto* pick = report_item(shown);
            pick->setData(PERIOD_ROLE, shown == NOT_SCHEDULED ? QString() : stored);
            pick->setData(LEDGER_ROLE, r.item->ledger_id);
            pick->setData(KIND_ROLE, r.kind);
            pick->setToolTip(QStringLiteral("Click to choose when this is expected"));
            ws_->setItem(i, 3, pick);
        }
    }
    tail_lbl_->setText(QStringLiteral("Small items (~20% tail) auto-spread evenly \u2014 receipts ") +
                       fmt_money(items.in.tail) + QStringLiteral(", payments ") + fmt_money(items.out.tail) +
                       QStringLiteral("."));
    render_forecast(as_of);
}

bool CashFlowPlanningPage::assign(int row, const QString& period_start, const QString& label)
{
    QTableWidgetItem* cell = ws_->item(row, 3);
    if (!cell)
        return false;
    if (cell->data(PERIOD_ROLE).toString() == period_start)
        return true;
    const qint64 ledger_id = cell->data(LEDGER_ROLE).toLongLong();
    const QString kind = cell->data(KIND_ROLE).toString();
    const bool saved = guarded(title(), [&] {
        CashflowPlanner(rpt(), actor_).cashflow_set_expectation(ledger_id, kind, period_start);
        cell->setData(PERIOD_ROLE, period_start);
        cell->setText(label);
        // The worksheet shows the items and periods of the last refresh: the
        // projection stays on that date, whatever the date field shows now.
        render_forecast(refreshed_as_of_);
    });
    return saved;
}

void CashFlowPlanningPage::render_forecast(const QString& as_of)
{
    const CashflowPlanner planner(rpt(), actor_);
    auto forecast = std::make_unique<CashflowForecastReport>(
        items_ ? planner.cashflow_forecast(as_of, HORIZON, *items_) : planner.cashflow_forecast(as_of, HORIZON));
    data_ = std::move(forecast);
    const CashflowForecastReport& d = *data_;
    auto guard = table_utils::populating(fc_);
    fc_->setRowCount(int(d.rows.size()) + 1);
    fc_->setItem(0, 0, report_item(QStringLiteral("Opening cash"), false, QString(), true));
    for (int c = 1; c <= 3; ++c)
        fc_->setItem(0, c, report_item(QString()));
    fc_->setItem(0, 4, report_number_item(fmt_money(d.opening), d.opening, QString(), true));
    const QString success = theme::at(QStringLiteral("success"));
    const QString danger = theme::at(QStringLiteral("danger"));
    const QString primary = theme::at(QStringLiteral("text_primary"));
    for (int i = 0; i < d.rows.size(); ++i) {
        const CashflowForecastRow& r = d.rows[i];
        fc_->setItem(i + 1, 0, report_item(r.label));
        fc_->setItem(i + 1, 1, report_number_item(fmt_money(r.inflow), r.inflow));
        fc_->setItem(i + 1, 2, report_number_item(fmt_money(r.outflow), r.outflow));
        fc_->setItem(i + 1, 3, report_number_item(fmt_money(r.net), r.net, r.net >= 0 ? success : danger));
        fc_->setItem(i + 1, 4, report_number_item(fmt_money(r.closing), r.closing, r.closing < 0 ? danger : primary, true));
    }
    QString text = QStringLiteral("As on ") + as_of + QStringLiteral("  |  opening cash ") + fmt_money(d.opening);
    if (d.unscheduled_in != 0.0 || d.unscheduled_out != 0.0)
        text += QStringLiteral("   \u26A0 unscheduled: receipts ") + fmt_money(d.unscheduled_in) +
                QStringLiteral(", payments ") + fmt_money(d.unscheduled_out) + QStringLiteral(" \u2014 tick them above");
    status()->setText(text);
}

void CashFlowPlanningPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const auto& d, const CompanyRecord& c) {
        e.cash_flow(d, c, path);
    });
}
