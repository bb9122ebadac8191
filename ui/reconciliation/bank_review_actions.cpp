/*
 * Carries out the changes a user makes to statement lines during review: ignoring, restoring,
 * matching, undoing matches, clearing book entries and opening the voucher dialogs. Each action
 * first asks the host whether editing is allowed, then gathers what it needs. Direct changes go to
 * the reconciler inside the host's attempt, and the lists are refilled only when that reports
 * success. The two voucher actions instead leave the posting to their dialogs and refill on the
 * dialog's signal or accepted result. Messages, prompts and the current selection all come through
 * the host, so nothing here reads the page's widgets.
 */
#include "ui/reconciliation/bank_review_actions.h"

#include "core/platform/user_prefs.h"
#include "ui/kit/slot_guard.h"
#include "ui/reconciliation/bank_bulk_voucher_dialog.h"
#include "ui/reconciliation/bank_candidate_dialog.h"
#include "ui/reconciliation/bank_voucher_dialog.h"

#include <QDialog>

namespace {

const char* const IGNORE_PREF = "bank_reco_comment_on_ignore";

} // namespace

namespace bank_page {

// The page is both the QObject parent, which deletes this object along with itself, and the parent
// given to the dialogs opened below.
ReviewActions::ReviewActions(QWidget* page, bank_reco::BankReconciler& reconciler, AccountTree& tree, Host host)
    : QObject(page), page_(page), reconciler_(reconciler), tree_(tree), host_(std::move(host))
{
}

void ReviewActions::ignore(const StatementLineRecord& line)
{
    if (!host_.may_edit(QStringLiteral("ignore a statement line")))
        return;
    QString note;
    // With no stored preference the note is asked for. When the preference is off, the line is
    // ignored at once with an empty note.
    if (prefs().get(QString::fromLatin1(IGNORE_PREF), true).toBool(true)) {
        const auto typed = host_.input(QStringLiteral("Ignore line"),
                                 QStringLiteral("Optional note (e.g. 'duplicate', 'bank fee already booked'):"));
        // Cancelling the prompt abandons the ignore, whereas accepting it with nothing typed still
        // goes ahead.
        if (!typed)
            return;
        note = *typed;
    }
    if (host_.attempt(QStringLiteral("Ignore failed"), [&] { reconciler_.mark_ignored(line.id, note); }))
        host_.refill();
}

void ReviewActions::bulk_ignore()
{
    // Taken once, before any prompt, so the count in the title and the lines written come from the
    // same selection.
    const QVector<qint64> ids = host_.selected_ids();
    if (ids.isEmpty() || !host_.may_edit(QStringLiteral("ignore statement lines")))
        return;
    // Asked whatever the single-line note preference says, since one note goes on all the lines.
    const auto note = host_.input(QStringLiteral("Ignore %1 line(s)").arg(ids.size()),
                            QStringLiteral("Optional note applied to all selected lines (e.g. 'reversed', "
                                           "'duplicate', 'personal expense'):"));
    if (!note)
        return;
    int n = 0;
    if (!host_.attempt(QStringLiteral("Bulk ignore failed"),
                       [&] { n = reconciler_.bulk_ignore(ids, *note); }))
        return;
    // The count is what the reconciler returned, not the size of the selection: with 3 lines
    // selected and 2 returned, the prompt says 3 and this message says 2.
    host_.tell(QMessageBox::Information, QStringLiteral("Done"),
               QStringLiteral("%1 line(s) moved to the Ignored tab.").arg(n));
    host_.refill();
}

// Restoring uses the same reconciler call as unmatching; only the permission wording and the
// failure title differ.
void ReviewActions::unignore(qint64 statement_line_id)
{
    if (host_.may_edit(QStringLiteral("restore an ignored line")) &&
        host_.attempt(QStringLiteral("Un-ignore failed"), [&] { reconciler_.unmatch(statement_line_id); }))
        host_.refill();
}

void ReviewActions::unmatch(qint64 statement_line_id)
{
    if (host_.may_edit(QStringLiteral("unmatch a statement line")) &&
        host_.attempt(QStringLiteral("Unmatch failed"), [&] { reconciler_.unmatch(statement_line_id); }))
        host_.refill();
}

void ReviewActions::undo_auto_matches()
{
    const std::optional<qint64> statement_id = host_.statement_id();
    if (!statement_id || !host_.may_edit(QStringLiteral("undo the automatic matches")))
        return;
    if (!host_.confirm(QStringLiteral("Undo auto-matches?"),
                       QStringLiteral("This will revert every auto-matched row on this statement back to Unmatched. "
                                      "Manual matches and created vouchers are left alone. Continue?")))
        return;
    int n = 0;
    // The id read before the confirmation is the one reverted, so the answer applies to the
    // statement the question was about.
    const qint64 id = *statement_id;
    if (!host_.attempt(QStringLiteral("Undo failed"), [&] { n = reconciler_.unmatch_all_auto(id); }))
        return;
    host_.refill();
    host_.tell(QMessageBox::Information, QStringLiteral("Undo complete"),
         QStringLiteral("Reverted %1 auto-matched row(s) back to Unmatched.").arg(n));
}

void ReviewActions::mark_book_cleared(qint64 voucher_line_id)
{
    if (!host_.may_edit(QStringLiteral("mark a book entry cleared")))
        return;
    // Dated at the end of the statement's own period, whatever the setup
    // step's editors show now.
    const std::optional<StatementRecord> s = host_.statement();
    // Without a statement there is no period end to date the clearing by, so nothing is written.
    if (!s)
        return;
    const QString as_of = s->period_to;
    if (host_.attempt(QStringLiteral("Mark cleared failed"),
                      [&] { reconciler_.mark_book_line_cleared(voucher_line_id, as_of); }))
        host_.refill();
}

void ReviewActions::match_by_hand(const StatementLineRecord& line, bool split)
{
    if (!host_.may_edit(QStringLiteral("match a statement line")) || !host_.statement())
        return;
    const OpenBookLines candidates = reconciler_.candidate_book_lines(
        *host_.ledger(), line.txn_date, line.amount, line.sign, 7, 1.0, split);
    // The split flag and the 1.0 match those given to the candidate search above; change them
    // together so that the dialog and its list agree.
    FindCandidateDialog dialog(candidates, line.sign, line.amount, split, 1.0, page_);
    dialog.ask = host_.ask;
    // Copied so that the slots hold a plain id and not a reference to the caller's line while the
    // lists are refilled.
    const qint64 line_id = line.id;
    // The dialog gives one entry, or in a split the several it was split over.
    connect(&dialog, &FindCandidateDialog::picked, this, [this, line_id](qint64 voucher_line_id) {
        if (host_.attempt(QStringLiteral("Match failed"),
                          [&] { reconciler_.manual_match(line_id, voucher_line_id); }))
            host_.refill();
    });
    connect(&dialog, &FindCandidateDialog::picked_many, this, [this, line_id](const QVector<qint64>& ids) {
        if (host_.attempt(QStringLiteral("Match failed"), [&] { reconciler_.manual_match_many(line_id, ids); }))
            host_.refill();
    });
    // The result is not needed: the matching happens in the slots above while the dialog runs, and
    // a failed match leaves the lists as they were.
    host_.run_dialog(dialog);
}

void ReviewActions::create_voucher(const StatementLineRecord& line)
{
    if (!host_.may_edit(QStringLiteral("post a voucher")) || !host_.statement())
        return;
    CreateVoucherDialog dialog(reconciler_, tree_, *host_.ledger(), host_.ledger_name(), line, page_);
    dialog.ask = host_.ask;
    connect(&dialog, &CreateVoucherDialog::posted, this, [this] {
        // An exception must not leave a slot and pass through Qt's event handling, so a failing
        // refill is reported here instead.
        try {
            host_.refill();
        } catch (...) {
            slot_guard::report(page_, std::current_exception());
        }
    });
    host_.run_dialog(dialog);
}

void ReviewActions::bulk_create_voucher()
{
    const QVector<qint64> ids = host_.selected_ids();
    if (ids.isEmpty() || !host_.may_edit(QStringLiteral("post vouchers")) || !host_.statement())
        return;
    const QVector<StatementLineRecord> lines = host_.selected_lines();
    BulkCreateVoucherDialog dialog(reconciler_, tree_, *host_.ledger(), host_.ledger_name(), ids, lines, page_);
    dialog.ask = host_.ask;
    // Unlike the single voucher dialog, which refills on its posted signal, this one refills once,
    // after it closes as accepted.
    if (host_.run_dialog(dialog) == QDialog::Accepted)
        host_.refill();
}

} // namespace bank_page
