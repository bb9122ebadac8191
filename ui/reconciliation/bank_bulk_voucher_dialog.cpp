#include "ui/reconciliation/bank_bulk_voucher_dialog.h"

#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/slot_guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int BULK_LISTED_FAILURES = 8;

} // namespace

_BulkCreateVoucherDialog::_BulkCreateVoucherDialog(bank_reco::BankReconciler& reco, AccountTree& tree_in,
                                                   qint64 bank_id, const QString& bank_name,
                                                   const QVector<qint64>& ids, const QVector<StatementLineRecord>& lines,
                                                   QWidget* parent)
    : QDialog(parent), reconciler(reco), tree(tree_in), bank_ledger_id(bank_id), stmt_line_ids(ids)
{
    const int n = int(stmt_line_ids.size());
    setWindowTitle(QStringLiteral("Create %1 vouchers").arg(n));
    setMinimumWidth(560);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    auto* header = bank_review::styled_label(QStringLiteral("Posting <b>%1</b> vouchers from the selected bank "
                                                            "statement lines. All will land on the same contra ledger.")
                                                 .arg(n),
                                             "accent", "font-size:13px;");
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    v->addWidget(header);
    // Rich text on purpose: the ledger's name is escaped.
    auto* bank = bank_review::styled_label(QStringLiteral("Bank ledger: <b>") + bank_name.toHtmlEscaped() +
                                               QStringLiteral("</b>"),
                                           "text_secondary", "font-size:11px;");
    bank->setTextFormat(Qt::RichText);
    v->addWidget(bank);

    auto* form = new QFormLayout;
    form->setSpacing(10);
    _counter = bank_review::counter_picker(tree, bank_ledger_id,
                                           QStringLiteral("Expense / income / vendor / customer account..."),
                                           bank_review::counter_new_group(lines));
    form->addRow(QStringLiteral("Counter ledger"), _counter);
    if (!lines.isEmpty())
        bank_review::offer_suggestion(reconciler, bank_ledger_id, lines.first().narration,
                                      lines.first().reference, _counter, form);
    _narration = new QLineEdit;
    _narration->setFixedHeight(34);
    _narration->setPlaceholderText(QStringLiteral("Optional \u2014 prefixed to each voucher's narration"));
    form->addRow(QStringLiteral("Narration prefix"), _narration);
    v->addLayout(form);

    _post_btn = bank_review::add_dialog_buttons(this, v, QStringLiteral("Post %1 vouchers").arg(n));
    guarded_connect(_post_btn, &QPushButton::clicked, this, [this] { _post(); });
}

QString _BulkCreateVoucherDialog::report_text(int posted, const QStringList& errors)
{
    QString text = QStringLiteral("Posted %1 voucher(s).").arg(posted);
    if (!errors.isEmpty()) {
        text += QStringLiteral("\n\n%1 line(s) failed:\n  \u2022 ").arg(errors.size()) +
                errors.mid(0, BULK_LISTED_FAILURES).join(QStringLiteral("\n  \u2022 "));
        if (errors.size() > BULK_LISTED_FAILURES)
            text += QStringLiteral("\n  \u2026 and %1 more").arg(errors.size() - BULK_LISTED_FAILURES);
    }
    return text;
}

void _BulkCreateVoucherDialog::_post()
{
    const std::optional<qint64> counter =
        bank_review::picked_counter(this, ask, _counter, QStringLiteral("Please pick a counter ledger."));
    if (!counter)
        return;
    bank_reco::BulkVoucherResult result;
    if (!bank_review::attempt(this, ask, QStringLiteral("Bulk post failed"), [&] {
            result = reconciler.bulk_create_simple_vouchers(stmt_line_ids, bank_ledger_id, *counter,
                                                            _narration->text().trimmed());
        }))
        return;
    bank_review::tell(this, ask, QMessageBox::Information, QStringLiteral("Bulk post"),
                      report_text(result.posted, result.errors));
    accept();
}
