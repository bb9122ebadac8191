#pragma once
// A seeded company with its store file beside it, the posting core built for
// the books' owner, and helpers to read both files.

#include "core/books/period_locks.h"
#include "core/store/engine.h"
#include "core/store/frame.h"
#include "tests/core/books/voucher_fixture.h"

#include <memory>

// Every step of a posting, for tests that fail after each in turn.
inline auto every_frame_step()
{
    using store::FrameStep;
    return ::testing::Values(FrameStep::input_checked, FrameStep::store_rows_written, FrameStep::drafts_built,
                             FrameStep::vouchers_posted, FrameStep::intent_written, FrameStep::company_committed,
                             FrameStep::store_committed, FrameStep::intent_removed);
}

class StoreFixture : public VoucherFixture {
protected:
    void SetUp() override
    {
        VoucherFixture::SetUp();
        open_store();
    }
    void TearDown() override
    {
        store::frame_fault = nullptr;
        se.reset();
        s.reset();
    }

    void open_store()
    {
        se.reset();
        s = std::make_unique<store::StoreDB>(env.path(QStringLiteral("acme_store.db")));
        books = engine();
        se = std::make_unique<store::StoreEngine>(*s, CompanySession(*db, company, {}, books));
    }

    qint64 item(const QString& sku, double price = 10.0, bool taxable = true)
    {
        store::ItemFields f;
        f.sale_price = price;
        f.taxable = taxable;
        return se->add_item(sku, QStringLiteral("Item ") + sku, f);
    }
    qint64 supplier(const QString& name = QStringLiteral("Fresh Farms"))
    {
        return se->add_supplier(name).id;
    }

    qint64 store_count(const QString& sql, const QVariantList& params = {})
    {
        return s->execute(sql, params).scalar().toLongLong();
    }
    // Live (not cancelled) vouchers of the company.
    qint64 live_vouchers() { return count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 0")); }
    // Net balance of a ledger over live vouchers, Dr positive.
    double balance(const QString& ledger)
    {
        return scalar(QStringLiteral("SELECT COALESCE(SUM(vl.dr_amount - vl.cr_amount), 0) FROM voucher_lines vl "
                                     "JOIN vouchers v ON v.id = vl.voucher_id JOIN ledgers l ON l.id = vl.ledger_id "
                                     "WHERE v.is_cancelled = 0 AND l.name = ?"),
                      {ledger})
            .toDouble();
    }
    // Stock value in the store against the Inventory ledger in the books.
    void expect_books_agree()
    {
        EXPECT_NEAR(se->stock_value(), balance(QStringLiteral("Inventory")), 0.005);
        EXPECT_FALSE(QFile::exists(s->pending_path()));
    }

    std::unique_ptr<store::StoreDB> s;
    std::shared_ptr<VoucherEngine> books;
    std::unique_ptr<store::StoreEngine> se;
};
