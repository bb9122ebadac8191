/*
 * Turns one bank statement line into a posted voucher that is linked to the line. The constructor
 * derives the voucher type from the line's side and lays out a form where the user picks the
 * counter ledger and may edit narration and reference; amount and date stay those of the
 * statement. on_post builds a balanced two-line draft from the form and passes it to the
 * reconciler. The dialog accepts only after a voucher exists, and announces it through the posted
 * signal first.
 */
#include "ui/reconciliation/bank_voucher_dialog.h"

#include "core/books/voucher_engine.h"
#include "core/country/money_text.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/slot_guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CreateVoucherDialog::CreateVoucherDialog(bank_reco::BankReconciler& reco, AccountTree& tree_in, qint64 bank_id,
                                           const QString& bank_name, const StatementLineRecord& line, QWidget* parent)
    : QDialog(parent), reconciler(reco), tree(tree_in), bank_ledger_id(bank_id), bank_ledger_name(bank_name),
      stmt_line(line)
{
    // The side is the bank's view of the account: DR is money going out and makes a PAYMENT,
    // anything else makes a RECEIPT. The choice is made first because the title, the form's labels
    // and later on_post all depend on it.
    const bool payment = stmt_line.sign == QLatin1String("DR");
    voucher_type = payment ? QStringLiteral("PAYMENT") : QStringLiteral("RECEIPT");
    setWindowTitle(QStringLiteral("Create ") + voucher_type + QStringLiteral(" voucher"));
    setMinimumWidth(520);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);

    // Rich text on purpose: what comes from the statement is escaped.
    auto* header = bank_review::styled_label(QStringLiteral("<b>") + voucher_type + QStringLiteral("</b>  \u00B7  ") +
                                                 fmt_money(stmt_line.amount).toHtmlEscaped() +
                                                 QStringLiteral("  \u00B7  ") +
                                                 stmt_line.txn_date.toHtmlEscaped(),
                                             "accent", "font-size:14px;");
    header->setTextFormat(Qt::RichText);
    v->addWidget(header);
    const QString narration = stmt_line.narration;
    const QString reference = stmt_line.reference;
    if (!narration.isEmpty()) {
        auto* n = bank_review::styled_label(narration, "text_secondary", "font-size:11px;");
        n->setTextFormat(Qt::PlainText);
        n->setWordWrap(true);
        v->addWidget(n);
    }

    auto* form = new QFormLayout;
    form->setSpacing(10);
    counter_picker = bank_review::counter_picker(tree, bank_ledger_id,
                                           payment ? QStringLiteral("Expense / vendor account...")
                                                   : QStringLiteral("Customer / income account..."),
                                           bank_review::counter_new_group({stmt_line}));
    form->addRow(payment ? QStringLiteral("Expense / Paid to") : QStringLiteral("Income / Received from"), counter_picker);
    bank_review::offer_suggestion(reconciler, bank_ledger_id, narration, reference, counter_picker, form);
    auto* bank = bank_review::styled_label(bank_ledger_name, "text_dim", "font-size:11px; padding:6px 0;");
    bank->setTextFormat(Qt::PlainText);
    form->addRow(payment ? QStringLiteral("Paid from") : QStringLiteral("Deposited to"), bank);
    // The fields start with the statement's texts, but edits go only into the voucher; stmt_line
    // is not changed.
    narration_edit = new QLineEdit(narration);
    narration_edit->setFixedHeight(34);
    form->addRow(QStringLiteral("Narration"), narration_edit);
    reference_edit = new QLineEdit(reference);
    reference_edit->setFixedHeight(34);
    form->addRow(QStringLiteral("Reference"), reference_edit);
    v->addLayout(form);

    QPushButton* post = bank_review::add_dialog_buttons(this, v, QStringLiteral("Post ") + voucher_type);
    guarded_connect(post, &QPushButton::clicked, this, [this] { on_post(); });
}

// Posts the voucher and closes the dialog. Each early return leaves it open with the entries
// intact, so the user can correct something and post again.
void CreateVoucherDialog::on_post()
{
    const std::optional<qint64> counter =
        bank_review::picked_counter(this, ask, counter_picker, QStringLiteral("Please pick a counter-ledger."));
    if (!counter)
        return;
    const double amount = stmt_line.amount;
    const bool payment = voucher_type == QLatin1String("PAYMENT");
    VoucherDraft draft;
    draft.voucher_type = voucher_type;
    draft.voucher_date = stmt_line.txn_date;
    VoucherLine first;
    VoucherLine second;
    // The first line is always the debit and the second the credit, and only the ledgers swap. A
    // payment of 500 debits the counter ledger and credits the bank; a receipt of 500 debits the
    // bank and credits the counter ledger. Both lines take the same amount, so the voucher
    // balances.
    first.ledger_id = payment ? *counter : bank_ledger_id;
    first.dr_amount = amount;
    second.ledger_id = payment ? bank_ledger_id : *counter;
    second.cr_amount = amount;
    draft.lines = {first, second};
    draft.narration = narration_edit->text().trimmed();
    draft.reference = reference_edit->text().trimmed();
    draft.source = QStringLiteral("MANUAL");
    std::optional<PostedVoucher> voucher;
    const qint64 line_id = stmt_line.id;
    // Post and link are one transaction in the engine: a refusal books
    // nothing, so another try cannot book the line twice. A supplier bill
    // the books pay already is named; the user chooses.
    if (!bank_review::attempt(this, ask, QStringLiteral("Post failed"), [&] {
            voucher = page_parts::post_asking_same_bill(
                this, draft,
                [&](const VoucherDraft& d) { return reconciler.create_voucher_for_line(line_id, bank_ledger_id, d); },
                ask);
        }))
        return;
    // Reached when nothing failed but no voucher came back either. Nothing may be announced then,
    // and the dialog stays open.
    if (!voucher)
        return;
    // Emitted before accept, so directly connected receivers run while the dialog is still open.
    Q_EMIT posted(line_id, *voucher);
    accept();
}
