/*
 * Posts vouchers through VoucherEngine and reads the tables back with plain SQL to check what is
 * left behind. A draft comes from rent_payment or one of the engine's builders, goes through post,
 * and is compared with the rows for vouchers, lines, audit, bills, series and years. The failure
 * tests look at the same tables to prove that a failed post is undone as a whole, its number
 * included. Locks and closed years are inserted directly, before the post that should meet them.
 */
#include "tests/core/books/voucher_fixture.h"

#include "core/books/bill_wise.h"

namespace {

class PostingTest : public VoucherFixture {
protected:
    // A balanced two-line payment, rent debited and bank credited by the same amount. Passing 0
    // keeps the shape but gives a draft that validation refuses.
    VoucherDraft rent_payment(const QString& date, double amount = 500)
    {
        return draft(voucher_type::PAYMENT, date, {dr(rent, amount), cr(bank, amount)});
    }
    qint64 vouchers() { return count(QStringLiteral("SELECT COUNT(*) FROM vouchers")); }
    // The row goes in by SQL, past the engine. The reason is a QVariant so that a test can store
    // NULL as well as an empty text, and the last argument sets locked_at for locks that overlap.
    void lock(const char* from, const char* to, const QVariant& reason, const char* at = "2025-01-01 10:00:00")
    {
        exec(QStringLiteral("INSERT INTO period_locks (company_id, lock_from, lock_to, reason, locked_at) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {company, QString::fromLatin1(from), QString::fromLatin1(to), reason, QString::fromLatin1(at)});
    }
    // OR REPLACE lets the insert win over a row that already holds the same unique key.
    void close_year(const char* fy, const char* start, const char* end)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO financial_years (company_id, fy, start_date, end_date, is_closed) "
                            "VALUES (?, ?, ?, ?, 1)"),
             {company, QString::fromLatin1(fy), QString::fromLatin1(start), QString::fromLatin1(end)});
    }
    // Posts for real and returns the text of the PeriodLockedError, or a null string when the post
    // went through. An accepted date therefore leaves a voucher behind, which LockedPeriods and
    // ClosedYearComesBeforeLocks count. Other exceptions escape and fail the test.
    QString lock_message(const QString& date)
    {
        try {
            engine()->post(rent_payment(date));
        } catch (const PeriodLockedError& e) {
            EXPECT_EQ(e.errors().size(), 1);
            return e.message();
        }
        return {};
    }
};

} // namespace

TEST_F(PostingTest, PostWritesVoucherLinesAuditAndBill)
{
    auto e = engine(42);
    // 1000 at 18% makes four lines: debtor Dr 1180, sales Cr 1000, and 90 each to CGST and
    // SGST/UTGST. The voucher total of 1180 is one side, not the sum of both.
    VoucherDraft d = e->build_sales(QStringLiteral("2025-05-10"), debtor, sales, 1000, 18.0, QStringLiteral("May"),
                                    QStringLiteral("INV-7"));
    // Set on the sales line alone, so the checks on the stored lines can tell a given text from an
    // empty one.
    d.lines[1].cost_centre = QStringLiteral("Wing A");
    const PostedVoucher p = e->post(d);
    EXPECT_EQ(p.voucher_number, QStringLiteral("SLS/2025-26/00001"));
    EXPECT_EQ(p.voucher_type, voucher_type::SALES);
    EXPECT_EQ(p.voucher_date, QStringLiteral("2025-05-10"));
    EXPECT_DOUBLE_EQ(p.total_amount, 1180.0);
    EXPECT_EQ(p.lines.size(), 4);

    const auto v = db->execute(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {p.voucher_id}).fetchone();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->integer(u"company_id"), company);
    EXPECT_EQ(v->text(u"voucher_number"), p.voucher_number);
    EXPECT_EQ(v->text(u"narration"), QStringLiteral("May"));
    EXPECT_EQ(v->text(u"reference"), QStringLiteral("INV-7"));
    EXPECT_DOUBLE_EQ(v->real(u"total_amount"), 1180.0);
    EXPECT_EQ(v->integer(u"is_cancelled"), 0);
    EXPECT_TRUE(v->is_null(u"created_by")); // the society's user is no engine user
    EXPECT_EQ(v->text(u"source"), QStringLiteral("MANUAL"));
    EXPECT_TRUE(v->is_null(u"ai_confidence"));

    const QVector<Row> lines =
        db->execute(QStringLiteral("SELECT * FROM voucher_lines WHERE voucher_id = ? ORDER BY id"), {p.voucher_id}).rows();
    ASSERT_EQ(lines.size(), 4);
    // The rows come back by rising id, so matching this array also shows that the lines were
    // stored in the order of the draft, tax lines last.
    const qint64 ledgers[] = {debtor, sales, id_of(QStringLiteral("CGST")), id_of(QStringLiteral("SGST/UTGST"))};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].integer(u"ledger_id"), ledgers[i]);
        EXPECT_EQ(lines[i].integer(u"is_tax_line"), i >= 2 ? 1 : 0);
        EXPECT_TRUE(lines[i].is_null(u"cleared_date"));
    }
    EXPECT_EQ(lines[1].text(u"cost_centre"), QStringLiteral("Wing A"));
    EXPECT_FALSE(lines[0].is_null(u"cost_centre")); // a new voucher stores empty texts as they are
    EXPECT_DOUBLE_EQ(lines[0].real(u"tax_rate"), 0.0);
    EXPECT_EQ(lines[2].text(u"line_narration"), QStringLiteral("CGST @9.0%"));

    const auto a = db->execute(QStringLiteral("SELECT * FROM audit_log")).fetchone();
    ASSERT_TRUE(a);
    // The acting user's id is kept here, in the audit row, while created_by in the voucher stays
    // NULL.
    EXPECT_EQ(a->integer(u"user_id"), 42);
    EXPECT_EQ(a->text(u"action"), QStringLiteral("CREATE"));
    EXPECT_EQ(a->text(u"table_name"), QStringLiteral("vouchers"));
    EXPECT_EQ(a->integer(u"record_id"), p.voucher_id);
    EXPECT_TRUE(a->is_null(u"old_data"));
    // Compared as text, so key order, spacing and the .0 of the total are all part of what is
    // checked.
    EXPECT_EQ(a->text(u"new_data"),
              QStringLiteral(R"({"voucher_type": "SALES", "voucher_number": "SLS/2025-26/00001", "total": 1180.0})"));

    // The bill is part of the same post.
    const auto bill = db->execute(QStringLiteral("SELECT * FROM bill_references WHERE voucher_id = ?"), {p.voucher_id}).fetchone();
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->integer(u"ledger_id"), debtor);
    EXPECT_DOUBLE_EQ(bill->real(u"pending_amount"), 1180.0);
    EXPECT_EQ(bill->text(u"bill_number"), QStringLiteral("INV-7"));
    EXPECT_FALSE(db->connect().in_transaction());
}

TEST_F(PostingTest, SourceConfidenceAndRoundedLines)
{
    // 100.004 against 100.00 differs by less than half a cent. Both sides round to 100.00, so the
    // draft is balanced, and the rounded value is what reaches the row and the returned lines.
    VoucherDraft d = draft(voucher_type::JOURNAL, QStringLiteral("2025-05-10"), {dr(rent, 100.004), cr(cash, 100.00)});
    d.source = voucher_source::AI_DOC;
    d.ai_confidence = 0.87;
    const PostedVoucher p = engine()->post(d);
    const auto v = db->execute(QStringLiteral("SELECT source, ai_confidence, total_amount, created_by FROM vouchers")).fetchone();
    EXPECT_EQ(v->text(u"source"), QStringLiteral("AI_DOC"));
    EXPECT_DOUBLE_EQ(v->real(u"ai_confidence"), 0.87);
    EXPECT_DOUBLE_EQ(v->real(u"total_amount"), 100.0);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT dr_amount FROM voucher_lines WHERE ledger_id = ?"), {rent}).toDouble(),
                     100.0);
    EXPECT_DOUBLE_EQ(p.lines[0].dr_amount, 100.0);
    const auto a = db->execute(QStringLiteral("SELECT user_id FROM audit_log")).fetchone();
    EXPECT_TRUE(a->is_null(u"user_id"));
}

TEST_F(PostingTest, RefusedPostWritesNothing)
{
    auto e = engine();
    // Both messages come from one throw, in this order. The credit is on bank, but at 0 it does
    // not count as a bank credit, hence the second message.
    EXPECT_EQ(validation_errors_of([&] { e->post(rent_payment(QStringLiteral("2025-05-10"), 0)); }),
              (QStringList{QStringLiteral("Voucher contains lines with zero amount."),
                           QStringLiteral("Payment: credit side must be a bank or cash account.")}));
    EXPECT_EQ(vouchers(), 0);
    // Not even an unused series row remains, so a refused draft leaves the numbering untouched.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM voucher_series")), 0);
    EXPECT_FALSE(db->connect().in_transaction());
}

TEST_F(PostingTest, FailureInsideThePostUsesUpNoNumber)
{
    auto e = engine();
    // The audit row carries the voucher's id, so the voucher is already written when this trigger
    // aborts the insert, and the engine has to undo it.
    exec(QStringLiteral("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit down'); END"));
    EXPECT_THROW(e->post(rent_payment(QStringLiteral("2025-05-10"))), SqliteError);
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM voucher_lines")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM voucher_series WHERE last_number > 0")), 0);
    EXPECT_FALSE(db->connect().in_transaction());
    exec(QStringLiteral("DROP TRIGGER no_audit"));
    // The first number is still free, so the failed post left no gap in the series.
    EXPECT_EQ(e->post(rent_payment(QStringLiteral("2025-05-10"))).voucher_number, QStringLiteral("PMT/2025-26/00001"));
}

TEST_F(PostingTest, BillWiseFailureFailsThePost)
{
    auto e = engine();
    // No rate is given here; the 1180 pending on the bill shows that 18% was applied.
    const PostedVoucher bill = e->post(e->build_sales(QStringLiteral("2025-05-10"), debtor, sales, 1000));
    const qint64 bill_id = scalar(QStringLiteral("SELECT id FROM bill_references WHERE voucher_id = ?"), {bill.voucher_id})
                               .toLongLong();
    // A receipt from another party cannot settle this bill.
    VoucherDraft r = e->build_receipt(QStringLiteral("2025-05-20"), debtor2, bank, 500);
    r.allocations << Allocation{bill_id, 500, QStringLiteral("AGAINST")};
    EXPECT_EQ(user_error_of([&] { e->post(r); }), QStringLiteral("Bill reference %1 belongs to another party.").arg(bill_id));
    EXPECT_EQ(vouchers(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log")), 1);
    // Receipts have their own series, and its first number must still be free for the receipt that
    // succeeds below.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM voucher_series WHERE voucher_type = 'RECEIPT' AND last_number > 0")), 0);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT pending_amount FROM bill_references WHERE id = ?"), {bill_id}).toDouble(),
                     1180.0);

    // The right party settles it inside its own post.
    VoucherDraft ok = e->build_receipt(QStringLiteral("2025-05-20"), debtor, bank, 500);
    ok.allocations << Allocation{bill_id, 500, QStringLiteral("AGAINST")};
    EXPECT_EQ(e->post(ok).voucher_number, QStringLiteral("RCT/2025-26/00001"));
    // 1180 less the 500 allocated leaves 680.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT pending_amount FROM bill_references WHERE id = ?"), {bill_id}).toDouble(),
                     680.0);
}

TEST_F(PostingTest, PostJoinsACallersTransaction)
{
    auto e = engine();
    {
        // Never committed, so leaving the scope rolls it back. The post has to join it: a commit
        // of its own would keep the voucher.
        Transaction outer(*db);
        e->post(rent_payment(QStringLiteral("2025-05-10")));
        EXPECT_TRUE(db->connect().in_transaction());
    } // the caller gives up: the voucher goes with it
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM financial_years")), 0);
    // The engine did not remember the rolled-back year row.
    e->post(rent_payment(QStringLiteral("2025-05-10")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM financial_years WHERE fy = '2025-26'")), 1);
}

TEST_F(PostingTest, FinancialYearRowIsCreatedOnDemand)
{
    // The year runs from April to March and is named by its first year and the last two digits of
    // the next. Two cases sit on the edges: 2019-03-31 is the last day of 2018-19, and 2031-04-01
    // is the first day of 2031-32.
    const struct {
        const char* date;
        const char* fy;
        const char* start;
        const char* end;
    } cases[] = {
        {"2025-05-10", "2025-26", "2025-04-01", "2026-03-31"},
        {"2019-03-31", "2018-19", "2018-04-01", "2019-03-31"},
        {"2031-04-01", "2031-32", "2031-04-01", "2032-03-31"},
    };
    auto e = engine();
    for (const auto& c : cases) {
        e->post(rent_payment(QString::fromLatin1(c.date)));
        const auto row = db->execute(QStringLiteral("SELECT * FROM financial_years WHERE company_id = ? AND fy = ?"),
                                     {company, QString::fromLatin1(c.fy)})
                             .fetchone();
        ASSERT_TRUE(row) << c.fy;
        EXPECT_EQ(row->text(u"start_date"), QString::fromLatin1(c.start));
        EXPECT_EQ(row->text(u"end_date"), QString::fromLatin1(c.end));
        EXPECT_EQ(row->integer(u"is_closed"), 0);
    }
    // A second date in 2025-26 finds the row already there, so the count stays at three.
    e->post(rent_payment(QStringLiteral("2025-06-10")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM financial_years")), 3);
}

TEST_F(PostingTest, LockedPeriods)
{
    // The reason is stored with its blanks; the message shows it trimmed.
    lock("2025-06-01", "2025-06-30", QStringLiteral("  GST return filed  "));
    // Both ends belong to the lock: 1 June and 30 June are refused, while the days just outside go
    // through.
    const struct {
        const char* date;
        const char* message; // nullptr: accepted
    } cases[] = {
        {"2025-06-01", "Period 2025-06-01 to 2025-06-30 is locked (GST return filed). Remove the lock first."},
        {"2025-06-30", "Period 2025-06-01 to 2025-06-30 is locked (GST return filed). Remove the lock first."},
        {"2025-05-31", nullptr},
        {"2025-07-01", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lock_message(QString::fromLatin1(c.date)), c.message ? QString::fromUtf8(c.message) : QString())
            << c.date;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 2);
}

TEST_F(PostingTest, LockReasonAndOverlaps)
{
    // A reason that is NULL, empty or made of blanks counts as no reason, and the message then has
    // no brackets.
    lock("2025-07-01", "2025-07-31", QVariant());
    lock("2025-08-01", "2025-08-31", QStringLiteral(""));
    lock("2025-09-01", "2025-09-30", QStringLiteral("   "));
    // This lock and the next overlap from 10 to 31 October. 2025-10-05 meets only the first, while
    // 2025-10-15 lies in both and the message names the one with the later locked_at.
    lock("2025-10-01", "2025-10-31", QStringLiteral("Audit"), "2025-01-01 10:00:00");
    lock("2025-10-10", "2025-11-30", QStringLiteral("Later lock"), "2025-02-01 10:00:00");
    const struct {
        const char* date;
        const char* message;
    } cases[] = {
        {"2025-07-15", "Period 2025-07-01 to 2025-07-31 is locked. Remove the lock first."},
        {"2025-08-15", "Period 2025-08-01 to 2025-08-31 is locked. Remove the lock first."},
        {"2025-09-15", "Period 2025-09-01 to 2025-09-30 is locked. Remove the lock first."},
        {"2025-10-05", "Period 2025-10-01 to 2025-10-31 is locked (Audit). Remove the lock first."},
        {"2025-10-15", "Period 2025-10-10 to 2025-11-30 is locked (Later lock). Remove the lock first."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lock_message(QString::fromLatin1(c.date)), QString::fromUtf8(c.message)) << c.date;
}

TEST_F(PostingTest, ClosedYearComesBeforeLocks)
{
    close_year("2024-25", "2024-04-01", "2025-03-31");
    lock("2024-06-01", "2024-06-30", QStringLiteral("Filed"));
    // The date lies both in a closed year and in a lock, and the year is the one reported. It
    // arrives as a PeriodLockedError too, or lock_message would not have caught it.
    EXPECT_EQ(lock_message(QStringLiteral("2024-06-15")),
              QStringLiteral("Financial year 2024-25 is closed. Re-open it from Period Locks before editing 2024-06-15."));
    EXPECT_EQ(lock_message(QStringLiteral("2025-03-31")),
              QStringLiteral("Financial year 2024-25 is closed. Re-open it from Period Locks before editing 2025-03-31."));
    // The closed year ends the day before, so this post is accepted and is the one voucher counted
    // below.
    EXPECT_EQ(lock_message(QStringLiteral("2025-04-01")), QString());
    EXPECT_EQ(vouchers(), 1);
}

TEST_F(PostingTest, ActorWithoutEditAccountsWritesNothing)
{
    // Gives the update and cancel calls below a real voucher to aim at, so their refusal is not
    // down to a missing id.
    const qint64 posted = engine()->post(rent_payment(QStringLiteral("2025-05-10"))).voucher_id;

    // This actor holds a permission, just not edit_accounts. Posting, full update, constrained
    // edit and cancelling are separate ways in, so each has to refuse it.
    VoucherEngine reader(*db, company, Actor{7, QStringLiteral("audit"), {QStringLiteral("view_audit")}});
    EXPECT_THROW(reader.post(rent_payment(QStringLiteral("2025-05-11"))), UserError);
    EXPECT_THROW(reader.update_voucher(posted, rent_payment(QStringLiteral("2025-05-12"), 900)), UserError);
    EXPECT_THROW(reader.update_voucher_constrained(posted, ConstrainedEdit{{}, QStringLiteral("x"), {}, {}}), UserError);
    EXPECT_THROW(reader.cancel_voucher(posted, QStringLiteral("no")), UserError);
    EXPECT_EQ(vouchers(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 1")), 0);

    VoucherEngine keeper(*db, company, Actor{8, QStringLiteral("treasurer"), {QStringLiteral("edit_accounts")}});
    EXPECT_EQ(keeper.post(rent_payment(QStringLiteral("2025-05-11"))).voucher_type, QStringLiteral("PAYMENT"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE user_id = 8")), 1);
}

// Whatever writes the books from outside the engine passes its actor check:
// the financial-year helper it uses while posting cannot be called on its own.
template <class Engine>
concept fy_row_writable_from_outside = requires(Engine& e) { e.ensure_fy_exists(QString()); };

TEST(VoucherEngineSurface, NoUncheckedWriteIsReachableFromOutside)
{
    // Access control is part of what a requires-expression tests, so a private member makes the
    // concept false instead of stopping the build. That works only on a template parameter. The
    // name in the concept has to follow the helper's, as an absent member gives false too.
    EXPECT_FALSE(fy_row_writable_from_outside<VoucherEngine>);
}
