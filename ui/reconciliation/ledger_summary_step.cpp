// The summary step of the ledger reconciliation page: the party ledger's
// book balance at the statement's end against the statement's closing
// balance, what is still open, and finalising a snapshot.

#include "ui/reconciliation/ledger_reconciliation_page.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString ledgersummary_style(const char* colour, const char* rest)
{
    return QStringLiteral("color:") + theme::at(QString::fromLatin1(colour)) + QStringLiteral("; ") +
           QString::fromLatin1(rest);
}

const char* const DIFF_LOOK = "font-size:16px; font-weight:bold;";

} // namespace

QWidget* LedgerReconciliationPage::_build_summary_page()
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
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(28, 24, 28, 24);
    c->setSpacing(14);
    _summary_book = new QLabel(QStringLiteral("Book balance: ") + fmt_money(0.0));
    _summary_book->setStyleSheet(ledgersummary_style("text_primary", "font-size:14px;"));
    _summary_stmt = new QLabel(QStringLiteral("Statement balance: \u2014"));
    _summary_stmt->setStyleSheet(ledgersummary_style("text_primary", "font-size:14px;"));
    _summary_diff = new QLabel(QStringLiteral("Difference: ") + fmt_money(0.0));
    _summary_diff->setStyleSheet(ledgersummary_style("accent", DIFF_LOOK));
    _summary_counts = new QLabel;
    _summary_counts->setStyleSheet(ledgersummary_style("text_secondary", "font-size:11px;"));
    _summary_notes = new QPlainTextEdit;
    _summary_notes->setPlaceholderText(QStringLiteral("Notes (optional)"));
    _summary_notes->setFixedHeight(80);
    for (QWidget* w : std::initializer_list<QWidget*>{_summary_book, _summary_stmt, _summary_diff, _summary_counts,
                                                      _summary_notes})
        c->addWidget(w);
    v->addWidget(card);

    auto* row = new QHBoxLayout;
    _finalise_btn = write_btn(new QPushButton(QStringLiteral("Finalise reconciliation")));
    _finalise_btn->setObjectName(QStringLiteral("btn_primary"));
    _finalise_btn->setFixedHeight(40);
    row->addStretch();
    row->addWidget(_finalise_btn);
    v->addLayout(row);
    v->addStretch();

    guarded_connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_review_page); });
    guarded_connect(_finalise_btn, &QPushButton::clicked, this, [this] { _on_finalise(); });
    return page;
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
    _summary_book->setText(QStringLiteral("Book balance: ") + fmt_money(book));
    if (s->is_null(u"statement_closing")) {
        // Nothing to compare with: never shown as reconciled.
        _summary_stmt->setText(QStringLiteral("Statement balance: not detected from import"));
        _summary_diff->setText(QStringLiteral("Difference: not available (no closing balance on the statement)"));
        _summary_diff->setStyleSheet(ledgersummary_style("warning", DIFF_LOOK));
    } else {
        const double closing = s->real(u"statement_closing");
        const double diff = round2(book - closing);
        _summary_stmt->setText(QStringLiteral("Statement balance: ") + fmt_money(closing));
        if (std::abs(diff) < 0.01) {
            _summary_diff->setText(QStringLiteral("Difference: \u2713 ") + fmt_money(0.0) +
                                   QStringLiteral(" (reconciled)"));
            _summary_diff->setStyleSheet(ledgersummary_style("success", DIFF_LOOK));
        } else {
            _summary_diff->setText(QStringLiteral("Difference: ") + fmt_money(diff));
            _summary_diff->setStyleSheet(ledgersummary_style("danger", DIFF_LOOK));
        }
    }
    const qsizetype open_lines = reconciler.unmatched_statement_lines(*_statement_id).size();
    const qsizetype open_entries =
        reconciler.unmatched_book_lines(s->integer(u"ledger_id"), s->text(u"period_from"), as_of).size();
    _summary_counts->setText(QStringLiteral("Unmatched: %1 statement line(s) \u00B7 %2 ledger entr(ies)")
                                 .arg(open_lines)
                                 .arg(open_entries));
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
