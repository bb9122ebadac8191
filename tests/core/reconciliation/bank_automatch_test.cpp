// The automatic pairing: only a date, amount and side held by exactly one
// line on each side is paired; everything doubtful is left for the user.

#include "core/platform/deferred_checkpoint.h"
#include "tests/core/reconciliation/reconciliation_fixture.h"
#include "tests/support/company_files.h"
#include "tests/support/kill_child.h"

#include <climits>

using namespace bank_reco;

class BankAutoMatchTest : public ReconciliationFixture {
protected:
    void TearDown() override
    {
        reco_core::pairing_read_done = nullptr;
        ReconciliationFixture::TearDown();
    }
};

TEST_F(BankAutoMatchTest, PairsOnlyKeysHeldOnceOnEachSide)
{
    struct Expect {
        int line_index;
        const char* why;
        qint64 book; // 0: stays unmatched
    };
    // Book lines (the bank ledger's side follows the voucher).
    const qint64 b_receipt = receipt("2024-04-02", 500.0);
    receipt("2024-04-04", 250.0); // one day after its statement line
    const qint64 b_rounded = receipt("2024-04-05", 500.0);
    exec("UPDATE voucher_lines SET dr_amount = 499.999 WHERE id = ?", {b_rounded});
    receipt("2024-04-06", 300.0);
    receipt("2024-04-06", 300.0);
    receipt("2024-04-07", 700.0);
    const qint64 b_blank_cleared = receipt("2024-04-09", 900.0);
    exec("UPDATE voucher_lines SET cleared_date = '' WHERE id = ?", {b_blank_cleared});
    const qint64 b_payment = payment("2024-04-10", 150.0);
    const qint64 b_beside_flag = receipt("2024-04-11", 600.0);
    const qint64 b_cleared = receipt("2024-04-12", 111.0);
    exec("UPDATE voucher_lines SET cleared_date = '2024-04-12' WHERE id = ?", {b_cleared});
    const qint64 b_cancelled = receipt("2024-04-13", 222.0);
    engine(clerk_id)->cancel_voucher(voucher_of(b_cancelled));
    receipt("2024-04-14", 333.0, sbi);
    foreign_line_on(hdfc, "2024-04-15", 444.0);
    receipt("2024-05-01", 555.0); // after the period
    const qint64 b_zero = receipt("2024-04-20", 10.0);
    exec("UPDATE voucher_lines SET dr_amount = 0, cr_amount = 0 WHERE id = ?", {b_zero});
    const qint64 b_last_day = receipt("2024-04-30", 50.0);

    const qint64 id = stored_statement({
        {"2024-04-02", 500.0, "CR"},   // 0 paired
        {"2024-04-02", 500.0, "DR"},   // 1 money out meets no book credit
        {"2024-04-03", 250.0, "CR"},   // 2 one day off
        {"2024-04-05", 500.0, "CR"},   // 3 paired with 499.999
        {"2024-04-06", 300.0, "CR"},   // 4 two book lines: ambiguous
        {"2024-04-07", 700.0, "CR"},   // 5 two statement lines: ambiguous
        {"2024-04-07", 700.0, "CR"},   // 6 ambiguous
        {"2024-04-08", 800.0, "CR"},   // 7 nothing in the books
        {"2024-04-09", 900.0, "CR"},   // 8 cleared date '' is uncleared
        {"2024-04-10", 150.0, "DR"},   // 9 payment
        {"2024-04-11", 600.0, "CR"},   // 10 flagged below
        {"2024-04-11", 600.0, "CR"},   // 11 paired: the flagged twin takes no part
        {"2024-04-12", 111.0, "CR"},   // 12 book line cleared already
        {"2024-04-13", 222.0, "CR"},   // 13 book voucher cancelled
        {"2024-04-14", 333.0, "CR"},   // 14 book line of another ledger
        {"2024-04-15", 444.0, "DR"},   // 15 book line of another company
        {"2024-05-01", 555.0, "CR"},   // 16 book line after the period
        {"2024-04-30", 50.0, "CR"},    // 17 paired on the period's last day
    });
    set_state(line_id(id, 10), "FLAGGED");

    const AutoMatchResult r = reco->auto_match(id);
    EXPECT_EQ(r.matched, 6);
    EXPECT_EQ(r.ambiguous_skipped, 3);
    EXPECT_EQ(r.unmatched_stmt, 11) << "the flagged line is not counted";
    EXPECT_EQ(r.unmatched_book, 5) << "250, the two 300s, 700 and the zero line";

    const Expect expects[] = {
        {0, "same date, amount and side", b_receipt},
        {1, "money out never meets a book debit", 0},
        {2, "one day off", 0},
        {3, "rounded to cents on both sides", b_rounded},
        {4, "two book lines", 0},
        {5, "two statement lines", 0},
        {6, "two statement lines", 0},
        {7, "no book line", 0},
        {8, "empty cleared date", b_blank_cleared},
        {9, "payment", b_payment},
        {11, "flagged twin", b_beside_flag},
        {12, "cleared book line", 0},
        {13, "cancelled voucher", 0},
        {14, "other ledger", 0},
        {15, "other company", 0},
        {16, "outside the period", 0},
        {17, "last day of the period", b_last_day},
    };
    for (const Expect& e : expects) {
        const Row line = stmt_line(line_id(id, e.line_index));
        if (!e.book) {
            EXPECT_EQ(line.text(u"match_status"), QStringLiteral("UNMATCHED")) << e.why;
            continue;
        }
        EXPECT_EQ(line.text(u"match_status"), QStringLiteral("AUTO_MATCHED")) << e.why;
        EXPECT_EQ(line.integer(u"matched_voucher_line_id"), e.book) << e.why;
        EXPECT_FALSE(line.text(u"resolved_at").isEmpty()) << e.why;
        EXPECT_EQ(line.integer(u"resolved_by_user_id"), clerk_id) << e.why;
        const Row book = book_line(e.book);
        EXPECT_EQ(book.text(u"cleared_date"), line.text(u"txn_date")) << e.why;
        EXPECT_EQ(book.integer(u"bank_statement_line_id"), line.integer(u"id")) << e.why;
        EXPECT_EQ(book.integer(u"cleared_by_user_id"), clerk_id) << e.why;
    }
    EXPECT_EQ(stmt_line(line_id(id, 10)).text(u"match_status"), QStringLiteral("FLAGGED"));
    EXPECT_EQ(book_line(b_cleared).text(u"cleared_date"), QStringLiteral("2024-04-12"));
    EXPECT_TRUE(book_line(b_zero).is_null(u"bank_statement_line_id"));

    // Running again pairs nothing new and counts the same.
    const AutoMatchResult again = reco->auto_match(id);
    EXPECT_EQ(again, (AutoMatchResult{0, 11, 5, 3}));
}

TEST_F(BankAutoMatchTest, AKeyThatBecameUniqueIsPairedOnTheNextRun)
{
    const qint64 first = receipt("2024-04-06", 300.0);
    const qint64 second = receipt("2024-04-06", 300.0);
    const qint64 id = stored_statement({{"2024-04-06", 300.0, "CR"}});
    EXPECT_EQ(reco->auto_match(id).ambiguous_skipped, 1);
    exec("UPDATE voucher_lines SET cleared_date = '2024-04-06' WHERE id = ?", {first});
    const AutoMatchResult r = reco->auto_match(id);
    EXPECT_EQ(r.matched, 1);
    EXPECT_EQ(stmt_line(line_id(id, 0)).integer(u"matched_voucher_line_id"), second);
}

// Between the pairing's read and its write the user may clear a book line
// or match a statement line by hand, or cancel, change or delete the voucher
// a pair's book line stands on: what they did stands, the pair it broke is
// left out on both sides, and the other pairs are written.
TEST_F(BankAutoMatchTest, WhatTheUserResolvedWhileThePairingReadStaysAsTheyLeftIt)
{
    struct Meanwhile {
        const char* what;
        // Done to the contested book line (on the 2nd, 500 in) or its
        // statement line; `day` gives a date of the case's month.
        std::function<void(qint64 book, qint64 line, qint64 other_book, const std::function<QString(int)>& day)> act;
        int open_lines;  // statement lines left unmatched
        int open_books;  // the ledger's open book lines of the period after it
        bool book_cleared_by_hand; // the contested line keeps the user's clearing
    };
    const Meanwhile cases[] = {
        {"book line cleared by hand",
         [&](qint64 book, qint64, qint64, const auto& day) { reco->mark_book_line_cleared(book, day(4)); }, 1, 1, true},
        {"statement line matched by hand",
         [&](qint64, qint64 line, qint64 other_book, const auto&) { reco->manual_match(line, other_book); }, 0, 1,
         false},
        {"voucher cancelled", [&](qint64 book, qint64, qint64, const auto&) { engine(clerk_id)->cancel_voucher(voucher_of(book)); },
         1, 1, false},
        {"bank line re-pointed to another bank",
         [&](qint64 book, qint64, qint64, const auto&) {
             ConstrainedEdit edit;
             edit.ledger_changes.insert(book, sbi);
             engine(clerk_id)->update_voucher_constrained(voucher_of(book), edit);
         },
         1, 1, false},
        {"voucher edited to another amount",
         [&](qint64 book, qint64, qint64, const auto& day) {
             auto e = engine(clerk_id);
             e->update_voucher(voucher_of(book), e->build_receipt(day(2), debtor, hdfc, 600.0));
         },
         1, 2, false},
        {"voucher edited to another day",
         [&](qint64 book, qint64, qint64, const auto& day) {
             auto e = engine(clerk_id);
             e->update_voucher(voucher_of(book), e->build_receipt(day(5), debtor, hdfc, 500.0));
         },
         1, 2, false},
        {"book amount changed in place",
         [&](qint64 book, qint64, qint64, const auto&) {
             exec("UPDATE voucher_lines SET dr_amount = 499.0 WHERE id = ?", {book});
         },
         1, 2, false},
        {"voucher deleted",
         [&](qint64 book, qint64, qint64, const auto&) { exec("DELETE FROM vouchers WHERE id = ?", {voucher_of(book)}); },
         1, 1, false},
    };
    QDate first(2024, 3, 1);
    for (const Meanwhile& c : cases) {
        first = first.addMonths(1);
        const std::function<QString(int)> day = [first](int d) { return first.addDays(d - 1).toString(Qt::ISODate); };
        const QByteArray second = day(2).toLatin1(), ninth = day(9).toLatin1();
        const qint64 contested = receipt(day(2), 500.0);
        const qint64 other_book = receipt(day(3), 80.0);
        const qint64 untouched = payment(day(9), 150.0);
        const qint64 statement =
            stored_statement({{second.constData(), 500.0, "CR"}, {ninth.constData(), 150.0, "DR"}}, day(1),
                             first.addMonths(1).addDays(-1).toString(Qt::ISODate), 0, QString::fromLatin1(c.what));
        const qint64 line = line_id(statement, 0);

        reco_core::pairing_read_done = [&] { c.act(contested, line, other_book, day); };
        const AutoMatchResult r = reco->auto_match(statement);
        reco_core::pairing_read_done = nullptr;

        EXPECT_EQ(r, (AutoMatchResult{1, c.open_lines, c.open_books, 0})) << c.what;
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE bank_statement_line_id = ?"), {line}),
                  QVariant(qint64(c.open_lines ? 0 : 1)))
            << c.what;
        if (c.book_cleared_by_hand)
            EXPECT_EQ(book_line(contested).value(u"cleared_date"), QVariant(day(4))) << c.what;
        else if (scalar(QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE id = ?"), {contested}).toInt())
            EXPECT_TRUE(book_line(contested).is_null(u"cleared_date")) << c.what;
        const Row stated = stmt_line(line);
        EXPECT_EQ(stated.text(u"match_status"), c.open_lines ? QStringLiteral("UNMATCHED") : QStringLiteral("MANUAL_MATCHED"))
            << c.what;
        EXPECT_EQ(stated.value(u"matched_voucher_line_id"), c.open_lines ? QVariant() : QVariant(other_book)) << c.what;
        EXPECT_EQ(book_line(untouched).integer(u"bank_statement_line_id"), line_id(statement, 1)) << c.what;
        EXPECT_EQ(stmt_line(line_id(statement, 1)).text(u"match_status"), QStringLiteral("AUTO_MATCHED")) << c.what;
    }
}

// The pairs reach the writes folded into one number each, or as two where
// the ids are too large to fold: either way each line meets its own partner.
TEST_F(BankAutoMatchTest, EachLineMeetsItsPartnerWhetherTheIdsFoldTogetherOrNot)
{
    struct Case {
        const char* what;
        qint64 moved_by; // added to the statement lines' ids
    };
    const Case cases[] = {{"ids as the file gives them", 0}, {"ids too large to fold", qint64(1) << 62}};
    int month = 4;
    for (const Case& c : cases) {
        const QDate first(2024, month++, 1);
        const auto day = [&](int d) { return first.addDays(d - 1).toString(Qt::ISODate); };
        const QByteArray second = day(2).toLatin1(), ninth = day(9).toLatin1(), tenth = day(10).toLatin1();
        const qint64 in = receipt(day(2), 500.0);
        const qint64 out = payment(day(9), 150.0);
        const qint64 statement = stored_statement(
            {{second.constData(), 500.0, "CR"}, {ninth.constData(), 150.0, "DR"}, {tenth.constData(), 75.0, "DR"}},
            day(1), first.addMonths(1).addDays(-1).toString(Qt::ISODate), 0, QString::fromLatin1(c.what));
        exec("UPDATE bank_statement_lines SET id = id + ? WHERE statement_id = ?", {c.moved_by, statement});

        EXPECT_EQ(reco->auto_match(statement), (AutoMatchResult{2, 1, 0, 0})) << c.what;
        for (const auto& [index, book] : {std::pair{0, in}, std::pair{1, out}}) {
            const qint64 line = line_id(statement, index);
            EXPECT_EQ(book_line(book).integer(u"bank_statement_line_id"), line) << c.what;
            EXPECT_EQ(stmt_line(line).integer(u"matched_voucher_line_id"), book) << c.what;
        }
        EXPECT_EQ(stmt_line(line_id(statement, 2)).text(u"match_status"), QStringLiteral("UNMATCHED")) << c.what;
    }
}

TEST_F(BankAutoMatchTest, WithoutAUserNothingIsRecordedAsResolver)
{
    const qint64 book = receipt("2024-04-02", 500.0);
    const qint64 id = stored_statement({{"2024-04-02", 500.0, "CR"}});
    EXPECT_EQ(BankReconciler(session_for(Actor::books_owner())).auto_match(id).matched, 1);
    EXPECT_TRUE(stmt_line(line_id(id, 0)).is_null(u"resolved_by_user_id"));
    EXPECT_TRUE(book_line(book).is_null(u"cleared_by_user_id"));
}

TEST_F(BankAutoMatchTest, AStatementWithNothingOpenReportsItsCounts)
{
    receipt("2024-04-03", 75.0);
    const qint64 id = stored_statement({{"2024-04-02", 500.0, "CR"}});
    set_state(line_id(id, 0), "IGNORED");
    EXPECT_EQ(reco->auto_match(id), (AutoMatchResult{0, 0, 1, 0}));
}

// Each book line is dated by its own voucher whether the period's vouchers
// lie close together among the ids or far apart (many vouchers of other
// periods posted between them).
TEST_F(BankAutoMatchTest, PairsWhetherThePeriodsVouchersLieCloseOrFarApart)
{
    struct Shape {
        const char* why;
        int month;   // of 2024, the statement's
        int between; // vouchers of the next month posted between the two
    };
    const Shape shapes[] = {{"close together", 6, 0}, {"far apart", 8, 12}};
    for (const Shape& shape : shapes) {
        const QDate first_day(2024, shape.month, 1);
        const auto day = [&](int d) { return first_day.addDays(d - 1).toString(Qt::ISODate); };
        // Posted out of date order: the later day's voucher first.
        const qint64 late = payment(day(20), 77.0);
        for (int i = 0; i < shape.between; ++i)
            receipt(first_day.addMonths(1).addDays(i).toString(Qt::ISODate), 123.0);
        const qint64 early = receipt(day(3), 123.0);
        const QByteArray third = day(3).toLatin1(), twentieth = day(20).toLatin1();
        const qint64 statement = stored_statement({{third.constData(), 123.0, "CR"}, {twentieth.constData(), 77.0, "DR"}},
                                                  day(1), day(30), 0, QString::fromLatin1(shape.why));

        const AutoMatchResult r = reco->auto_match(statement);
        EXPECT_EQ(r.matched, 2) << shape.why;
        EXPECT_EQ(r.unmatched_book, 0) << shape.why;
        EXPECT_EQ(stmt_line(line_id(statement, 0)).integer(u"matched_voucher_line_id"), early) << shape.why;
        EXPECT_EQ(stmt_line(line_id(statement, 1)).integer(u"matched_voucher_line_id"), late) << shape.why;
    }
}

// The pairing costs the same few statements however many lines it pairs:
// the pairs are written together, not one line at a time.
TEST_F(BankAutoMatchTest, PairingManyLinesRunsNoMoreStatementsThanPairingOne)
{
    const auto statements_to_pair = [&](int lines, const QString& hash) {
        QVector<LineSpec> specs;
        QVector<QByteArray> dates;
        for (int i = 0; i < lines; ++i)
            dates.append(QStringLiteral("2024-04-%1").arg(1 + i, 2, 10, QLatin1Char('0')).toLatin1());
        for (int i = 0; i < lines; ++i) {
            receipt(QString::fromLatin1(dates[i]), 100.0 + lines);
            specs.append({dates[i].constData(), 100.0 + lines, "CR"});
        }
        const qint64 id = stored_statement(specs, QStringLiteral("2024-04-01"), QStringLiteral("2024-04-30"), 0, hash);
        const quint64 before = Database::statements_run_on_this_thread();
        EXPECT_EQ(reco->auto_match(id).matched, lines);
        return Database::statements_run_on_this_thread() - before;
    };
    const quint64 one = statements_to_pair(1, QStringLiteral("one"));
    EXPECT_EQ(statements_to_pair(25, QStringLiteral("many")), one);
}

// Every pair written lands on its own two rows: each paired book line gets
// its statement line's date and id, and no other book line is touched. The
// statement's order differs from the books' (ids posted out of date order),
// so a write that mixed up the two orders would clear the wrong lines.
TEST_F(BankAutoMatchTest, EachPairClearsExactlyItsOwnBookLine)
{
    struct Book {
        const char* name;
        const char* date;
        double amount;
        bool money_in;
    };
    const Book books[] = {
        {"late hundred", "2024-04-20", 100.0, true},
        {"early hundred", "2024-04-03", 100.0, true},
        {"middle hundred", "2024-04-11", 100.0, true},
        {"hundred paid out", "2024-04-07", 100.0, false},
        {"tie one", "2024-04-09", 250.0, true},
        {"tie two", "2024-04-09", 250.0, true},
        {"split part", "2024-04-15", 120.0, true},
        {"split rest", "2024-04-15", 180.0, true},
        {"cleared twin", "2024-04-13", 400.0, true},
        {"open twin", "2024-04-13", 400.0, true},
        {"cancelled twin", "2024-04-17", 500.0, true},
        {"live twin", "2024-04-17", 500.0, true},
        {"whole of two lines", "2024-04-22", 100.0, true},
        {"already matched", "2024-04-25", 75.0, false},
    };
    QHash<QString, qint64> id;
    for (const Book& b : books)
        id[QString::fromLatin1(b.name)] = b.money_in ? receipt(QString::fromLatin1(b.date), b.amount)
                                                     : payment(QString::fromLatin1(b.date), b.amount);
    reco->mark_book_line_cleared(id[QStringLiteral("cleared twin")], QStringLiteral("2024-04-14"));
    engine(clerk_id)->cancel_voucher(voucher_of(id[QStringLiteral("cancelled twin")]));
    const qint64 earlier = stored_statement({{"2024-04-25", 75.0, "DR"}}, QStringLiteral("2024-04-01"),
                                            QStringLiteral("2024-04-30"), 0, QStringLiteral("earlier"));
    reco->manual_match(line_id(earlier, 0), id[QStringLiteral("already matched")]);

    struct Case {
        const char* date;
        double amount;
        const char* sign;
        const char* book; // nullptr: stays open
    };
    const Case cases[] = {
        {"2024-04-03", 100.0, "CR", "early hundred"},
        {"2024-04-07", 100.0, "DR", "hundred paid out"},
        {"2024-04-09", 250.0, "CR", nullptr},  // two book lines tie
        {"2024-04-11", 100.0, "CR", "middle hundred"},
        {"2024-04-13", 400.0, "CR", "open twin"},
        {"2024-04-15", 300.0, "CR", nullptr},  // the sum of two book lines
        {"2024-04-17", 500.0, "CR", "live twin"},
        {"2024-04-20", 100.0, "CR", "late hundred"},
        {"2024-04-22", 60.0, "CR", nullptr},   // two statement lines, one book line
        {"2024-04-22", 40.0, "CR", nullptr},
        {"2024-04-25", 75.0, "DR", nullptr},   // its book line is another statement's
    };
    QVector<LineSpec> specs;
    for (const Case& c : cases)
        specs.append({c.date, c.amount, c.sign});
    const qint64 statement = stored_statement(specs);

    // The books' clearing columns as they must stand after the pairing.
    struct Clearing {
        QVariant date;
        QVariant link;
        QVariant by;
        bool operator==(const Clearing&) const = default;
    };
    const auto clearing_of = [&](qint64 book) {
        const Row r = book_line(book);
        return Clearing{r.value(u"cleared_date"), r.value(u"bank_statement_line_id"), r.value(u"cleared_by_user_id")};
    };
    QHash<qint64, Clearing> expected;
    for (const Book& b : books)
        expected[id[QString::fromLatin1(b.name)]] = clearing_of(id[QString::fromLatin1(b.name)]);
    for (int i = 0; i < int(std::size(cases)); ++i)
        if (cases[i].book)
            expected[id[QString::fromLatin1(cases[i].book)]] =
                Clearing{QString::fromLatin1(cases[i].date), line_id(statement, i), clerk_id};

    // A second run after undoing the first pairs the same lines again.
    for (const char* run : {"first run", "after undoing it"}) {
        const AutoMatchResult r = reco->auto_match(statement);
        EXPECT_EQ(r.matched, 6) << run;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const Row line = stmt_line(line_id(statement, i));
            const Case& c = cases[i];
            EXPECT_EQ(line.text(u"match_status"), c.book ? QStringLiteral("AUTO_MATCHED") : QStringLiteral("UNMATCHED"))
                << run << ": " << c.date << ' ' << c.amount;
            EXPECT_EQ(line.is_null(u"matched_voucher_line_id") ? 0 : line.integer(u"matched_voucher_line_id"),
                      c.book ? id[QString::fromLatin1(c.book)] : 0)
                << run << ": " << c.date << ' ' << c.amount;
        }
        for (const Book& b : books) {
            const qint64 book = id[QString::fromLatin1(b.name)];
            EXPECT_TRUE(clearing_of(book) == expected[book]) << run << ": " << b.name;
        }
        reco->unmatch_all_auto(statement);
    }
}

// The pairs' commit leaves its copy into the file to the background. A kill
// after the commit, before anything was copied, loses no pair: the log holds
// them, and the next open reads it. Without a kill the copy lands in the
// file behind the matcher, and the connection copies at its mark again.
TEST_F(BankAutoMatchTest, PairsHeldByTheLogAloneOutliveAKillAndReachTheFileBehindTheMatcher)
{
    const qint64 in = receipt(QStringLiteral("2024-04-02"), 500.0);
    const qint64 out = payment(QStringLiteral("2024-04-10"), 150.0);
    const qint64 statement = stored_statement({{"2024-04-02", 500.0, "CR"}, {"2024-04-10", 150.0, "DR"}});
    const QString path = db->path();
    const char* const pairs_sql =
        "SELECT COUNT(*) FROM bank_statement_lines s JOIN voucher_lines v ON v.id = s.matched_voucher_line_id "
        "WHERE s.match_status = 'AUTO_MATCHED' AND v.bank_statement_line_id = s.id AND v.cleared_date = s.txn_date";
    const auto pairs_now = [&] { return count(QString::fromLatin1(pairs_sql)); };
    db->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db->close_all();

    const kill_child::Outcome outcome = kill_child::run_killed_after(LONG_MAX, [&](const kill_child::Arm&) {
        const Database own = Database::at_path(path);
        // A reader that began before the match: no checkpoint copies past it.
        sqlite3* reader = nullptr;
        const char* const begin_reading = "BEGIN; SELECT COUNT(*) FROM voucher_lines;";
        if (sqlite3_open(QFile::encodeName(path).constData(), &reader) != SQLITE_OK
            || sqlite3_exec(reader, begin_reading, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("no reader");
        BankReconciler r(CompanySession(own, company).acting_for(clerk));
        if (r.auto_match(statement).matched != 2)
            throw std::runtime_error("the match paired other lines");
        // The background copy has run as far as it could; the child then
        // ends as a kill ends it.
        DeferredCheckpoint::wait_for(path);
    });
    ASSERT_EQ(outcome, kill_child::Outcome::finished);
    EXPECT_EQ(count_in_main_file(path, pairs_sql), 0) << "the kill was to come before any copy";
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    EXPECT_EQ(pairs_now(), 2);
    EXPECT_EQ(book_line(in).integer(u"bank_statement_line_id"), line_id(statement, 0));
    EXPECT_EQ(book_line(out).integer(u"bank_statement_line_id"), line_id(statement, 1));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    reco->unmatch_all_auto(statement);
    db->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_EQ(reco->auto_match(statement).matched, 2);
    DeferredCheckpoint::wait_for(path);
    EXPECT_EQ(count_in_main_file(path, pairs_sql), 2);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(), 1000);
}
