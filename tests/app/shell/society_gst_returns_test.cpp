// The GST returns of a society grown month by month through the services
// (flats billed under the housing-society exemption, one shop above it), read
// on the pages its treasurer reads in the society window: the exempt bills
// are exempt supplies, the taxable value and tax are the shop's alone, and
// GSTR-1 lists the tax invoices the members hold. Books written before exempt
// bills were marked read the same once opened.

#include "app/services/messaging/invoice_delivery.h"
#include "core/books/gst_engine.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "tests/app/shell/grown_society_window.h"
#include "tests/support/widget_test.h"
#include "ui/reports/reports_page_gst_returns.h"
#include "ui/reports/reports_page_gstr1.h"
#include "ui/reports/reports_page_gstr3b.h"
#include "ui/kit/smart_date_edit.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// What the billing side says it billed over the books: the value of its
// booked documents and of the late fees charged, split by the exemption,
// the tax of the taxable ones, and the tax invoice numbers of those.
struct BilledSupplies {
    double taxable = 0.0;
    double exempt = 0.0;
    double tax = 0.0;
    qint64 exempt_documents = 0;
    QSet<QString> taxable_numbers; // the tax invoices a member holds, a taxable late fee's too
};

BilledSupplies billed_supplies(const GrownSociety& s)
{
    BilledSupplies b;
    GSTEngine gst(s.db, s.company_id);
    const auto add = [&](bool exempt, double base, qint64 ledger) {
        if (exempt) {
            b.exempt = round2(b.exempt + base);
            ++b.exempt_documents;
            return;
        }
        b.taxable = round2(b.taxable + base);
        for (const VoucherLine& l : gst.tax_shares(base, 18.0, ledger, true))
            b.tax = round2(b.tax + l.cr_amount);
    };
    for (const Row& r : s.db.execute(QStringLiteral("SELECT i.gst_exempt, i.flat_id, CASE WHEN i.doc_type = 'PROFORMA' "
                                                    "THEN COALESCE(i.settled_amount, i.amount) - i.gst_amount "
                                                    "ELSE i.amount END AS base, CASE WHEN i.doc_type = 'PROFORMA' "
                                                    "THEN i.tax_invoice_number ELSE i.invoice_number END AS number "
                                                    "FROM rwa_invoices i WHERE i.company_id = ? AND "
                                                    "i.source <> 'LATE_FEE' AND "
                                                    "((i.doc_type = 'TAX_INVOICE' AND i.voucher_id IS NOT NULL) OR "
                                                    "(i.doc_type = 'PROFORMA' AND i.lifecycle = 'CONVERTED'))"),
                                     {s.company_id})
                            .rows()) {
        const bool exempt = r.integer(u"gst_exempt") != 0;
        add(exempt, round2(r.real(u"base")), s.flat(r.integer(u"flat_id")).ledger_id);
        if (!exempt)
            b.taxable_numbers.insert(r.text(u"number"));
    }
    // A late fee goes as the dues it is charged on: the shop's are taxable,
    // each with its tax invoice.
    for (const Row& r : s.db.execute(QStringLiteral("SELECT f.flat_id, f.amount, i.invoice_number FROM rwa_late_fees f "
                                                    "LEFT JOIN rwa_invoices i ON i.voucher_id = f.voucher_id "
                                                    "WHERE f.company_id = ?"),
                                     {s.company_id})
                            .rows()) {
        const GrownSociety::Flat& f = s.flat(r.integer(u"flat_id"));
        add(!f.shop, round2(r.real(u"amount")), f.ledger_id);
        if (f.shop)
            b.taxable_numbers.insert(r.text(u"invoice_number"));
    }
    return b;
}

class SocietyGstReturnsTest : public GrownSocietyWindowTest {
protected:
    std::unique_ptr<GrownSociety> grow(int accrual, int proforma, const QString& file = QStringLiteral("grown.db"))
    {
        GrownSocietyOptions o;
        o.accrual_months = accrual;
        o.proforma_months = proforma;
        return GrownSociety::grow(Database::at_path(env.path(file)), o);
    }
    // GSTR-3B as the billing side's documents say it should read.
    static void expect_gstr3b(const GSTR3BPage& p, const BilledSupplies& want)
    {
        EXPECT_EQ(p.figure(GSTR3BPage::TAXABLE)->text(), fmt_money(want.taxable));
        EXPECT_EQ(p.figure(GSTR3BPage::EXEMPT)->text(), fmt_money(want.exempt));
        EXPECT_EQ(p.figure(GSTR3BPage::OUTPUT)->text(), fmt_money(want.tax));
    }
};

} // namespace

TEST_F(SocietyGstReturnsTest, ExemptBillsAreExemptSuppliesOnEveryReturnUnderEitherBasis)
{
    const struct {
        const char* basis;
        int accrual;
        int proforma;
    } cases[] = {{"by invoice", 12, 0}, {"under proforma", 0, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basis);
        const std::unique_ptr<GrownSociety> s = grow(c.accrual, c.proforma, QString::fromLatin1(c.basis) + ".db");
        const BilledSupplies want = billed_supplies(*s);
        ASSERT_GT(want.exempt_documents, 100);
        ASSERT_GT(want.taxable_numbers.size(), 5);
        RWAMainWindow* w = treasurer_window(*s);

        auto* r3b = page_on<GSTR3BPage>(w, QStringLiteral("GSTR-3B"), *s);
        ASSERT_NE(r3b, nullptr);
        expect_gstr3b(*r3b, want);
        EXPECT_TRUE(r3b->status_label()->text().endsWith(QStringLiteral("Nil-rated and exempt (3.1(c)): ")
                                                         + fmt_money(want.exempt)))
            << r3b->status_label()->text().toStdString();

        // GSTR-1: the shop's tax invoices (its late fees' too) by the
        // numbers it holds, the flats' bills in table 8 alone.
        auto* r1 = page_on<GSTR1Page>(w, QStringLiteral("GSTR-1"), *s);
        ASSERT_NE(r1, nullptr);
        const QStringList numbers = column(r1->table(), GSTR1Page::INVOICE);
        EXPECT_EQ(numbers.size(), want.taxable_numbers.size());
        QSet<QString> invoices;
        for (const QString& n : numbers)
            if (n.startsWith(QLatin1String("INV-")))
                invoices.insert(n);
        EXPECT_EQ(invoices, want.taxable_numbers);
        // Each can be sent to the shop, its late fees' too.
        QSet<QString> sendable;
        for (const InvoiceDocument& d :
             InvoiceDeliveryService(CompanySession(s->db, s->company_id)).documents_for_flats({s->shop().id}))
            sendable.insert(d.number);
        EXPECT_EQ(sendable, want.taxable_numbers);
        EXPECT_EQ(column(r1->table(), GSTR1Page::CAT), QStringList(int(numbers.size()), QStringLiteral("B2C")));
        EXPECT_EQ(r1->figure(GSTR1Page::TAXABLE)->text(), fmt_money(want.taxable));
        EXPECT_EQ(r1->figure(GSTR1Page::TAX)->text(), fmt_money(want.tax));
        EXPECT_EQ(r1->figure(GSTR1Page::EXEMPT)->text(), fmt_money(want.exempt));
        EXPECT_TRUE(r1->status_label()->text().endsWith(
            QStringLiteral("0 B2B + %1 B2C invoices  |  %2 exempt document(s) in table 8")
                .arg(numbers.size())
                .arg(want.exempt_documents)))
            << r1->status_label()->text().toStdString();
        // The members' flats are in the society's own state: intra-state, unregistered.
        EXPECT_EQ(to_cents(r1->data()->exempt.intra_unregistered), to_cents(want.exempt));
        w->resize(1366, 768);
        save_theme_shots(w, QStringLiteral("gstr1 %1").arg(QLatin1String(c.basis)));

        auto* returns = page_on<GSTSummaryPage>(w, QStringLiteral("GST Returns"), *s);
        ASSERT_NE(returns, nullptr);
        EXPECT_EQ(returns->figure(GSTSummaryPage::SALES)->text(), fmt_money(want.taxable));
        EXPECT_EQ(returns->figure(GSTSummaryPage::EXEMPT)->text(), fmt_money(want.exempt));
        EXPECT_EQ(returns->figure(GSTSummaryPage::OUTPUT)->text(), fmt_money(want.tax));
        delete w;
    }
}

// The previous version wrote the same bills without the mark of the
// exemption; opening its books marks them once, from the billing side's
// documents, and the returns read them right.
TEST_F(SocietyGstReturnsTest, BooksOfThePreviousVersionAreReadRightOnceOpened)
{
    const QString file = QStringLiteral("old.db");
    GrownSocietyOptions o;
    o.accrual_months = 6;
    o.proforma_months = 6;
    o.late_fees = false; // its late fees were journals outside the returns
    std::unique_ptr<GrownSociety> s = GrownSociety::grow(Database::at_path(env.path(file)), o);
    const BilledSupplies want = billed_supplies(*s);
    {
        Transaction tx(s->db);
        tx.execute(QStringLiteral("UPDATE voucher_lines SET tax_type = NULL WHERE tax_type = ?"),
                   {GSTEngine::EXEMPT_SUPPLY});
        tx.execute(QStringLiteral("DELETE FROM rwa_settings WHERE key = 'gst_exempt_supplies_marked'"));
        tx.commit();
    }
    const QString from = s->first_period + QStringLiteral("-01");
    const Gstr3bReport old =
        GstReports(ReportsEngine(CompanySession(s->db, s->company_id))).gstr3b(from, s->end_date());
    ASSERT_EQ(to_cents(old.outward.taxable), to_cents(round2(want.taxable + want.exempt))) << "as the old books read";

    // Opened again, as the program opens a company file.
    s->db.close_all();
    Database::forget_setup(env.path(file));
    RWAMainWindow* w = treasurer_window(*s);
    auto* r3b = page_on<GSTR3BPage>(w, QStringLiteral("GSTR-3B"), *s);
    ASSERT_NE(r3b, nullptr);
    expect_gstr3b(*r3b, want);
    delete w;

    // Once: a later opening finds nothing left to mark and changes nothing.
    const QString marked = s->db.execute(QStringLiteral("SELECT value FROM rwa_settings WHERE company_id = ? AND "
                                                        "key = 'gst_exempt_supplies_marked'"),
                                         {s->company_id})
                               .scalar()
                               .toString();
    EXPECT_EQ(marked.toLongLong(), want.exempt_documents);
    s->db.close_all();
    Database::forget_setup(env.path(file));
    EXPECT_EQ(s->db.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE tax_type = ?"),
                            {GSTEngine::EXEMPT_SUPPLY})
                  .scalar()
                  .toLongLong(),
              want.exempt_documents);
}
