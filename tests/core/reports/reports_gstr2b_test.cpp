// GSTR-2B reconciliation of purchases posted through the voucher engine
// against portal rows.

#include "core/reports/reports_gstr2b.h"
#include "tests/core/reports/reports_fixture.h"

#include <cmath>

namespace {

// Amounts are positional, so an intra-state row can leave out `igst`, while the INV003 row passes
// zero CGST and SGST to reach it.
Gstr2bRow portal(const QString& gstin, const QString& inv, double taxable, double cgst, double sgst, double igst = 0)
{
    Gstr2bRow r;
    r.gstin = gstin;
    r.invoice_no = inv;
    r.taxable = taxable;
    r.cgst = cgst;
    r.sgst = sgst;
    r.igst = igst;
    return r;
}

// Keeps the list's order, so comparing its result with a QStringList checks the sequence of rows
// as well as which list they landed in.
template <typename R>
QStringList numbers_of(const QVector<R>& rows)
{
    QStringList out;
    for (const R& r : rows)
        out.append(r.invoice_no);
    return out;
}

} // namespace

class Gstr2bReconcileTest : public ReportsFixture {
protected:
    // The base SetUp runs first because the ledger ids looked up and updated here come from the
    // fixture's books.
    void SetUp() override
    {
        ReportsFixture::SetUp();
        input_cgst = id_of(QStringLiteral("Input CGST"));
        input_sgst = id_of(QStringLiteral("Input SGST/UTGST"));
        input_igst = id_of(QStringLiteral("Input IGST"));
        // Stored in lower case with blanks around it, so each pairing with `G` also exercises the
        // trimming and case folding of the GSTIN.
        exec(QStringLiteral("UPDATE ledgers SET gstin = ? WHERE id = ?"), {QStringLiteral(" 07aaacr5055k1z5 "), creditor});
        // Blanks only: not empty as stored, but it must count as no GSTIN at all.
        exec(QStringLiteral("UPDATE ledgers SET gstin = ? WHERE id = ?"), {QStringLiteral("   "), creditor2});
    }
    // Builds an ordinary debit line, then flags it as tax.
    static VoucherLine tax(qint64 ledger, const char* type, double amount)
    {
        VoucherLine l = dr(ledger, amount);
        l.is_tax_line = true;
        l.tax_type = QString::fromLatin1(type);
        return l;
    }
    // A purchase of `base` with CGST and SGST of `half_tax` each.
    // `again`: the same bill booked a second time, posted anyway once the
    // books named the first.
    qint64 buy(const QString& date, qint64 supplier, const QString& reference, double base, double half_tax,
               const QString& type = QStringLiteral("PURCHASE"), bool again = false)
    {
        // The supplier is credited with base plus both taxes so that the voucher balances: 1000 +
        // 90 + 90 = 1180.
        VoucherDraft d = draft(type, date,
                               {dr(purchase, base), tax(input_cgst, "CGST", half_tax), tax(input_sgst, "SGST", half_tax),
                                cr(supplier, base + 2 * half_tax)});
        d.reference = reference;
        // The lookup takes the draft itself, so the reference is filled in before it. The id it
        // finds goes back into the draft as the accepted duplicate; if none is found, the default
        // SameBill's id is used.
        if (again)
            d.same_bill_accepted = engine()->same_bill_booked(d).value_or(SameBill{}).voucher_id;
        return engine()->post(d).voucher_id;
    }
    Gstr2bReconciliation run(const QVector<Gstr2bRow>& rows) const
    {
        return Gstr2bReconciler(rpt()).gstr2b_reconcile(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"), rows);
    }
    static const inline QString G = QStringLiteral("07AAACR5055K1Z5");
    qint64 input_cgst = 0, input_sgst = 0, input_igst = 0;
};

TEST_F(Gstr2bReconcileTest, PairsByNormalisedKeyAndSortsIntoTheFourLists)
{
    buy(QStringLiteral("2025-04-01"), creditor, QStringLiteral("inv 001"), 1000, 90);  // matched, 180 vs 181
    buy(QStringLiteral("2025-04-02"), creditor, QStringLiteral("INV-002"), 1000, 90);  // mismatch, tax 181.01
    buy(QStringLiteral("2025-04-03"), creditor, QStringLiteral("INV003"), 1000, 90);   // mismatch, base 1001.50
    buy(QStringLiteral("2025-04-04"), creditor, QStringLiteral("DUP"), 100, 9);        // pairs
    buy(QStringLiteral("2025-04-05"), creditor, QStringLiteral("DUP"), 100, 9, QStringLiteral("PURCHASE"),
        true); // the later duplicate: at risk
    cancel(buy(QStringLiteral("2025-04-06"), creditor, QStringLiteral("GONE"), 500, 45));
    buy(QStringLiteral("2025-04-07"), creditor, QStringLiteral("SOLO"), 100, 9);       // one book, two portal rows
    buy(QStringLiteral("2025-04-30"), creditor, QStringLiteral("INV-001"), 50, 5);     // on to_date, at risk
    buy(QStringLiteral("2025-05-01"), creditor, QStringLiteral("LATER"), 50, 5);       // outside

    // Blanks and letter case are ignored in invoice numbers, but punctuation counts: "inv 001"
    // pairs with INV001, while the booked INV-001 and the portal's INV/001 stay apart.
    const Gstr2bReconciliation r = run({portal(G, QStringLiteral("INV001"), 1000, 90, 91),
                                        portal(G, QStringLiteral("INV-002"), 1000, 90.5, 90.51),
                                        portal(G.toLower(), QStringLiteral("INV003"), 1001.5, 0, 0, 180),
                                        portal(G, QStringLiteral("DUP"), 100, 9, 9),
                                        portal(G, QStringLiteral("SOLO"), 100, 9, 9),
                                        portal(G, QStringLiteral("SOLO"), 100, 9, 9),
                                        portal(G, QStringLiteral("GONE"), 500, 45, 45),
                                        portal(G, QStringLiteral("INV/001"), 50, 5, 5)});
    EXPECT_EQ(numbers_of(r.matched), (QStringList{"INV001", "DUP", "SOLO"}));
    // INV003 has equal total tax, 180 booked as CGST and SGST against 180 of IGST, so only its
    // taxable value, off by 1.50, puts it here.
    EXPECT_EQ(numbers_of(r.mismatch), (QStringList{"INV-002", "INV003"}));
    EXPECT_EQ(numbers_of(r.only_2b), (QStringList{"SOLO", "GONE", "INV/001"}));
    EXPECT_EQ(numbers_of(r.only_books), (QStringList{"DUP", "INV-001"}));
    // Book tax less portal tax, 180 - 181. A difference of exactly 1.00 still matches; 1.01 does
    // not.
    EXPECT_EQ(r.matched[0].diff, -1.0);
    EXPECT_EQ(r.matched[0].party, QStringLiteral("Power Co"));
    // Plain double subtraction of 181.01 from 180 does not give exactly -1.01, so this equality
    // also needs a rounded `diff`.
    EXPECT_EQ(r.mismatch[0].diff, -1.01);
    EXPECT_EQ(r.mismatch[1].gstin, G.toLower()); // the portal's text is shown
    EXPECT_EQ(r.only_books[0].gstin, QStringLiteral(" 07aaacr5055k1z5 "));
    EXPECT_EQ(r.only_books[0].book_tax, 18.0);
    // Matched tax is 180 + 18 + 18. The two mismatched bills count neither here nor as at risk.
    EXPECT_EQ(r.itc_matched, 216.0);
    // The second DUP's 18 plus INV-001's 10.
    EXPECT_EQ(r.itc_at_risk, 28.0);
    EXPECT_EQ(r.n_matched, 3);
    EXPECT_EQ(r.n_mismatch, 2);
    EXPECT_EQ(r.n_only_books, 2);
    EXPECT_EQ(r.n_only_2b, 3);

    const Gstr2bReconciliation none = run({});
    // With no portal rows every live April purchase is left over: nine were posted, less the
    // cancelled GONE and the May bill.
    EXPECT_EQ(none.n_only_books, 7);
    EXPECT_EQ(none.itc_at_risk, 180 * 3 + 18 * 3 + 10.0);
}

TEST_F(Gstr2bReconcileTest, EmptyGstinOrNumberNeverPairsEvenWithAnotherEmptyKey)
{
    buy(QStringLiteral("2025-04-01"), creditor2, QStringLiteral("B-1"), 100, 9); // GSTIN of blanks
    buy(QStringLiteral("2025-04-02"), creditor, QString(), 100, 9);              // no reference
    const Gstr2bReconciliation r =
        run({portal(QString(), QStringLiteral("B-1"), 100, 9, 9), portal(QStringLiteral("  "), QStringLiteral("B-1"), 100, 9, 9),
             portal(G, QString(), 100, 9, 9), portal(G, QStringLiteral("   "), 100, 9, 9)});
    // B-1 has the same number and amounts on both sides, so only the blank GSTIN keeps it from
    // pairing.
    EXPECT_EQ(r.n_matched + r.n_mismatch, 0);
    EXPECT_EQ(r.n_only_2b, 4);
    EXPECT_EQ(r.n_only_books, 2);
    EXPECT_EQ(r.itc_at_risk, 36.0);
}

TEST_F(Gstr2bReconcileTest, DebitNotesStayOffTheBookSide)
{
    // Reference and amounts equal those of the portal row, so the voucher type alone keeps the two
    // from matching.
    VoucherDraft d = draft(QStringLiteral("DEBIT_NOTE"), QStringLiteral("2025-04-10"),
                           {dr(creditor, 118), cr(purchase, 100), cr(input_cgst, 9), cr(input_sgst, 9)});
    d.reference = QStringLiteral("DN-1");
    engine()->post(d);
    const Gstr2bReconciliation r = run({portal(G, QStringLiteral("DN-1"), 100, 9, 9)});
    EXPECT_EQ(r.n_only_books, 0);
    EXPECT_EQ(r.n_only_2b, 1);
    EXPECT_TRUE(Gstr2bReconciler(rpt()).purchase_invoices(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30")).isEmpty());
}

TEST_F(Gstr2bReconcileTest, NonFinitePortalAmountIsRefused)
{
    // NaN compares false with everything, so a tolerance check alone could not be relied on to
    // catch it.
    EXPECT_THROW(run({portal(G, QStringLiteral("X"), std::nan(""), 0, 0)}), UserError);
    EXPECT_THROW(run({portal(G, QStringLiteral("X"), 1, HUGE_VAL, 0)}), UserError);
}
