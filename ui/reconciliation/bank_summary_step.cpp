// The summary step of the bank reconciliation page: the book balance at the
// statement's period end beside the closing balance the import read, the
// difference, what is still open, and finalising the snapshot.

#include "ui/reconciliation/bank_reconciliation_page.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"
#include "ui/reconciliation/review_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char* const SUMMARY_DIFF_REST = "font-size:16px; font-weight:bold;";

} // namespace

QWidget* BankReconciliationPage::_build_summary_page()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("\u2190 Back to Review"));
    top->addWidget(back);
    top->addStretch();
    v->addLayout(top);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(28, 24, 28, 24);
    cv->setSpacing(14);
    _summary_book = bank_review::styled_label(QStringLiteral("Book balance: ") + fmt_money(0), "text_primary",
                                              "font-size:14px;");
    _summary_stmt = bank_review::styled_label(QStringLiteral("Statement balance: \u2014"), "text_primary",
                                              "font-size:14px;");
    _summary_diff = bank_review::styled_label(QStringLiteral("Difference: ") + fmt_money(0), "accent", SUMMARY_DIFF_REST);
    _summary_counts = bank_review::styled_label(QString(), "text_secondary", "font-size:11px;");
    for (QLabel* l : {_summary_book, _summary_stmt, _summary_diff, _summary_counts}) {
        l->setTextFormat(Qt::PlainText);
        cv->addWidget(l);
    }
    _summary_notes = new QPlainTextEdit;
    _summary_notes->setPlaceholderText(QStringLiteral("Notes (optional)"));
    _summary_notes->setFixedHeight(80);
    cv->addWidget(_summary_notes);
    v->addWidget(card);

    auto* row = new QHBoxLayout;
    row->addStretch();
    _finalise_btn = new QPushButton(QStringLiteral("Finalise reconciliation"));
    _finalise_btn->setObjectName(QStringLiteral("btn_primary"));
    _finalise_btn->setFixedHeight(40);
    _finalise_btn->setEnabled(actor_.can(QStringLiteral("edit_accounts")));
    row->addWidget(_finalise_btn);
    v->addLayout(row);
    v->addStretch();
    guarded_connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_review_page); });
    guarded_connect(_finalise_btn, &QPushButton::clicked, this, [this] { _on_finalise(); });
    return page;
}

void BankReconciliationPage::_go_to_summary()
{
    // The statement's own ledger and period, read afresh.
    const std::optional<Row> s = statement_under_review();
    if (!s)
        return;
    const double book = reconciler._book_balance(*_bank_ledger_id, s->text(u"period_to"));
    _summary_book->setText(QStringLiteral("Book balance: ") + fmt_money(book));
    if (s->is_null(u"statement_closing")) {
        // Nothing to compare with: never shown as reconciled.
        _summary_stmt->setText(QStringLiteral("Statement balance: not detected from import"));
        _summary_diff->setText(QStringLiteral("Difference: not available (no closing balance on the statement)"));
        _summary_diff->setStyleSheet(bank_review::style("warning", SUMMARY_DIFF_REST));
    } else {
        const double closing = s->real(u"statement_closing");
        _summary_stmt->setText(QStringLiteral("Statement balance: ") + fmt_money(closing));
        const double diff = round2(book - closing);
        if (std::abs(diff) < 0.01) {
            _summary_diff->setText(QStringLiteral("Difference: \u2713 ") + fmt_money(0) +
                                   QStringLiteral(" (reconciled)"));
            _summary_diff->setStyleSheet(bank_review::style("success", SUMMARY_DIFF_REST));
        } else {
            _summary_diff->setText(QStringLiteral("Difference: ") + fmt_money(diff));
            _summary_diff->setStyleSheet(bank_review::style("danger", SUMMARY_DIFF_REST));
        }
    }
    const qsizetype open_lines = reconciler.unmatched_statement_lines(*_statement_id).size();
    const qsizetype open_book = reconciler.unmatched_book_lines(*_bank_ledger_id, _period_from, _period_to).size();
    _summary_counts->setText(QStringLiteral("Unmatched: %1 statement line(s) \u00B7 %2 ledger entr(ies)")
                                 .arg(open_lines)
                                 .arg(open_book));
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
