#include "ui/reconciliation/bank_candidate_dialog.h"

#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Each row carries its voucher line id and matching-side amount on its date
// cell, so it follows the row through any sort.
constexpr int CAND_ID_ROLE = Qt::UserRole;
constexpr int CAND_AMOUNT_ROLE = Qt::UserRole + 1;

} // namespace

_FindCandidateDialog::_FindCandidateDialog(const QVector<Row>& candidates, const QString& sign, double amount,
                                           bool split, double tol, QWidget* parent)
    : QDialog(parent), split_mode(split), stmt_sign(sign), stmt_amount(std::isfinite(amount) ? amount : 0.0),
      tolerance(tol)
{
    setWindowTitle(split_mode ? QStringLiteral("Pick ledger entries that sum to the bank amount")
                              : QStringLiteral("Find a matching ledger entry"));
    setMinimumSize(680, 420);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);

    if (candidates.isEmpty()) {
        auto* none = new QLabel(split_mode ? QStringLiteral("No uncleared ledger entries on the matching side within "
                                                            "the date window.")
                                           : QStringLiteral("No uncleared ledger entries within \u00B17 days and ") +
                                                 bank_review::tolerance_text() +
                                                 QStringLiteral(" of this statement line."));
        none->setWordWrap(true);
        v->addWidget(none);
        auto* close = new QPushButton(QStringLiteral("Close"));
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(close);
        v->addLayout(row);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        return;
    }

    QLabel* header = nullptr;
    if (split_mode) {
        // Rich text on purpose; the amount is escaped like any inserted text.
        header = new QLabel(QStringLiteral("<b>%1</b> candidate(s) on the matching side. Tick the rows whose amounts "
                                           "together equal the bank line of <b>")
                                .arg(candidates.size()) +
                            fmt_money(stmt_amount).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")) +
                            QStringLiteral("</b>. Use Ctrl+click for multi-select."));
        header->setTextFormat(Qt::RichText);
    } else {
        header = new QLabel(QStringLiteral("%1 candidate(s) found. Select one to mark as cleared:").arg(candidates.size()));
        header->setTextFormat(Qt::PlainText);
    }
    header->setWordWrap(true);
    v->addWidget(header);

    _table = new QTableWidget(0, 5);
    _table->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Voucher #"), QStringLiteral("Type"),
                                       QStringLiteral("Narration"), QStringLiteral("Amount (Dr / Cr)")});
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (split_mode)
        _table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The narration takes the spare width; numbers and amounts stay whole.
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    _table->verticalHeader()->setDefaultSectionSize(40);
    _table->verticalHeader()->hide();
    const bool money_in = stmt_sign == QLatin1String("CR");
    {
        auto guard = table_utils::populating(_table);
        _table->setRowCount(int(candidates.size()));
        for (int i = 0; i < candidates.size(); ++i) {
            const Row& c = candidates[i];
            const double dr = c.real(u"dr_amount");
            const double cr = c.real(u"cr_amount");
            auto* date = new table_utils::DateTableItem(c.text(u"voucher_date"));
            date->setData(CAND_ID_ROLE, c.integer(u"id"));
            date->setData(CAND_AMOUNT_ROLE, money_in ? dr : cr);
            _table->setItem(i, 0, date);
            _table->setItem(i, 1, new QTableWidgetItem(c.text(u"voucher_number")));
            _table->setItem(i, 2, new QTableWidgetItem(c.text(u"voucher_type")));
            _table->setItem(i, 3, new QTableWidgetItem(c.text(u"narration")));
            _table->setItem(i, 4, new table_utils::NumericTableItem(dr != 0 ? QStringLiteral("Dr ") + fmt_money(dr)
                                                                            : QStringLiteral("Cr ") + fmt_money(cr),
                                                                    dr != 0 ? dr : cr));
        }
    }
    table_utils::make_sortable(_table);
    v->addWidget(_table);

    if (split_mode) {
        _total_lbl = new QLabel;
        _total_lbl->setStyleSheet(bank_review::style("text_secondary", "font-size:12px; padding:6px 0;"));
        v->addWidget(_total_lbl);
        connect(_table, &QTableWidget::itemSelectionChanged, this, [this] { _refresh_total(); });
    }

    _ok_btn = bank_review::add_dialog_buttons(this, v, QStringLiteral("Match Selected"));
    guarded_connect(_ok_btn, &QPushButton::clicked, this, [this] { _on_ok(); });
    if (split_mode)
        _refresh_total();
}

QList<int> _FindCandidateDialog::selected_rows() const
{
    QList<int> out;
    if (!_table)
        return out;
    for (const QModelIndex& i : _table->selectionModel()->selectedRows())
        out.append(i.row());
    return out;
}

void _FindCandidateDialog::_refresh_total()
{
    if (!_table || !_total_lbl)
        return;
    const QList<int> rows = selected_rows();
    double total = 0;
    for (int r : rows)
        total += _table->item(r, 0)->data(CAND_AMOUNT_ROLE).toDouble();
    if (rows.isEmpty()) {
        _total_lbl->setText(QStringLiteral("Selected: 0 rows \u00B7 target ") + fmt_money(stmt_amount));
        _ok_btn->setEnabled(false);
        return;
    }
    const double diff = total - stmt_amount;
    // On the amounts as stored: a difference of exactly the tolerance matches.
    const bool ok = std::abs(diff) <= tolerance + 1e-9;
    const QString status = ok ? QStringLiteral("matches \u2713")
                              : diff < 0 ? QStringLiteral("short by ") + fmt_money(-diff)
                                         : QStringLiteral("over by ") + fmt_money(diff);
    _total_lbl->setText(QStringLiteral("Selected: %1 row(s) \u00B7 sum ").arg(rows.size()) + fmt_money(total) +
                        QStringLiteral(" vs target ") + fmt_money(stmt_amount) + QStringLiteral(" \u2014 ") + status);
    _total_lbl->setStyleSheet(
        bank_review::style(ok ? "success" : "danger", "font-size:12px; font-weight:bold; padding:6px 0;"));
    _ok_btn->setEnabled(ok);
}

void _FindCandidateDialog::_on_ok()
{
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) {
        bank_review::tell(this, ask, QMessageBox::Warning, QStringLiteral("Pick one"),
                          QStringLiteral("Select a candidate row first."));
        return;
    }
    if (split_mode) {
        QVector<qint64> ids;
        for (int r : rows)
            ids.append(_table->item(r, 0)->data(CAND_ID_ROLE).toLongLong());
        Q_EMIT picked_many(ids);
    } else {
        Q_EMIT picked(_table->item(rows.first(), 0)->data(CAND_ID_ROLE).toLongLong());
    }
    accept();
}
