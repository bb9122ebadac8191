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
    summary_card_ = card;
    _summary_book = card.book;
    _summary_stmt = card.statement;
    _summary_diff = card.difference;
    _summary_counts = card.counts;
    _summary_notes = card.notes;
    _finalise_btn = card.finalise;
    _finalise_btn->setEnabled(actor_.can(QStringLiteral("edit_accounts")));
    guarded_connect(card.back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_review_page); });
    guarded_connect(_finalise_btn, &QPushButton::clicked, this, [this] { _on_finalise(); });
    return card.page;
}

void BankReconciliationPage::_go_to_summary()
{
    // The statement's own ledger and period, read afresh.
    const std::optional<Row> s = statement_under_review();
    if (!s)
        return;
    const double book = reconciler._book_balance(*_bank_ledger_id, s->text(u"period_to"));
    reco_parts::show_balances(summary_card_, book,
                              s->is_null(u"statement_closing") ? std::nullopt
                                                                : std::optional<double>(s->real(u"statement_closing")));
    const qsizetype open_lines = reconciler.unmatched_statement_lines(*_statement_id).size();
    const qsizetype open_book = reconciler.unmatched_book_lines(*_bank_ledger_id, _period_from, _period_to).size();
    _summary_counts->setText(reco_parts::open_counts_text(open_lines, open_book));
    _stack->setCurrentWidget(_summary_page);
}

void BankReconciliationPage::_on_finalise()
{
    if (!_statement_id || !may_edit(QStringLiteral("finalise a reconciliation")))
        return;
    qint64 snapshot = 0;
    const qint64 id = *_statement_id;
    const QString notes = _summary_notes->toPlainText().trimmed();
    if (!attempt(QStringLiteral("Finalise failed"), [&] { snapshot = reconciler.finalise(id, actor_, notes); }))
        return;
    tell(QMessageBox::Information, QStringLiteral("Finalised"),
         QStringLiteral("Reconciliation snapshot saved (id %1).").arg(snapshot));
    _statement_id.reset();
    _refresh_history();
    _stack->setCurrentWidget(_setup_page);
}
