/*
 * Checks the voucher drafts that the engine's build functions make, line by line: order, amounts,
 * narrations and tax marks. Nothing is stored by a build call; the tests that also call post() do
 * so to show that such a draft passes validation. Expected lines are written as Want values and
 * compared by expect_lines(), where the position of a line matters. The ledgers come from the
 * shared fixture, plus one creditor that attracts TDS.
 */
#include "tests/core/books/voucher_fixture.h"

#include <optional>
#include <vector>

namespace {

// One expected draft line. The defaults describe a plain line without narration or tax, so a table
// entry spells these out just where they differ.
struct Want {
    qint64 ledger;
    double dr;
    double cr;
    const char* narration = "";
    bool tax = false;
};

void expect_lines(const VoucherDraft& d, const std::vector<Want>& want)
{
    // A wrong count ends this helper before the loop can index past the draft's lines. It does not
    // end the calling test, which goes on with its next check.
    ASSERT_EQ(d.lines.size(), qsizetype(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const VoucherLine& l = d.lines[qsizetype(i)];
        EXPECT_EQ(l.ledger_id, want[i].ledger);
        EXPECT_DOUBLE_EQ(l.dr_amount, want[i].dr);
        EXPECT_DOUBLE_EQ(l.cr_amount, want[i].cr);
        EXPECT_EQ(l.line_narration, QString::fromUtf8(want[i].narration));
        EXPECT_EQ(l.is_tax_line, want[i].tax);
    }
}

// Makes one party record as a caller would pass it. An invalid QVariant leaves its key out
// altogether, which differs from a key that is present with an empty string; the multi-party cases
// use both.
QVariantMap party(const QVariant& ledger, const QVariant& amount, const QVariant& narration = {})
{
    QVariantMap m;
    if (ledger.isValid())
        m.insert(QStringLiteral("ledger_id"), ledger);
    if (amount.isValid())
        m.insert(QStringLiteral("amount"), amount);
    if (narration.isValid())
        m.insert(QStringLiteral("narration"), narration);
    return m;
}

class BuildersTest : public VoucherFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the ledger added below needs its database and
        // company.
        VoucherFixture::SetUp();
        LedgerFields f;
        f.is_tds_applicable = true;
        f.tds_section = QStringLiteral("194J");
        architect = AccountTree(*db, company).add_ledger(QStringLiteral("Architect"), QStringLiteral("Sundry Creditors"), f);
        e = engine();
    }
    const QString date = QStringLiteral("2025-05-01");
    qint64 architect = 0;
    std::unique_ptr<VoucherEngine> e;
};

} // namespace

TEST_F(BuildersTest, PaymentDeductsTdsUnlessTurnedOff)
{
    // The override has three states: not given, forced on and forced off. Not given must act like
    // forced on for a ledger marked for TDS.
    for (std::optional<bool> override : {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
        SCOPED_TRACE(override ? (*override ? "override true" : "override false") : "no override");
        // A ledger that attracts nothing pays in full whatever the override.
        expect_lines(e->build_payment(date, rent, bank, 5000, {}, {}, override), {{rent, 5000, 0}, {bank, 0, 5000}});
        const VoucherDraft d = e->build_payment(date, architect, bank, 50000, QStringLiteral("Fees"),
                                                QStringLiteral("INV-9"), override);
        // An empty optional does not equal false, so "no override" takes the else branch. There
        // 10% of 50000 is held back: the bank pays 45000 and tds_payable gets 5000, while the
        // architect is still debited the full 50000.
        if (override == false)
            expect_lines(d, {{architect, 50000, 0}, {bank, 0, 50000}});
        else
            expect_lines(d, {{architect, 50000, 0}, {bank, 0, 45000}, {tds_payable, 0, 5000, "TDS u/s 194J @10.0%", true}});
        EXPECT_EQ(d.voucher_type, voucher_type::PAYMENT);
        EXPECT_EQ(d.narration, QStringLiteral("Fees"));
        EXPECT_EQ(d.reference, QStringLiteral("INV-9"));
    }
    const VoucherDraft d = e->build_payment(date, architect, bank, 50000);
    // Index 2 is the deduction line, which comes after the party and bank lines.
    EXPECT_EQ(d.lines[2].tax_type, QStringLiteral("TDS"));
    EXPECT_DOUBLE_EQ(d.lines[2].tax_rate, 10.0);
    EXPECT_NO_THROW(e->post(d));
}

TEST_F(BuildersTest, ReceiptContraAndJournal)
{
    const VoucherDraft r = e->build_receipt(date, debtor, bank, 2500, QStringLiteral("May dues"), QStringLiteral("R-1"));
    EXPECT_EQ(r.voucher_type, voucher_type::RECEIPT);
    expect_lines(r, {{bank, 2500, 0}, {debtor, 0, 2500}});

    // The first ledger is the one the money leaves: cash is credited and bank debited, with the
    // debit line first.
    const VoucherDraft c = e->build_contra(date, cash, bank, 700, QStringLiteral("Deposit"));
    EXPECT_EQ(c.voucher_type, voucher_type::CONTRA);
    EXPECT_TRUE(c.reference.isEmpty());
    expect_lines(c, {{bank, 700, 0}, {cash, 0, 700}});

    // Passed on unchanged, however wrong: the validator judges at posting.
    const VoucherDraft j = e->build_journal(date, {dr(rent, 10), dr(salary, 5)}, QStringLiteral("Adj"));
    expect_lines(j, {{rent, 10, 0}, {salary, 5, 0}});
    EXPECT_EQ(j.source, QStringLiteral("MANUAL"));
    EXPECT_TRUE(j.allocations.isEmpty());
}

TEST_F(BuildersTest, MultiPartyLines)
{
    // Passed to party(), this leaves the key out, which stands for a missing ledger or amount.
    const QVariant no = QVariant();
    const struct {
        const char* name;
        QVariantList parties;
        std::vector<Want> payment; // empty when refused
        const char* refusal;
    } cases[] = {
        {"skips zero, negative and missing shares",
         {party(debtor, 0), party(debtor, -5), party(debtor, no), party(debtor2, 250)},
         {{debtor2, 250, 0}, {bank, 0, 250}},
         nullptr},
        {"only empty shares", {party(debtor, 0), party(debtor, -5), party(debtor, QStringLiteral(""))}, {},
         "All party amounts are zero."},
        {"no party lines", {}, {}, "At least one party line is required."},
        // Each share is stored rounded; the bank line is their exact sum.
        {"shares are rounded as stored", {party(debtor, QStringLiteral("100.004")), party(debtor2, 200.004)},
         {{debtor, 100.00, 0}, {debtor2, 200.00, 0}, {bank, 0, 300.00}},
         nullptr},
        {"narrations are trimmed", {party(QStringLiteral("%1").arg(debtor), 10, QStringLiteral("  Flat A-101 May  ")), party(debtor2, 5)},
         {{debtor, 10, 0, "Flat A-101 May"}, {debtor2, 5, 0}, {bank, 0, 15}},
         nullptr},
        {"missing ledger", {party(no, 10)}, {}, "Party line 1 has no ledger."},
        {"ledger that is no number", {party(debtor, 5), party(QStringLiteral("A-101"), 10)}, {},
         "Party line 2 has a ledger id that is not a number: 'A-101'."},
        {"amount that is no number", {party(debtor, QStringLiteral("ten"))}, {},
         "Party line 1 has an amount that is not a number: 'ten'."},
        {"element that is no record", {QVariant(42)}, {}, "Party line 1 is not a record."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bad input must give the same message for payment and receipt. The continue
        // matters: a refused case has no expected lines, and back() below needs at least one.
        if (c.refusal) {
            EXPECT_EQ(user_error_of([&] { e->build_payment_multi(date, bank, c.parties); }), QString::fromUtf8(c.refusal));
            EXPECT_EQ(user_error_of([&] { e->build_receipt_multi(date, bank, c.parties); }), QString::fromUtf8(c.refusal));
            continue;
        }
        const VoucherDraft p = e->build_payment_multi(date, bank, c.parties, QStringLiteral("N"), QStringLiteral("R"));
        EXPECT_EQ(p.voucher_type, voucher_type::PAYMENT);
        EXPECT_EQ(p.narration, QStringLiteral("N"));
        expect_lines(p, c.payment);
        // The receipt mirrors it with the bank line first.
        std::vector<Want> receipt;
        // The bank line is last in the payment. It moves to the front with its credit turned into
        // a debit, the loop stops one short so as not to add it twice, and each party's debit
        // becomes a credit with the same narration.
        const Want& b = c.payment.back();
        receipt.push_back({b.ledger, b.cr, 0});
        for (size_t i = 0; i + 1 < c.payment.size(); ++i)
            receipt.push_back({c.payment[i].ledger, 0, c.payment[i].dr, c.payment[i].narration});
        const VoucherDraft r = e->build_receipt_multi(date, bank, c.parties);
        EXPECT_EQ(r.voucher_type, voucher_type::RECEIPT);
        expect_lines(r, receipt);
    }
    // The rounded multi-party payment posts and its stored lines balance.
    const PostedVoucher posted =
        e->post(e->build_payment_multi(date, bank, {party(debtor, 100.004), party(debtor2, 200.004)}));
    // Sums are compared in whole hundredths, so tiny binary fractions don't matter. The bank line
    // has to come from the rounded shares: 100.00 + 200.00 is 300.00, whereas the raw sum 300.008
    // would round to 300.01 and leave the voucher a hundredth out.
    EXPECT_EQ(count(QStringLiteral("SELECT ROUND(SUM(dr_amount) * 100) - ROUND(SUM(cr_amount) * 100) FROM voucher_lines "
                                   "WHERE voucher_id = ?"),
                    {posted.voucher_id}),
              0);
}

TEST_F(BuildersTest, TaxedVouchersAndTheirNotes)
{
    const VoucherDraft s = e->build_sales(date, debtor, sales, 1000, 18.0, QStringLiteral("May bill"), QStringLiteral("B-1"));
    EXPECT_EQ(s.voucher_type, voucher_type::SALES);
    EXPECT_EQ(s.reference, QStringLiteral("B-1"));
    const qint64 cgst = id_of(QStringLiteral("CGST")), sgst = id_of(QStringLiteral("SGST/UTGST"));
    const qint64 icgst = id_of(QStringLiteral("Input CGST")), isgst = id_of(QStringLiteral("Input SGST/UTGST"));
    // 18% on 1000 is split into two halves of 9%, 90 each, so the debtor owes 1180.
    expect_lines(s, {{debtor, 1180, 0}, {sales, 0, 1000}, {cgst, 0, 90, "CGST @9.0%", true}, {sgst, 0, 90, "SGST @9.0%", true}});

    // No rate is passed here or for the notes below, and the expected lines show that 18% then
    // applies. The party line comes last on a purchase, after the input tax.
    expect_lines(e->build_purchase(date, creditor, purchase, 1000),
                 {{purchase, 1000, 0},
                  {icgst, 90, 0, "ITC CGST @9.0%", true},
                  {isgst, 90, 0, "ITC SGST @9.0%", true},
                  {creditor, 0, 1180}});
    // A note turns its voucher round: the same tax ledgers are used on the opposite side, and the
    // narration keeps the original tax text behind a reversal prefix.
    const VoucherDraft dn = e->build_debit_note(date, creditor, purchase, 1000);
    EXPECT_EQ(dn.voucher_type, voucher_type::DEBIT_NOTE);
    expect_lines(dn, {{creditor, 1180, 0},
                      {purchase, 0, 1000},
                      {icgst, 0, 90, "ITC Reversal: ITC CGST @9.0%", true},
                      {isgst, 0, 90, "ITC Reversal: ITC SGST @9.0%", true}});
    const VoucherDraft cn = e->build_credit_note(date, debtor, sales, 1000);
    EXPECT_EQ(cn.voucher_type, voucher_type::CREDIT_NOTE);
    expect_lines(cn, {{sales, 1000, 0},
                      {cgst, 90, 0, "GST Reversal: CGST @9.0%", true},
                      {sgst, 90, 0, "GST Reversal: SGST @9.0%", true},
                      {debtor, 0, 1180}});

    // The party carries base plus the tax actually made (two rounded halves).
    expect_lines(e->build_sales(date, debtor, sales, 1.00, 5.0),
                 {{debtor, 1.06, 0}, {sales, 0, 1.00}, {cgst, 0, 0.03, "CGST @2.5%", true}, {sgst, 0, 0.03, "SGST @2.5%", true}});
    // For the 1.00 sale above, 2.5% is 0.025, each half rounds to 0.03 and the party owes 1.06,
    // not 1.05. Here a zero rate adds no tax lines; the party amount is rounded to 100.00 while
    // the draft's sales line still carries 100.004.
    expect_lines(e->build_sales(date, debtor, sales, 100.004, 0.0), {{debtor, 100.00, 0}, {sales, 0, 100.004}});
    const qint64 igst = id_of(QStringLiteral("IGST"));
    // This debtor gets a single IGST line at the full 18% in place of the two halves.
    expect_lines(e->build_sales(date, outstation, sales, 1000), {{outstation, 1180, 0}, {sales, 0, 1000}, {igst, 0, 180, "IGST @18.0%", true}});

    for (const VoucherDraft& d : {s, dn, cn})
        EXPECT_NO_THROW(e->post(d)) << d.voucher_type.toStdString();
}
