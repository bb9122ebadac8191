/*
 * Checks how voucher numbers are built and counted: a prefix, a financial year label and a count
 * padded to five digits, kept per company, type and year. The count lives in the voucher_series
 * table, so numbers taken earlier in a test affect later ones once they are committed. Some tests
 * first write series or voucher rows by hand to put the count in a chosen state. Two tests post
 * through VoucherEngine to show that real postings get their numbers by the same rules.
 */
#include "tests/core/books/voucher_fixture.h"

#include "core/books/voucher_numbering.h"

namespace {

class VoucherNumberingTest : public VoucherFixture {
protected:
    // Takes one number and commits it. The numberer is new on each call, so the count carries over
    // through the database and not through the object. The year comes from the date and
    // `fy_start`, not from the company row: 2025-05-01 with 04-01 gives 2025-26.
    QString next(const QString& type, const QString& date, const QString& fy_start = QStringLiteral("04-01"))
    {
        VoucherNumberer n(*db, company);
        Transaction tx(*db);
        const QString number = n.next_number(type, VoucherNumberer::get_fy(date, fy_start));
        tx.commit();
        return number;
    }
    qint64 last_number(const QString& type, const QString& fy)
    {
        return count(QStringLiteral("SELECT last_number FROM voucher_series WHERE company_id = ? AND voucher_type = ? "
                                    "AND fy = ?"),
                     {company, type, fy});
    }
    // Writes the voucher directly, without taking a number, so the series count knows nothing of
    // it.
    void insert_imported(const QString& type, const QString& number)
    {
        exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, source) "
                            "VALUES (?, ?, ?, '2025-05-01', 'MIGRATION')"),
             {company, type, number});
    }
};

} // namespace

TEST_F(VoucherNumberingTest, SeriesRunPerTypeAndFinancialYear)
{
    // The steps share one database, so their order matters. The payment dated 2026-03-31 comes
    // after one in 2026-27 and still gets 00003, because the older year keeps its own count.
    // REFUND comes out with the prefix VCH.
    const struct {
        const char* type;
        const char* date;
        const char* number;
    } steps[] = {
        {"PAYMENT", "2025-05-01", "PMT/2025-26/00001"},  {"RECEIPT", "2025-05-01", "RCT/2025-26/00001"},
        {"PAYMENT", "2025-06-01", "PMT/2025-26/00002"},  {"PAYMENT", "2026-04-01", "PMT/2026-27/00001"},
        {"PAYMENT", "2026-03-31", "PMT/2025-26/00003"},  {"JOURNAL", "2025-05-01", "JNL/2025-26/00001"},
        {"CONTRA", "2025-05-01", "CTR/2025-26/00001"},   {"SALES", "2025-05-01", "SLS/2025-26/00001"},
        {"PURCHASE", "2025-05-01", "PUR/2025-26/00001"}, {"DEBIT_NOTE", "2025-05-01", "DBN/2025-26/00001"},
        {"CREDIT_NOTE", "2025-05-01", "CDN/2025-26/00001"}, {"REFUND", "2025-05-01", "VCH/2025-26/00001"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(next(QString::fromLatin1(s.type), QString::fromLatin1(s.date)), QString::fromLatin1(s.number))
            << s.type << " " << s.date;
}

TEST_F(VoucherNumberingTest, FinancialYearOfADate)
{
    // The day counts as well as the month: with a 04-06 start, 2025-04-05 still falls in 2024-25
    // and the next day opens 2025-26. A 01-01 start gives a single year as the label, and an empty
    // start gives the same label here as 04-01 would.
    const struct {
        const char* date;
        const char* fy_start;
        const char* label;
    } cases[] = {
        {"2026-03-31", "04-01", "2025-26"}, {"2026-04-01", "04-01", "2026-27"}, {"2025-03-15", "01-01", "2025"},
        {"2025-04-05", "04-06", "2024-25"}, {"2025-04-06", "04-06", "2025-26"}, {"2025-05-01", "", "2025-26"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoucherNumberer::get_fy(QString::fromLatin1(c.date), QString::fromLatin1(c.fy_start)),
                  QString::fromLatin1(c.label))
            << c.date << " " << c.fy_start;
    // A date with the day first is refused with an error instead of being read as some other date.
    EXPECT_EQ(user_error_of([] { VoucherNumberer::get_fy(QStringLiteral("01-05-2025")); }),
              QStringLiteral("Invalid voucher date: 01-05-2025"));
}

TEST_F(VoucherNumberingTest, CalendarYearCompanyNumbersByYear)
{
    const qint64 calendar = new_company(QStringLiteral("Calendar Co"), QStringLiteral("07"), QStringLiteral("01-01"));
    // Built by hand because engine() is bound to the fixture's company. The ledger ids must come
    // from the new company too. The draft carries no year start, so the label 2025 depends on the
    // company's 01-01; a 04-01 start would put this date in 2024-25.
    VoucherEngine e(*db, calendar, Actor::books_owner());
    const PostedVoucher p = e.post(draft(voucher_type::PAYMENT, QStringLiteral("2025-03-15"),
                                         {dr(id_of(QStringLiteral("Rent"), calendar), 100),
                                          cr(id_of(QStringLiteral("Cash"), calendar), 100)}));
    EXPECT_EQ(p.voucher_number, QStringLiteral("PMT/2025/00001"));
}

TEST_F(VoucherNumberingTest, RollbackGivesTheNumberBack)
{
    // One numberer serves all three transactions on purpose: anything it remembered from the
    // rolled-back one would show up as a wrong number later.
    VoucherNumberer n(*db, company);
    {
        Transaction tx(*db);
        EXPECT_EQ(n.next_number(voucher_type::PAYMENT, QStringLiteral("2025-26")), QStringLiteral("PMT/2025-26/00001"));
    } // rolled back, the new series row with it
    // Another series may now take the row id the first one had.
    {
        Transaction tx(*db);
        EXPECT_EQ(n.next_number(voucher_type::RECEIPT, QStringLiteral("2025-26")), QStringLiteral("RCT/2025-26/00001"));
        tx.commit();
    }
    Transaction tx(*db);
    EXPECT_EQ(n.next_number(voucher_type::PAYMENT, QStringLiteral("2025-26")), QStringLiteral("PMT/2025-26/00001"));
    // The second call sees the first one's count before anything is committed.
    EXPECT_EQ(n.next_number(voucher_type::PAYMENT, QStringLiteral("2025-26")), QStringLiteral("PMT/2025-26/00002"));
    tx.commit();
    // The receipt count staying at 1 shows that the payment numbers did not land in its row.
    EXPECT_EQ(last_number(voucher_type::PAYMENT, QStringLiteral("2025-26")), 2);
    EXPECT_EQ(last_number(voucher_type::RECEIPT, QStringLiteral("2025-26")), 1);
}

TEST_F(VoucherNumberingTest, CountGrowsPastFiveDigits)
{
    // Creates the series row, since the update below needs one to change. Five digits is a minimum
    // width, so 99999 is followed by 100000, not cut or wrapped.
    next(voucher_type::PAYMENT, QStringLiteral("2025-05-01"));
    exec(QStringLiteral("UPDATE voucher_series SET last_number = 99999 WHERE company_id = ?"), {company});
    EXPECT_EQ(next(voucher_type::PAYMENT, QStringLiteral("2025-05-01")), QStringLiteral("PMT/2025-26/100000"));
}

TEST_F(VoucherNumberingTest, StoredPrefixIsKept)
{
    // The year must match the date used below for this row to be picked up. Its count of 4 leads
    // to 00005, under PAY instead of the usual PMT.
    exec(QStringLiteral("INSERT INTO voucher_series (company_id, voucher_type, prefix, last_number, fy) "
                        "VALUES (?, 'PAYMENT', 'PAY', 4, '2025-26')"),
         {company});
    EXPECT_EQ(next(voucher_type::PAYMENT, QStringLiteral("2025-05-01")), QStringLiteral("PAY/2025-26/00005"));
}

TEST_F(VoucherNumberingTest, NumbersAlreadyUsedByImportedVouchersAreSkipped)
{
    insert_imported(voucher_type::PAYMENT, QStringLiteral("PMT/2025-26/00001"));
    insert_imported(voucher_type::PAYMENT, QStringLiteral("PMT/2025-26/00002"));
    insert_imported(voucher_type::RECEIPT, QStringLiteral("PMT/2025-26/00003")); // another type: no clash
    EXPECT_EQ(next(voucher_type::PAYMENT, QStringLiteral("2025-05-01")), QStringLiteral("PMT/2025-26/00003"));
    // The stored count is the number given out, 3, not the one call that was made.
    EXPECT_EQ(last_number(voucher_type::PAYMENT, QStringLiteral("2025-26")), 3);

    // Posting goes through the same rule instead of failing on the clash.
    insert_imported(voucher_type::PAYMENT, QStringLiteral("PMT/2025-26/00004"));
    const PostedVoucher p =
        engine()->post(draft(voucher_type::PAYMENT, QStringLiteral("2025-05-02"), {dr(rent, 10), cr(cash, 10)}));
    EXPECT_EQ(p.voucher_number, QStringLiteral("PMT/2025-26/00005"));
}
