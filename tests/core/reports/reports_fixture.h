#pragma once
// Books for the report tests: the posting-core fixture plus short ways to
// post journals and set openings, and a small shared book whose right
// answers the tests work out by hand.

#include "core/reports/reports_engine.h"
#include "tests/core/books/voucher_fixture.h"

class ReportsFixture : public VoucherFixture {
protected:
    qint64 post(const QString& type, const QString& date, QVector<VoucherLine> lines,
                const QString& narration = {}) const
    {
        VoucherDraft d = draft(type, date, std::move(lines));
        d.narration = narration;
        return engine()->post(d).voucher_id;
    }
    // A journal of one debit and one credit.
    qint64 jv(const QString& date, qint64 debit, qint64 credit, double amount) const
    {
        return post(QStringLiteral("JOURNAL"), date, {dr(debit, amount), cr(credit, amount)});
    }
    void cancel(qint64 voucher_id) const { engine()->cancel_voucher(voucher_id, QStringLiteral("test")); }
    // Stored as given, so odd types ("dr", "") can be tried.
    void set_opening(qint64 ledger, double amount, const QString& type) const
    {
        exec(QStringLiteral("UPDATE ledgers SET opening_balance = ?, opening_type = ? WHERE id = ?"),
             {amount, type, ledger});
    }
    ReportsEngine rpt() const { return ReportsEngine(CompanySession(*db, company)); }

    // Financial year from 1 April; the tests look at 2025-06-30.
    //   openings: Bank OD Account 1000 Dr, Capital Account 1000 Cr
    //   2025-03-15  Rent 200 / Bank            (earlier year)
    //   2025-03-31  Flat A-101 500 / Sales     (earlier year)
    //   2025-04-01  Flat A-101 300 / Sales
    //   2025-05-10  Bank 400 / Flat A-101
    //   2025-06-01  Rent 999 / Bank            (cancelled)
    //   2025-06-20  Rent 500 / Bank
    //   2025-07-01  Rent 50 / Bank             (after the as-on date)
    void post_small_book()
    {
        capital = id_of(QStringLiteral("Capital Account"));
        set_opening(bank, 1000, QStringLiteral("Dr"));
        set_opening(capital, 1000, QStringLiteral("Cr"));
        v_prior_rent = jv(QStringLiteral("2025-03-15"), rent, bank, 200);
        v_prior_sale = jv(QStringLiteral("2025-03-31"), debtor, sales, 500);
        v_sale = jv(QStringLiteral("2025-04-01"), debtor, sales, 300);
        v_receipt = jv(QStringLiteral("2025-05-10"), bank, debtor, 400);
        cancel(jv(QStringLiteral("2025-06-01"), rent, bank, 999));
        v_rent = jv(QStringLiteral("2025-06-20"), rent, bank, 500);
        jv(QStringLiteral("2025-07-01"), rent, bank, 50);
    }

    qint64 capital = 0;
    qint64 v_prior_rent = 0, v_prior_sale = 0, v_sale = 0, v_receipt = 0, v_rent = 0;
};
