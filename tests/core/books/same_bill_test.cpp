// The check every posting road makes before a supplier bill is booked or
// paid: the voucher of the books with the same creditor, the same reference
// and the same side, whichever road booked it first.

#include "tests/core/books/voucher_fixture.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"

namespace {

class SameBillTest : public VoucherFixture {
protected:
    // The bill SOS/2025/0412 of Power Co booked from the inbox as a journal.
    PostedVoucher book_bill()
    {
        VoucherDraft d = draft(QStringLiteral("JOURNAL"), QStringLiteral("2025-05-12"),
                               {dr(purchase, 2360), cr(creditor, 2360)});
        d.reference = QStringLiteral("SOS/2025/0412");
        return engine()->post(d);
    }
};

TEST_F(SameBillTest, TheSameCreditorReferenceAndSideAreNamedWhicheverTypeBookedThem)
{
    const PostedVoucher first = book_bill();
    VoucherDraft pay = draft(QStringLiteral("PAYMENT"), QStringLiteral("2025-05-20"), {dr(creditor, 2360), cr(bank, 2360)});
    pay.reference = QStringLiteral("SOS/2025/0412");
    const PostedVoucher paid = engine()->post(pay);

    const auto purchase_of = [&](qint64 party, const QString& ref) {
        return engine()->build_purchase(QStringLiteral("2025-05-13"), party, purchase, 2000, 18, QString(), ref);
    };
    const auto payment_of = [&](qint64 party, const QString& ref) {
        VoucherDraft d = draft(QStringLiteral("PAYMENT"), QStringLiteral("2025-06-01"), {dr(party, 2360), cr(bank, 2360)});
        d.reference = ref;
        return d;
    };
    VoucherDraft sale = engine()->build_sales(QStringLiteral("2025-05-13"), debtor, sales, 2000, 18);
    sale.reference = QStringLiteral("SOS/2025/0412");
    const struct {
        const char* name;
        VoucherDraft draft;
        qint64 found; // 0: none
    } cases[] = {
        {"the form's purchase of the same bill", purchase_of(creditor, QStringLiteral("SOS/2025/0412")), first.voucher_id},
        {"case and outer blanks aside", purchase_of(creditor, QStringLiteral("  sos/2025/0412 ")), first.voucher_id},
        {"another reference", purchase_of(creditor, QStringLiteral("SOS/2025/0413")), 0},
        {"another supplier", purchase_of(creditor2, QStringLiteral("SOS/2025/0412")), 0},
        {"no reference", purchase_of(creditor, QString()), 0},
        {"the bill paid again", payment_of(creditor, QStringLiteral("SOS/2025/0412")), paid.voucher_id},
        {"a sale is no supplier bill", sale, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SameBill> same = engine()->same_bill_booked(c.draft);
        EXPECT_EQ(same ? same->voucher_id : 0, c.found);
    }

    // The sentence names the voucher, its date, the bill, the party and the amount.
    const std::optional<SameBill> same = engine()->same_bill_booked(purchase_of(creditor, QStringLiteral("SOS/2025/0412")));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->paid);
    EXPECT_EQ(same->sentence(), first.voucher_number + QStringLiteral(" of ") +
                                    date_format::format_iso(QStringLiteral("2025-05-12")) +
                                    QStringLiteral(" already books bill SOS/2025/0412 of Power Co for ") +
                                    fmt_money(2360) + QStringLiteral("."));
    EXPECT_TRUE(engine()->same_bill_booked(payment_of(creditor, QStringLiteral("SOS/2025/0412")))->paid);

    // A cancelled voucher books nothing.
    engine()->cancel_voucher(first.voucher_id, QStringLiteral("entered twice"));
    EXPECT_FALSE(engine()->same_bill_booked(purchase_of(creditor, QStringLiteral("SOS/2025/0412"))));
}

// The rule lives in the post every road makes: a second booking of the bill
// is refused with the voucher that books it, nothing written, until the
// draft carries the user's answer naming that very voucher.
TEST_F(SameBillTest, ThePostRefusesTheSameBillUntilTheAnswerNamesTheVoucherThatBooksIt)
{
    const PostedVoucher first = book_bill();
    const qint64 vouchers = scalar(QStringLiteral("SELECT COUNT(*) FROM vouchers")).toLongLong();
    VoucherDraft again = engine()->build_purchase(QStringLiteral("2025-05-13"), creditor, purchase, 2000, 18,
                                                  QString(), QStringLiteral("sos/2025/0412 "));
    const auto refusal = [&](const VoucherDraft& d) -> std::optional<SameBill> {
        try {
            engine()->post(d);
        } catch (const SameBillBooked& e) {
            EXPECT_EQ(e.message(), e.same.sentence());
            return e.same;
        }
        return std::nullopt;
    };
    const std::optional<SameBill> refused = refusal(again);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->voucher_id, first.voucher_id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM vouchers")).toLongLong(), vouchers);

    // An answer about another voucher is no answer about this one.
    again.same_bill_accepted = first.voucher_id + 100;
    EXPECT_TRUE(refusal(again));
    again.same_bill_accepted = first.voucher_id;
    const PostedVoucher second = engine()->post(again);
    EXPECT_EQ(scalar(QStringLiteral("SELECT reference FROM vouchers WHERE id = ?"), {second.voucher_id}).toString(),
              QStringLiteral("sos/2025/0412 "));

    // A payment of the bill, then its second payment: the same on the other side.
    VoucherDraft pay = draft(QStringLiteral("PAYMENT"), QStringLiteral("2025-05-20"), {dr(creditor, 2360), cr(bank, 2360)});
    pay.reference = QStringLiteral("SOS/2025/0412");
    const PostedVoucher paid = engine()->post(pay);
    pay.voucher_date = QStringLiteral("2025-05-21");
    const std::optional<SameBill> twice = refusal(pay);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->voucher_id, paid.voucher_id);
    EXPECT_TRUE(twice->paid);
}

} // namespace
