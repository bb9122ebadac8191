// The summary step of the ledger reconciliation page: the party ledger's
// book balance at the statement's end against the statement's closing
// balance, what is still open, and finalising a snapshot.

#include "ui/reconciliation/ledger_reconciliation_page.h"

#include "ui/kit/slot_guard.h"
#include "ui/reconciliation/reco_page_parts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

// The card arrives ready made; this keeps its widgets in the page's members and connects the
// finalise button, which goes through write_btn like the other buttons that change data.
QWidget* LedgerReconciliationPage::_build_summary_page()
{
    const reco_parts::SummaryCard card = reco_parts::build_summary_card();
    take_summary_card(card);
    _finalise_btn = write_btn(card.finalise);
    guarded_connect(_finalise_btn, &QPushButton::clicked, this, [this] { _on_finalise(); });
    return card.page;
}

void LedgerReconciliationPage::_go_to_summary()
{
    if (!_statement_id)
        return;
    // The statement is read again so that its stored ledger and period decide the figures. If it
    // no longer exists, the review is ended instead of showing a summary.
    const std::optional<StatementRecord> s = reconciler.get_statement(*_statement_id);
    if (!s) {
        end_review(true);
        return;
    }
    // The balance and the open book entries both stop at this date, which keeps the two figures
    // comparable with the closing balance.
    const QString as_of = s->period_to;
    const qint64 ledger = s->ledger_id;
    show_summary(*s, reconciler.book_balance(ledger, as_of), reconciler.unmatched_statement_lines(*_statement_id).size(),
                 reconciler.unmatched_book_lines(ledger, s->period_from, as_of).size());
}

void LedgerReconciliationPage::_on_finalise()
{
    if (!_statement_id || !may_edit(QStringLiteral("finalise a reconciliation")))
        return;
    // The notes box belongs to the summary page, so the page must be built before its text is
    // read.
    summary_step();
    qint64 snapshot = 0;
    if (!attempt(QStringLiteral("Finalise failed"), [&] {
            snapshot = reconciler.finalise(*_statement_id, actor_, _summary_notes->toPlainText().trimmed());
        }))
        return;
    finalised(snapshot);
}
