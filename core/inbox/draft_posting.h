#pragma once
// Posting the voucher drafts read from an inbox document. Each draft becomes
// a voucher through the posting engine's builders (a payment gets its TDS
// line), and the voucher, the record of the posted draft and, once every
// draft of the document is recorded, its POSTED status are written in one
// transaction: a draft is never left posted but unrecorded, nor a document
// POSTED with a draft still open.

#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"
#include "core/inbox/doc_inbox.h"
#include "core/platform/errors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace inbox {

// Lowest confidence, of the document's type and of each draft, at which a
// document is posted without review.
inline constexpr double AUTO_POST_MIN_CONFIDENCE = 0.7;

// PENDING, CLASSIFIED, APPROVED or ERROR: still to be worked on.
bool is_open_status(const QString& status);

// The document types auto-post takes: invoices and notes. Statements go to
// reconciliation, and "other" is held for a person.
bool auto_post_type(const QString& doc_type);

// A draft as it is posted: type, date, the two ledgers, amount and texts.
struct DraftForm {
    // PAYMENT, RECEIPT, CONTRA, PURCHASE, SALES, DEBIT_NOTE, CREDIT_NOTE;
    // anything else is a journal
    QString voucher_type;
    QString date;
    qint64 dr_ledger_id = 0;
    qint64 cr_ledger_id = 0;
    double amount = 0.0; // the document's total, tax included
    QString narration;
    QString reference;
    double tax_rate = 0.0; // percent, on the four taxed types
    // The voucher named as booking this bill already, when the user posts it anyway.
    qint64 same_bill_accepted = 0;
};

// Whether a form of this type carries tax: purchase, sales and the notes.
bool is_taxed_type(const QString& voucher_type);

// The type a draft is posted as: the journal that books a bill, an invoice
// or a note is the taxed voucher of its kind, as the voucher form's AI fill
// posts the same document; a payment, receipt or contra stays as read.
QString posting_type(const QString& doc_type, const QVariantMap& draft);

// The party and the account of a taxed form: a purchase and a credit note
// credit the party, a sale and a debit note debit it.
struct TaxedSides {
    qint64 party_ledger_id = 0;
    qint64 item_ledger_id = 0;
};
TaxedSides taxed_sides(const DraftForm& form);

// The voucher for a form, source "AI_DOC". The debit ledger is debited and
// the credit ledger credited: a payment spends from the credit ledger, a
// receipt banks into the debit ledger, a contra moves from credit to debit
// (without a reference, which a contra does not carry). A taxed form takes
// its amount as the total: the base at its rate, with the tax lines the
// voucher form posts for the same bill.
VoucherDraft build_inbox_voucher(VoucherEngine& engine, const DraftForm& form);

struct ApprovedDraft {
    PostedVoucher voucher;
    bool fully_posted = false; // the document is now POSTED
};

// Posts drafts[index] of an open document as `form` says and records it.
// Refuses (UserError) a document that is gone or closed and a draft recorded
// already; the posting engine's errors pass unchanged. Nothing is left
// written when it throws.
ApprovedDraft approve_draft(DocInbox& inbox, VoucherEngine& engine, qint64 doc_id, const QList<QVariantMap>& drafts,
                            int index, const DraftForm& form);

// A ledger a reviewed form names: the books' ledger of that name (" (NEW)"
// dropped), else a new one under `group` (Sundry Creditors when the books
// have no group of that name).
struct FormLedger {
    QString name;
    QString group;
};

// A ledger the form names that could not be made; the sentence says why.
class FormLedgerError : public UserError {
public:
    using UserError::UserError;
};

// approve_draft for a form whose two ledgers are named as the reviewer left
// them. A ledger it makes is made in the transaction of the voucher and its
// record, so a refused posting leaves no ledger behind. A ledger that cannot
// be made throws FormLedgerError; a failure of the company file itself is
// told as a UserError sentence (SQLite's own words go to the log only); the
// posting engine's errors pass unchanged.
ApprovedDraft approve_form(DocInbox& inbox, VoucherEngine& engine, AccountTree& tree, qint64 doc_id,
                           const QList<QVariantMap>& drafts, int index, DraftForm form, const FormLedger& dr,
                           const FormLedger& cr);

// What a reviewed form would post, worked out before anything is written:
// its base and tax (the document's total split as the posting core splits
// it) and the voucher that books the same bill already, if any. A ledger
// the books do not have yet books nothing yet.
struct FormPreview {
    double base = 0.0;
    double tax = 0.0;
    std::optional<SameBill> same_bill;
};
FormPreview preview_form(VoucherEngine& engine, const AccountTree& tree, DraftForm form, const FormLedger& dr,
                         const FormLedger& cr);

// Why auto-post holds a document back for review, or none when it may post.
// It takes open invoices and notes that did not come by e-mail, read at
// AUTO_POST_MIN_CONFIDENCE or more, whose every draft names two existing
// active ledgers (exactly, after " (NEW)" is dropped), a date, an amount
// above 0 and a confidence of at least AUTO_POST_MIN_CONFIDENCE, and
// books no bill the books hold already (a person chooses then).
std::optional<QString> auto_post_hold(const DocInbox& inbox, VoucherEngine& engine, const AccountTree& tree,
                                      qint64 doc_id, const QList<QVariantMap>& drafts, double confidence);

// When auto_post_hold finds nothing: posts every draft not recorded yet, a
// taxed one at the rate the review pane would offer first, and marks the
// document POSTED with the last voucher, all in one transaction; the id of
// that voucher. Otherwise nothing is written and none is returned. The
// posting engine's errors pass unchanged, with nothing written.
std::optional<qint64> auto_post_document(DocInbox& inbox, VoucherEngine& engine, const AccountTree& tree,
                                         qint64 doc_id, const QList<QVariantMap>& drafts, double confidence);

} // namespace inbox
