// A counter sale or a return killed at any point, as kill -9 would, is
// neither lost halfway nor doubled: once the company is opened again (and
// its unfinished posting settled, as the window does first), the store and
// the books agree.

#include "tests/core/store/store_fixture.h"
#include "tests/support/kill_child.h"

#include "core/store/sales.h"

#include <QSet>

namespace {

class StoreKillTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        apples = item(QStringLiteral("APL"), 10.0, true);
        se->receive_grn(supplier(), {{apples, 10, 4}}, QStringLiteral("2026-04-01"));
    }
    // The live voucher numbers of the books, and the numbers the store's rows carry.
    QSet<QString> live_numbers()
    {
        QSet<QString> out;
        for (const Row& r : db->execute(QStringLiteral("SELECT voucher_number FROM vouchers WHERE is_cancelled = 0")).rows())
            out.insert(r.text(u"voucher_number"));
        return out;
    }
    QSet<QString> stamped_numbers()
    {
        QSet<QString> out;
        for (const char* table : {"store_stock_movements", "store_sales", "store_grns", "store_day_close"})
            for (const Row& r : s->execute(QStringLiteral("SELECT voucher_no FROM %1 WHERE voucher_no != ''").arg(QLatin1String(table))).rows())
                out.insert(r.text(u"voucher_no"));
        return out;
    }
    qint64 apples = 0;
};

} // namespace

TEST_F(StoreKillTest, ACounterSaleOrAReturnKilledAtAnyPointIsWholeOrNotThereOnceReopened)
{
    const store::MoneyLedger cash{QStringLiteral("Cash"), QStringLiteral("Cash-in-Hand"), QStringLiteral("cash")};
    const struct {
        const char* name;
        std::function<void(store::StoreSales&)> post;
        const char* type;
    } cases[] = {
        {"counter sale",
         [&](store::StoreSales& ss) {
             ss.record_counter_sale({{apples, 2, 10.0}}, {{QStringLiteral("CASH"), 23.6}}, QStringLiteral("2026-04-10"));
         },
         "COUNTER"},
        {"return", [&](store::StoreSales& ss) { ss.return_sale({{apples, 1, 10.0}}, QStringLiteral("2026-04-11"), std::nullopt, cash); },
         "RETURN"},
    };
    const QString store_path = s->path();
    const QSet<QString> books_before = live_numbers();
    const QSet<QString> stamped_before = stamped_numbers();
    se.reset();
    s.reset();
    db->close_all();
    const kill_child::FileSnapshot before_posting({db->path(), store_path});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kill_child::sweep(
            [&] {
                se.reset();
                s.reset();
                books.reset();
                db->close_all();
                before_posting.put_back();
            },
            [&](const kill_child::Arm& arm) {
                const Database own = Database::at_path(db->path());
                arm(own.connect().handle());
                const CompanySession books(own, company);
                store::StoreDB st(store_path);
                arm(st.connect().handle());
                store::StoreEngine eng(st, books);
                store::StoreSales ss(eng, 18.0);
                c.post(ss);
            },
            [&](kill_child::Outcome outcome, long) {
                open_store();
                store::settle_pending(*s, *books);
                const qint64 rows = store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales WHERE sale_type = ?"),
                                                {QString::fromLatin1(c.type)});
                EXPECT_TRUE(rows == 0 || rows == 1) << rows;
                if (outcome == kill_child::Outcome::finished)
                    EXPECT_EQ(rows, 1);
                expect_books_agree();
                // What the posting left in the books is what the store's rows carry: no voucher lost, none twice.
                EXPECT_EQ(live_numbers() - books_before, stamped_numbers() - stamped_before);
                EXPECT_EQ(rows > 0, !(live_numbers() - books_before).isEmpty());
            });
    }
}
