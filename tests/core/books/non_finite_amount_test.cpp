// NaN and infinity never reach the books: infinity balances against itself
// and round2 passes it through, so every check must name them first.

#include "tests/core/books/voucher_fixture.h"

#include <cmath>
#include <limits>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class NonFiniteAmountTest : public VoucherFixture {
protected:
    // The sentence of whatever `f` throws, or nothing when it returns.
    static QString refusal(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const VoucherValidationError& e) {
            return e.message();
        } catch (const UserError& e) {
            return e.message();
        }
        return QString();
    }

    // Sum of every stored amount and opening of the company: finite when the
    // books hold no infinity (NaN is stored as NULL and refused by NOT NULL).
    bool books_finite() const
    {
        const double lines = scalar(QStringLiteral("SELECT COALESCE(SUM(l.dr_amount + l.cr_amount), 0) "
                                                   "FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id "
                                                   "WHERE v.company_id = ?"),
                                    {company})
                                 .toDouble();
        const double openings =
            scalar(QStringLiteral("SELECT COALESCE(SUM(opening_balance), 0) FROM ledgers WHERE company_id = ?"), {company})
                .toDouble();
        return std::isfinite(lines) && std::isfinite(openings);
    }

    const QString date = QStringLiteral("2025-05-01");
};

} // namespace

TEST_F(NonFiniteAmountTest, EveryWayAnAmountEntersRefusesNaNAndInfinity)
{
    const auto e = engine();
    AccountTree tree(*db, company);
    const auto journal = [&](VoucherLine a, VoucherLine b) {
        return [&e, this, a, b] { e->post(e->build_journal(date, {a, b})); };
    };
    const auto multi = [&](const QVariant& amount) {
        return [&e, this, amount] {
            e->post(e->build_payment_multi(date, bank,
                                           {QVariantMap{{QStringLiteral("ledger_id"), rent},
                                                        {QStringLiteral("amount"), amount}}}));
        };
    };
    const auto opening = [&](double amount) {
        return [&tree, amount] {
            LedgerFields f;
            f.opening_balance = amount;
            tree.add_ledger(QStringLiteral("Odd Opening"), QStringLiteral("Sundry Debtors"), f);
        };
    };
    const auto reopening = [&](double amount) {
        return [&tree, this, amount] {
            LedgerUpdate u;
            u.opening_balance = amount;
            tree.update_ledger(debtor, u);
        };
    };
    VoucherLine taxed = cr(cash, 100);
    taxed.tax_rate = NaN;
    VoucherDraft allocated = draft(voucher_type::RECEIPT, date, {dr(bank, 100), cr(debtor, 100)});
    allocated.allocations = {Allocation{std::nullopt, INF, QStringLiteral("ON_ACCOUNT")}};

    const struct {
        const char* what;
        std::function<void()> act;
        QString sentence;
    } cases[] = {
        // Infinity on both sides balances; it must be named before the totals.
        {"journal +inf", journal(dr(rent, INF), cr(cash, INF)),
         "Line 1 debit amount must be a finite number, not infinity. | "
         "Line 2 credit amount must be a finite number, not infinity."},
        {"journal -inf", journal(dr(rent, 100), cr(cash, -INF)),
         "Line 2 credit amount must be a finite number, not minus infinity."},
        {"journal NaN", journal(dr(rent, NaN), cr(cash, 100)), "Line 1 debit amount must be a finite number, not NaN."},
        {"line tax rate", journal(dr(rent, 100), taxed), "Line 2 tax rate must be a finite number, not NaN."},
        {"allocation", [&] { e->post(allocated); }, "Allocation 1 amount must be a finite number, not infinity."},
        {"payment", [&] { e->build_payment(date, rent, bank, INF); }, "Amount must be a finite number, not infinity."},
        {"receipt", [&] { e->build_receipt(date, debtor, bank, NaN); }, "Amount must be a finite number, not NaN."},
        {"contra", [&] { e->build_contra(date, cash, bank, -INF); }, "Amount must be a finite number, not minus infinity."},
        {"sales amount", [&] { e->build_sales(date, debtor, sales, INF); },
         "Amount must be a finite number, not infinity."},
        {"purchase GST rate", [&] { e->build_purchase(date, creditor, purchase, 100, NaN); },
         "GST rate must be a finite number, not NaN."},
        {"multi-party number", multi(INF), "Party line 1 amount must be a finite number, not infinity."},
        {"multi-party text", multi(QStringLiteral("inf")), "Party line 1 amount must be a finite number, not infinity."},
        {"opening +inf", opening(INF), "Opening balance must be a finite number, not infinity."},
        {"opening -inf", opening(-INF), "Opening balance must be a finite number, not minus infinity."},
        {"opening NaN", opening(NaN), "Opening balance must be a finite number, not NaN."},
        {"opening edited to +inf", reopening(INF), "Opening balance must be a finite number, not infinity."},
        {"opening edited to -inf", reopening(-INF), "Opening balance must be a finite number, not minus infinity."},
        {"TDS rate", [&] {
             LedgerUpdate u;
             u.tds_rate = std::optional<double>(INF);
             tree.update_ledger(creditor, u);
         },
         "TDS rate must be a finite number, not infinity."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Other rules may add their own sentences after it.
        const QString got = refusal(c.act);
        EXPECT_TRUE(got.startsWith(c.sentence)) << got.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Odd Opening'")), 0);
    EXPECT_TRUE(books_finite());
    EXPECT_EQ(tree.get_ledger_balance(debtor).balance, 0.0);
}

TEST_F(NonFiniteAmountTest, EditingAPostedVoucherToInfinityKeepsTheOldLines)
{
    const auto e = engine();
    const PostedVoucher posted = e->post(e->build_journal(date, {dr(rent, 100), cr(cash, 100)}));
    EXPECT_EQ(refusal([&] { e->update_voucher(posted.voucher_id, e->build_journal(date, {dr(rent, INF), cr(cash, INF)})); }),
              QStringLiteral("Line 1 debit amount must be a finite number, not infinity. | "
                             "Line 2 credit amount must be a finite number, not infinity."));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(dr_amount) FROM voucher_lines WHERE voucher_id = ?"),
                            {posted.voucher_id})
                         .toDouble(),
                     100.0);
    EXPECT_TRUE(books_finite());
}
