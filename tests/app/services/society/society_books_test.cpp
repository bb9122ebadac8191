// A society's rules are its books' own: opened without the society's window,
// by a tool on a thread of its own, the books keep them; an engine company
// opened in the same process gets none of them.

#include "app/services/society/society_books.h"

#include "app/services/dues/billing_reports.h"
#include "core/books/companies.h"
#include "core/books/ledger_owners.h"
#include "core/platform/money.h"
#include "core/reports/document_numbers.h"
#include "core/reports/report_notes.h"
#include "tests/app/services/grown_society.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

class SocietyBooksTest : public TempEnvTest {
protected:
    static std::unique_ptr<GrownSociety> grow(const Database& db)
    {
        GrownSocietyOptions o;
        o.accrual_months = 2;
        o.proforma_months = 2;
        return GrownSociety::grow(db, o);
    }
    static InvoiceRecord demand(const GrownSociety& s, qint64 id)
    {
        return InvoiceRecord::from_row(
            *s.db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ?"), {id}).fetchone());
    }
};

// The cheque bounced: a tool cancels the receipt on a thread of its own, with
// its own handle on the file, and no window was ever opened.
TEST_F(SocietyBooksTest, BooksOpenedWithoutTheWindowKeepTheSocietysRules)
{
    society_books::install();
    const std::unique_ptr<GrownSociety> s = grow(Database::at_path(env.path(QStringLiteral("grown.db"))));
    const QString period = auto_billing::add_months(s->last_period, 1);
    const AutoBillingService svc = s->billing();
    svc.acting_for(s->treasurer).run_period(period, {});
    const GrownSociety::Flat& flat = s->flats[2];
    const qint64 d = s->db.execute(QStringLiteral("SELECT MAX(id) FROM rwa_invoices WHERE flat_id = ?"), {flat.id})
                         .scalar()
                         .toLongLong();
    const double owed = s->dues_of(flat.id);
    const PaymentResult paid = svc.acting_for(s->treasurer).dues().record_payment(d, demand(*s, d).outstanding(), period + QStringLiteral("-05"),
                                                  s->bank, QStringLiteral("CHQ-1"));
    ASSERT_TRUE(paid.converted);

    std::thread tool([&] {
        const Database books = Database::at_path(s->db.path());
        VoucherEngine(books, s->company_id, s->treasurer).cancel_voucher(paid.receipt_voucher_id,
                                                                          QStringLiteral("Cheque bounced"));
        books.close();
    });
    tool.join();
    EXPECT_EQ(to_cents(demand(*s, d).paid_amount), 0);
    EXPECT_EQ(to_cents(s->dues_of(flat.id)), to_cents(owed));

    // The other rules stand on these books too: the tax invoice's number in
    // the returns, the note under the receivables, the flat's own ledger.
    const qint64 sales[] = {paid.tax_voucher_id};
    EXPECT_EQ(document_numbers::numbers(s->db, s->company_id, sales), std::vector<QString>{paid.tax_invoice_number});
    EXPECT_TRUE(report_notes::unbooked(s->db, s->company_id, {}).note.startsWith(QStringLiteral("Not counted: ")));
    EXPECT_EQ(ledger_owners::rename_refusal(s->db, s->company_id, flat.ledger_id),
              QStringLiteral("This ledger belongs to flat %1; rename the flat instead.").arg(flat.no));
}

TEST_F(SocietyBooksTest, AnEngineCompanyBesideASocietyGetsNoneOfItsRules)
{
    // Books opened before the society's back end is installed: the engine's alone.
    const Database books = Database::at_path(env.path(QStringLiteral("traders.db")));
    companies::NewCompany company;
    company.name = QStringLiteral("Sharma Traders");
    const qint64 cid = companies::create_company(books, company);
    AccountTree tree(books, cid);
    const qint64 debtor = tree.add_ledger(QStringLiteral("Mehta & Co"), QStringLiteral("Sundry Debtors"));
    const qint64 sales_ledger = tree.add_ledger(QStringLiteral("Sales"), QStringLiteral("Sales Accounts"));
    const qint64 cash = tree.add_ledger(QStringLiteral("Current A/c"), QStringLiteral("Bank Accounts"));
    VoucherEngine engine(books, cid, Actor::books_owner());
    const QString day = QStringLiteral("2026-01-10");
    const PostedVoucher sale =
        engine.post(engine.build_sales(day, debtor, sales_ledger, 1000, 18, QString(), QStringLiteral("S-1")));
    const PostedVoucher receipt = engine.post(engine.build_receipt(day, debtor, cash, 500));

    society_books::install();
    const std::unique_ptr<GrownSociety> s = grow(Database::at_path(env.path(QStringLiteral("grown.db"))));

    EXPECT_EQ(ledger_owners::rename_refusal(books, cid, debtor), std::nullopt);
    const qint64 ids[] = {sale.voucher_id};
    EXPECT_EQ(document_numbers::numbers(books, cid, ids), std::vector<QString>{QString()});
    const report_notes::Unbooked unbooked = report_notes::unbooked(books, cid, day);
    EXPECT_TRUE(unbooked.note.isEmpty());
    EXPECT_TRUE(unbooked.by_ledger.isEmpty());
    EXPECT_TRUE(report_notes::note(report_notes::TRIAL_BALANCE, books, cid, day).isEmpty());
    EXPECT_TRUE(report_notes::ledger_note(books, cid, debtor, day).isEmpty());
    EXPECT_NO_THROW(engine.cancel_voucher(receipt.voucher_id, QStringLiteral("entered twice")));
    // The society's own books keep theirs meanwhile.
    EXPECT_NE(ledger_owners::rename_refusal(s->db, s->company_id, s->flats[0].ledger_id), std::nullopt);
}

} // namespace
