// Posting an inbox document's drafts: the voucher built for each type, the
// voucher, its record and the document's POSTED status in one transaction,
// and auto-post's checks of every draft before the first is posted.

#include "core/inbox/draft_posting.h"

#include "core/platform/errors.h"
#include "tests/core/inbox/inbox_books_fixture.h"

using inbox::DraftForm;
using inbox::InboxDocument;

namespace {

// Adds an engine, a filled-in form and a status lookup to the books of the shared fixture, so that
// each test states only what differs.
class DraftPosting : public InboxBooksTest {
protected:
    // Returned by value and bound to the fixture's company and user. The vouchers it posts are
    // expected to carry that user.
    VoucherEngine engine() const { return VoucherEngine(db, company, inbox_clerk(user)); }
    // Stands for the form as a person would confirm it. The last value, 18.0, is the tax rate in
    // percent that splits the bills below: a total of 1180 is 1000 plus 180 tax.
    DraftForm form(const QString& type, qint64 dr, qint64 cr, double amount,
                   const QString& date = QStringLiteral("2025-05-10")) const
    {
        return DraftForm{type, date, dr, cr, amount, QStringLiteral("Rent for May"), QStringLiteral("INV-7"), 18.0};
    }
    // Reads through a new inbox, so it reports what is stored and not what the test's own inbox
    // may hold. The document must exist, as the result is used unchecked.
    QString status_of(qint64 doc) const { return make_inbox().get(doc)->status; }
};

} // namespace

TEST_F(DraftPosting, EachTypeIsBuiltWithTheEnginesBuilderAndCarriesTheUser)
{
    // Looked up by name among the company's ledgers. It would stay 0 if there were no such ledger,
    // and the contra case below would then fail.
    qint64 cash = 0;
    for (const LedgerRecord& l : AccountTree(db, company).get_all_ledgers())
        if (l.name == QLatin1String("Cash"))
            cash = l.id;
    // One form for each type and the ledger lines it must produce, in order. Payment of 50000
    // splits into 49500 from the bank and 500 tax kept back; a bill of 1180 into 1000 and two
    // taxes of 90. A type that is not known is posted as a journal. An empty reference means the
    // voucher must have none.
    const struct {
        const char* type;
        qint64 dr;
        qint64 cr;
        double amount;
        QStringList lines;
        const char* stored_type;
        const char* reference;
    } cases[] = {
        {"PAYMENT", rent, hdfc, 500, {"Office Rent Dr 500", "HDFC Bank Cr 500"}, "PAYMENT", "INV-7"},
        // A contractor's payment keeps its TDS back, as the engine's rule says.
        {"PAYMENT", contractor, hdfc, 50000, {"Ravi Contractors Dr 50000", "HDFC Bank Cr 49500", "TDS Payable Cr 500"},
         "PAYMENT", "INV-7"},
        {"RECEIPT", hdfc, supplier, 800, {"HDFC Bank Dr 800", "Sharma Supplies Cr 800"}, "RECEIPT", "INV-7"},
        // Cash into the bank, without the reference a contra does not carry.
        {"CONTRA", hdfc, cash, 300, {"HDFC Bank Dr 300", "Cash Cr 300"}, "CONTRA", ""},
        {"JOURNAL", rent, supplier, 1180, {"Office Rent Dr 1180", "Sharma Supplies Cr 1180"}, "JOURNAL", "INV-7"},
        // A bill's total, tax included, split as the voucher form posts it:
        // a purchase credits the party, a sale debits it.
        {"PURCHASE", rent, supplier, 1180,
         {"Office Rent Dr 1000", "Input CGST Dr 90", "Input SGST/UTGST Dr 90", "Sharma Supplies Cr 1180"}, "PURCHASE",
         "INV-7"},
        {"SALES", supplier, rent, 1180, {"Sharma Supplies Dr 1180", "Office Rent Cr 1000", "CGST Cr 90", "SGST/UTGST Cr 90"},
         "SALES", "INV-7"},
        {"made up", rent, supplier, 90, {"Office Rent Dr 90", "Sharma Supplies Cr 90"}, "JOURNAL", "INV-7"},
    };
    inbox::DocInbox box = make_inbox();
    VoucherEngine e = engine();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const QString type = QString::fromLatin1(c.type);
        const qint64 doc = add_document(QStringLiteral("bill %1.pdf").arg(++n));
        // The draft names ledgers x and y, while the expected lines show those of the form. The
        // ledgers to post thus come from the form, and the draft only says which entry is being
        // posted.
        const QList<QVariantMap> drafts{draft(type, QStringLiteral("x"), QStringLiteral("y"), c.amount)};
        // A bill of its own each: the same bill booked twice is asked about, not posted.
        DraftForm f = form(type, c.dr, c.cr, c.amount);
        f.reference = QStringLiteral("INV-%1").arg(n);
        const inbox::ApprovedDraft done = inbox::approve_draft(box, e, doc, drafts, 0, f);
        // The document has a single draft, so approving it completes the document at once.
        EXPECT_TRUE(done.fully_posted);
        EXPECT_EQ(lines_of(done.voucher.voucher_id), c.lines);
        const Row v =
            db.execute(QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {done.voucher.voucher_id}).rows().first();
        EXPECT_EQ(v.text(u"voucher_type"), QLatin1String(c.stored_type));
        EXPECT_EQ(v.text(u"source"), QStringLiteral("AI_DOC"));
        // Expects the numbered reference set above, or an empty one where the table says so. The
        // INV-7 in the table only marks that there is a reference.
        EXPECT_EQ(v.text(u"reference"), *c.reference ? f.reference : QString());
        EXPECT_EQ(posted_by(done.voucher.voucher_id), user);
        EXPECT_EQ(status_of(doc), QStringLiteral("POSTED"));
    }
}

TEST_F(DraftPosting, TheVoucherItsRecordAndThePostedStatusStandOrFallTogether)
{
    inbox::DocInbox box = make_inbox();
    VoucherEngine e = engine();
    const QList<QVariantMap> drafts{draft("PAYMENT", "Office Rent", "HDFC Bank", 500),
                                    draft("PAYMENT", "Office Rent", "HDFC Bank", 700)};
    const qint64 doc = add_document(QStringLiteral("two rents.pdf"));

    // A voucher the engine refuses leaves nothing behind.
    EXPECT_ANY_THROW(inbox::approve_draft(box, e, doc, drafts, 1, form("PAYMENT", rent, hdfc, 700, "31/05/2025")));
    // The date is not in year-month-day form, so the engine refuses the voucher. Neither a voucher
    // nor a record of the draft may remain, or the retry below would be told it was posted
    // already.
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(records(), 0);

    // The second draft goes first, to show that the order of approval is free. The document stays
    // CLASSIFIED while the other is open.
    const inbox::ApprovedDraft second = inbox::approve_draft(box, e, doc, drafts, 1, form("PAYMENT", rent, hdfc, 700));
    EXPECT_FALSE(second.fully_posted);
    EXPECT_EQ(status_of(doc), QStringLiteral("CLASSIFIED"));
    // The same draft again: refused, and its voucher is not written twice.
    EXPECT_EQ(user_error_of([&] { inbox::approve_draft(box, e, doc, drafts, 1, form("PAYMENT", rent, hdfc, 700)); }),
              QStringLiteral("This draft has been posted already."));
    // Counted after the refusal: a voucher written before the check for a repeat must have been
    // rolled back with it.
    EXPECT_EQ(vouchers(), 1);
    // A later reading of the same bill, in another order, knows it.
    const QList<QVariantMap> reread{drafts[1], drafts[0]};
    EXPECT_ANY_THROW(inbox::approve_draft(box, e, doc, reread, 0, form("PAYMENT", rent, hdfc, 700)));
    const inbox::ApprovedDraft first = inbox::approve_draft(box, e, doc, reread, 1, form("PAYMENT", rent, hdfc, 500));
    EXPECT_TRUE(first.fully_posted);
    const InboxDocument posted = *box.get(doc);
    EXPECT_EQ(posted.status, QStringLiteral("POSTED"));
    // The document points to the voucher that completed it, which is the 500 and not the draft
    // listed first in the original reading.
    EXPECT_EQ(posted.voucher_id.value_or(0), first.voucher.voucher_id);
    EXPECT_EQ(posted.reviewed_by_user_id, user);
    EXPECT_EQ(vouchers(), 2);
    EXPECT_EQ(records(), 2);
}

TEST_F(DraftPosting, AClosedDocumentTakesNoVoucher)
{
    inbox::DocInbox box = make_inbox();
    VoucherEngine e = engine();
    // Both closed states are tried with a draft that was never posted, so it is the document's
    // status that refuses it and not an earlier record.
    for (const char* status : {"REJECTED", "POSTED"}) {
        SCOPED_TRACE(status);
        const qint64 doc = add_document(QStringLiteral("%1.pdf").arg(QLatin1String(status)), "purchase_invoice",
                                        "MANUAL", QString::fromLatin1(status));
        EXPECT_THAT(user_error_of([&] {
                        inbox::approve_draft(box, e, doc, {draft("PAYMENT", "Office Rent", "HDFC Bank", 5)}, 0,
                                             form("PAYMENT", rent, hdfc, 5));
                    }).toStdString(),
                    ::testing::StartsWith("This document is no longer open for posting"));
    }
    // The counts cover both rounds: the refused approvals left neither vouchers nor records
    // behind.
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(records(), 0);
}

TEST_F(DraftPosting, AutoPostHoldsBackWhatItShouldNotPostWithoutReview)
{
    // Marked (NEW) although the books have the ledger. It must still pass, as the marker is
    // dropped before the name is looked up.
    const QVariantMap ok = draft("PAYMENT", "Office Rent (NEW)", "HDFC Bank", 500);
    // Copies the good draft and replaces one field, so a case that is held can be put down to that
    // field alone.
    auto with = [&](const char* key, const QVariant& value) {
        QVariantMap d = ok;
        d.insert(QLatin1String(key), value);
        return d;
    };
    // The first two cases post and the rest are held. A document read at 0.7 passes and one at
    // 0.69 does not. Where a good draft stands beside a bad one, the good one must not be posted
    // either, since one failed check holds the whole document. Ledger names must match in case,
    // and an amount such as "1,500.00" is not accepted as a number.
    const struct {
        const char* name;
        QList<QVariantMap> drafts;
        double confidence;
        QString doc_type;
        QString source;
        bool held;
    } cases[] = {
        {"confident invoice, existing ledgers", {ok}, 0.7, "purchase_invoice", "MANUAL", false},
        {"a scanned credit note", {ok}, 0.95, "credit_note", "SCAN", false},
        {"no drafts", {}, 0.9, "purchase_invoice", "MANUAL", true},
        {"document read below the bar", {ok}, 0.69, "purchase_invoice", "MANUAL", true},
        {"came by e-mail", {ok}, 0.99, "purchase_invoice", "EMAIL", true},
        {"a bank statement", {ok}, 0.99, "bank_statement", "MANUAL", true},
        {"a ledger statement", {ok}, 0.99, "ledger_statement", "MANUAL", true},
        {"other", {ok}, 0.99, "other", "MANUAL", true},
        {"a ledger the books lack", {ok, with("cr_ledger", "Axis Bank")}, 0.9, "sales_invoice", "MANUAL", true},
        {"a ledger differing in case", {with("dr_ledger", "office rent")}, 0.9, "purchase_invoice", "MANUAL", true},
        {"no amount", {ok, with("amount", 0)}, 0.9, "purchase_invoice", "MANUAL", true},
        {"an amount with a separator", {with("amount", "1,500.00")}, 0.9, "purchase_invoice", "MANUAL", true},
        {"an amount beyond the books", {with("amount", 1e300)}, 0.9, "purchase_invoice", "MANUAL", true},
        {"no date", {with("date", " ")}, 0.9, "purchase_invoice", "MANUAL", true},
        // The warning promises low-confidence drafts are held back.
        {"one draft read below the bar", {ok, with("confidence", 0.5)}, 0.9, "debit_note", "MANUAL", true},
        {"a draft without confidence", {with("confidence", QVariant())}, 0.9, "purchase_invoice", "MANUAL", true},
    };
    inbox::DocInbox box = make_inbox();
    const AccountTree tree(db, company);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 doc = add_document(QStringLiteral("doc %1.pdf").arg(++n), c.doc_type, c.source);
        // The cases share one set of books and the posted ones leave vouchers behind, so each case
        // compares with the count before it.
        const qint64 before = vouchers();
        VoucherEngine e = engine();
        // Asks for the reason only and posts nothing. The call after it makes the same checks
        // itself and answers with an empty result when the document is held.
        EXPECT_EQ(inbox::auto_post_hold(box, e, tree, doc, c.drafts, c.confidence).has_value(), c.held);
        const std::optional<qint64> posted = inbox::auto_post_document(box, e, tree, doc, c.drafts, c.confidence);
        EXPECT_EQ(posted.has_value(), !c.held);
        // Either all drafts of the document are posted or none of them.
        EXPECT_EQ(vouchers(), before + (c.held ? 0 : qint64(c.drafts.size())));
        EXPECT_EQ(status_of(doc), c.held ? QStringLiteral("CLASSIFIED") : QStringLiteral("POSTED"));
    }
}

TEST_F(DraftPosting, AutoPostPostsEveryDraftInOneTransactionThroughTheBuilders)
{
    inbox::DocInbox box = make_inbox();
    const AccountTree tree(db, company);
    VoucherEngine e = engine();
    const QVariantMap rent_draft = draft("PAYMENT", "Office Rent", "HDFC Bank", 500);
    const QVariantMap fees = draft("PAYMENT", "Ravi Contractors", "HDFC Bank", 50000);

    // The engine refuses the second: the first is not left posted.
    const qint64 refused = add_document(QStringLiteral("refused.pdf"));
    // The date "someday" is not blank, so it passes the checks made beforehand and fails only in
    // the engine, after the first draft has gone through. That is why this call throws, where a
    // held document would give an empty result.
    const QList<QVariantMap> bad{rent_draft, draft("JOURNAL", "Office Rent", "HDFC Bank", 20, "someday")};
    EXPECT_ANY_THROW(inbox::auto_post_document(box, e, tree, refused, bad, 0.9));
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(records(), 0);
    // The document keeps its status, so a person can still correct the draft and post it.
    EXPECT_EQ(status_of(refused), QStringLiteral("CLASSIFIED"));

    // A draft posted by hand from an earlier reading is not posted again.
    const qint64 doc = add_document(QStringLiteral("two payments.pdf"));
    // Posts the first draft the way a person would. Its record is what tells auto-post to skip it.
    const inbox::ApprovedDraft by_hand =
        inbox::approve_draft(box, e, doc, {rent_draft, fees}, 0, form("PAYMENT", rent, hdfc, 500));
    // Only the second draft is left, so one voucher is added and its id is returned. The total is
    // 2 and not 3.
    const std::optional<qint64> last = inbox::auto_post_document(box, e, tree, doc, {rent_draft, fees}, 0.9);
    ASSERT_TRUE(last);
    EXPECT_NE(*last, by_hand.voucher.voucher_id);
    EXPECT_EQ(vouchers(), 2);
    // The contractor's tax is kept back here as well: 50000 less 500 leaves 49500 from the bank.
    // Auto-post gets the same split as the form.
    EXPECT_EQ(lines_of(*last),
              QStringList({"Ravi Contractors Dr 50000", "HDFC Bank Cr 49500", "TDS Payable Cr 500"}));
    const InboxDocument posted = *box.get(doc);
    EXPECT_EQ(posted.status, QStringLiteral("POSTED"));
    EXPECT_EQ(posted.voucher_id.value_or(0), *last);
    // Asked with the drafts in reverse order: the one posted by hand and the one posted by
    // auto-post both count.
    EXPECT_TRUE(box.all_drafts_posted(doc, {fees, rent_draft}));
}

// The journal that books a bill posts as the purchase it is, at the rate
// the pane offers first; a bill the books hold already waits for a person.
TEST_F(DraftPosting, AutoPostBooksABillWithItsTaxAndHoldsBackABillBookedAlready)
{
    inbox::DocInbox box = make_inbox();
    const AccountTree tree(db, company);
    VoucherEngine e = engine();
    const QVariantMap bill = draft("JOURNAL", "Office Rent", "Sharma Supplies", 2360);
    // The same journal draft becomes a purchase or a sale according to the kind of document, and
    // stays a journal for other kinds. A payment draft keeps its type even on a purchase invoice.
    EXPECT_EQ(inbox::posting_type(QStringLiteral("purchase_invoice"), bill), QStringLiteral("PURCHASE"));
    EXPECT_EQ(inbox::posting_type(QStringLiteral("sales_invoice"), bill), QStringLiteral("SALES"));
    EXPECT_EQ(inbox::posting_type(QStringLiteral("other"), bill), QStringLiteral("JOURNAL"));
    EXPECT_EQ(inbox::posting_type(QStringLiteral("purchase_invoice"), draft("PAYMENT", "a", "b", 1)),
              QStringLiteral("PAYMENT"));

    const qint64 doc = add_document(QStringLiteral("sharma.pdf"));
    const std::optional<qint64> posted = inbox::auto_post_document(box, e, tree, doc, {bill}, 0.9);
    ASSERT_TRUE(posted);
    // The draft has two ledgers and a total of 2360. At 18 percent that is 2000 plus 360 tax,
    // split into two halves of 180, and the supplier is credited with the whole.
    EXPECT_EQ(lines_of(*posted),
              QStringList({"Office Rent Dr 2000", "Input CGST Dr 180", "Input SGST/UTGST Dr 180", "Sharma Supplies Cr 2360"}));

    // A new document with the same bill. The draft has no record under this document, so it is the
    // voucher in the books that has to give the repeat away.
    const qint64 again = add_document(QStringLiteral("sharma again.pdf"));
    const std::optional<QString> held = inbox::auto_post_hold(box, e, tree, again, {bill}, 0.9);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->contains(QStringLiteral("already books bill INV-7 of Sharma Supplies"))) << held->toStdString();
    // Held, not failed: the result is empty, nothing is thrown, and the count below stays at the
    // one voucher of the first document.
    EXPECT_FALSE(inbox::auto_post_document(box, e, tree, again, {bill}, 0.9));
    EXPECT_EQ(vouchers(), 1);
}

