/*
 * Lets the user choose book entries for one bank statement line and hands out their ids by signal.
 * In single mode the button emits one id; in split mode each change of selection runs
 * refresh_total, which adds up the chosen amounts and enables the button only while the sum is
 * within the tolerance. Both modes read the selection through selected_rows, whose numbers are
 * indexes into candidates_. on_ok emits first and accepts afterwards.
 */
#include "ui/reconciliation/bank_candidate_dialog.h"

#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/reconciliation/candidate_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// The candidates are copied, so the indexes stay valid whatever becomes of the caller's list. An
// infinite or NaN amount is replaced by 0, since no comparison with the target would work on it.
FindCandidateDialog::FindCandidateDialog(const QVector<OpenBookLine>& candidates, const QString& sign, double amount,
                                           bool split, double tol, QWidget* parent)
    : QDialog(parent), split_mode(split), stmt_sign(sign), stmt_amount(std::isfinite(amount) ? amount : 0.0),
      tolerance(tol), candidates_(candidates)
{
    setWindowTitle(split_mode ? QStringLiteral("Pick ledger entries that sum to the bank amount")
                              : QStringLiteral("Find a matching ledger entry"));
    setMinimumSize(680, 420);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);

    // Returns before the table, the total and the match button exist, so these pointers stay null;
    // selected_rows and refresh_total check for that.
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
    // The spaces inside the amount become non-breaking, so that word wrap cannot split the figure
    // over two lines.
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

    table_view = reco_candidates::candidate_table(candidates, QStringLiteral("Amount (Dr / Cr)"));
    if (split_mode)
        table_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The narration takes the spare width; numbers and amounts stay whole,
    // fitted to the rows in view and the next few dozen.
    table_utils::fit_columns(table_view, {0, 1, 2, 4});
    table_view->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    table_view->verticalHeader()->setDefaultSectionSize(40);
    table_view->verticalHeader()->hide();
    // Once sorted, a row's position on screen no longer tells its place in candidates_, so the
    // selection has to be read through selected_candidates.
    table_utils::make_sortable(table_view);
    v->addWidget(table_view);

    if (split_mode) {
        total_lbl = new QLabel;
        total_lbl->setStyleSheet(bank_review::style("text_secondary", "font-size:12px; padding:6px 0;"));
        v->addWidget(total_lbl);
        // A view gets a new selection model whenever its model is set, so this connection has to
        // come after the table is complete.
        connect(table_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { refresh_total(); });
    }

    // Must exist before the first refresh_total below, which switches it. That call is made by
    // hand because no selection has changed yet, and it leaves the button disabled from the start.
    ok_btn = bank_review::add_dialog_buttons(this, v, QStringLiteral("Match Selected"));
    guarded_connect(ok_btn, &QPushButton::clicked, this, [this] { on_ok(); });
    if (split_mode)
        refresh_total();
}

QList<int> FindCandidateDialog::selected_rows() const
{
    return table_view ? reco_candidates::selected_candidates(table_view) : QList<int>();
}

// A "CR" line of 500 is compared with a candidate's dr_amount; any other sign takes cr_amount. The
// index is not checked and must come from selected_rows.
double FindCandidateDialog::side_amount(int candidate) const
{
    // Money in is paired with the books' debits.
    const OpenBookLine& c = candidates_[candidate];
    return stmt_sign == QLatin1String("CR") ? c.dr_amount : c.cr_amount;
}

void FindCandidateDialog::refresh_total()
{
    if (!table_view || !total_lbl)
        return;
    const QList<int> rows = selected_rows();
    double total = 0;
    for (int r : rows)
        total += side_amount(r);
    // Handled apart from the sum: with a target of 0 an empty selection would otherwise count as a
    // match.
    if (rows.isEmpty()) {
        total_lbl->setText(QStringLiteral("Selected: 0 rows \u00B7 target ") + fmt_money(stmt_amount));
        ok_btn->setEnabled(false);
        return;
    }
    // Negative means too little is selected. With a target of 1000 and a tolerance of 1, 600 +
    // 399.50 gives -0.50 and matches, while 600 + 300 gives -100 and reads "short by". The added
    // 1e-9 absorbs the rounding of doubles, where 0.1 + 0.2 comes out slightly above 0.3.
    const double diff = total - stmt_amount;
    // On the amounts as stored: a difference of exactly the tolerance matches.
    const bool ok = std::abs(diff) <= tolerance + 1e-9;
    const QString status = ok ? QStringLiteral("matches \u2713")
                              : diff < 0 ? QStringLiteral("short by ") + fmt_money(-diff)
                                         : QStringLiteral("over by ") + fmt_money(diff);
    total_lbl->setText(QStringLiteral("Selected: %1 row(s) \u00B7 sum ").arg(rows.size()) + fmt_money(total) +
                        QStringLiteral(" vs target ") + fmt_money(stmt_amount) + QStringLiteral(" \u2014 ") + status);
    total_lbl->setStyleSheet(
        bank_review::style(ok ? "success" : "danger", "font-size:12px; font-weight:bold; padding:6px 0;"));
    ok_btn->setEnabled(ok);
}

void FindCandidateDialog::on_ok()
{
    const QList<int> rows = selected_rows();
    // Needed in single mode above all, where the button is not tied to the selection and
    // rows.first() requires a row.
    if (rows.isEmpty()) {
        bank_review::tell(this, ask, QMessageBox::Warning, QStringLiteral("Pick one"),
                          QStringLiteral("Select a candidate row first."));
        return;
    }
    if (split_mode) {
        QVector<qint64> ids;
        for (int r : rows)
            ids.append(candidates_[r].id);
        Q_EMIT picked_many(ids);
    } else {
        Q_EMIT picked(candidates_[rows.first()].id);
    }
    accept();
}
