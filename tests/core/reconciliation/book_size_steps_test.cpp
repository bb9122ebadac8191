// One line's work beside books ten times as large: a bank line cleared by
// hand and a receipt moved to another flat read that line's own voucher and
// that receipt's own settlements, not every voucher and settlement of the
// books.

#include "tests/core/reconciliation/reconciliation_fixture.h"
#include "tests/support/vm_steps.h"

using namespace bank_reco;

namespace {

class BookSizeStepsTest : public ReconciliationFixture {
protected:
    // `n` more journals, each opening a bill of the second flat that it
    // also settles: vouchers, bills and settlements beside the lines timed.
    void grow_books(int n) const
    {
        exec(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?2) "
                            "INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date) "
                            "SELECT ?1, 'JOURNAL', 'FILL/' || (SELECT COUNT(*) FROM vouchers) || '/' || i, "
                            "'2024-04-15' FROM k"),
             {company, n});
        exec(QStringLiteral("INSERT INTO bill_references (company_id, ledger_id, bill_number, bill_date, bill_amount, "
                            "pending_amount, voucher_id) SELECT company_id, ?2, voucher_number, voucher_date, 1, 0, id "
                            "FROM vouchers WHERE company_id = ?1 AND voucher_number LIKE 'FILL/%' AND id NOT IN "
                            "(SELECT voucher_id FROM bill_references WHERE voucher_id IS NOT NULL)"),
             {company, debtor2});
        exec(QStringLiteral("INSERT INTO bill_allocations (company_id, bill_ref_id, voucher_id, ledger_id, amount, "
                            "alloc_type) SELECT company_id, id, voucher_id, ledger_id, 1, 'AGAINST' FROM "
                            "bill_references b WHERE company_id = ?1 AND bill_number LIKE 'FILL/%' AND NOT EXISTS "
                            "(SELECT 1 FROM bill_allocations a WHERE a.bill_ref_id = b.id)"),
             {company});
    }

    struct Costs {
        qint64 clearing = 0;
        qint64 moving = 0;
    };
    // A fresh receipt of the first flat cleared by hand, and another one
    // moved to the second flat by the edit that keeps amounts and dates.
    Costs costs()
    {
        Costs c;
        const qint64 cleared = receipt("2024-04-10", 100.0);
        const qint64 moved = receipt("2024-04-11", 200.0);
        const qint64 party_line = count(QStringLiteral("SELECT id FROM voucher_lines WHERE voucher_id = ? AND "
                                                       "ledger_id = ?"),
                                        {voucher_of(moved), debtor});
        {
            const VmSteps steps(*db);
            reco->mark_book_line_cleared(cleared, QStringLiteral("2024-04-30"));
            c.clearing = steps.steps();
        }
        EXPECT_EQ(scalar(QStringLiteral("SELECT cleared_date FROM voucher_lines WHERE id = ?"), {cleared}).toString(),
                  "2024-04-30");
        ConstrainedEdit edit;
        edit.ledger_changes.insert(party_line, debtor2);
        const auto e = engine(clerk_id);
        {
            const VmSteps steps(*db);
            e->update_voucher_constrained(voucher_of(moved), edit);
            c.moving = steps.steps();
        }
        EXPECT_EQ(count(QStringLiteral("SELECT ledger_id FROM voucher_lines WHERE id = ?"), {party_line}), debtor2);
        return c;
    }
};

} // namespace

TEST_F(BookSizeStepsTest, AHandClearingAndAReceiptMovedToAnotherFlatCostTheSameBesideTenTimesTheBooks)
{
    grow_books(300);
    const Costs small = costs();
    grow_books(2700);
    const Costs large = costs();
    // Deeper indexes may cost a few steps more; a pass over every voucher or
    // settlement costs thousands.
    EXPECT_GT(small.clearing, 0);
    EXPECT_LT(large.clearing, small.clearing * 11 / 10) << small.clearing << " steps beside 300 vouchers";
    EXPECT_GT(small.moving, 0);
    EXPECT_LT(large.moving, small.moving * 11 / 10) << small.moving << " steps beside 300 settlements";
}
