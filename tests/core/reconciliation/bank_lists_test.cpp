// The reading side of a bank reconciliation (review lists, book balance,
// history), the finalised snapshot and the deletion of an open statement;
// and the company and permission bounds every operation keeps.

#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/reconciliation/ledger_reconciliation.h"
#include "tests/core/reconciliation/reconciliation_fixture.h"

#include <functional>

using namespace bank_reco;

// Drives a bank reconciler over vouchers and statements that the fixture writes to a test
// database, then compares its answers with literal figures or with a plain SQL read of the same
// tables. Posting comes first, because a match needs a voucher line to point at; states are then
// set by the fixture, by the reconciler's own calls or by direct SQL where no ordinary call is
// used. Statement lines and voucher lines refer to each other, through matched_voucher_line_id and
// bank_statement_line_id, and most checks turn on how those links and cleared_date select rows.
// Finalising comes late in a test, since a finalised statement is no longer active and can be
// neither finalised again nor deleted.
class BankListsTest : public ReconciliationFixture {
protected:
    // Ten lines: 0-1 auto, 2-3 manual, 4-5 voucher created (each with its
    // own book line), 6-7 unmatched, 8 flagged, 9 ignored.
    qint64 ten_line_statement()
    {
        // The amounts run from 100.0 to 109.0, so no two lines share one and each receipt posted
        // below has the amount of exactly one line.
        QVector<LineSpec> specs;
        for (int i = 0; i < 10; ++i)
            specs.append({"2024-04-10", 100.0 + i, "CR"});
        // This is the line whose date order and running order disagree. The open list must come
        // out as 7, 6, 8, which sorting by running number alone would not give.
        specs[7].date = "2024-04-05"; // listed before the rest
        const qint64 id = stored_statement(specs);
        const char* states[] = {"AUTO_MATCHED", "AUTO_MATCHED", "MANUAL_MATCHED", "MANUAL_MATCHED",
                                "VOUCHER_CREATED", "VOUCHER_CREATED"};
        for (int i = 0; i < 6; ++i)
            set_state(line_id(id, i), states[i], receipt("2024-04-10", 100.0 + i));
        set_state(line_id(id, 8), "FLAGGED");
        set_state(line_id(id, 9), "IGNORED");
        return id;
    }

    // A four-line statement settled in every way: lines 0 and 1 paired
    // automatically, then 1 taken back and matched by hand to `by_hand`, 2
    // matched to the split `split`, 3 ignored; and `cleared` cleared by hand.
    void settle_every_way(qint64 statement, qint64 by_hand, const QVector<qint64>& split, qint64 cleared)
    {
        ASSERT_EQ(reco->auto_match(statement).matched, 2);
        reco->unmatch(line_id(statement, 1));
        reco->manual_match(line_id(statement, 1), by_hand);
        reco->manual_match_many(line_id(statement, 2), split);
        reco->mark_ignored(line_id(statement, 3));
        // This clearing has no statement line behind it, so it covers a book line that carries a
        // cleared date without a link to a statement.
        reco->mark_book_line_cleared(cleared, "2024-04-30");
    }

    // Another bank ledger of the company, with its opening balance.
    qint64 bank_with_opening(const char* name, double opening, const char* type)
    {
        LedgerFields f;
        f.is_bank = true;
        // The opening is given as a positive amount and a side, and the side sets the sign: 1000.0
        // with "Cr" reads back as a book balance of -1000.0, 250.0 with "Dr" as 250.0.
        f.opening_balance = opening;
        f.opening_type = type;
        return AccountTree(*db, company).add_ledger(name, "Bank Accounts", f);
    }

    // Keeps the order of the rows, so a comparison of ids also checks the sorting. The typed
    // record lists are passed here too and convert to rows on the way in.
    static QVector<qint64> ids_of(const QVector<Row>& rows)
    {
        QVector<qint64> out;
        for (const Row& r : rows)
            out.append(r.integer(u"id"));
        return out;
    }
};

TEST_F(BankListsTest, LinesAreCountedByStateForEachView)
{
    const qint64 id = ten_line_statement();
    // Posted with no statement line to match, so it is the single book line expected to be open,
    // both in the list and in the snapshot's count.
    const qint64 uncleared = receipt("2024-04-20", 42.0);

    const auto active = reco->find_active_statement(hdfc);
    ASSERT_TRUE(active);
    // Comparing the key lists fixes the order of the columns as well as their names, so adding,
    // renaming or moving a column fails here.
    EXPECT_EQ(active->keys(), QStringList({"id", "file_name", "period_from", "period_to", "total", "matched",
                                           "unmatched", "ignored"}));
    EXPECT_EQ(active->integer(u"id"), id);
    EXPECT_EQ(active->integer(u"total"), 10);
    EXPECT_EQ(active->integer(u"matched"), 6);
    EXPECT_EQ(active->integer(u"unmatched"), 3);
    EXPECT_EQ(active->integer(u"ignored"), 1);

    const QVector<Row> imports = reco->recent_imports(hdfc);
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(imports[0].integer(u"total_lines"), 10);
    EXPECT_EQ(imports[0].integer(u"matched"), 6);
    EXPECT_EQ(imports[0].integer(u"unmatched"), 2);
    EXPECT_EQ(imports[0].integer(u"resolved_other"), 2);
    EXPECT_EQ(imports[0].integer(u"finalised"), 0);

    // Review lists: by date, then running number.
    EXPECT_EQ(ids_of(reco->unmatched_statement_lines(id)), (QVector<qint64>{line_id(id, 7), line_id(id, 6), line_id(id, 8)}));
    EXPECT_EQ(ids_of(reco->ignored_statement_lines(id)), QVector<qint64>{line_id(id, 9)});
    const QVector<Row> matched = reco->matched_lines(id);
    ASSERT_EQ(matched.size(), 6);
    EXPECT_EQ(matched[0].keys(), QStringList({"id", "txn_date", "amount", "sign", "narration", "reference",
                                              "match_status", "matched_voucher_line_id", "voucher_number",
                                              "voucher_type"}));
    EXPECT_EQ(matched[0].text(u"voucher_type"), QStringLiteral("RECEIPT"));
    EXPECT_FALSE(matched[0].text(u"voucher_number").isEmpty());
    EXPECT_EQ(reco->unmatched_statement_lines(id)[2].match_status, QStringLiteral("FLAGGED"));
    const QVector<Row> book = reco->unmatched_book_lines(hdfc, "2024-04-01", "2024-04-30");
    EXPECT_EQ(ids_of(book), QVector<qint64>{uncleared});
    EXPECT_EQ(book[0].keys(), QStringList({"id", "voucher_date", "voucher_number", "voucher_type", "narration",
                                           "reference", "dr_amount", "cr_amount"}));

    const qint64 snap = reco->finalise(id);
    const Row s = *db->execute("SELECT * FROM bank_reconciliations WHERE id = ?", {snap}).fetchone();
    EXPECT_EQ(s.integer(u"matched_count"), 6);
    // A third way of counting: the snapshot takes all lines that are not matched, ignored one
    // included, so 10 - 6 = 4 where the active view said 3.
    EXPECT_EQ(s.integer(u"unmatched_stmt_count"), 4);
    EXPECT_EQ(s.integer(u"unmatched_book_count"), 1);
    EXPECT_EQ(s.text(u"as_of_date"), QStringLiteral("2024-04-30"));
    EXPECT_EQ(s.integer(u"reconciled_by_user_id"), clerk_id);
    EXPECT_TRUE(s.is_null(u"notes")) << "an empty note is stored as NULL";
    EXPECT_EQ(reco->recent_imports(hdfc)[0].finalised, 1);
}

TEST_F(BankListsTest, AMatchedLineWhoseBookLineIsGoneShowsNoVoucher)
{
    const qint64 id = stored_statement({{"2024-04-02", 10.0, "CR"}});
    // The state is set by SQL without a book line, leaving the link null. The list must then keep
    // the line and give null voucher columns; a join that demanded a voucher would drop the row.
    exec("UPDATE bank_statement_lines SET match_status = 'MANUAL_MATCHED' WHERE id = ?", {line_id(id, 0)});
    const QVector<Row> matched = reco->matched_lines(id);
    ASSERT_EQ(matched.size(), 1);
    EXPECT_TRUE(matched[0].is_null(u"voucher_number"));
    EXPECT_TRUE(matched[0].is_null(u"voucher_type"));
}

TEST_F(BankListsTest, BookBalanceCountsLiveVouchersUpToTheDate)
{
    const qint64 axis = bank_with_opening("Axis Current", 1000.0, "Cr");
    receipt("2024-04-02", 3000.0, axis);
    receipt("2024-04-30", 2000.0, axis); // on the date: counts
    payment("2024-04-15", 1500.0, axis);
    engine(clerk_id)->cancel_voucher(voucher_of(receipt("2024-04-16", 700.0, axis)));
    receipt("2024-05-01", 9000.0, axis); // the day after: does not
    // Worked from the opening: -1000 + 3000 + 2000 - 1500 = 2500. The cancelled 700 and the 9000
    // of 1 May take no part.
    EXPECT_EQ(reco->book_balance(axis, "2024-04-30"), 2500.0);
    EXPECT_EQ(reco->book_balance(axis, "2024-03-31"), -1000.0) << "a credit opening is negative";
    // The vouchers above were all posted to the other ledger, so a balance that failed to keep to
    // one ledger would show here as something other than zero.
    EXPECT_EQ(reco->book_balance(hdfc, "2024-04-30"), 0.0);
}

TEST_F(BankListsTest, BookBalanceTakesEachDayAsItStood)
{
    const qint64 axis = bank_with_opening("Axis Savings", 250.0, "Dr");
    receipt("2024-04-02", 3000.0, axis);
    payment("2024-04-15", 1500.0, axis);
    // Dated inside the range of days asked, so counting it would add 700 to every balance from 10
    // April on.
    engine(clerk_id)->cancel_voucher(voucher_of(receipt("2024-04-10", 700.0, axis)));
    // Cancelled and dated after most of the days asked: never counted, and
    // never taken off twice either.
    engine(clerk_id)->cancel_voucher(voucher_of(payment("2024-05-20", 400.0, axis)));
    // 0.10 and 0.20 have no exact binary form and their plain sum is slightly above 0.30, so these
    // two receipts show whether adding up paise leaves a visible error in the balance.
    receipt("2024-05-01", 0.10, axis);
    receipt("2024-05-01", 0.20, axis);
    receipt("2024-06-30", 90.0, axis);
    receipt("2024-04-03", 5000.0); // another ledger of the company
    struct Case {
        const char* as_of;
        double expected;
    };
    // Running totals: 250 opening, +3000 = 3250 until the payment of 1500 on 15 April leaves 1750,
    // then +0.30 on 1 May and +90 on 30 June give 1840.3. The days asked include the eve of a
    // posting, the day itself and days long after the last one, where the balance must simply
    // carry on.
    const Case cases[] = {
        {"2024-03-31", 250.0},  {"2024-04-14", 3250.0}, {"2024-04-15", 1750.0},  {"2024-05-01", 1750.3},
        {"2024-05-31", 1750.3}, {"2024-06-30", 1840.3}, {"2025-03-31", 1840.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.as_of);
        // DOUBLE_EQ allows a few units in the last place, which a decimal such as 1750.3 needs
        // once it has been reached by addition.
        EXPECT_DOUBLE_EQ(reco->book_balance(axis, c.as_of), c.expected);
    }
}

// The balance read from the sums the file keeps is the one its lines give
// (opening plus the live lines up to the day), whatever the lines' state in
// a statement: paired, matched by hand, split, ignored beside them, cleared
// by hand, cancelled, beside other ledgers' lines; and where an amount is
// not whole paise, where the lines themselves are read.
TEST_F(BankListsTest, BookBalanceIsThatOfTheLinesWhateverTheirState)
{
    const qint64 axis = bank_with_opening("Axis Current", 1234.56, "Dr");
    const qint64 paired = receipt("2024-04-02", 3000.0, axis);
    const qint64 by_hand = payment("2024-04-05", 410.25, axis);
    // The two parts of the split: 120.0 + 80.5 = 200.5, the amount of the third statement line.
    // Neither part equals it alone, so the automatic run leaves the line for the match by hand.
    const qint64 split_a = receipt("2024-04-09", 120.0, axis);
    const qint64 split_b = receipt("2024-04-10", 80.5, axis);
    const qint64 cleared = payment("2024-04-30", 99.99, axis);
    receipt("2024-05-01", 700.0, axis);
    payment("2024-05-31", 0.07, axis);
    engine(clerk_id)->cancel_voucher(voucher_of(receipt("2024-04-20", 5000.0, axis)));
    receipt("2024-04-03", 777.0);      // the other bank ledger
    receipt("2024-04-03", 888.0, sbi); // and a third
    const qint64 id = stored_statement({{"2024-04-02", 3000.0, "CR"},
                                        {"2024-04-05", 410.25, "DR"},
                                        {"2024-04-10", 200.5, "CR"},
                                        {"2024-04-11", 15.0, "DR"}},
                                       "2024-04-01", "2024-04-30", axis, "axis");
    settle_every_way(id, by_hand, {split_a, split_b}, cleared);
    // Confirms that the automatic pairing reached this voucher. Without it the balances could
    // agree while the paired state was never present.
    ASSERT_EQ(book_line(paired).integer(u"bank_statement_line_id"), line_id(id, 0));

    // The reference figure is added up from the lines alone and looks at no matching or clearing
    // column. TOTAL gives 0.0 over no rows where SUM would give NULL, so a day before the first
    // voucher yields the opening, 1234.56.
    const auto from_lines = [&](const QString& as_of) {
        return round2(1234.56 + db->execute("SELECT TOTAL(vl.dr_amount) - TOTAL(vl.cr_amount) FROM voucher_lines vl "
                                            "JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id = ? "
                                            "AND v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date <= ?",
                                            {axis, company, as_of})
                                      .scalar()
                                      .toDouble());
    };
    // The days fall on and around the postings: before the first, on it, between two, on the day
    // of the cancelled receipt, and on both 30 and 31 May, since the payment of 0.07 belongs to
    // the second alone.
    const char* days[] = {"2024-03-31", "2024-04-01", "2024-04-02", "2024-04-09", "2024-04-20",
                          "2024-04-30", "2024-05-01", "2024-05-30", "2024-05-31", "2025-03-31"};
    // Kept as a lambda because it runs twice, before and after one amount is changed. The exact
    // comparison requires the very double that the rounded sum of the lines gives.
    const auto check = [&] {
        for (const char* day : days) {
            SCOPED_TRACE(day);
            EXPECT_EQ(reco->book_balance(axis, day), from_lines(day));
        }
    };
    {
        SCOPED_TRACE("whole paise");
        check();
        // A literal figure beside the computed one, so a mistake common to both reads would still
        // show. It comes to 3924.82, with the matched, split and hand-cleared lines all counted.
        EXPECT_DOUBLE_EQ(reco->book_balance(axis, "2024-04-30"), 1234.56 + 3000 - 410.25 + 120 + 80.5 - 99.99);
    }
    {
        SCOPED_TRACE("an amount that is not whole paise");
        // Written by SQL straight into the line. On 9 April the lines now sum to 3944.314 with the
        // opening, which rounds to 3944.31; the reconciler has to reach the same rounded figure
        // although 120.004 cannot be held as a whole number of paise.
        exec("UPDATE voucher_lines SET dr_amount = 120.004 WHERE id = ?", {split_a});
        check();
    }
}

// A period's uncleared book lines, read from the period's vouchers or along
// the ledger's lines (the ledger's lines beside a short period, or a long
// one), are those a plain read of every line of the ledger gives, in its
// order: vouchers posted out of date order, one moved into the period and
// one out of it, one cancelled, lines paired, matched by hand, split,
// cleared by hand and ignored beside, other ledgers' lines on the same days;
// for the bank reconciler and its party twin.
TEST_F(BankListsTest, APeriodsUnclearedBookLinesAreThoseOfTheWholeLedger)
{
    // Earlier years of the ledger, so that a short period is read from its
    // vouchers.
    for (int i = 0; i < 200; ++i)
        receipt(QStringLiteral("2023-%1-10").arg(1 + i % 12, 2, 10, QLatin1Char('0')), 1000.0 + i);
    // Posted early with a June date and moved to April further down, so its place by voucher id
    // and its place by date disagree.
    const qint64 moved_in = receipt("2024-06-10", 61.0);
    payment("2024-04-20", 20.0);
    const qint64 paired = receipt("2024-04-02", 2.0);
    const qint64 by_hand = payment("2024-04-05", 5.0);
    const qint64 split_a = receipt("2024-04-09", 9.0);
    const qint64 split_b = receipt("2024-04-10", 10.0);
    const qint64 cleared = receipt("2024-04-12", 12.0);
    receipt("2024-03-31", 31.0);
    receipt("2024-04-30", 30.0);
    const qint64 moved_out = receipt("2024-04-16", 16.0);
    engine(clerk_id)->cancel_voucher(voucher_of(receipt("2024-04-17", 17.0)));
    receipt("2024-04-18", 18.0, sbi);
    payment("2024-04-18", 18.5);
    receipt("2024-05-02", 52.0);
    // A voucher with two lines on the ledger: the credit line comes first.
    const qint64 both = voucher_of(receipt("2024-04-18", 7.0));
    // Turns the voucher's other line over to this ledger, so a receipt of 7.0 leaves a 7.0 debit
    // and a 7.0 credit here under one voucher. Date and voucher then no longer decide the order,
    // and the amounts have to.
    exec("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id <> ?", {hdfc, both, hdfc});
    // The date is changed on the voucher alone; ids and posting order stay. The June receipt lands
    // on 15 April, which is also the one-day period asked below.
    exec("UPDATE vouchers SET voucher_date = '2024-04-15' WHERE id = ?", {voucher_of(moved_in)});
    // Lands on 16 July, where it is the single line of the July period. A read that still went by
    // the date of posting would list it under April instead.
    exec("UPDATE vouchers SET voucher_date = '2024-07-16' WHERE id = ?", {voucher_of(moved_out)});
    const qint64 id = stored_statement({{"2024-04-02", 2.0, "CR"},
                                        {"2024-04-05", 5.0, "DR"},
                                        {"2024-04-10", 19.0, "CR"},
                                        {"2024-04-11", 11.0, "DR"}});
    settle_every_way(id, by_hand, {split_a, split_b}, cleared);
    // The pairing must have happened, or the lists below would never have a line paired by the
    // automatic run to leave out.
    ASSERT_EQ(book_line(paired).integer(u"bank_statement_line_id"), line_id(id, 0));

    const LedgerReconciler party_reco(session_for(clerk));
    // The reference read takes the cleared column by name, since SQL cannot bind a column as a
    // parameter; the one arg call fills both places of %1. Null and the empty string both mean
    // uncleared, and BETWEEN includes both end days. Sorting by debit before credit puts the
    // credit line of the 7.0 voucher, with a debit of 0, ahead of its debit line.
    const auto whole_ledger = [&](const char* cleared_column, const QString& from, const QString& to) {
        QVector<qint64> ids;
        for (const Row& r :
             db->execute(QStringLiteral("SELECT vl.id FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                        "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                                        "AND v.voucher_date BETWEEN ? AND ? AND (vl.%1 IS NULL OR vl.%1 = '') "
                                        "ORDER BY v.voucher_date, vl.voucher_id, vl.dr_amount, vl.cr_amount, vl.id")
                             .arg(QLatin1String(cleared_column)),
                         {hdfc, company, from, to})
                 .rows())
            ids.append(r.integer(u"id"));
        return ids;
    };
    // Spans chosen for their size and content: a month, ten days or so, a single day, the whole
    // history with the 200 earlier receipts, a month that holds just the voucher moved out of
    // April, and an empty one. The answer must not depend on which way a span is read.
    const std::pair<const char*, const char*> periods[] = {
        {"2024-04-01", "2024-04-30"}, {"2024-04-10", "2024-04-20"}, {"2024-04-15", "2024-04-15"},
        {"2023-01-01", "2024-07-31"}, {"2024-07-01", "2024-07-31"}, {"2024-08-01", "2024-08-31"},
    };
    for (const auto& [from, to] : periods) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        const QVector<qint64> bank = whole_ledger("cleared_date", from, to);
        EXPECT_EQ(ids_of(reco->unmatched_book_lines(hdfc, from, to)), bank);
        // The party twin is held to its own column, party_cleared_date. The bank's cleared_date
        // has no part in the query it is compared with, so the two lists may differ for the same
        // period.
        EXPECT_EQ(ids_of(party_reco.unmatched_book_lines(hdfc, from, to)), whole_ledger("party_cleared_date", from, to));
        // For April the membership is also checked by name, because a reference query with the
        // same mistake as the reconciler would agree with it and hide the error.
        if (QLatin1String(from) == QLatin1String("2024-04-01")) {
            EXPECT_TRUE(bank.contains(moved_in));
            EXPECT_FALSE(bank.contains(moved_out));
            EXPECT_FALSE(bank.contains(paired) || bank.contains(by_hand) || bank.contains(split_a) ||
                         bank.contains(cleared));
        }
    }
}

TEST_F(BankListsTest, UnclearedBookLinesComeByDateThenByVoucherWhateverThePostingOrder)
{
    // The dates alternate between the 20th and the 5th as the vouchers are posted, so posting
    // order and date order differ. Within a day the voucher posted first leads, which puts `early`
    // before `early_too` and `late` before `late_too`.
    const qint64 late = receipt("2024-04-20", 1.0);
    const qint64 early = payment("2024-04-05", 2.0);
    const qint64 late_too = payment("2024-04-20", 3.0);
    const qint64 early_too = receipt("2024-04-05", 4.0);
    // A voucher with both its lines on the bank ledger: the credit line (no
    // debit) comes first, as the amounts index holds them.
    const qint64 both_dr = receipt("2024-04-12", 5.0);
    const qint64 both = voucher_of(both_dr);
    // The cash side of the receipt is not looked up by name: whichever line of the voucher is on
    // another ledger is moved to the bank.
    exec("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id <> ?", {hdfc, both, hdfc});
    const qint64 both_cr =
        scalar("SELECT id FROM voucher_lines WHERE voucher_id = ? AND cr_amount > 0", {both}).toLongLong();

    const QVector<Row> rows = reco->unmatched_book_lines(hdfc, "2024-04-01", "2024-04-30");
    EXPECT_EQ(ids_of(rows), (QVector<qint64>{early, early_too, both_cr, both_dr, late, late_too}));
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].text(u"voucher_date"), QStringLiteral("2024-04-05"));
    // The first row is the payment of 5 April. A payment credits the bank, so its 2.0 stands in
    // the credit column.
    EXPECT_EQ(rows[0].real(u"cr_amount"), 2.0);
    EXPECT_EQ(rows[5].text(u"voucher_type"), QStringLiteral("PAYMENT"));
}

TEST_F(BankListsTest, FinaliseSnapshotsWhateverTheStateOnceAStatement)
{
    // This receipt equals the first statement line in day, amount and direction, but no matching
    // is run. Finalising must not pair them itself, which is why the snapshot counts 2 open
    // statement lines and 1 open book line.
    receipt("2024-04-02", 500.0);
    const qint64 id = stored_statement({{"2024-04-02", 500.0, "CR"}, {"2024-04-03", 20.0, "DR"}});
    // Finalised under the books owner and not the clerk of the other tests, so that the user
    // column can be seen to stay null further down.
    const qint64 first = BankReconciler(session_for(Actor::books_owner())).finalise(id, "April done");
    EXPECT_FALSE(reco->find_active_statement(hdfc)) << "finalised statements are not active";
    // A second finalise of the statement says so and adds nothing.
    const QString finalised_at =
        scalar("SELECT finalised_at FROM bank_reconciliations WHERE id = ?", {first}).toString();
    // The expected text is built from the timestamp stored with the snapshot, turned to local
    // time, so the check depends neither on the clock nor on the machine's time zone.
    EXPECT_EQ(user_error_of([&] { reco->finalise(id); }),
              QStringLiteral("This statement was finalised already, on %1.")
                  .arg(date_format::local_time_text(finalised_at)));

    const QVector<Row> history = reco->history_for_ledger(hdfc);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].keys(), QStringList({"id", "statement_id", "as_of_date", "book_balance", "statement_balance",
                                              "reconciled_balance", "matched_count", "unmatched_stmt_count",
                                              "unmatched_book_count", "finalised_at", "notes", "statement_closing"}));
    // The statement's own closing beside the stored balance: none here.
    EXPECT_TRUE(history[0].is_null(u"statement_closing"));
    const Row& h = history[0];
    EXPECT_EQ(h.integer(u"id"), first);
    EXPECT_EQ(h.text(u"notes"), QStringLiteral("April done"));
    EXPECT_EQ(h.real(u"book_balance"), 500.0);
    EXPECT_EQ(h.real(u"statement_balance"), 500.0) << "no closing: the book balance stands in";
    // The reconciled balance equals the book balance even though both statement lines are still
    // open.
    EXPECT_EQ(h.real(u"reconciled_balance"), h.real(u"book_balance"));
    EXPECT_EQ(h.integer(u"unmatched_stmt_count"), 2);
    EXPECT_EQ(h.integer(u"unmatched_book_count"), 1);
    EXPECT_TRUE(db->execute("SELECT reconciled_by_user_id FROM bank_reconciliations WHERE id = ?", {first}).scalar().isNull());

    // With a closing balance the snapshot keeps it.
    const qint64 may = stored_statement({{"2024-05-02", 20.0, "DR"}}, "2024-05-01", "2024-05-31", 0, "may");
    // The closing is set by SQL because the statement was stored without one. 480 is the 500 in
    // the books less the 20 that the May line takes out and no voucher records, so the statement
    // and book balances must be kept apart.
    exec("UPDATE bank_statements SET statement_closing = 480 WHERE id = ?", {may});
    const qint64 second = reco->finalise(may);
    EXPECT_EQ(scalar("SELECT statement_balance FROM bank_reconciliations WHERE id = ?", {second}).toDouble(), 480.0);
    // Still 500 at the end of May: the April receipt carries forward, and a statement line without
    // a voucher does not touch the books.
    EXPECT_EQ(scalar("SELECT book_balance FROM bank_reconciliations WHERE id = ?", {second}).toDouble(), 500.0);
    // Two statements, two snapshots: the finalise that was refused left no row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_reconciliations"), 2);
}

TEST_F(BankListsTest, ActiveStatementIsTheNewestUnfinalisedOne)
{
    const qint64 older = stored_statement({{"2024-04-02", 1.0, "CR"}}, "2024-04-01", "2024-04-30", 0, "a");
    const qint64 newer = stored_statement({{"2024-05-02", 1.0, "CR"}}, "2024-05-01", "2024-05-31", 0, "b");
    // Stored last of the three but on another bank ledger, so a search for the newest statement
    // that ignored the ledger would return this one.
    stored_statement({{"2024-05-02", 1.0, "CR"}}, "2024-05-01", "2024-05-31", sbi, "c");
    EXPECT_EQ(reco->find_active_statement(hdfc)->integer(u"id"), newer);
    // With the newer statement finalised the search has to fall back to the older one, not stop at
    // the newest and find nothing.
    reco->finalise(newer);
    EXPECT_EQ(reco->find_active_statement(hdfc)->integer(u"id"), older);

    // Leaves a statement without lines. It must still be found, with zeros for its counts; a query
    // joining strictly on the lines would lose it.
    exec("DELETE FROM bank_statement_lines WHERE statement_id = ?", {older});
    const auto empty = reco->find_active_statement(hdfc);
    ASSERT_TRUE(empty);
    for (const char* count : {"total", "matched", "unmatched", "ignored"})
        EXPECT_EQ(empty->integer(QString::fromLatin1(count)), 0) << count;
    reco->finalise(older);
    EXPECT_FALSE(reco->find_active_statement(hdfc));
}

TEST_F(BankListsTest, LastClearedDateTakesTheLatestHandledDay)
{
    EXPECT_FALSE(reco->last_cleared_date(hdfc)) << "nothing at all";
    const qint64 a = stored_statement({{"2024-03-20", 1.0, "CR"}}, "2024-03-01", "2024-03-31", 0, "a");
    reco->finalise(a);
    const qint64 b = stored_statement({{"2024-05-20", 1.0, "CR"}}, "2024-05-01", "2024-05-31", 0, "b");
    reco->finalise(b);
    // The answer is the end of the snapshot's period, 31 May, and not the day of its line, the
    // 20th. Of the two snapshots the later one counts.
    EXPECT_EQ(reco->last_cleared_date(hdfc), QStringLiteral("2024-05-31")) << "snapshots when nothing is cleared";

    const qint64 cleared = receipt("2024-06-30", 10.0);
    exec("UPDATE voucher_lines SET cleared_date = '2024-06-30' WHERE id = ?", {cleared});
    const qint64 blank = receipt("2024-08-01", 10.0);
    // The voucher is dated 1 August, later than everything else here, so treating the empty string
    // as a cleared date, or going by the voucher's own date, would change the answer.
    exec("UPDATE voucher_lines SET cleared_date = '' WHERE id = ?", {blank});
    EXPECT_EQ(reco->last_cleared_date(hdfc), QStringLiteral("2024-06-30")) << "an empty cleared date is uncleared";

    const qint64 c = stored_statement({{"2024-07-02", 1.0, "DR"}}, "2024-07-01", "2024-07-31", 0, "c");
    // The statement is not finalised, so its period end of 31 July does not count. What counts is
    // the ignored line's own day, 2 July, which is later than the cleared 30 June.
    set_state(line_id(c, 0), "IGNORED");
    EXPECT_EQ(reco->last_cleared_date(hdfc), QStringLiteral("2024-07-02")) << "an ignored line counts";
    // Everything above was done on the other bank ledger, so this one must still have no date at
    // all.
    EXPECT_FALSE(reco->last_cleared_date(sbi));
}

TEST_F(BankListsTest, UnclearedBookLinesKeepToTheLedgerCompanyAndPeriod)
{
    // The two end days of the period are included, and the receipts of 31 March and 1 May further
    // down, one day outside on either side, are not.
    const qint64 first_day = receipt("2024-04-01", 1.0);
    const qint64 last_day = payment("2024-04-30", 2.0);
    const qint64 blank = receipt("2024-04-10", 3.0);
    // An empty cleared date is treated like a null one, so this line has to stay in the list.
    exec("UPDATE voucher_lines SET cleared_date = '' WHERE id = ?", {blank});
    receipt("2024-03-31", 4.0);
    receipt("2024-05-01", 5.0);
    receipt("2024-04-10", 6.0, sbi);
    engine(clerk_id)->cancel_voucher(voucher_of(receipt("2024-04-11", 7.0)));
    exec("UPDATE voucher_lines SET cleared_date = '2024-04-12' WHERE id = ?", {receipt("2024-04-12", 8.0)});
    // On the same ledger and within the period, yet absent from the expected list: ledger and date
    // alone do not admit a line.
    foreign_line_on(hdfc, "2024-04-15", 9.0);

    const QVector<Row> rows = reco->unmatched_book_lines(hdfc, "2024-04-01", "2024-04-30");
    // The blank one was posted after the other two but is dated between them, so it comes second.
    EXPECT_EQ(ids_of(rows), (QVector<qint64>{first_day, blank, last_day}));
    EXPECT_EQ(rows[2].real(u"cr_amount"), 2.0);
}

TEST_F(BankListsTest, DeletingAStatementUnclearsWhatItClearedAndKeepsTheVouchers)
{
    const qint64 manual = receipt("2024-04-02", 10.0);
    const qint64 made = payment("2024-04-03", 20.0);
    const qint64 by_hand = receipt("2024-04-04", 30.0);
    // Cleared directly, with no statement line linked to it. This is what sets it apart from the
    // other two when the statement is deleted.
    exec("UPDATE voucher_lines SET cleared_date = '2024-04-04', cleared_by_user_id = ? WHERE id = ?", {clerk_id, by_hand});
    const qint64 id = stored_statement({{"2024-04-02", 10.0, "CR"}, {"2024-04-03", 20.0, "DR"}});
    // Links the statement line and the voucher line to each other and clears the latter, which
    // gives the deletion something to undo.
    set_state(line_id(id, 0), "MANUAL_MATCHED", manual);
    set_state(line_id(id, 1), "VOUCHER_CREATED", made);
    const qint64 vouchers = count("SELECT COUNT(*) FROM vouchers");

    // Removes the statement with its lines and resets both the cleared date and the link on the
    // two vouchers it had settled. The vouchers are business records of their own and stay,
    // including the one created from a statement line.
    reco->delete_statement(id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_statements"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_statement_lines"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), vouchers);
    for (qint64 line : {manual, made}) {
        EXPECT_TRUE(book_line(line).is_null(u"cleared_date"));
        EXPECT_TRUE(book_line(line).is_null(u"bank_statement_line_id"));
    }
    EXPECT_EQ(book_line(by_hand).text(u"cleared_date"), QStringLiteral("2024-04-04")) << "a clearing by hand stays";
    // An id that is no longer there is not an error, so deleting twice is harmless.
    reco->delete_statement(id); // unknown now: quietly nothing

    // The cleared lines are found through an index, not a pass over every line.
    QString plan;
    // EXPLAIN QUERY PLAN describes the update without running it, so no row changes and statement
    // 1 need not exist. The check looks for the index by name in the plan's text: renaming the
    // index fails the test as surely as dropping it.
    for (const Row& r : db->execute("EXPLAIN QUERY PLAN UPDATE voucher_lines SET cleared_date = NULL "
                                    "WHERE bank_statement_line_id IN (SELECT id FROM bank_statement_lines "
                                    "WHERE statement_id = 1)")
                            .rows())
        plan += r.text(u"detail") + QLatin1Char('\n');
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_vlines_bank_stmt_line"))) << plan.toStdString();

    const qint64 done = stored_statement({{"2024-04-02", 10.0, "CR"}});
    // The same receipt can be matched again because the deletion above released it.
    set_state(line_id(done, 0), "MANUAL_MATCHED", manual);
    reco->finalise(done);
    // Once a snapshot refers to the statement the deletion is refused and says how many snapshots
    // stand in the way. They have to go first.
    EXPECT_EQ(user_error_of([&] { reco->delete_statement(done); }),
              QStringLiteral("This statement is referenced by 1 finalised reconciliation(s). "
                             "Delete the reconciliation snapshot(s) first."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_statement_lines WHERE statement_id = ?", {done}), 1);
    // The refusal must come before anything is undone: the statement line is still there and the
    // receipt keeps the cleared date it got from the match.
    EXPECT_EQ(book_line(manual).text(u"cleared_date"), QStringLiteral("2024-04-02"));
}

TEST_F(BankListsTest, AnotherCompanysStatementIsNotFound)
{
    const qint64 other_company = new_company("Elsewhere CHS");
    LedgerFields f;
    f.is_bank = true;
    const qint64 other_bank = AccountTree(*db, other_company).add_ledger("Other Bank", "Bank Accounts", f);
    // The same user with a session for the other company. Both reconcilers work on one database,
    // so `theirs` is an id that really exists and is refused for its company alone.
    BankReconciler other(session_for(clerk, other_company));
    const qint64 theirs =
        other.persist_statement(header(other_bank, "o"), {{0, "2024-04-02", 5.0, "CR", "", "", "{}"}});
    // Set to ignored so that the ignored list below has a line it would show if the company were
    // not checked.
    exec("UPDATE bank_statement_lines SET match_status = 'IGNORED' WHERE statement_id = ?", {theirs});

    // Statements of another company are treated as if they did not exist, in two ways: matching
    // and finalising raise this error, while the reads and the deletion come back empty or do
    // nothing.
    const QString not_found = QStringLiteral("Statement %1 not found.").arg(theirs);
    EXPECT_EQ(user_error_of([&] { reco->auto_match(theirs); }), not_found);
    EXPECT_EQ(user_error_of([&] { reco->finalise(theirs); }), not_found);
    EXPECT_FALSE(reco->get_statement(theirs));
    EXPECT_TRUE(reco->ignored_statement_lines(theirs).isEmpty());
    EXPECT_TRUE(reco->unmatched_statement_lines(theirs).isEmpty());
    EXPECT_TRUE(reco->matched_lines(theirs).isEmpty());
    EXPECT_TRUE(reco->recent_imports(other_bank).isEmpty());
    EXPECT_FALSE(reco->find_active_statement(other_bank));
    EXPECT_FALSE(reco->last_cleared_date(other_bank));
    EXPECT_EQ(reco->book_balance(other_bank, "2024-04-30"), 0.0);
    reco->delete_statement(theirs);
    // The deletion raised no error, so the owner's own reconciler is asked whether the statement
    // survived.
    EXPECT_TRUE(other.get_statement(theirs)) << "left where it was";
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_reconciliations"), 0);
}

TEST_F(BankListsTest, EveryWriteNeedsTheRightToEditAccounts)
{
    const qint64 id = stored_statement({{"2024-04-02", 5.0, "CR"}});
    // Equal to the statement line in day and amount, so an auto_match that slipped past the
    // permission check would pair them and the state read at the end would no longer be UNMATCHED.
    receipt("2024-04-02", 5.0);
    // Keeps the clerk's id and changes the rights alone, so a refusal can come from nothing but
    // the missing permission.
    const Actor reader{clerk_id, "auditor", {"view_reports"}};
    BankReconciler as_reader(session_for(reader));
    // The calls are stored with a name and run in the loop below, so one expectation covers them
    // all and a failure tells which operation let the reader through.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"auto_match", [&] { as_reader.auto_match(id); }},
        {"finalise", [&] { as_reader.finalise(id); }},
        {"delete_statement", [&] { as_reader.delete_statement(id); }},
        {"store step", [&] { as_reader.persist_statement(header(hdfc, "z"), {{0, "2024-04-03", 1.0, "CR", "", "", "{}"}}); }},
    };
    for (const auto& [name, write] : writes)
        EXPECT_EQ(user_error_of(write), QStringLiteral("You do not have permission to reconcile bank statements.")) << name;
    // Still one statement: the refused deletion removed nothing and the refused store added
    // nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_statements"), 1);
    EXPECT_EQ(stmt_line(line_id(id, 0)).text(u"match_status"), QStringLiteral("UNMATCHED"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM bank_reconciliations"), 0);
}

TEST_F(BankListsTest, ASignedInUserOutsideTheEnginesUsersIsNotRecorded)
{
    // The society's users have a table of their own; the user columns refer
    // to the engine's, so such a user cannot be named there.
    const Actor secretary{987, "secretary", {"edit_accounts"}};
    const qint64 book = receipt("2024-04-02", 500.0);
    // The row has the voucher's day and amount, so the automatic run finds one pair. Import,
    // match, clearing and snapshot all take place, and each has a user column that could have been
    // filled.
    const QString path = write_statement("s.csv", hdfc_head("1000.00", "1500.00"),
                                         "02/04/2024,Dues,D1,,500.00\n");
    BankReconciler as_secretary(session_for(secretary));
    const qint64 id = as_secretary.import_statement(request(path));
    EXPECT_EQ(as_secretary.auto_match(id).matched, 1);
    const qint64 snap = as_secretary.finalise(id);
    // The work goes through and the user is left null at each stage. An unknown user must not make
    // the write fail, nor be replaced by somebody else.
    EXPECT_TRUE(statement_row(id).is_null(u"imported_by_user_id"));
    EXPECT_TRUE(stmt_line(line_id(id, 0)).is_null(u"resolved_by_user_id"));
    EXPECT_TRUE(book_line(book).is_null(u"cleared_by_user_id"));
    EXPECT_TRUE(scalar("SELECT reconciled_by_user_id FROM bank_reconciliations WHERE id = ?", {snap}).isNull());
}

// The uncleared book lines come as typed records and, for a caller that
// reads by column name, as rows: both as a plain read sorted by SQLite gives
// them, whatever the size (texts that repeat are shared, and past a few
// thousand distinct ones a column is read afresh), for the bank reconciler
// and its party twin alike.
TEST_F(BankListsTest, BookLinesReadRowByRowAreThoseOfAPlainSortedRead)
{
    struct Case {
        const char* what;
        int vouchers;
    };
    const Case cases[] = {{"a few", 12}, {"more distinct numbers than are shared", 5000}};
    const LedgerReconciler party_reco(session_for(clerk));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines go before vouchers because they refer to them. Each case starts from empty tables,
        // which lets the voucher ids run from 1 again.
        exec("DELETE FROM voucher_lines");
        exec("DELETE FROM vouchers");
        // Dates scattered against voucher order; narrations null, empty,
        // short and repeated, or long and each its own.
        QVector<QVariantList> vouchers;
        QVector<QVariantList> lines;
        for (int i = 1; i <= c.vouchers; ++i) {
            // 7919 leaves 29 when divided by 30, so the days run backwards as the ids rise:
            // voucher 1 falls on the 30th, 2 on the 29th, 30 on the 1st, and 31 on the 30th again.
            // Id order is therefore close to the reverse of the order expected.
            const QString date = QStringLiteral("2024-04-%1").arg(1 + (i * 7919) % 30, 2, 10, QLatin1Char('0'));
            // Null and the empty string are both stored because they must come back as different
            // things. The repeated text is one that can be shared, and the text with the number is
            // different for each voucher that has it.
            const QVariant narration = i % 4 == 0   ? QVariant()
                                       : i % 4 == 1 ? QVariant(QString(""))
                                       : i % 4 == 2 ? QVariant(QStringLiteral("Maintenance"))
                                                    : QVariant(QStringLiteral("Cheque deposit for flat %1").arg(i));
            const QVariant reference = i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("R%1").arg(i % 5));
            // The voucher number is different on every row, so with 5000 vouchers this column
            // alone passes a few thousand distinct texts. Every seventeenth voucher is cancelled
            // and must not appear.
            vouchers.append({i, company, i % 2 ? "RECEIPT" : "PAYMENT", QStringLiteral("V/%1").arg(i), date, narration,
                             reference, i % 17 == 0 ? 1 : 0});
            // Odd vouchers debit the bank and even ones credit it, with the cash line below as the
            // opposite side: voucher 3 has 13.0 in debit here and 13.0 in credit there.
            lines.append({i, hdfc, i % 2 ? 10.0 + i : 0.0, i % 2 ? 0.0 : 10.0 + i});
            lines.append({i, cash, i % 2 ? 0.0 : 10.0 + i, i % 2 ? 10.0 + i : 0.0});
        }
        // One transaction takes all the inserts, 15,000 rows in the larger case. The vouchers go
        // in first, since the lines refer to them, and the commit comes before the reads.
        Transaction tx(*db);
        tx.conn().executemany("INSERT INTO vouchers (id, company_id, voucher_type, voucher_number, voucher_date, "
                              "narration, reference, total_amount, is_cancelled) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
                              vouchers);
        tx.conn().executemany("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                              "VALUES (?, ?, ?, ?)",
                              lines);
        tx.commit();

        const QVector<Row> expected =
            db->execute("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, v.reference, "
                        "vl.dr_amount, vl.cr_amount FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                        "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                        "AND v.voucher_date BETWEEN '2024-04-02' AND '2024-04-29' ORDER BY v.voucher_date, v.id",
                        {hdfc, company})
                .rows();
        // Guards against comparing two short or empty lists. The period leaves out the 1st and the
        // 30th, so of the 12 vouchers the first drops out and 11 remain, more than the 6 asked
        // for.
        ASSERT_GT(expected.size(), c.vouchers / 2);
        const OpenBookLines typed = reco->unmatched_book_lines(hdfc, "2024-04-02", "2024-04-29");
        ASSERT_EQ(typed.size(), expected.size());
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const OpenBookLine& l = typed[i];
            const Row& e = expected[i];
            // An ASSERT, because once the two lists are out of step every later field would fail
            // too and bury the cause.
            ASSERT_EQ(l.id, e.integer(u"id")) << "line " << i;
            EXPECT_EQ(l.voucher_date, e.text(u"voucher_date"));
            EXPECT_EQ(l.voucher_number, e.text(u"voucher_number"));
            EXPECT_EQ(l.voucher_type, e.text(u"voucher_type"));
            // A null QString compares equal to an empty one, so the text comparison alone would
            // let a null narration come back as "" unnoticed.
            EXPECT_EQ(l.narration.isNull(), e.is_null(u"narration")) << "line " << i;
            EXPECT_EQ(l.narration, e.text(u"narration"));
            EXPECT_EQ(l.reference.isNull(), e.is_null(u"reference")) << "line " << i;
            EXPECT_EQ(l.reference, e.text(u"reference"));
            EXPECT_EQ(l.dr_amount, e.real(u"dr_amount"));
            EXPECT_EQ(l.cr_amount, e.real(u"cr_amount"));
        }
        // The party twin reads the same lines (none is cleared).
        const QVector<Row> bank_rows = typed;
        const QVector<Row> party_rows = party_reco.unmatched_book_lines(hdfc, "2024-04-02", "2024-04-29");
        for (const QVector<Row>* rows : {&bank_rows, &party_rows}) {
            ASSERT_EQ(rows->size(), expected.size());
            for (qsizetype i = 0; i < rows->size(); ++i) {
                ASSERT_EQ((*rows)[i].keys(), expected[i].keys());
                for (int col = 0; col < expected[i].size(); ++col) {
                    const QVariant& got = (*rows)[i][col];
                    const QVariant& want = expected[i][col];
                    ASSERT_EQ(got, want) << "line " << i << " column " << col;
                    // QVariant may convert between number types when it compares, so an integer 10
                    // can equal a real 10.0. Type and nullness are therefore checked on their own.
                    ASSERT_EQ(got.typeId(), want.typeId()) << "line " << i << " column " << col;
                    ASSERT_EQ(got.isNull(), want.isNull()) << "line " << i << " column " << col;
                }
            }
        }
    }
}

namespace {

// Every field of `got` that the whole list's read carries equals `want`'s.
template <class R>
void expect_same_review_records(const reco_records::Records<R>& want, const QVector<R>& got)
{
    // Checked before any indexing. A failure returns from this helper alone; the test that called
    // it goes on.
    ASSERT_EQ(got.size(), want.size());
    // The list's own columns drive the comparison, so a list without them would have nothing to
    // compare.
    ASSERT_TRUE(want.columns);
    // Columns are looked up by name among the record's fields and both sides are read through the
    // same member. A field outside the list's columns is left alone, so the read by id may fill
    // more than the whole list does.
    for (qsizetype i = 0; i < want.size(); ++i)
        for (const QString& column : *want.columns)
            for (const reco_records::Field<R>& f : reco_records::fields<R>())
                if (column == QLatin1String(f.column))
                    EXPECT_EQ(reco_records::cell_of(got[i], f.member), reco_records::cell_of(want[i], f.member))
                        << "row " << i << " column " << column.toStdString();
}

} // namespace

// A review shows its lists by id, reading only the lines on screen: the ids
// come in the order the whole lists do, and the lines read by id are the
// whole lists' lines, field for field, whatever the order asked.
TEST_F(BankListsTest, ReviewOrderAndLinesByIdAreTheWholeListsLines)
{
    const qint64 id = ten_line_statement();
    // A matched line whose book line is gone, and one of a state no list shows.
    exec("UPDATE bank_statement_lines SET matched_voucher_line_id = NULL WHERE id = ?", {line_id(id, 1)});
    exec("UPDATE bank_statement_lines SET match_status = 'SPLIT_PENDING' WHERE id = ?", {line_id(id, 6)});
    // Open book lines on few days, several vouchers a day; one cleared, one
    // cancelled, one outside the period.
    QVector<qint64> posted;
    // The day depends on both the parity and the remainder by three: vouchers 0, 1, 5, 6 and 7
    // fall on 3 April and 2, 3, 4 and 8 on the 18th. Receipts and payments mix within a day, and
    // the days do not follow the posting order.
    for (int i = 0; i < 9; ++i)
        posted.append(i % 2 ? payment(i % 3 ? "2024-04-03" : "2024-04-18", 20.0 + i)
                            : receipt(i % 3 ? "2024-04-18" : "2024-04-03", 20.0 + i));
    reco->mark_book_line_cleared(posted[4], "2024-04-18");
    exec("UPDATE vouchers SET is_cancelled = 1 WHERE id = ?", {voucher_of(posted[5])});
    receipt("2024-05-02", 99.0);

    const ReviewOrder order = reco->review_reads().review_order(id, hdfc, "2024-04-01", "2024-04-30");
    // Pairs the list read in full with the ids that the review order gave for it. Both are taken
    // from the same state of the tables, before the lines are renumbered.
    struct Case {
        const char* list;
        ReviewList kind;
        StatementLineRecords whole;
        QVector<qint64> ids;
    };
    const Case cases[] = {
        {"matched", ReviewList::Matched, reco->matched_lines(id), order.matched},
        {"open", ReviewList::Open, reco->unmatched_statement_lines(id), order.open},
        {"ignored", ReviewList::Ignored, reco->ignored_statement_lines(id), order.ignored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The comparisons below would pass on an empty list, and the insertion at position 1 needs
        // at least one id in front of it.
        ASSERT_FALSE(c.whole.isEmpty());
        EXPECT_EQ(c.ids, ids_of(c.whole));
        expect_same_review_records(c.whole, reco->review_reads().statement_lines_by_id(c.kind, c.ids));
        // Asked backwards, with a line that is not there: one record per id,
        // in the order asked, the missing one empty.
        QVector<qint64> asked(c.ids.rbegin(), c.ids.rend());
        // An id that no line has, placed second. For the ignored list, with its one line, the
        // request becomes that line followed by the missing one.
        asked.insert(1, 987654);
        const QVector<StatementLineRecord> got = reco->review_reads().statement_lines_by_id(c.kind, asked);
        ASSERT_EQ(got.size(), asked.size());
        // A missing line still takes its place in the answer, as a record with id 0 and a null
        // date. Results can therefore be matched to the request by position, and a caller tells a
        // gap by the id.
        EXPECT_EQ(got[1].id, 0);
        EXPECT_TRUE(got[1].txn_date.isNull());
        for (qsizetype i = 0; i < asked.size(); ++i)
            if (i != 1)
                EXPECT_EQ(got[i].id, asked[i]);
    }
    EXPECT_EQ(order.open.size() + order.matched.size() + order.ignored.size(), 9) << "SPLIT_PENDING is in no list";
    // Numbered backwards: within a day the line stored last comes first.
    exec("UPDATE bank_statement_lines SET line_index = 100 - line_index WHERE statement_id = ?", {id});
    // Subtracting from 100 reverses the order: an index of 0 becomes 100 and one of 9 becomes 91.
    // The order is asked for again because the earlier result is a plain list of ids that does not
    // follow later changes.
    const ReviewOrder renumbered = reco->review_reads().review_order(id, hdfc, "2024-04-01", "2024-04-30");
    EXPECT_EQ(renumbered.matched, ids_of(reco->matched_lines(id)));
    EXPECT_EQ(renumbered.open, ids_of(reco->unmatched_statement_lines(id)));
    // The six matched lines all fall on 10 April, so their order has to turn round. The open list
    // is no use for this, as its two lines are on different days and keep their order.
    EXPECT_NE(renumbered.matched, order.matched);

    const OpenBookLines book = reco->unmatched_book_lines(hdfc, "2024-04-01", "2024-04-30");
    // Nine posted, less the cleared and the cancelled one; the May receipt is outside the period.
    // The receipts behind the matched lines stay cleared, even the one whose statement line lost
    // its link, since that change touched the statement side alone.
    ASSERT_EQ(book.size(), 7);
    EXPECT_EQ(order.book, ids_of(book));
    expect_same_review_records(book, reco->review_reads().book_lines_by_id(order.book));

    // Lines of another company's statement are not read by id.
    const qint64 other = new_company(QStringLiteral("Other CHS"));
    // Moves the statement itself to the other company while the ids in hand stay the same. Knowing
    // an id is then not enough: the read by id gives the empty record and the order gives no
    // lines.
    exec("UPDATE bank_statements SET company_id = ? WHERE id = ?", {other, id});
    EXPECT_EQ(reco->review_reads().statement_lines_by_id(ReviewList::Open, order.open)[0].id, 0);
    EXPECT_TRUE(reco->review_reads().review_order(id, hdfc, "2024-04-01", "2024-04-30").open.isEmpty());
}

// More lines than one read binds at a time: every one comes, in order.
TEST_F(BankListsTest, ALongListIsReadByIdWhole)
{
    QVector<LineSpec> specs;
    for (int i = 0; i < 1203; ++i)
        specs.append({i % 3 ? "2024-04-11" : "2024-04-06", 1.0 + i, i % 2 ? "CR" : "DR"});
    const qint64 id = stored_statement(specs);
    const StatementLineRecords whole = reco->unmatched_statement_lines(id);
    const QVector<qint64> ids = reco->review_reads().review_order(id, hdfc, "2024-04-01", "2024-04-30").open;
    ASSERT_EQ(ids.size(), 1203);
    EXPECT_EQ(ids, ids_of(whole));
    // Compares all 1203 records by position, so a line lost, repeated or misplaced where one part
    // of the read ends and the next begins would show.
    expect_same_review_records(whole, reco->review_reads().statement_lines_by_id(ReviewList::Open, ids));
}
