// NaN and infinity never reach the books: infinity balances against itself
// and round2 passes it through, so every check must name them first. Nor
// does an amount beyond MAX_AMOUNT: every road refuses it with a sentence
// naming it, and the posting core refuses it for a road that did not check.

#include "tests/core/books/voucher_fixture.h"

#include "core/platform/money.h"

#include <cmath>
#include <limits>

namespace {

// Infinity passes arithmetic checks that compare totals: INF debit equals INF credit. It is also
// larger than MAX_AMOUNT, yet the tests want it named as infinity and not as an oversized amount.
constexpr double INF = std::numeric_limits<double>::infinity();
// NaN is false in every ordered comparison, so a plain "amount > limit" test lets it through. It
// needs a check of its own.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Tail shared by each limit sentence. A case puts the name of the refused figure in front, such as
// "Tax" + BEYOND, so a change to the wording is made here once.
const QString BEYOND = QStringLiteral(" is larger than the books can hold (at most 13 digits before the decimal point).");

// Each test builds a table of actions, runs every action through refusal() and compares the
// sentence that comes back, then queries the database to show that nothing was written. The ledger
// ids (rent, cash, bank, debtor and so on) and the helpers dr, cr, draft, engine, scalar and count
// come from the voucher fixture.
class NonFiniteAmountTest : public VoucherFixture {
protected:
    // The sentence of whatever `f` throws, or nothing when it returns.
    static QString refusal(const std::function<void()>& f)
    {
        // Only the two exception types that carry a sentence for the user are turned into text.
        // Any other exception leaves this function and fails the test, so a database error cannot
        // pass for a refusal. An action that is accepted gives an empty string, which fails the
        // startsWith checks because each expected sentence has text.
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
        // Debits and credits are added, not netted: INF + INF stays INF and is caught, whereas INF
        // - INF would be NaN. COALESCE turns the NULL that SUM gives for a company with no lines
        // into 0, which counts as finite.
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

    // A member, so the case lambdas reach it through their captured `this`.
    const QString date = QStringLiteral("2025-05-01");
};

} // namespace

TEST_F(NonFiniteAmountTest, EveryWayAnAmountEntersRefusesNaNAndInfinity)
{
    const auto e = engine();
    AccountTree tree(*db, company);
    // Returns an action and does not post at once: both building and posting must happen inside
    // refusal(), or the exception would escape while the table is being filled. The inner lambda
    // copies a and b because they are parameters that are gone by the time it runs; e is a local
    // of the test and outlives the loop, so a reference is enough.
    const auto journal = [&](VoucherLine a, VoucherLine b) {
        return [&e, this, a, b] { e->post(e->build_journal(date, {a, b})); };
    };
    // Takes a QVariant so that one helper covers an amount given as a number and one given as
    // text. The text "inf" has to end in the same sentence as the number INF.
    const auto multi = [&](const QVariant& amount) {
        return [&e, this, amount] {
            e->post(e->build_payment_multi(date, bank,
                                           {QVariantMap{{QStringLiteral("ledger_id"), rent},
                                                        {QStringLiteral("amount"), amount}}}));
        };
    };
    // The name "Odd Opening" is used nowhere else in the test, so the query at the end can tell
    // whether any of these attempts left a ledger behind.
    const auto opening = [&](double amount) {
        return [&tree, amount] {
            LedgerFields f;
            f.opening_balance = amount;
            tree.add_ledger(QStringLiteral("Odd Opening"), QStringLiteral("Sundry Debtors"), f);
        };
    };
    // Edits the existing debtor ledger, whose balance is read again after the loop.
    const auto reopening = [&](double amount) {
        return [&tree, this, amount] {
            LedgerUpdate u;
            u.opening_balance = amount;
            tree.update_ledger(debtor, u);
        };
    };
    // The line is sound apart from its rate: 100 credit meets the 100 debit in its case, so no
    // amount or balance rule can be the one that refuses it.
    VoucherLine taxed = cr(cash, 100);
    taxed.tax_rate = NaN;
    // The lines balance at 100 each, which leaves the infinite allocation as the fault to be
    // found. It is set on the draft directly and so meets its first check in post.
    VoucherDraft allocated = draft(voucher_type::RECEIPT, date, {dr(bank, 100), cr(debtor, 100)});
    allocated.allocations = {Allocation{std::nullopt, INF, QStringLiteral("ON_ACCOUNT")}};

    // The payment, receipt, contra, sales and purchase rows only build and never post, so the
    // refusal has to come from the builder itself. The journal, allocation and multi-party rows go
    // on to post. Where two lines are at fault the sentences are joined with " | " in line order.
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
             // The rate is changed on the creditor, so this case cannot disturb the debtor balance
             // checked below.
             LedgerUpdate u;
             u.tds_rate = std::optional<double>(INF);
             tree.update_ledger(creditor, u);
         },
         "TDS rate must be a finite number, not infinity."},
    };
    for (const auto& c : cases) {
        // All cases share one expectation, so the trace is what tells which row of the table
        // failed.
        SCOPED_TRACE(c.what);
        // Other rules may add their own sentences after it.
        const QString got = refusal(c.act);
        EXPECT_TRUE(got.startsWith(c.sentence)) << got.toStdString();
    }
    // Nothing valid is posted in this test, so a single voucher here means one of the actions got
    // through.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Odd Opening'")), 0);
    EXPECT_TRUE(books_finite());
    // An exact comparison is right: the debtor opened at zero and no arithmetic should have
    // touched it. An accepted edit would show as infinity here.
    EXPECT_EQ(tree.get_ledger_balance(debtor).balance, 0.0);
}

TEST_F(NonFiniteAmountTest, EditingAPostedVoucherToInfinityKeepsTheOldLines)
{
    const auto e = engine();
    const PostedVoucher posted = e->post(e->build_journal(date, {dr(rent, 100), cr(cash, 100)}));
    // Compared whole, not by its start: the two infinite sides balance, so no further sentence may
    // follow these two.
    EXPECT_EQ(refusal([&] { e->update_voucher(posted.voucher_id, e->build_journal(date, {dr(rent, INF), cr(cash, INF)})); }),
              QStringLiteral("Line 1 debit amount must be a finite number, not infinity. | "
                             "Line 2 credit amount must be a finite number, not infinity."));
    // The debit sum tells the possible outcomes apart: 100 when the old lines stand, infinity when
    // the new ones replaced them, and 0 (from NULL) when the old ones were removed and nothing
    // took their place.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(dr_amount) FROM voucher_lines WHERE voucher_id = ?"),
                            {posted.voucher_id})
                         .toDouble(),
                     100.0);
    EXPECT_TRUE(books_finite());
}

TEST_F(NonFiniteAmountTest, EveryRoadIntoTheBooksRefusesAnAmountBeyondTheLimit)
{
    const auto e = engine();
    AccountTree tree(*db, company);
    // A valid voucher posted first, as the target for the edit case and the one row that must
    // remain at the end.
    const PostedVoucher posted = e->post(e->build_journal(date, {dr(rent, 100), cr(cash, 100)}));
    // Doubles near 1e13 lie about 0.002 apart, so adding 0.01 really gives a different number and
    // the case tests the edge itself.
    const double over = MAX_AMOUNT + 0.01; // the first paisa past the limit
    // 6e12 has 13 digits, but the two debits make 1.2e13, which has 14. Each line passes on its
    // own and only the check on the total can refuse.
    const double half = 6e12;                                      // within the limit; two of them are not

    VoucherDraft allocated = draft(voucher_type::RECEIPT, date, {dr(bank, 100), cr(debtor, 100)});
    // 1e14 has 15 digits while both lines stay at 100, so the allocation's own check has to catch
    // it.
    allocated.allocations = {Allocation{std::nullopt, 1e14, QStringLiteral("ON_ACCOUNT")}};
    // The text case passes "1e300", so the limit must be applied to the parsed value and not to
    // the length of what was typed.
    const auto multi = [&](const QVariant& amount) {
        return [&e, this, amount] {
            e->post(e->build_payment_multi(date, bank,
                                           {QVariantMap{{QStringLiteral("ledger_id"), rent},
                                                        {QStringLiteral("amount"), amount}}}));
        };
    };

    // These amounts are finite, so the NaN and infinity checks let them by and the limit alone
    // must stop them. The negative rows show that size counts and not sign: -1e14 is below
    // MAX_AMOUNT as a plain comparison but is still refused.
    const struct {
        const char* road;
        std::function<void()> act;
        QString sentence;
    } cases[] = {
        // The posting core itself, for drafts no builder checked.
        {"journal line", [&] { e->post(e->build_journal(date, {dr(rent, 1e300), cr(cash, 1e300)})); },
         "Line 1 debit amount" + BEYOND + " | Line 2 credit amount" + BEYOND},
        {"first paisa over", [&] { e->post(e->build_journal(date, {dr(rent, over), cr(cash, over)})); },
         "Line 1 debit amount" + BEYOND},
        {"negative beyond", [&] { e->post(e->build_journal(date, {dr(rent, -1e14), cr(cash, 100)})); },
         "Line 1 debit amount" + BEYOND},
        {"total of lines within it",
         [&] { e->post(e->build_journal(date, {dr(rent, half), dr(salary, half), cr(cash, half), cr(bank, half)})); },
         "The voucher's total" + BEYOND},
        {"allocation", [&] { e->post(allocated); }, "Allocation 1 amount" + BEYOND},
        {"edit of a posted voucher",
         [&] { e->update_voucher(posted.voucher_id, e->build_journal(date, {dr(rent, 1e15), cr(cash, 1e15)})); },
         "Line 1 debit amount" + BEYOND},
        // The builders the forms and services call.
        {"payment", [&] { e->build_payment(date, rent, bank, 1e300); }, "Amount" + BEYOND},
        {"payment's TDS", [&] { e->build_payment_with_tds(date, creditor, bank, 100, 1e20); }, "TDS amount" + BEYOND},
        {"receipt", [&] { e->build_receipt(date, debtor, bank, 1e300); }, "Amount" + BEYOND},
        {"contra", [&] { e->build_contra(date, cash, bank, 1e300); }, "Amount" + BEYOND},
        {"sales", [&] { e->build_sales(date, debtor, sales, 1e300, 18); }, "Amount" + BEYOND},
        {"sales tax", [&] { e->build_sales_with_tax(date, debtor, sales, 100, 1e300, 18); }, "Tax" + BEYOND},
        {"purchase", [&] { e->build_purchase(date, creditor, purchase, 1e300, 18); }, "Amount" + BEYOND},
        {"multi-party number", multi(1e300), "Party line 1 amount" + BEYOND},
        {"multi-party text", multi(QStringLiteral("1e300")), "Party line 1 amount" + BEYOND},
        // Ledger openings, added and edited.
        {"opening",
         [&] {
             // 1e308 is close to the largest double (about 1.8e308) yet still finite.
             LedgerFields f;
             f.opening_balance = 1e308;
             tree.add_ledger(QStringLiteral("Huge Opening"), QStringLiteral("Sundry Debtors"), f);
         },
         "Opening balance" + BEYOND},
        {"opening edited",
         [&] {
             LedgerUpdate u;
             u.opening_balance = -1e308;
             tree.update_ledger(debtor, u);
         },
         "Opening balance" + BEYOND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        const QString got = refusal(c.act);
        EXPECT_TRUE(got.startsWith(c.sentence)) << got.toStdString();
    }
    // The one voucher is the valid one posted at the start; the refused edit must not have added
    // or removed any.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Huge Opening'")), 0);
    // Looks over the lines of all vouchers, so the 1e15 of the refused edit would show here even
    // if the voucher count stayed at 1.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT MAX(dr_amount) FROM voucher_lines")).toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(tree.get_ledger_balance(debtor).balance, 0.0);

    // The limit itself is an amount the books hold, to the paisa.
    const PostedVoucher largest = e->post(e->build_journal(date, {dr(rent, MAX_AMOUNT), cr(cash, MAX_AMOUNT)}));
    // Compared in cents because EXPECT_DOUBLE_EQ allows four steps of a double, which near 1e13 is
    // almost a whole paisa.
    EXPECT_EQ(to_cents(largest.total_amount), to_cents(MAX_AMOUNT));
}
