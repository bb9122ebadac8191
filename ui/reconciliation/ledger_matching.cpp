// Matching a party statement line by hand (to one book entry, or to several
// that sum to it) and booking a missing entry through the voucher form.

#include "ui/reconciliation/ledger_reconciliation_page.h"

#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/navigator.h"
#include "ui/reconciliation/candidate_table.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The candidates' table: date, voucher, type, narration and the entry's own
// side and amount, the columns sharing the width.
RecordTable* ledgermatch_table(const QVector<OpenBookLine>& candidates)
{
    RecordTable* t = reco_candidates::candidate_table(candidates, QStringLiteral("Amount"));
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return t;
}

// Cancel and "Match Selected" at the right; returns the match button.
QPushButton* ledgermatch_buttons(QDialog& dialog, QVBoxLayout* into)
{
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* match = new QPushButton(QStringLiteral("Match Selected"));
    match->setObjectName(QStringLiteral("btn_primary"));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(match);
    into->addLayout(row);
    // Only Cancel is wired here; the match button gets its action in run_match_dialog.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return match;
}

} // namespace

// Matches the line to one entry: the engine lists the candidates, the user picks a row, and
// run_match_dialog runs the lambda below and refreshes the review. `candidates` has to live until
// the dialog ends, since the picked rows are places in it.
void LedgerReconciliationPage::_on_find_candidate(const StatementLineRecord& stmt_line)
{
    if (!_statement_id || !may_edit(QStringLiteral("match a statement line")))
        return;
    const OpenBookLines candidates =
        reconciler.candidate_book_lines(*_ledger_id, stmt_line.txn_date, stmt_line.amount,
                                        stmt_line.sign, _sign_mode);
    if (candidates.isEmpty()) {
        // The window in this text is written by hand, while the call above leaves out the
        // arguments that the split search passes as 7 and 1.0. A change to the window has to be
        // made here too.
        tell(QMessageBox::Information, QStringLiteral("No candidates"),
             QStringLiteral("No uncleared book entries within \u00B17 days / \u00B1") + money_symbol() +
                 fmt_amount(1.0) + QStringLiteral(" of this line."));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Find a matching book entry"));
    dialog.setMinimumSize(620, 360);
    auto* v = new QVBoxLayout(&dialog);
    v->addWidget(new QLabel(QStringLiteral("%1 candidate(s):").arg(candidates.size())));
    RecordTable* table = ledgermatch_table(candidates);
    v->addWidget(table);
    QPushButton* match = ledgermatch_buttons(dialog, v);
    // Sorting may reorder the rows on screen, because selected_candidates returns places in
    // `candidates` and not screen positions.
    table_utils::make_sortable(table);

    const qint64 line_id = stmt_line.id;
    run_match_dialog(dialog, match, [&] {
        const QList<int> rows = reco_candidates::selected_candidates(table);
        if (rows.isEmpty()) {
            tell(QMessageBox::Warning, QStringLiteral("Pick one"), QStringLiteral("Select a candidate row first."),
                 &dialog);
            return false;
        }
        // One line gets one entry here, so the first selected row counts. If the engine throws,
        // run_match_dialog reports it and keeps the dialog open.
        reconciler.manual_match(line_id, candidates[rows.first()].id, actor_);
        return true;
    });
}

// Matches the line to several entries that add up to it. refresh_total recomputes the sum on each
// selection change and enables the match button only while the sum fits; the ids then go to
// manual_match_many in one call.
void LedgerReconciliationPage::_on_split_match(const StatementLineRecord& stmt_line)
{
    if (!_statement_id || !may_edit(QStringLiteral("match a statement line")))
        return;
    const OpenBookLines candidates =
        reconciler.candidate_book_lines(*_ledger_id, stmt_line.txn_date, stmt_line.amount,
                                        stmt_line.sign, _sign_mode, 7, 1.0, true);
    if (candidates.isEmpty()) {
        tell(QMessageBox::Information, QStringLiteral("No candidates"),
             QStringLiteral("No uncleared book entries on the matching side within the date window."));
        return;
    }
    const double stmt_amount = stmt_line.amount;
    // The side the statement's sign mode pairs the line with.
    const bool use_cr = party_side(_sign_mode, stmt_line.sign) == QLatin1String("CR");
    // The sum may miss the line by this much either way, limits included: a line of 1,000.00
    // accepts 999.00 to 1,001.00.
    constexpr double TOL = 1.0;

    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Pick book entries that sum to the statement line"));
    dialog.setMinimumSize(660, 440);
    auto* v = new QVBoxLayout(&dialog);
    auto* header = new QLabel(QStringLiteral("<b>%1</b> candidate(s). Tick the rows whose amounts together equal <b>")
                                  .arg(candidates.size()) +
                              fmt_money(stmt_amount).toHtmlEscaped() +
                              QStringLiteral("</b> (Ctrl+click for multi-select)."));
    header->setTextFormat(Qt::RichText);
    v->addWidget(header);
    RecordTable* table = ledgermatch_table(candidates);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->addWidget(table);
    auto* total = new QLabel;
    v->addWidget(total);
    QPushButton* match = ledgermatch_buttons(dialog, v);
    match->setEnabled(false);

    const auto refresh_total = [&] {
        const QList<int> rows = reco_candidates::selected_candidates(table);
        double picked = 0.0;
        // Adds the column of the line's own side and not own_side(): with use_cr, an entry of cr
        // 400 adds 400, while one standing only on the debit side would add 0.
        for (int r : rows)
            picked += (use_cr ? candidates[r].cr_amount : candidates[r].dr_amount);
        const double diff = picked - stmt_amount;
        // For a line of 1,000.00, picks of 600 and 350 leave diff at -50, "short by" 50; picks of
        // 600 and 400.50 leave 0.50 and match. The test for an empty selection matters for small
        // lines: picking nothing for a line of 0.80 would otherwise be within TOL.
        const bool within = !rows.isEmpty() && std::abs(diff) <= TOL;
        const QString status = within   ? QStringLiteral("matches \u2713")
                               : diff < 0 ? QStringLiteral("short by ") + fmt_money(-diff)
                                          : QStringLiteral("over by ") + fmt_money(diff);
        total->setText(QStringLiteral("Selected %1 row(s) \u00B7 sum ").arg(rows.size()) + fmt_money(picked) +
                       QStringLiteral(" vs ") + fmt_money(stmt_amount) + QStringLiteral(" \u2014 ") + status);
        total->setStyleSheet(QStringLiteral("color:") +
                             theme::at(within ? QStringLiteral("success") : QStringLiteral("danger")) +
                             QStringLiteral("; font-size:12px; font-weight:bold; padding:6px 0;"));
        match->setEnabled(within);
    };
    guarded_connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, &dialog, refresh_total);
    // Run once by hand, so that the label has its text and colour before the first selection
    // change.
    refresh_total();

    const qint64 line_id = stmt_line.id;
    run_match_dialog(dialog, match, [&] {
        QVector<qint64> ids;
        for (int r : reco_candidates::selected_candidates(table))
            ids << candidates[r].id;
        reconciler.manual_match_many(line_id, ids, actor_);
        return true;
    });
}

// The shared end of both match dialogs. try_match returns false when it has already told the user
// what is missing, throws when the match fails, and returns true once it is made; only then is the
// dialog accepted and, after it has closed, the review filled again. The lambdas refer to locals
// here and in the callers, so run_dialog must not return before the dialog is done.
void LedgerReconciliationPage::run_match_dialog(QDialog& dialog, QPushButton* match,
                                                const std::function<bool()>& try_match)
{
    bool matched = false;
    guarded_connect(match, &QPushButton::clicked, &dialog, [&] {
        try {
            if (!try_match())
                return;
        } catch (const std::exception& e) {
            // The dialog stays open for another choice.
            tell(QMessageBox::Critical, QStringLiteral("Match failed"), error_text(e), &dialog);
            return;
        }
        matched = true;
        dialog.accept();
    });
    run_dialog(dialog);
    if (matched)
        _populate_review();
}

// Opens the voucher form prefilled from the line. Nothing is booked at this point: the form is
// given a posting function, the last lambda, which runs only when a draft is handed to it.
void LedgerReconciliationPage::_on_create_voucher(const StatementLineRecord& stmt_line)
{
    if (!_statement_id || !_ledger_id || !may_edit(QStringLiteral("post a voucher")))
        return;
    Navigator* nav = navigator_of(this);
    if (!nav)
        return;
    // The side depends on both the line's sign and the statement's sign mode. Form and banner take
    // the same value, so they cannot disagree.
    const QString side = party_side(_sign_mode, stmt_line.sign);
    const double amount = stmt_line.amount;
    const QVariantMap prefill{
        {QStringLiteral("voucher_type"), QStringLiteral("JOURNAL")},
        {QStringLiteral("voucher_date"), stmt_line.txn_date},
        {QStringLiteral("narration"), stmt_line.narration},
        {QStringLiteral("reference"), stmt_line.reference},
        {QStringLiteral("party_ledger_name"), _ledger_name},
        {QStringLiteral("party_amount"), amount},
        {QStringLiteral("party_side"), side},
    };
    const QString banner = QStringLiteral("+ New voucher for ") + _ledger_name + QStringLiteral(" \u00B7 ") +
                           fmt_money(amount) + QStringLiteral(" (") + side +
                           QStringLiteral(")  \u00B7  pick a voucher type below");
    // The line and ledger of this press: a later pick does not move the link.
    const qint64 line_id = stmt_line.id;
    const qint64 ledger_id = *_ledger_id;
    // The form may outlive the page. A QPointer turns null when the page is destroyed, so the
    // lambda can refuse with a message in place of calling into a dead object. The actor is read
    // from the page at posting time, not when the form was opened.
    const QPointer<LedgerReconciliationPage> page(this);
    // The form posts through the reconciler: the voucher and its link to the
    // line are one transaction, so a voucher that cannot be linked is not
    // booked and the form stays open to mend it.
    nav->open_voucher_for_create(
        prefill, [](const PostedVoucher&) {}, banner,
        [page, line_id, ledger_id](const VoucherDraft& draft) -> PostedVoucher {
            if (!page)
                throw UserError(QStringLiteral("The ledger reconciliation page was closed; nothing was posted."));
            return page->reconciler.create_voucher_for_line(line_id, ledger_id, draft, page->actor_);
        });
}
