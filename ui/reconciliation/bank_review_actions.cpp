// The review step's actions: ignore, un-ignore, unmatch, undo the automatic
// matches, mark a book entry cleared, match by hand (one entry or a split)
// and post vouchers for lines. Each needs edit_accounts, makes one engine
// call as the signed-in user, reports a failure under its own title and
// refills the review only after a success.

#include "ui/reconciliation/bank_reconciliation_page.h"

#include "core/platform/user_prefs.h"
#include "ui/kit/slot_guard.h"
#include "ui/reconciliation/bank_bulk_voucher_dialog.h"
#include "ui/reconciliation/bank_candidate_dialog.h"
#include "ui/reconciliation/bank_voucher_dialog.h"


namespace {

const char* const IGNORE_PREF = "bank_reco_comment_on_ignore";

} // namespace

void BankReconciliationPage::_on_ignore(const StatementLineRecord& line)
{
    if (!may_edit(QStringLiteral("ignore a statement line")))
        return;
    QString note;
    if (prefs().get(QString::fromLatin1(IGNORE_PREF), true).toBool(true)) {
        const auto typed = input(QStringLiteral("Ignore line"),
                                 QStringLiteral("Optional note (e.g. 'duplicate', 'bank fee already booked'):"));
        if (!typed)
            return;
        note = *typed;
    }
    if (attempt(QStringLiteral("Ignore failed"), [&] { reconciler.mark_ignored(line.id, actor_, note); }))
        _populate_review();
}

void BankReconciliationPage::_on_bulk_ignore()
{
    const QVector<qint64> ids = _selected_stmt_line_ids();
    if (ids.isEmpty() || !may_edit(QStringLiteral("ignore statement lines")))
        return;
    const auto note = input(QStringLiteral("Ignore %1 line(s)").arg(ids.size()),
                            QStringLiteral("Optional note applied to all selected lines (e.g. 'reversed', "
                                           "'duplicate', 'personal expense'):"));
    if (!note)
        return;
    int n = 0;
    if (!attempt(QStringLiteral("Bulk ignore failed"), [&] { n = reconciler.bulk_ignore(ids, actor_, *note); }))
        return;
    tell(QMessageBox::Information, QStringLiteral("Done"), QStringLiteral("%1 line(s) moved to the Ignored tab.").arg(n));
    _populate_review();
}

void BankReconciliationPage::_on_unignore(qint64 statement_line_id)
{
    if (may_edit(QStringLiteral("restore an ignored line")) &&
        attempt(QStringLiteral("Un-ignore failed"), [&] { reconciler.unmatch(statement_line_id, actor_); }))
        _populate_review();
}

void BankReconciliationPage::_on_unmatch(qint64 statement_line_id)
{
    if (may_edit(QStringLiteral("unmatch a statement line")) &&
        attempt(QStringLiteral("Unmatch failed"), [&] { reconciler.unmatch(statement_line_id, actor_); }))
        _populate_review();
}

void BankReconciliationPage::_on_undo_auto_matches()
{
    if (!_statement_id || !may_edit(QStringLiteral("undo the automatic matches")))
        return;
    if (!confirm(QStringLiteral("Undo auto-matches?"),
                 QStringLiteral("This will revert every auto-matched row on this statement back to Unmatched. Manual "
                                "matches and created vouchers are left alone. Continue?"),
                 QMessageBox::No))
        return;
    int n = 0;
    const qint64 id = *_statement_id;
    if (!attempt(QStringLiteral("Undo failed"), [&] { n = reconciler.unmatch_all_auto(id, actor_); }))
        return;
    _populate_review();
    tell(QMessageBox::Information, QStringLiteral("Undo complete"),
         QStringLiteral("Reverted %1 auto-matched row(s) back to Unmatched.").arg(n));
}

void BankReconciliationPage::_on_mark_book_cleared(qint64 voucher_line_id)
{
    if (!may_edit(QStringLiteral("mark a book entry cleared")))
        return;
    // Dated at the end of the statement's own period, whatever the setup
    // step's editors show now.
    const std::optional<StatementRecord> s = statement_under_review();
    if (!s)
        return;
    const QString as_of = s->period_to;
    if (attempt(QStringLiteral("Mark cleared failed"),
                [&] { reconciler.mark_book_line_cleared(voucher_line_id, as_of, actor_); }))
        _populate_review();
}

void BankReconciliationPage::_on_find_candidate(const StatementLineRecord& line) { match_by_hand(line, false); }

void BankReconciliationPage::_on_split_match(const StatementLineRecord& line) { match_by_hand(line, true); }

void BankReconciliationPage::match_by_hand(const StatementLineRecord& line, bool split)
{
    if (!may_edit(QStringLiteral("match a statement line")) || !statement_under_review())
        return;
    const OpenBookLines candidates = reconciler.candidate_book_lines(
        *_bank_ledger_id, line.txn_date, line.amount, line.sign, 7, 1.0, split);
    _FindCandidateDialog dialog(candidates, line.sign, line.amount, split, 1.0, this);
    dialog.ask = seams_.ask;
    const qint64 line_id = line.id;
    // The dialog gives one entry, or in a split the several it was split over.
    connect(&dialog, &_FindCandidateDialog::picked, this, [this, line_id](qint64 voucher_line_id) {
        if (attempt(QStringLiteral("Match failed"), [&] { reconciler.manual_match(line_id, voucher_line_id, actor_); }))
            _populate_review();
    });
    connect(&dialog, &_FindCandidateDialog::picked_many, this, [this, line_id](const QVector<qint64>& ids) {
        if (attempt(QStringLiteral("Match failed"), [&] { reconciler.manual_match_many(line_id, ids, actor_); }))
            _populate_review();
    });
    run_dialog(dialog);
}

void BankReconciliationPage::_on_create_voucher(const StatementLineRecord& line)
{
    if (!may_edit(QStringLiteral("post a voucher")) || !statement_under_review())
        return;
    _CreateVoucherDialog dialog(reconciler, tree, *_bank_ledger_id, _bank_ledger_name, line, actor_, this);
    dialog.ask = seams_.ask;
    connect(&dialog, &_CreateVoucherDialog::posted, this, [this] {
        try {
            _populate_review();
        } catch (...) {
            slot_guard::report(this, std::current_exception());
        }
    });
    run_dialog(dialog);
}

void BankReconciliationPage::_on_bulk_create_voucher()
{
    const QVector<qint64> ids = _selected_stmt_line_ids();
    if (ids.isEmpty() || !may_edit(QStringLiteral("post vouchers")) || !statement_under_review())
        return;
    const QVector<StatementLineRecord> lines = _selected_stmt_lines();
    _BulkCreateVoucherDialog dialog(reconciler, tree, *_bank_ledger_id, _bank_ledger_name, ids, lines, actor_, this);
    dialog.ask = seams_.ask;
    if (run_dialog(dialog) == QDialog::Accepted)
        _populate_review();
}
