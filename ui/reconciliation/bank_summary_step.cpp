// The summary step of the bank reconciliation page: the book balance at the
// statement's period end beside the closing balance the import read, the
// difference, what is still open, and finalising the snapshot.

#include "ui/reconciliation/bank_reconciliation_page.h"

#include "ui/kit/slot_guard.h"
#include "ui/reconciliation/reco_page_parts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

QWidget* BankReconciliationPage::_build_summary_page()
{
    const reco_parts::SummaryCard card = reco_parts::build_summary_card();
    take_summary_card(card);
    _finalise_btn = card.finalise;
    _finalise_btn->setEnabled(actor_.can(QStringLiteral("edit_accounts")));
    guarded_connect(_finalise_btn, &QPushButton::clicked, this, [this] { _on_finalise(); });
    return card.page;
}

void BankReconciliationPage::_go_to_summary()
{
    // The statement's own ledger and period, read afresh.
    const std::optional<StatementRecord> s = statement_under_review();
    if (!s)
        return;
    show_summary(*s, reconciler.book_balance(*_bank_ledger_id, s->period_to),
                 reconciler.unmatched_statement_lines(*_statement_id).size(),
                 reconciler.unmatched_book_lines(*_bank_ledger_id, _period_from, _period_to).size());
}

void BankReconciliationPage::_on_finalise()
{
    if (!_statement_id || !may_edit(QStringLiteral("finalise a reconciliation")))
        return;
    qint64 snapshot = 0;
    const qint64 id = *_statement_id;
    summary_step();
    const QString notes = _summary_notes->toPlainText().trimmed();
    if (!attempt(QStringLiteral("Finalise failed"), [&] { snapshot = reconciler.finalise(id, actor_, notes); }))
        return;
    finalised(snapshot);
}
