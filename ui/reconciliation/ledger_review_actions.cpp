/*
 * Turns a reviewer's button presses into calls on the shared reconciler. The actions hold no
 * review state of their own: statement, ledger, sign mode and period end are asked of the host at
 * the time of the press. The simple actions check the right to edit, ask for a note or a
 * confirmation where needed, make the change inside the host's attempt wrapper and refill on
 * success. The two matching actions fetch candidate entries, build a dialog and leave its running,
 * failures and refill to one common routine. Voucher creation instead hands the voucher form a
 * callback that posts later, after the action itself has returned.
 */
#include "ui/reconciliation/ledger_review_actions.h"

#include "core/country/money_text.h"
#include "ui/kit/navigator.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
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
    // The heading given here names the amount column; the stretch mode then overrides any widths
    // set by the shared table builder.
    RecordTable* t = reco_candidates::candidate_table(candidates, QStringLiteral("Amount"));
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return t;
}

// Cancel and "Match Selected" at the right; returns the match button.
QPushButton* ledgermatch_buttons(QDialog& dialog, QVBoxLayout* into)
{
    // The widgets are created without a parent and get one when the row joins the dialog's layout,
    // so the dialog frees them. Only Cancel is wired here: the match button stays inert until
    // run_match_dialog connects it.
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* match = new QPushButton(QStringLiteral("Match Selected"));
    match->setObjectName(QStringLiteral("btn_primary"));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(match);
    into->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return match;
}

} // namespace

namespace ledger_page {

// The reconciler is kept by reference, so it must stay alive for as long as an action can run,
// including a voucher form's later posting. The page is the QObject parent and also the parent of
// the dialogs.
ReviewActions::ReviewActions(QWidget* page, LedgerReconciler& reconciler, Host host)
    : QObject(page), page_(page), reconciler_(reconciler), host_(std::move(host))
{
}

void ReviewActions::tell(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* over)
{
    // The matching dialogs pass themselves as `over`, so the message belongs to the open dialog;
    // the other callers leave it null.
    host_.tell(icon, title, text, over);
}

QString ReviewActions::party_side(const QString& sign_mode, const QString& line_sign)
{
    // facing_side takes the line's sign before the sign mode, the reverse of this method's order.
    // Both are strings, so a swap would compile without complaint.
    return reco_core::facing_side(reco_core::party_world(), line_sign, sign_mode);
}

void ReviewActions::unmatch(qint64 sl_id)
{
    if (!host_.may_edit(QStringLiteral("unmatch a statement line")))
        return;
    // attempt returns true only when the change went through, so after a failure the review on
    // screen is left as it is.
    if (host_.attempt(QStringLiteral("Unmatch failed"), [&] { reconciler_.unmatch(sl_id); }))
        host_.refill();
}

void ReviewActions::ignore(const StatementLineRecord& stmt_line)
{
    if (!host_.may_edit(QStringLiteral("ignore a statement line")))
        return;
    const std::optional<QString> note = host_.input(
        QStringLiteral("Ignore line"), QStringLiteral("Optional note (e.g. 'duplicate', 'their bank charge'):"));
    // This tests whether an answer was given, not whether it has text: an empty note still ignores
    // the line, while a cancelled prompt changes nothing.
    if (!note)
        return;
    if (host_.attempt(QStringLiteral("Ignore failed"),
                      [&] { reconciler_.mark_ignored(stmt_line.id, *note); }))
        host_.refill();
}

void ReviewActions::bulk_ignore()
{
    const QVector<qint64> ids = host_.selected_ids();
    // The empty selection is tested first, so pressing the button with nothing selected ends
    // quietly, before the permission check can show a warning.
    if (ids.isEmpty() || !host_.may_edit(QStringLiteral("ignore statement lines")))
        return;
    const std::optional<QString> note =
        host_.input(QStringLiteral("Ignore selected lines"),
                    QStringLiteral("Optional note applied to all %1 line(s) (e.g. 'their bank charges'):")
                        .arg(ids.size()));
    if (!note)
        return;
    int changed = 0;
    if (!host_.attempt(QStringLiteral("Bulk ignore failed"),
                       [&] { changed = reconciler_.bulk_ignore(ids, *note); }))
        return;
    host_.refill();
    // The number reported is the reconciler's count of changed lines, not the size of the
    // selection.
    tell(QMessageBox::Information, QStringLiteral("Lines ignored"),
         QStringLiteral("Ignored %1 statement line(s).").arg(changed));
}

void ReviewActions::restore_ignored(qint64 sl_id)
{
    if (!host_.may_edit(QStringLiteral("restore a statement line")))
        return;
    if (host_.attempt(QStringLiteral("Restore failed"), [&] { reconciler_.restore_ignored(sl_id); }))
        host_.refill();
}

void ReviewActions::mark_book_cleared(qint64 vl_id)
{
    // Without a statement under review there is no period end to clear the entry at, so the press
    // is dropped before permission is asked.
    if (!host_.statement_id() || !host_.may_edit(QStringLiteral("clear a book entry")))
        return;
    // Cleared at the statement's own end, whatever the editors show now.
    if (host_.attempt(QStringLiteral("Mark cleared failed"),
                      [&] { reconciler_.mark_book_line_cleared(vl_id, host_.period_to()); }))
        host_.refill();
}

void ReviewActions::undo_auto_matches()
{
    if (!host_.statement_id() || !host_.may_edit(QStringLiteral("undo automatic matches")))
        return;
    if (!host_.confirm(QStringLiteral("Undo auto-matches?"),
                       QStringLiteral("Revert every auto-matched row on this statement back to Unmatched? Manual "
                                      "matches and created vouchers are kept.")))
        return;
    int reverted = 0;
    // The count is written through a reference while attempt runs, so it is read only after
    // attempt has reported success.
    if (!host_.attempt(QStringLiteral("Undo failed"),
                       [&] { reverted = reconciler_.unmatch_all_auto(*host_.statement_id()); }))
        return;
    host_.refill();
    tell(QMessageBox::Information, QStringLiteral("Undo complete"),
         QStringLiteral("Reverted %1 auto-matched row(s).").arg(reverted));
}

void ReviewActions::find_candidate(const StatementLineRecord& stmt_line)
{
    if (!host_.statement_id() || !host_.may_edit(QStringLiteral("match a statement line")))
        return;
    // The day and amount limits are left at the reconciler's defaults here. The empty-list message
    // below spells out 7 days and 1.0, so a change of those defaults must be made in the text too.
    const OpenBookLines candidates =
        reconciler_.candidate_book_lines(*host_.ledger(), stmt_line.txn_date, stmt_line.amount,
                                        stmt_line.sign, host_.sign_mode());
    if (candidates.isEmpty()) {
        tell(QMessageBox::Information, QStringLiteral("No candidates"),
             QStringLiteral("No uncleared book entries within \u00B17 days / \u00B1") + money_symbol() +
                 fmt_amount(1.0) + QStringLiteral(" of this line."));
        return;
    }
    QDialog dialog(page_);
    dialog.setWindowTitle(QStringLiteral("Find a matching book entry"));
    dialog.setMinimumSize(620, 360);
    auto* v = new QVBoxLayout(&dialog);
    v->addWidget(new QLabel(QStringLiteral("%1 candidate(s):").arg(candidates.size())));
    RecordTable* table = ledgermatch_table(candidates);
    v->addWidget(table);
    QPushButton* match = ledgermatch_buttons(dialog, v);
    table_utils::make_sortable(table);

    const qint64 line_id = stmt_line.id;
    run_match_dialog(dialog, match, [&] {
        // The numbers returned are used as indexes into `candidates`. As the user can re-sort the
        // table, they must stand for the candidate behind a row and not for its place on screen.
        const QList<int> rows = reco_candidates::selected_candidates(table);
        if (rows.isEmpty()) {
            tell(QMessageBox::Warning, QStringLiteral("Pick one"), QStringLiteral("Select a candidate row first."),
                 &dialog);
            return false;
        }
        reconciler_.manual_match(line_id, candidates[rows.first()].id);
        return true;
    });
}

void ReviewActions::split_match(const StatementLineRecord& stmt_line)
{
    if (!host_.statement_id() || !host_.may_edit(QStringLiteral("match a statement line")))
        return;
    // Parts of a sum can each be far from the line's amount, so this search differs from the
    // single match by its last argument, and the message for an empty list names no amount limit.
    const OpenBookLines candidates =
        reconciler_.candidate_book_lines(*host_.ledger(), stmt_line.txn_date, stmt_line.amount,
                                        stmt_line.sign, host_.sign_mode(), 7, 1.0, true);
    if (candidates.isEmpty()) {
        tell(QMessageBox::Information, QStringLiteral("No candidates"),
             QStringLiteral("No uncleared book entries on the matching side within the date window."));
        return;
    }
    const double stmt_amount = stmt_line.amount;
    // The side the statement's sign mode pairs the line with.
    const bool use_cr = party_side(host_.sign_mode(), stmt_line.sign) == QLatin1String("CR");
    constexpr double TOL = 1.0;

    QDialog dialog(page_);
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

    // Recomputes the sum on each selection change and opens the match button only within the
    // tolerance, limits included. For a line of 1,000.00, picking 600.00 and 399.50 gives a
    // difference of -0.50 and matches; 600.00 and 390.00 is short by 10.00. The test for chosen
    // rows matters for tiny lines: at 0.50, an empty selection would otherwise fall within the
    // tolerance.
    const auto refresh_total = [&] {
        const QList<int> rows = reco_candidates::selected_candidates(table);
        double picked = 0.0;
        for (int r : rows)
            picked += (use_cr ? candidates[r].cr_amount : candidates[r].dr_amount);
        const double diff = picked - stmt_amount;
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
    // Run once by hand, since no selection signal has fired yet and the label would start out
    // blank.
    refresh_total();

    const qint64 line_id = stmt_line.id;
    // No check for an empty choice is needed, because the button is enabled only while at least
    // one row is selected and the sum fits.
    run_match_dialog(dialog, match, [&] {
        QVector<qint64> ids;
        for (int r : reco_candidates::selected_candidates(table))
            ids << candidates[r].id;
        reconciler_.manual_match_many(line_id, ids);
        return true;
    });
}

void ReviewActions::run_match_dialog(QDialog& dialog, QPushButton* match,
                                                const std::function<bool()>& try_match)
{
    // The slot captures locals by reference, so run_dialog must not return before the dialog has
    // closed. `matched` is set only after try_match succeeds, and the refill waits until the
    // dialog is gone; Cancel leaves it false and nothing is reloaded.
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
    host_.run_dialog(dialog);
    if (matched)
        host_.refill();
}

void ReviewActions::create_voucher(const StatementLineRecord& stmt_line)
{
    if (!host_.statement_id() || !host_.ledger() || !host_.may_edit(QStringLiteral("post a voucher")))
        return;
    Navigator* nav = navigator_of(page_);
    if (!nav)
        return;
    const QString side = party_side(host_.sign_mode(), stmt_line.sign);
    const double amount = stmt_line.amount;
    // The voucher starts as a journal carrying the line's own date, text and amount, with the
    // party on the paired side. A date not in yyyy-MM-dd form gives an invalid QDate.
    const VoucherPrefill prefill{
        .voucher_type = QStringLiteral("JOURNAL"),
        .voucher_date = QDate::fromString(stmt_line.txn_date, QStringLiteral("yyyy-MM-dd")),
        .narration = stmt_line.narration,
        .reference = stmt_line.reference,
        .party_ledger_name = host_.ledger_name(),
        .party_amount = amount,
        .party_side = side,
    };
    const QString banner = QStringLiteral("+ New voucher for ") + host_.ledger_name() + QStringLiteral(" \u00B7 ") +
                           fmt_money(amount) + QStringLiteral(" (") + side +
                           QStringLiteral(")  \u00B7  pick a voucher type below");
    // The line and ledger of this press: a later pick does not move the link.
    const qint64 line_id = stmt_line.id;
    const qint64 ledger_id = *host_.ledger();
    // The form can outlive this call and even the page, so the posting callback holds copies of
    // the ids and a guarded pointer that turns null when this object is destroyed.
    const QPointer<ReviewActions> self(this);
    // The form posts through the reconciler: the voucher and its link to the
    // line are one transaction, so a voucher that cannot be linked is not
    // booked and the form stays open to mend it.
    nav->open_voucher_for_create(
        prefill, [](const PostedVoucher&) {}, banner,
        [self, line_id, ledger_id](const VoucherDraft& draft) -> PostedVoucher {
            // Throwing, instead of returning an empty result, keeps the form from taking the
            // voucher as posted.
            if (!self)
                throw UserError(QStringLiteral("The ledger reconciliation page was closed; nothing was posted."));
            return self->reconciler_.create_voucher_for_line(line_id, ledger_id, draft);
        });
}

} // namespace ledger_page
