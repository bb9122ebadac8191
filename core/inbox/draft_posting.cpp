/*
 * Turns the drafts read from an inbox document into vouchers, either as a person approved them or
 * automatically. Both ways meet in build_inbox_voucher, which takes a form with its ledger ids
 * filled in and picks the engine's builder for its type. approve_form finds or makes the two
 * ledgers and then runs approve_draft inside its own transaction. auto_post_document asks
 * auto_post_hold first and goes on only when no reason comes back. preview_form and auto_post_hold
 * build the same vouchers without posting them, to look for a bill booked earlier.
 */
#include "core/inbox/draft_posting.h"

#include "core/books/tax_rates.h"
#include "core/books/voucher_types.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QDebug>
#include <QHash>

#include <cmath>

namespace inbox {

namespace {

QString draft_text(const QVariantMap& draft, const char* key)
{
    return draft.value(QLatin1String(key)).toString().trimmed();
}

// A number, or 0 when the value is missing, text that is not a plain number
// or not finite.
double number_of(const QVariantMap& draft, const char* key)
{
    bool ok = false;
    const double v = draft.value(QLatin1String(key)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString voucher_type_of(const QVariantMap& draft)
{
    // The match is exact after trimming, so "payment" in lower case, an empty value or an unknown
    // word all end as JOURNAL below.
    const QString t = draft_text(draft, "voucher_type");
    for (const char* known : {"PAYMENT", "RECEIPT", "JOURNAL", "CONTRA"})
        if (t == QLatin1String(known))
            return t;
    return QStringLiteral("JOURNAL");
}

// The id of the ledger a form names, made under its group when the books
// lack it; inside the caller's transaction.
qint64 form_ledger_id(AccountTree& tree, const FormLedger& named)
{
    // The mark is dropped before the search and before the ledger is made, so "Acme (NEW)" finds
    // an existing "Acme" and otherwise creates it under the plain name.
    const QString name = ledger_name_without_new(named.name);
    for (const LedgerRecord& l : tree.get_all_ledgers())
        if (l.name == name)
            return l.id;
    const QString wanted = named.group.trimmed();
    const QString group = tree.group_names().contains(wanted) ? wanted : QStringLiteral("Sundry Creditors");
    try {
        return tree.add_ledger(name, group);
    } catch (const UserError& e) {
        // Rethrown as its own type so that the caller can tell a ledger that could not be made
        // from a refusal by the posting engine, which is a UserError too.
        throw FormLedgerError(e.message());
    }
}

} // namespace

bool is_open_status(const QString& status)
{
    for (const char* open : {ST_PENDING, ST_CLASSIFIED, ST_APPROVED, ST_ERROR})
        if (status == QLatin1String(open))
            return true;
    return false;
}

bool auto_post_type(const QString& doc_type)
{
    for (const char* t : {"purchase_invoice", "sales_invoice", "debit_note", "credit_note"})
        if (doc_type == QLatin1String(t))
            return true;
    return false;
}

bool is_taxed_type(const QString& t)
{
    return t == voucher_type::PURCHASE || t == voucher_type::SALES || t == voucher_type::DEBIT_NOTE
           || t == voucher_type::CREDIT_NOTE;
}

QString posting_type(const QString& doc_type, const QVariantMap& draft)
{
    const std::pair<const char*, QString> taxed[] = {{"purchase_invoice", voucher_type::PURCHASE},
                                                      {"sales_invoice", voucher_type::SALES},
                                                      {"debit_note", voucher_type::DEBIT_NOTE},
                                                      {"credit_note", voucher_type::CREDIT_NOTE}};
    // Only a draft read as JOURNAL is replaced by the document's kind: "purchase_invoice" with
    // JOURNAL gives PURCHASE, the same document with PAYMENT stays PAYMENT, and a document type
    // outside the table stays JOURNAL.
    const QString read = voucher_type_of(draft);
    // A payment, receipt or contra read from a bill moves money as read.
    if (read != QLatin1String("JOURNAL"))
        return read;
    for (const auto& [doc, type] : taxed)
        if (doc_type == QLatin1String(doc))
            return type;
    return read;
}

TaxedSides taxed_sides(const DraftForm& f)
{
    const bool party_credited = f.voucher_type == voucher_type::PURCHASE || f.voucher_type == voucher_type::CREDIT_NOTE;
    // The first member is the party. A purchase with debit ledger 12 and credit ledger 40 gives
    // party 40 and item 12; a sale with debit 40 and credit 12 gives the same pair.
    return party_credited ? TaxedSides{f.cr_ledger_id, f.dr_ledger_id} : TaxedSides{f.dr_ledger_id, f.cr_ledger_id};
}

// Nothing is written here, which is why the preview and the hold check can call it freely. The
// ledger ids must be filled in beforehand; a builder may refuse the form with a UserError.
VoucherDraft build_inbox_voucher(VoucherEngine& engine, const DraftForm& f)
{
    VoucherDraft d;
    if (is_taxed_type(f.voucher_type)) {
        const TaxedSides s = taxed_sides(f);
        // The form carries the total with tax, while the four taxed builders take the base and add
        // the tax lines themselves. A total of 1180 at 18 percent goes in as 1000; passing the
        // total would tax it twice.
        const double base = tax_rates::base_from_total(f.amount, f.tax_rate);
        if (f.voucher_type == voucher_type::PURCHASE)
            d = engine.build_purchase(f.date, s.party_ledger_id, s.item_ledger_id, base, f.tax_rate, f.narration,
                                      f.reference);
        else if (f.voucher_type == voucher_type::SALES)
            d = engine.build_sales(f.date, s.party_ledger_id, s.item_ledger_id, base, f.tax_rate, f.narration,
                                   f.reference);
        else if (f.voucher_type == voucher_type::DEBIT_NOTE)
            d = engine.build_debit_note(f.date, s.party_ledger_id, s.item_ledger_id, base, f.tax_rate, f.narration,
                                        f.reference);
        else
            d = engine.build_credit_note(f.date, s.party_ledger_id, s.item_ledger_id, base, f.tax_rate, f.narration,
                                         f.reference);
    } else if (f.voucher_type == QLatin1String("PAYMENT")) {
        // The builders differ in argument order: a payment takes the debit ledger first, a receipt
        // and a contra the credit ledger first. Both arguments are plain ids, so a swap would
        // compile and book the voucher the wrong way round.
        d = engine.build_payment(f.date, f.dr_ledger_id, f.cr_ledger_id, f.amount, f.narration, f.reference);
    } else if (f.voucher_type == QLatin1String("RECEIPT")) {
        d = engine.build_receipt(f.date, f.cr_ledger_id, f.dr_ledger_id, f.amount, f.narration, f.reference);
    } else if (f.voucher_type == QLatin1String("CONTRA")) {
        d = engine.build_contra(f.date, f.cr_ledger_id, f.dr_ledger_id, f.amount, f.narration);
    } else {
        // A journal has no builder call here: two lines of the same amount, one on each side, keep
        // it balanced.
        d.voucher_type = QStringLiteral("JOURNAL");
        d.voucher_date = f.date;
        d.narration = f.narration;
        d.reference = f.reference;
        VoucherLine dr;
        dr.ledger_id = f.dr_ledger_id;
        dr.dr_amount = f.amount;
        VoucherLine cr;
        cr.ledger_id = f.cr_ledger_id;
        cr.cr_amount = f.amount;
        d.lines = {dr, cr};
    }
    // Set after the branches because each builder returns a fresh draft, which would overwrite
    // anything set earlier.
    d.source = voucher_source::AI_DOC;
    d.same_bill_accepted = f.same_bill_accepted;
    return d;
}

ApprovedDraft approve_draft(DocInbox& inbox, VoucherEngine& engine, qint64 doc_id, const QList<QVariantMap>& drafts,
                            int index, const DraftForm& form)
{
    // The document is read inside the transaction, so the status that is checked belongs to the
    // same unit of work as the voucher and its record.
    Transaction tx(inbox.db());
    const std::optional<InboxDocument> doc = inbox.get(doc_id);
    if (!doc)
        throw UserError(QStringLiteral("This inbox document no longer exists."));
    if (!is_open_status(doc->status))
        throw UserError(QStringLiteral("This document is no longer open for posting (it is %1).")
                            .arg(doc->status.toLower()));
    ApprovedDraft out;
    // Posting comes first because the record needs the new voucher's id. If recording then throws,
    // for instance because the draft is recorded already, the commit is not reached and the
    // voucher goes with it.
    out.voucher = engine.post(build_inbox_voucher(engine, form));
    out.fully_posted = inbox.record_approved_draft(doc_id, drafts, index, out.voucher.voucher_id);
    tx.commit();
    return out;
}

ApprovedDraft approve_form(DocInbox& inbox, VoucherEngine& engine, AccountTree& tree, qint64 doc_id,
                           const QList<QVariantMap>& drafts, int index, DraftForm form, const FormLedger& dr,
                           const FormLedger& cr)
{
    try {
        // This outer transaction spans the ledgers and the posting. approve_draft opens and
        // commits its own on the same database, but the ledgers made here are kept only once the
        // commit below is reached.
        Transaction tx(inbox.db());
        form.dr_ledger_id = form_ledger_id(tree, dr);
        form.cr_ledger_id = form_ledger_id(tree, cr);
        ApprovedDraft out = approve_draft(inbox, engine, doc_id, drafts, index, form);
        tx.commit();
        return out;
    } catch (const SqliteError& e) {
        qWarning().noquote() << "Inbox draft not posted:" << e.message();
        throw UserError(QStringLiteral("The company file could not record this voucher, so nothing was posted."));
    }
}

namespace {

// The form auto-post posts a draft of the document as.
DraftForm auto_form(const QString& doc_type, const QVariantMap& d, const QHash<QString, qint64>& ids, double tax_rate)
{
    DraftForm form;
    form.voucher_type = posting_type(doc_type, d);
    form.date = draft_text(d, "date");
    // A name the books lack gives id 0. auto_post_hold has checked both names of every draft
    // before this is used, so a posted form has real ids.
    form.dr_ledger_id = ids.value(ledger_name_without_new(d.value(QStringLiteral("dr_ledger")).toString()));
    form.cr_ledger_id = ids.value(ledger_name_without_new(d.value(QStringLiteral("cr_ledger")).toString()));
    form.amount = number_of(d, "amount");
    form.narration = draft_text(d, "narration");
    form.reference = draft_text(d, "reference");
    // The rate stays 0 on a payment, receipt, contra or journal, where no tax is split off.
    if (is_taxed_type(form.voucher_type))
        form.tax_rate = tax_rate;
    return form;
}

QHash<QString, qint64> ledger_ids(const AccountTree& tree)
{
    QHash<QString, qint64> ids;
    for (const LedgerRecord& l : tree.get_all_ledgers())
        ids.insert(l.name, l.id);
    return ids;
}

} // namespace

// Works on its own copy of the form and writes nothing. Unlike approve_form it makes no ledger, so
// a name the books lack leaves that side at id 0.
FormPreview preview_form(VoucherEngine& engine, const AccountTree& tree, DraftForm form, const FormLedger& dr,
                         const FormLedger& cr)
{
    const QHash<QString, qint64> ids = ledger_ids(tree);
    form.dr_ledger_id = ids.value(ledger_name_without_new(dr.name));
    form.cr_ledger_id = ids.value(ledger_name_without_new(cr.name));
    FormPreview out;
    out.base = round2(form.amount);
    if (is_taxed_type(form.voucher_type)) {
        out.base = tax_rates::base_from_total(form.amount, form.tax_rate);
        // A credit note takes back a sale, so its tax is worked out on the sales side; a debit
        // note goes with purchases.
        const bool sales_side = form.voucher_type == voucher_type::SALES || form.voucher_type == voucher_type::CREDIT_NOTE;
        double tax = 0.0;
        for (const VoucherLine& l :
             engine.gst.tax_shares(out.base, form.tax_rate, taxed_sides(form).party_ledger_id, sales_side))
            tax += l.dr_amount + l.cr_amount;
        out.tax = round2(tax);
    }
    // The search needs two known ledgers and at least one cent. While the reviewer is still
    // filling in the form, it is skipped and the preview shows base and tax alone.
    if (form.dr_ledger_id > 0 && form.cr_ledger_id > 0 && to_cents(form.amount) > 0) {
        try {
            out.same_bill = engine.same_bill_booked(build_inbox_voucher(engine, form));
        } catch (const UserError&) {
            // A form the builders refuse books nothing; the post says why.
        }
    }
    return out;
}

// The cheap checks on the document come first, then those on each draft, and the search for booked
// bills last, as it needs ledgers and amounts already known to be usable. The first reason found
// is returned. Nothing is written.
std::optional<QString> auto_post_hold(const DocInbox& inbox, VoucherEngine& engine, const AccountTree& tree,
                                      qint64 doc_id, const QList<QVariantMap>& drafts, double confidence)
{
    if (drafts.isEmpty())
        return QStringLiteral("no drafts");
    // A NaN compares false with everything, so the bare "less than" would let it through.
    if (!std::isfinite(confidence) || confidence < AUTO_POST_MIN_CONFIDENCE)
        return QStringLiteral("the document's type was read with low confidence");
    const std::optional<InboxDocument> doc = inbox.get(doc_id);
    if (!doc || !is_open_status(doc->status))
        return QStringLiteral("the document is no longer open");
    // Anyone can send a mail whose text reads as a confident invoice.
    if (doc->source == QLatin1String(SOURCE_EMAIL))
        return QStringLiteral("it came by e-mail");
    if (!auto_post_type(doc->doc_type))
        return QStringLiteral("only invoices and notes are posted without review");
    QSet<QString> ledgers;
    for (const LedgerRecord& l : tree.get_all_ledgers())
        ledgers.insert(l.name);
    // One failing draft holds the whole document, since it is posted as a whole or not at all.
    // Drafts recorded earlier are checked here too.
    for (const QVariantMap& d : drafts) {
        if (!ledgers.contains(ledger_name_without_new(d.value(QStringLiteral("dr_ledger")).toString())) ||
            !ledgers.contains(ledger_name_without_new(d.value(QStringLiteral("cr_ledger")).toString())))
            return QStringLiteral("a draft names a ledger the books do not have");
        if (number_of(d, "amount") <= 0)
            return QStringLiteral("a draft has no amount");
        if (!amount_range_sentence(number_of(d, "amount"), QString()).isEmpty())
            return QStringLiteral("a draft's amount is larger than the books can hold");
        if (draft_text(d, "date").isEmpty())
            return QStringLiteral("a draft has no date");
        // A missing confidence reads as 0 through number_of and so holds the document.
        if (number_of(d, "confidence") < AUTO_POST_MIN_CONFIDENCE)
            return QStringLiteral("a draft was read with low confidence");
    }
    const QHash<QString, qint64> ids = ledger_ids(tree);
    const double rate = tax_rates::offered(tree).chosen_rate();
    const QSet<DraftKey> recorded = inbox.posted_drafts(doc_id);
    const QList<DraftKey> keys = draft_keys(drafts);
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        // A draft posted by hand has its voucher in the books, and the search would find that very
        // voucher and hold the document for it.
        if (recorded.contains(keys[i]))
            continue;
        const DraftForm form = auto_form(doc->doc_type, drafts[i], ids, rate);
        if (const std::optional<SameBill> same = engine.same_bill_booked(build_inbox_voucher(engine, form)))
            return QStringLiteral("a bill with this party and reference is in the books already: ") + same->sentence();
    }
    return std::nullopt;
}

std::optional<qint64> auto_post_document(DocInbox& inbox, VoucherEngine& engine, const AccountTree& tree,
                                         qint64 doc_id, const QList<QVariantMap>& drafts, double confidence)
{
    // The hold check runs again on each call, so a caller need not have asked before. What follows
    // relies on its findings: the document exists, its ledgers are known and each amount is above
    // 0.
    if (auto_post_hold(inbox, engine, tree, doc_id, drafts, confidence))
        return std::nullopt;
    const QHash<QString, qint64> ids = ledger_ids(tree);
    const double rate = tax_rates::offered(tree).chosen_rate();
    const QString doc_type = inbox.get(doc_id)->doc_type;
    Transaction tx(inbox.db());
    // Read again inside the transaction, as the hold check's own list was read before it began.
    const QSet<DraftKey> recorded = inbox.posted_drafts(doc_id);
    const QList<DraftKey> keys = draft_keys(drafts);
    std::optional<qint64> last;
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        if (recorded.contains(keys[i]))
            continue; // posted by hand from an earlier reading
        last = engine.post(build_inbox_voucher(engine, auto_form(doc_type, drafts[i], ids, rate))).voucher_id;
        inbox.record_posted_draft(doc_id, keys[i], *last);
    }
    if (!last) // every draft was posted by hand already
        last = inbox.get(doc_id)->voucher_id.value_or(0);
    if (*last)
        inbox.mark_posted(doc_id, last);
    else
        inbox.mark_posted(doc_id);
    tx.commit();
    return last;
}

} // namespace inbox
