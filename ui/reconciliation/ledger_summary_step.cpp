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

QWidget* LedgerReconciliationPage::_build_summary_page()
{
    const reco_parts::SummaryCard card = reco_parts::build_summary_card();
    summary_card_ = card;
    _summary_book = card.book;
    _summary_stmt = card.statement;
    _summary_diff = card.difference;
    _summary_counts = card.counts;
    _summary_notes = card.notes;
    _finalise_btn = write_btn(card.finalise);
    guarded_connect(card.back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_review_page); });
    guarded_connect(_finalise_btn, &QPushButton::clicked, this, [this] { _on_finalise(); });
    return card.page;
}

void LedgerReconciliationPage::_go_to_summary()
{
    if (!_statement_id)
        return;
    const std::optional<Row> s = reconciler.get_statement(*_statement_id);
    if (!s) {
        end_review(true);
        return;
    }
    const QString as_of = s->text(u"period_to");
    const double book = reconciler.book_balance(s->integer(u"ledger_id"), as_of);
    reco_parts::show_balances(summary_card_, book,
                              s->is_null(u"statement_closing") ? std::nullopt
                                                                : std::optional<double>(s->real(u"statement_closing")));
    const qsizetype open_lines = reconciler.unmatched_statement_lines(*_statement_id).size();
    const qsizetype open_entries =
        reconciler.unmatched_book_lines(s->integer(u"ledger_id"), s->text(u"period_from"), as_of).size();
    _summary_counts->setText(reco_parts::open_counts_text(open_lines, open_entries));
    _stack->setCurrentWidget(_summary_page);
}

void LedgerReconciliationPage::_on_finalise()
{
    if (!_statement_id || !may_edit(QStringLiteral("finalise a reconciliation")))
        return;
    qint64 snapshot = 0;
    if (!act(QStringLiteral("Finalise failed"), [&] {
            snapshot = reconciler.finalise(*_statement_id, actor_, _summary_notes->toPlainText().trimmed());
        }))
        return;
    tell(QMessageBox::Information, QStringLiteral("Finalised"),
         QStringLiteral("Reconciliation snapshot saved (id %1).").arg(snapshot));
    _statement_id.reset();
    _refresh_history();
    _stack->setCurrentWidget(_setup_page);
}
