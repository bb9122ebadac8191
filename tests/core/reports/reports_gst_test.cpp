#include "core/reports/reports_gst.h"

#include "core/platform/money.h"
#include "tests/core/reports/reports_tax_fixture.h"

namespace {

class GstReportsTest : public TaxBookFixture {
protected:
    void SetUp() override
    {
        TaxBookFixture::SetUp();
        post_tax_book();
    }
    GstReports gst() const { return GstReports(rpt()); }
};

struct TaxRowCase {
    const char* type;
    double rate;
    double output;
    double input;
};

} // namespace

// Only GST heads form rows: the TDS lines and the US sales-tax line of the
// book are left out. Credit notes' reversals land on the input side, debit
// notes' on the output side.
TEST_F(GstReportsTest, SummaryRowsAreGstHeadsOnly)
{
    const GstSummaryReport r = gst().gst_summary(FROM, TO);
    const TaxRowCase want[] = {
        {"CGST", 2.5, 7.5, 0},  {"CGST", 9, 90 + 9, 9 + 45}, {"IGST", 12, 240, 0},
        {"SGST", 2.5, 7.5, 0},  {"SGST", 9, 90 + 9, 9 + 45},
    };
    ASSERT_EQ(r.tax_lines.size(), qsizetype(std::size(want)));
    for (qsizetype i = 0; i < r.tax_lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.tax_lines[i].tax_type, QString::fromLatin1(want[i].type));
        EXPECT_DOUBLE_EQ(r.tax_lines[i].tax_rate, want[i].rate);
        EXPECT_DOUBLE_EQ(r.tax_lines[i].output_tax, want[i].output);
        EXPECT_DOUBLE_EQ(r.tax_lines[i].input_tax, want[i].input);
    }
    EXPECT_DOUBLE_EQ(r.total_output, 453.0);
    EXPECT_DOUBLE_EQ(r.total_input, 108.0);
    EXPECT_DOUBLE_EQ(r.net_gst_payable, 345.0);
    EXPECT_EQ(r.from_date, FROM);
    EXPECT_EQ(r.to_date, TO);
}

// Bases are taxable values net of returns: sales 1000 + 2000 + 300 less the
// credit note's 100 (not its gross 118); purchases 500 less the debit
// note's 100.
TEST_F(GstReportsTest, SummaryBasesSubtractReturnsAtTaxableValue)
{
    const GstSummaryReport r = gst().gst_summary(FROM, TO);
    EXPECT_DOUBLE_EQ(r.sales_base, 3200.0);
    EXPECT_DOUBLE_EQ(r.purchase_base, 400.0);
}

TEST_F(GstReportsTest, EmptyPeriodGivesZeros)
{
    const GstSummaryReport s = gst().gst_summary(TO, FROM);
    EXPECT_TRUE(s.tax_lines.isEmpty());
    EXPECT_EQ(s.sales_base, 0.0);
    EXPECT_EQ(s.net_gst_payable, 0.0);
    const Gstr3bReport g = gst().gstr3b(TO, FROM);
    EXPECT_EQ(g.outward.taxable, 0.0);
    EXPECT_EQ(g.total_payable, 0.0);
    EXPECT_TRUE(gst().gstr1(TO, FROM).invoices.isEmpty());
    EXPECT_TRUE(gst().hsn_summary(TO, FROM).rows.isEmpty());
}

// Outward: sales CGST 90 + 7.5 less the credit note's 9 (read on its debit
// side); IGST 240. ITC: purchase 45 less the debit note's 9 (credit side).
TEST_F(GstReportsTest, Gstr3bReadsNotesOnTheirOwnSide)
{
    const Gstr3bReport r = gst().gstr3b(FROM, TO);
    EXPECT_DOUBLE_EQ(r.outward.taxable, 3200.0);
    EXPECT_DOUBLE_EQ(r.outward.igst, 240.0);
    EXPECT_DOUBLE_EQ(r.outward.cgst, 88.5);
    EXPECT_DOUBLE_EQ(r.outward.sgst, 88.5);
    EXPECT_DOUBLE_EQ(r.itc.igst, 0.0);
    EXPECT_DOUBLE_EQ(r.itc.cgst, 36.0);
    EXPECT_DOUBLE_EQ(r.itc.sgst, 36.0);
    EXPECT_DOUBLE_EQ(r.net_payable.igst, 240.0);
    EXPECT_DOUBLE_EQ(r.net_payable.cgst, 52.5);
    EXPECT_DOUBLE_EQ(r.net_payable.sgst, 52.5);
    EXPECT_DOUBLE_EQ(r.total_output, 417.0);
    EXPECT_DOUBLE_EQ(r.total_itc, 72.0);
    EXPECT_DOUBLE_EQ(r.total_payable, 345.0);
}

// Credit more than output gives a negative head, never clipped.
TEST_F(GstReportsTest, Gstr3bNetMayBeNegative)
{
    const Gstr3bReport r = gst().gstr3b(QStringLiteral("2025-05-12"), QStringLiteral("2025-05-15"));
    EXPECT_DOUBLE_EQ(r.net_payable.cgst, -36.0);
    EXPECT_DOUBLE_EQ(r.total_payable, -72.0);
}

TEST_F(GstReportsTest, InternalSumsTakeOnlyAllowedColumns)
{
    const QStringList sales_types{QStringLiteral("SALES")};
    for (const QString& col : {QStringLiteral("amount"), QStringLiteral("cr_amount) FROM ledgers --"),
                               QStringLiteral("CR_AMOUNT"), QString()}) {
        SCOPED_TRACE(col.toStdString());
        EXPECT_THROW(gst().gst_tax_by_type(sales_types, col, FROM, TO), UserError);
        EXPECT_THROW(gst().gst_base(sales_types, col, FROM, TO), UserError);
    }
    // Sales carry only CGST/SGST and IGST; a purchase-only period has no IGST key.
    const auto purchases =
        gst().gst_tax_by_type({QStringLiteral("PURCHASE")}, QStringLiteral("dr_amount"), FROM, TO);
    EXPECT_EQ(purchases.keys(), (QStringList{QStringLiteral("CGST"), QStringLiteral("SGST")}));
    // Two voucher types bound together; parking and maintenance both count.
    EXPECT_DOUBLE_EQ(gst().gst_base({QStringLiteral("SALES"), QStringLiteral("CREDIT_NOTE")},
                                    QStringLiteral("cr_amount"), FROM, TO),
                     3300.0);
}

TEST_F(GstReportsTest, Gstr1ListsInvoicesAndNotes)
{
    const Gstr1Report r = gst().gstr1(FROM, TO);
    const struct {
        qint64 voucher;
        const char* type;
        const char* party;
        const char* gstin;
        const char* pos;
        double taxable, cgst, sgst, igst;
        const char* category;
    } want[] = {
        {v_sale, "SALES", "Flat A-101", "07AAACG1234F1Z5", "07", 1000, 90, 90, 0, "B2B"},
        {v_inter, "SALES", "Acme Mumbai", "", "27", 2000, 0, 0, 240, "B2C"},
        // A consumer whose state is on record nowhere is supplied in the company's.
        {v_cash, "SALES", "(cash / unregistered)", "", "07", 300, 7.5, 7.5, 0, "B2C"},
        {v_cn, "CREDIT_NOTE", "Flat A-101", "07AAACG1234F1Z5", "07", -100, -9, -9, 0, "B2B"},
    };
    ASSERT_EQ(r.invoices.size(), qsizetype(std::size(want)));
    for (qsizetype i = 0; i < r.invoices.size(); ++i) {
        SCOPED_TRACE(i);
        const Gstr1Invoice& inv = r.invoices[i];
        EXPECT_EQ(inv.invoice_no, number_of(want[i].voucher));
        EXPECT_EQ(inv.doc_type, QString::fromLatin1(want[i].type));
        EXPECT_EQ(inv.party, QString::fromLatin1(want[i].party));
        EXPECT_EQ(inv.gstin, QString::fromLatin1(want[i].gstin));
        EXPECT_EQ(inv.pos, QString::fromLatin1(want[i].pos));
        EXPECT_DOUBLE_EQ(inv.taxable, want[i].taxable);
        EXPECT_DOUBLE_EQ(inv.cgst, want[i].cgst);
        EXPECT_DOUBLE_EQ(inv.sgst, want[i].sgst);
        EXPECT_DOUBLE_EQ(inv.igst, want[i].igst);
        EXPECT_EQ(inv.category, QString::fromLatin1(want[i].category));
    }
    EXPECT_DOUBLE_EQ(r.b2b.taxable, 900.0);
    EXPECT_DOUBLE_EQ(r.b2b.cgst, 81.0);
    EXPECT_EQ(r.b2b.count, 2);
    EXPECT_DOUBLE_EQ(r.b2c.taxable, 2300.0);
    EXPECT_DOUBLE_EQ(r.b2c.igst, 240.0);
    EXPECT_DOUBLE_EQ(r.b2c.cgst, 7.5);
    EXPECT_EQ(r.b2c.count, 2);
    EXPECT_DOUBLE_EQ(r.total_taxable, 3200.0);
    EXPECT_DOUBLE_EQ(r.total_tax, 417.0);
}

// The customer and the taxable value come from the ledgers whatever their
// ids: next to the file's own, or far past them (as a file written by other
// means may hold).
TEST_F(GstReportsTest, Gstr1ReadsLedgersOfAnyId)
{
    const qint64 firsts[] = {0, 5000000, qint64(1) << 40}; // 0: the file's next ids
    int day = 24;
    for (const qint64 first : firsts) {
        SCOPED_TRACE(first);
        const QString date = QStringLiteral("2025-05-%1").arg(day++);
        const auto copy = [&](qint64 ledger, qint64 id) {
            exec(QStringLiteral("INSERT INTO ledgers (id, company_id, name, group_id, gstin, state_code, hsn_code) "
                                "SELECT NULLIF(?1, 0), company_id, name || ' of ' || ?2, group_id, gstin, state_code, "
                                "hsn_code FROM ledgers WHERE id = ?3"),
                 {id, date, ledger});
            return count(QStringLiteral("SELECT id FROM ledgers WHERE name = (SELECT name FROM ledgers WHERE id = ?) "
                                        "|| ' of ' || ?"),
                         {ledger, date});
        };
        const qint64 party = copy(debtor, first);
        const qint64 income = copy(sales, first ? first + 1 : 0);
        if (first)
            EXPECT_EQ(party, first);
        post_draft(engine()->build_sales(date, party, income, 700, 18));
        const Gstr1Report r = gst().gstr1(date, date);
        ASSERT_EQ(r.invoices.size(), 1);
        const Gstr1Invoice& inv = r.invoices[0];
        EXPECT_EQ(inv.party, QStringLiteral("Flat A-101 of ") + date);
        EXPECT_EQ(inv.gstin, QStringLiteral("07AAACG1234F1Z5"));
        EXPECT_EQ(inv.category, QStringLiteral("B2B"));
        EXPECT_DOUBLE_EQ(inv.taxable, 700.0);
        EXPECT_DOUBLE_EQ(inv.cgst, 63.0);
        EXPECT_DOUBLE_EQ(inv.sgst, 63.0);
        EXPECT_DOUBLE_EQ(r.b2b.taxable, 700.0);
    }
}

// Blanks around a GSTIN are dropped before the B2B test: only a real number makes a supply B2B.
TEST_F(GstReportsTest, Gstr1TrimsGstinBeforeB2bTest)
{
    const struct {
        const char* stored;
        const char* shown;
        const char* category;
    } cases[] = {
        {"  ", "", "B2C"},
        {" \t ", "", "B2C"},
        {" 27AAACR5055K1Z5 ", "27AAACR5055K1Z5", "B2B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        exec(QStringLiteral("UPDATE ledgers SET gstin = ? WHERE id = ?"), {QString::fromLatin1(c.stored), outstation});
        const Gstr1Report r = gst().gstr1(QStringLiteral("2025-05-05"), QStringLiteral("2025-05-05"));
        ASSERT_EQ(r.invoices.size(), 1);
        EXPECT_EQ(r.invoices[0].gstin, QString::fromLatin1(c.shown));
        EXPECT_EQ(r.invoices[0].category, QString::fromLatin1(c.category));
        const bool b2b = QLatin1String(c.category) == QLatin1String("B2B");
        EXPECT_EQ(r.b2b.count, b2b ? 1 : 0);
        EXPECT_EQ(r.b2c.count, b2b ? 0 : 1);
    }
}

// Maintenance (9983): 1000 - 100 + 1200; parking has no code: 800 + 300.
// The inter-state IGST 240 is shared 1200 : 800 -> 144 and 96.
TEST_F(GstReportsTest, HsnSummarySharesTaxByTaxableValue)
{
    const HsnSummaryReport r = gst().hsn_summary(FROM, TO);
    const HsnRow want[] = {
        {QStringLiteral("(no HSN)"), 1100, 7.5, 7.5, 96},
        {QStringLiteral("9983"), 2100, 81, 81, 144},
    };
    ASSERT_EQ(r.rows.size(), qsizetype(std::size(want)));
    for (qsizetype i = 0; i < r.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.rows[i].hsn, want[i].hsn);
        EXPECT_DOUBLE_EQ(r.rows[i].taxable, want[i].taxable);
        EXPECT_DOUBLE_EQ(r.rows[i].cgst, want[i].cgst);
        EXPECT_DOUBLE_EQ(r.rows[i].sgst, want[i].sgst);
        EXPECT_DOUBLE_EQ(r.rows[i].igst, want[i].igst);
    }
    EXPECT_DOUBLE_EQ(r.total_taxable, 3200.0);
    EXPECT_DOUBLE_EQ(r.total_tax, 417.0);
}

// Supplies exempt from GST are reported apart from the taxable ones: GSTR-3B
// 3.1(c), GSTR-1 table 8 by place and registration, the summary's exempt
// sales; the taxable value and tax stay those of the taxable book. Added to
// the book: exempt sales of 500 to the registered flat in the state (8B) and
// of 700 to the outstation customer (8C), an exempt return of 50 from the
// flat, and a sale of 200 taxable at 18% with 300 exempt on the same invoice.
TEST_F(GstReportsTest, ExemptSuppliesAreReportedApartFromTaxableOnes)
{
    const QString day = QStringLiteral("2025-05-25");
    auto e = engine();
    const qint64 exempt_sale = post_draft(e->build_exempt_sales(day, debtor, sales, 500));
    post_draft(e->build_exempt_sales(day, outstation, parking, 700));
    VoucherLine returned = dr(sales, 50);
    returned.tax_type = GSTEngine::EXEMPT_SUPPLY;
    post(QStringLiteral("CREDIT_NOTE"), day, {returned, cr(debtor, 50)});
    VoucherDraft mixed = e->build_sales(day, debtor, sales, 200, 18);
    VoucherLine exempt_part = cr(parking, 300);
    exempt_part.tax_type = GSTEngine::EXEMPT_SUPPLY;
    mixed.lines << exempt_part;
    mixed.lines[0].dr_amount += 300;
    const qint64 mixed_id = post_draft(mixed);
    const auto line_of = [&](qint64 voucher, qint64 ledger) {
        return scalar(QStringLiteral("SELECT tax_type FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                      {voucher, ledger})
            .toString();
    };
    EXPECT_EQ(line_of(exempt_sale, sales), GSTEngine::EXEMPT_SUPPLY) << "the mark is stored";
    EXPECT_EQ(line_of(exempt_sale, debtor), QString());

    const Gstr3bReport r3b = gst().gstr3b(FROM, TO);
    EXPECT_DOUBLE_EQ(r3b.outward.taxable, 3200.0 + 200.0);
    EXPECT_DOUBLE_EQ(r3b.exempt_outward, 500.0 + 700.0 - 50.0 + 300.0);
    EXPECT_DOUBLE_EQ(r3b.total_output, 417.0 + 36.0);

    const GstSummaryReport sum = gst().gst_summary(FROM, TO);
    EXPECT_DOUBLE_EQ(sum.sales_base, 3400.0);
    EXPECT_DOUBLE_EQ(sum.exempt_sales, 1450.0);
    EXPECT_DOUBLE_EQ(gst().gst_base({QStringLiteral("SALES")}, QStringLiteral("cr_amount"), FROM, TO), 3500.0);

    const Gstr1Report r1 = gst().gstr1(FROM, TO);
    // The documents of exempt supplies alone are not invoices of B2B or B2C;
    // the mixed one is, at its taxable value.
    ASSERT_EQ(r1.invoices.size(), 5);
    EXPECT_EQ(r1.invoices.last().invoice_no, number_of(mixed_id));
    EXPECT_DOUBLE_EQ(r1.invoices.last().taxable, 200.0);
    EXPECT_EQ(r1.b2b.count, 3);
    EXPECT_EQ(r1.b2c.count, 2);
    EXPECT_DOUBLE_EQ(r1.total_taxable, 3400.0);
    EXPECT_DOUBLE_EQ(r1.exempt.intra_registered, 500.0 - 50.0 + 300.0);
    EXPECT_DOUBLE_EQ(r1.exempt.inter_unregistered, 700.0);
    EXPECT_DOUBLE_EQ(r1.exempt.inter_registered, 0.0);
    EXPECT_DOUBLE_EQ(r1.exempt.intra_unregistered, 0.0);
    EXPECT_DOUBLE_EQ(r1.exempt.total(), 1450.0);
    EXPECT_EQ(r1.exempt.count, 4);

    // The HSN summary keeps them apart too, by code, and shares a document's
    // tax among its taxable lines alone: the mixed sale's 36 is Maintenance's.
    const HsnSummaryReport hsn = gst().hsn_summary(FROM, TO);
    ASSERT_EQ(hsn.rows.size(), 2);
    EXPECT_EQ(hsn.rows[0].hsn, QString::fromLatin1(GstReports::NO_HSN));
    EXPECT_DOUBLE_EQ(hsn.rows[0].taxable, 1100.0);
    EXPECT_DOUBLE_EQ(hsn.rows[0].exempt, 700.0 + 300.0);
    EXPECT_DOUBLE_EQ(hsn.rows[0].cgst, 7.5);
    EXPECT_EQ(hsn.rows[1].hsn, QStringLiteral("9983"));
    EXPECT_DOUBLE_EQ(hsn.rows[1].taxable, 2100.0 + 200.0);
    EXPECT_DOUBLE_EQ(hsn.rows[1].exempt, 500.0 - 50.0);
    EXPECT_DOUBLE_EQ(hsn.rows[1].cgst, 81.0 + 18.0);
    EXPECT_DOUBLE_EQ(hsn.total_taxable, 3400.0);
    EXPECT_DOUBLE_EQ(hsn.total_exempt, 1450.0);
    EXPECT_DOUBLE_EQ(hsn.total_tax, 417.0 + 36.0);
}

// Rule 42 a month at a time: the common input tax is reversed in the share of
// exempt supplies in the month's turnover; the input tax of an expense that
// serves taxable supplies alone is not, and a purchase of both kinds shares
// its tax by their values. May: the taxable book (3200) and an exempt sale of
// 800, the purchase's ITC 45 a head less the debit note's 9; June: only
// taxable sales, so its purchase reverses nothing; July: exempt 900 and
// taxable 100, a purchase of common repairs 600 and shop upkeep 400.
TEST_F(GstReportsTest, Gstr3bReversesCommonInputTaxInEachMonthsExemptShare)
{
    auto e = engine();
    LedgerFields shop_only;
    shop_only.itc_taxable_only = true;
    const qint64 upkeep = AccountTree(*db, company).add_ledger(QStringLiteral("Shop Upkeep"),
                                                                QStringLiteral("Indirect Expenses"), shop_only);
    post_draft(e->build_exempt_sales(QStringLiteral("2025-05-25"), debtor, sales, 800));
    post_draft(e->build_purchase(QStringLiteral("2025-06-10"), creditor, purchase, 100, 18));
    post_draft(e->build_exempt_sales(QStringLiteral("2025-07-02"), debtor, sales, 900));
    post_draft(e->build_sales(QStringLiteral("2025-07-03"), debtor, sales, 100, 18));
    VoucherDraft mixed = e->build_purchase(QStringLiteral("2025-07-05"), creditor, purchase, 1000, 18);
    for (VoucherLine& l : mixed.lines)
        if (l.ledger_id == purchase)
            l.dr_amount = 600;
    mixed.lines << dr(upkeep, 400);
    post_draft(mixed);

    const struct {
        const char* from;
        const char* to;
        double available; // a head, CGST and SGST alike
        double reversed;
    } cases[] = {
        {"2025-05-01", "2025-05-31", 36.0, 7.2},           // 36 x 800 / 4000
        {"2025-06-01", "2025-06-30", 9.0, 0.0},            // no exempt supply
        {"2025-07-01", "2025-07-31", 90.0, 48.6},          // (90 - 36) x 900 / 1000
        {"2025-05-01", "2025-07-31", 135.0, 7.2 + 48.6},   // the months' own
        {"2025-07-04", "2025-07-31", 90.0, 0.0},           // no exempt supply left in the range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const Gstr3bReport r = gst().gstr3b(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_DOUBLE_EQ(r.itc_available.cgst, c.available);
        EXPECT_DOUBLE_EQ(r.itc_available.sgst, c.available);
        EXPECT_DOUBLE_EQ(r.itc_reversed.cgst, round2(c.reversed));
        EXPECT_DOUBLE_EQ(r.itc_reversed.sgst, round2(c.reversed));
        EXPECT_DOUBLE_EQ(r.itc_reversed.igst, 0.0);
        EXPECT_DOUBLE_EQ(r.itc.cgst, round2(c.available - c.reversed));
        EXPECT_DOUBLE_EQ(r.total_itc_reversed, round2(2 * c.reversed));
        EXPECT_DOUBLE_EQ(r.total_itc, round2(2 * (c.available - c.reversed)));
        EXPECT_DOUBLE_EQ(r.net_payable.cgst, round2(r.outward.cgst - r.itc.cgst));
    }
}
