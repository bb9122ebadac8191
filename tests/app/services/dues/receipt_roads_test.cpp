// A receipt on a flat's ledger that names no bill pays what the flat owes,
// oldest first, as the Dues register's lump sum does, whichever road posts
// it (the posting core's own post, a statement line's bulk voucher), and an
// edited receipt pays again the demands it paid, in one transaction. On a
// society grown month by month, billed by tax invoice and by demand.

#include "tests/app/services/grown_society.h"

#include "app/services/dues/billing_reports.h"
#include "app/services/society/society_books.h"
#include "core/migration/migrator.h"
#include "core/platform/money.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct ReceiptBasis {
    const char* name;
    int accrual;
    int proforma;
};

void PrintTo(const ReceiptBasis& b, std::ostream* os) { *os << b.name; }

class ReceiptRoadsTest : public TempEnvTest, public ::testing::WithParamInterface<ReceiptBasis> {
protected:
    void SetUp() override { society_books::install(); }
    std::unique_ptr<GrownSociety> grow() const
    {
        GrownSocietyOptions o;
        o.accrual_months = GetParam().accrual;
        o.proforma_months = GetParam().proforma;
        return GrownSociety::grow(Database::at_path(env.path(QStringLiteral("grown.db"))), o);
    }
    // The flat's rows in the Dues register: its demands still owed.
    static QVector<DuesRegisterRow> register_rows(const GrownSociety& s, qint64 flat_id)
    {
        QVector<DuesRegisterRow> out;
        for (const DuesRegisterRow& row : BillingReports(s.billing().session()).dues_register().rows)
            if (row.flat_id == flat_id && to_cents(row.outstanding) > 0)
                out << row;
        std::stable_sort(out.begin(), out.end(), [](const DuesRegisterRow& a, const DuesRegisterRow& b) {
            return std::pair(a.invoice_date, a.id) < std::pair(b.invoice_date, b.id);
        });
        return out;
    }
    static QVector<std::pair<qint64, qint64>> pending(const QVector<OpenBill>& bills)
    {
        QVector<std::pair<qint64, qint64>> out; // bill, cents
        for (const OpenBill& b : bills)
            out.append({b.id, to_cents(b.pending_amount)});
        return out;
    }
    // What the flat owes, listed where the treasurer reads it: its open bills
    // (Bill-wise Outstanding) and its demands still owed (the Dues register).
    static int open_items(const GrownSociety& s, qint64 flat_id)
    {
        return int(s.open_bills_of(flat_id).size() + register_rows(s, flat_id).size());
    }
    static PostedVoucher receive(GrownSociety& s, const GrownSociety::Flat& f, double amount)
    {
        return s.engine().post(s.engine().build_receipt(s.end_date(), f.ledger_id, s.bank, amount,
                                                        QStringLiteral("Maintenance"), QStringLiteral("NEFT-1")));
    }
};

// Every flat that owes pays it all in one receipt, the shop a little more.
TEST_P(ReceiptRoadsTest, AReceiptNamingNoBillLeavesAFlatThatOwesNothingWithNoOpenBill)
{
    const std::unique_ptr<GrownSociety> s = grow();
    int owing = 0;
    for (const GrownSociety::Flat& f : s->flats) {
        const double owed = s->dues_of(f.id);
        if (to_cents(owed) == 0)
            continue;
        ++owing;
        ASSERT_GT(open_items(*s, f.id), 0) << qPrintable(f.no);
        const double extra = f.shop ? 250.0 : 0.0;
        receive(*s, f, owed + extra);
        EXPECT_EQ(to_cents(s->dues_of(f.id)), 0) << qPrintable(f.no);
        EXPECT_EQ(open_items(*s, f.id), 0) << qPrintable(f.no) << " owes nothing";
        EXPECT_EQ(to_cents(s->flat_dues(f.id).advance), to_cents(extra)) << qPrintable(f.no);
    }
    EXPECT_GT(owing, 1);
    EXPECT_EQ(to_cents(s->bill_wise().total), 0);
    EXPECT_EQ(to_cents(s->receivables_aging_total()), 0);
}

// The flat that seldom pays gives what its oldest charge asks: that one is
// paid (a demand booked as its tax invoice), every later one stays as it was.
TEST_P(ReceiptRoadsTest, AReceiptPaysTheOldestChargeFirst)
{
    const std::unique_ptr<GrownSociety> s = grow();
    const GrownSociety::Flat& f = s->flats[0];
    const double owed = s->dues_of(f.id);
    const int items = open_items(*s, f.id);
    ASSERT_GT(items, 1);
    const QVector<OpenBill> bills = s->open_bills_of(f.id);
    const QVector<DuesRegisterRow> demands = register_rows(*s, f.id);
    const bool demand_first = !demands.isEmpty() && (bills.isEmpty() || demands[0].invoice_date <= bills[0].bill_date);
    const double oldest = demand_first ? demands[0].outstanding : bills[0].pending_amount;

    receive(*s, f, oldest);
    EXPECT_EQ(open_items(*s, f.id), items - 1);
    EXPECT_EQ(to_cents(s->dues_of(f.id)), to_cents(owed - oldest));
    EXPECT_EQ(to_cents(s->flat_dues(f.id).advance), 0);
    if (demand_first) {
        const QString lifecycle = s->db.execute(QStringLiteral("SELECT lifecycle FROM rwa_invoices WHERE id = ?"),
                                                {demands[0].id})
                                      .scalar()
                                      .toString();
        EXPECT_EQ(lifecycle, QStringLiteral("CONVERTED"));
        EXPECT_EQ(pending(s->open_bills_of(f.id)), pending(bills)) << "its tax invoice is paid; the later bills stay";
    } else {
        EXPECT_EQ(pending(s->open_bills_of(f.id)), pending(bills.mid(1)));
    }
}

// The bank statement's money in, turned into receipts for the flat from the
// reconciliation's bulk vouchers.
TEST_P(ReceiptRoadsTest, ABulkVoucherFromAStatementLinePaysTheFlatsDues)
{
    const std::unique_ptr<GrownSociety> s = grow();
    const GrownSociety::Flat& f = s->flats[0];
    const double owed = s->dues_of(f.id);
    ASSERT_GT(to_cents(owed), 0);
    bank_reco::BankReconciler reco(CompanySession(s->db, s->company_id, {}, {}, s->treasurer));
    bank_reco::LineRecord line;
    line.txn_date = s->end_date();
    line.amount = owed;
    line.sign = QStringLiteral("CR");
    line.narration = QStringLiteral("NEFT from the owner of ") + f.no;
    line.raw_extracted = QStringLiteral("{}");
    bank_reco::StatementHeader h;
    h.bank_ledger_id = s->bank;
    h.file_name = QStringLiteral("statement.csv");
    h.file_hash = QStringLiteral("one");
    h.period_from = line.txn_date;
    h.period_to = line.txn_date;
    h.import_method = QStringLiteral("LOCAL");
    h.raw_meta = QStringLiteral("{}");
    const qint64 statement = reco.persist_statement(h, {line});
    const qint64 line_id =
        s->db.execute(QStringLiteral("SELECT id FROM bank_statement_lines WHERE statement_id = ?"), {statement})
            .scalar()
            .toLongLong();

    const bank_reco::BulkVoucherResult done = reco.bulk_create_simple_vouchers({line_id}, s->bank, f.ledger_id);
    ASSERT_EQ(done.posted, 1) << qPrintable(done.errors.join(u'\n'));
    EXPECT_EQ(to_cents(s->dues_of(f.id)), 0);
    EXPECT_EQ(open_items(*s, f.id), 0);
}

// The treasurer brings in receipts kept in the previous program: one for the
// flat, with no bill-wise details.
TEST_P(ReceiptRoadsTest, AMigratedReceiptPaysTheFlatsDues)
{
    const std::unique_ptr<GrownSociety> s = grow();
    const GrownSociety::Flat& f = s->flats[0];
    const double owed = s->dues_of(f.id);
    ASSERT_GT(to_cents(owed), 0);
    const auto name_of = [&](qint64 ledger) {
        return s->db.execute(QStringLiteral("SELECT name FROM ledgers WHERE id = ?"), {ledger}).scalar().toString();
    };
    migration::MigrationPayload payload;
    payload.source_type = QStringLiteral("TALLY_XML");
    payload.file_name = QStringLiteral("DayBook.xml");
    migration::VoucherSpec v;
    v.voucher_type = voucher_type::RECEIPT;
    v.voucher_number = QStringLiteral("T-17");
    v.date = s->end_date();
    v.narration = QStringLiteral("Cheque from the owner");
    v.lines = {migration::VoucherLineSpec{name_of(s->bank), owed, QStringLiteral("Dr")},
               migration::VoucherLineSpec{name_of(f.ledger_id), owed, QStringLiteral("Cr")}};
    payload.vouchers = {v};

    const migration::ApplyResult done =
        migration::Migrator(CompanySession(s->db, s->company_id, {}, {}, s->treasurer)).apply_vouchers(payload, s->treasurer);
    ASSERT_EQ(migration::count_value(done.counts, QStringLiteral("vouchers_added")).toInt(), 1);
    EXPECT_EQ(to_cents(s->dues_of(f.id)), 0);
    EXPECT_EQ(open_items(*s, f.id), 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, ReceiptRoadsTest,
                         ::testing::Values(ReceiptBasis{"accrual", 6, 0}, ReceiptBasis{"proforma", 0, 6}),
                         [](const ::testing::TestParamInfo<ReceiptBasis>& p) { return std::string(p.param.name); });

class ReceiptEditTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        GrownSocietyOptions o;
        o.accrual_months = 1;
        o.proforma_months = 2;
        s = GrownSociety::grow(Database::at_path(env.path(QStringLiteral("grown.db"))), o);
        // This month's demands, and one of them paid in part at the register.
        period = auto_billing::add_months(s->last_period, 1);
        s->billing().acting_for(s->treasurer).run_period(period, {});
        flat = &s->flats[2];
        d = s->db.execute(QStringLiteral("SELECT MAX(id) FROM rwa_invoices WHERE flat_id = ?"), {flat->id})
                .scalar()
                .toLongLong();
        ASSERT_TRUE(demand().is_open());
        ASSERT_GT(demand().outstanding(), 1500);
        paid = s->billing().acting_for(s->treasurer).dues().record_payment(d, 1000, period + QStringLiteral("-05"), s->bank);
    }
    InvoiceRecord demand() const
    {
        return InvoiceRecord::from_row(
            *s->db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ?"), {d}).fetchone());
    }
    // The receipt as the voucher form sends it back: its lines at `amount`,
    // its settlements as they stand.
    VoucherDraft edited(double amount) const
    {
        const std::optional<VoucherForEdit> read = s->engine().voucher_for_edit(paid.receipt_voucher_id);
        VoucherDraft v;
        v.voucher_type = read->voucher.voucher_type;
        v.voucher_date = read->voucher.voucher_date;
        v.narration = read->voucher.narration;
        v.reference = read->voucher.reference;
        for (VoucherForEdit::Line l : read->lines) {
            (l.line.dr_amount > 0 ? l.line.dr_amount : l.line.cr_amount) = amount;
            v.lines << l.line;
        }
        v.allocations = BillWiseEngine(s->db, s->company_id).voucher_allocations(paid.receipt_voucher_id);
        return v;
    }
    double receipt_amount() const
    {
        return s->db.execute(QStringLiteral("SELECT total_amount FROM vouchers WHERE id = ?"), {paid.receipt_voucher_id})
            .scalar()
            .toDouble();
    }

    std::unique_ptr<GrownSociety> s;
    QString period;
    const GrownSociety::Flat* flat = nullptr;
    qint64 d = 0;
    PaymentResult paid;
};

TEST_F(ReceiptEditTest, AnEditedReceiptPaysItsDemandWhatItNowSays)
{
    const double payable = demand().payable();
    s->engine().update_voucher(paid.receipt_voucher_id, edited(1500));
    EXPECT_EQ(to_cents(demand().paid_amount), 150000);
    EXPECT_EQ(to_cents(demand().outstanding()), to_cents(payable - 1500));

    // Up to the whole demand: its tax invoice books, paid by the receipt.
    s->engine().update_voucher(paid.receipt_voucher_id, edited(payable));
    EXPECT_EQ(demand().lifecycle, QStringLiteral("CONVERTED"));
    EXPECT_TRUE(s->open_bills_of(flat->id).isEmpty());
    EXPECT_EQ(to_cents(s->dues_of(flat->id)), 0);

    // And back down: the tax invoice stays issued and is owed the rest.
    s->engine().update_voucher(paid.receipt_voucher_id, edited(1000));
    EXPECT_EQ(demand().lifecycle, QStringLiteral("CONVERTED"));
    EXPECT_EQ(to_cents(demand().paid_amount), 100000);
    EXPECT_EQ(to_cents(s->bill_wise_of(flat->id)), to_cents(payable - 1000));
    EXPECT_EQ(to_cents(s->dues_of(flat->id)), to_cents(payable - 1000));
}

// The demand's new payment cannot be written: the edit goes whole, the
// receipt and its demand stay as they were.
TEST_F(ReceiptEditTest, AnEditWhoseResettlementFailsLeavesTheOldSettlement)
{
    s->db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_1500 BEFORE UPDATE OF paid_amount ON rwa_invoices "
                                 "WHEN NEW.paid_amount = 1500 BEGIN SELECT RAISE(ABORT, 'disk on fire'); END"));
    EXPECT_ANY_THROW(s->engine().update_voucher(paid.receipt_voucher_id, edited(1500)));
    EXPECT_EQ(to_cents(receipt_amount()), 100000);
    EXPECT_EQ(to_cents(demand().paid_amount), 100000);
    EXPECT_EQ(s->db.execute(QStringLiteral("SELECT SUM(amount) FROM rwa_demand_receipts WHERE voucher_id = ?"),
                            {paid.receipt_voucher_id})
                  .scalar()
                  .toDouble(),
              1000.0);
}

} // namespace
