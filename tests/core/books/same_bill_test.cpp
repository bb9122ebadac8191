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

} // namespace
