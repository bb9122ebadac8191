/*
 * Checks how bank statement lines are paired with book lines: which entries are offered as
 * candidates, what a one-to-one or a split match writes and refuses, and how unmatching, ignoring
 * and flagging undo it. The tests post vouchers and statements through the fixture, act through
 * reco and then read the stored rows back. A match lives in two places, the statement line's
 * status and matched_voucher_line_id and the book lines' cleared_date and bank_statement_line_id,
 * so both sides are examined. Where an operation must change nothing, books_state is taken after
 * the setup and compared again afterwards.
 */
#include "tests/core/reconciliation/bank_books_fixture.h"

#include <functional>

namespace {

using bank_reco::BankReconciler;

class BankMatchingTest : public BankBooksFixture {
protected:
    // Runs the candidate search on the hdfc ledger with a fixed tolerance of 1.0 and returns bare
    // ids in ascending order. The search itself answers by date, so sorting lets a test state
    // which lines are offered without also stating their order.
    QVector<qint64> candidate_ids(const QString& date, double amount, const char* sign, int days = 7,
                                  bool split = false)
    {
        QVector<qint64> out;
        for (const OpenBookLine& r : reco->candidate_book_lines(hdfc, date, amount, QString::fromLatin1(sign), days, 1.0, split))
            out << r.id;
        std::sort(out.begin(), out.end());
        return out;
    }
    // Takes the vector by value, so the caller's ids keep their order. That matters for a split,
    // where the first id passed is the one the statement line will name.
    static QVector<qint64> sorted(QVector<qint64> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Cancels the voucher behind a book line and leaves the line itself in place and uncleared. A
    // search or match that looked at voucher_lines alone would still accept it.
    void cancel_voucher_of(qint64 voucher_line_id)
    {
        exec(QStringLiteral("UPDATE vouchers SET is_cancelled = 1 WHERE id = (SELECT voucher_id FROM voucher_lines "
                            "WHERE id = ?)"),
             {voucher_line_id});
    }
    // What a refused operation must leave as it was.
    QString books_state() const
    {
        // Both queries read whole tables with no company filter, so a write to another company's
        // rows shows up too. The order by id makes two snapshots comparable as text, and the dates
        // and user ids bring out a changed stamp as well as a changed status.
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT id, match_status, matched_voucher_line_id, resolved_at, "
                                                       "resolved_by_user_id, notes FROM bank_statement_lines ORDER BY id"))
                                .rows())
            out << QStringList({r.text(u"id"), r.text(u"match_status"), r.text(u"matched_voucher_line_id"),
                                r.text(u"resolved_at"), r.text(u"resolved_by_user_id"), r.text(u"notes")})
                       .join(u'|');
        for (const Row& r : db->execute(QStringLiteral("SELECT id, cleared_date, bank_statement_line_id, "
                                                       "cleared_by_user_id FROM voucher_lines ORDER BY id"))
                                .rows())
            out << QStringList({r.text(u"id"), r.text(u"cleared_date"), r.text(u"bank_statement_line_id"),
                                r.text(u"cleared_by_user_id")})
                       .join(u'|');
        return out.join(u'\n');
    }
};

} // namespace

// The searches centre on 1000 at 2025-04-10. One to one spans 7 days each way, 04-03 to 04-17, and
// amounts from 999 to 1001: the 999.50 of 04-04 is in, while 998.99 and the 1000 of 04-02 are out.
TEST_F(BankMatchingTest, CandidatesLieInTheWindowOnTheMatchingSideUnclearedAndOfThisLedgerAndCompany)
{
    const qint64 near = receipt(QStringLiteral("2025-04-04"), 999.50);
    const qint64 too_small = receipt(QStringLiteral("2025-04-10"), 998.99);
    const qint64 too_early = receipt(QStringLiteral("2025-04-02"), 1000);
    const qint64 small = receipt(QStringLiteral("2025-04-20"), 12.5);
    const qint64 far = receipt(QStringLiteral("2025-05-08"), 300);
    const qint64 credit = payment(QStringLiteral("2025-04-10"), 1000);
    const qint64 cleared = receipt(QStringLiteral("2025-04-10"), 1000);
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-04-10' WHERE id = ?"), {cleared});
    const qint64 blank_cleared = receipt(QStringLiteral("2025-04-11"), 1000.5);
    // An empty cleared_date counts as uncleared, just like NULL, so this line is expected among
    // the candidates.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '' WHERE id = ?"), {blank_cleared});
    const qint64 cancelled = receipt(QStringLiteral("2025-04-10"), 1000);
    cancel_voucher_of(cancelled);
    // These two have a fitting date, side and amount, so nothing but the ledger or the company can
    // keep them out. Their ids are not kept, because the exact comparison below fails if either
    // appears.
    receipt(QStringLiteral("2025-04-10"), 1000, sbi);
    foreign_receipt(QStringLiteral("2025-04-10"), 1000);

    struct Case {
        const char* what;
        const char* sign;
        double amount;
        int days;
        bool split;
        QVector<qint64> expected;
    };
    // A statement CR is money in, which the books hold as a debit of the bank ledger, so CR finds
    // receipts and DR finds payments. For 0.5 the range starts at 0, and the payment's debit of
    // zero would fall inside it, so the side has to exclude it. In a split, 7 days become 14,
    // 03-27 to 04-24, which admits the 12.50 of 04-20. The 300 of 05-08 is 28 days off and needs
    // the 30-day window.
    const Case cases[] = {
        {"one to one, a receipt", "CR", 1000, 7, false, {near, blank_cleared}},
        {"one to one, a payment", "DR", 1000, 7, false, {credit}},
        {"a small line starts its range at 0 yet shows no credit", "CR", 0.5, 30, false, {}},
        {"split widens 7 days to 14 and takes every smaller debit", "CR", 1000, 7, true,
         {near, too_small, too_early, small, blank_cleared}},
        {"split keeps a wider window", "CR", 1000, 30, true, {near, too_small, too_early, small, far, blank_cleared}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(c.expected), candidate_ids(QStringLiteral("2025-04-10"), c.amount, c.sign, c.days, c.split))
            << c.what;

    // Days, tolerance and split are left to their defaults here, and the answer is again the two
    // lines of the first case.
    const QVector<Row> rows = reco->candidate_book_lines(hdfc, QStringLiteral("2025-04-10"), 1000, QStringLiteral("CR"));
    ASSERT_EQ(2, rows.size());
    EXPECT_EQ(QStringLiteral("2025-04-04"), rows[0].text(u"voucher_date")) << "earliest first";
    // Compares the whole column list in order, so a column added, dropped or moved in the search
    // result fails here.
    EXPECT_EQ(QStringList({"id", "voucher_date", "voucher_number", "voucher_type", "narration", "dr_amount", "cr_amount"}),
              rows[0].keys());
    // A date in another format is refused with a message. An empty result would look the same as
    // having no candidates.
    EXPECT_NE(QString(), user_error_of([&] {
                  reco->candidate_book_lines(hdfc, QStringLiteral("10/04/2025"), 1000, QStringLiteral("CR"));
              }));
}

TEST_F(BankMatchingTest, SplitMatchClearsEveryChosenLineAndNamesTheFirst)
{
    // 400 and 600.50 come to 1000.50, half a unit over the bank line, and the default tolerance
    // accepts that.
    const qint64 a = receipt(QStringLiteral("2025-04-08"), 400);
    const qint64 b = receipt(QStringLiteral("2025-04-09"), 600.50);
    const qint64 line = line_ids(statement({{"2025-04-10", 1000, "CR", "NEFT SETTLEMENT"}})).first();

    // b goes first although a was posted earlier and has the older date, so the named line shows
    // the order passed in and not a sort.
    reco->manual_match_many(line, {b, a});

    const Row s = stmt_line(line);
    EXPECT_EQ(QStringLiteral("MANUAL_MATCHED"), s.text(u"match_status"));
    EXPECT_EQ(b, s.integer(u"matched_voucher_line_id"));
    EXPECT_EQ(clerk.user_id, s.integer(u"resolved_by_user_id"));
    EXPECT_FALSE(s.text(u"resolved_at").isEmpty());
    for (qint64 id : {a, b}) {
        const Row l = book_line(id);
        // Both entries take the date of the statement line, not their voucher dates of 04-08 and
        // 04-09.
        EXPECT_EQ(QStringLiteral("2025-04-10"), l.text(u"cleared_date"));
        EXPECT_EQ(line, l.integer(u"bank_statement_line_id"));
        EXPECT_EQ(clerk.user_id, l.integer(u"cleared_by_user_id"));
    }
}

TEST_F(BankMatchingTest, SplitTotalsAreWeighedInCentsSoExactlyTheToleranceMatches)
{
    // 400.10 + 600.20 adds up to a hair over 1000.30 in binary.
    struct Case {
        double bank_amount;
        double tolerance;
        const char* refusal;
    };
    // In cents the two entries make 40010 + 60020 = 100030. Against 99930 or 100130 the gap is
    // 100, exactly the tolerance, and passes; against 99929 it is 101 and is refused. With a
    // tolerance of 0, 100030 passes and 100031 does not.
    const Case cases[] = {
        {999.30, 1.0, nullptr},
        {1001.30, 1.0, nullptr},
        {999.29, 1.0,
         "Selected entries total \u00A4 1,000.30, but the bank line is \u00A4 999.29. Pick entries whose total "
         "matches the bank amount (within \u00A4 1.00)."},
        {1000.30, 0.0, nullptr},
        {1000.31, 0.0,
         "Selected entries total \u00A4 1,000.30, but the bank line is \u00A4 1,000.31. Pick entries whose total "
         "matches the bank amount (within \u00A4 0.00)."},
    };
    for (const Case& c : cases) {
        // Each round needs a fresh pair, because entries matched in an earlier round are tied to
        // that round's bank line and would be refused as taken.
        const qint64 a = receipt(QStringLiteral("2025-04-08"), 400.10);
        const qint64 b = receipt(QStringLiteral("2025-04-09"), 600.20);
        const qint64 line = line_ids(statement({{"2025-04-10", c.bank_amount, "CR"}})).first();
        if (c.refusal) {
            EXPECT_EQ(in_currency(QString::fromUtf8(c.refusal)),
                      user_error_of([&] { reco->manual_match_many(line, {a, b}, c.tolerance); }));
            // A refusal must leave nothing behind on either side: the line is still open and no
            // book line points at it.
            EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(line).text(u"match_status"));
            EXPECT_TRUE(cleared_by(line).isEmpty());
        } else {
            reco->manual_match_many(line, {a, b}, c.tolerance);
            EXPECT_EQ(sorted({a, b}), cleared_by(line)) << c.bank_amount << " within " << c.tolerance;
        }
    }
}

TEST_F(BankMatchingTest, SplitAndOneToOneRefuseBookLinesTheyMayNotTakeAndWriteNothing)
{
    const qint64 a = receipt(QStringLiteral("2025-04-08"), 400);
    const qint64 b = receipt(QStringLiteral("2025-04-09"), 600);
    const qint64 wrong_side = payment(QStringLiteral("2025-04-09"), 600);
    const qint64 other_ledger = receipt(QStringLiteral("2025-04-09"), 600, sbi);
    const qint64 other_company_line = foreign_receipt(QStringLiteral("2025-04-09"), 600);
    const qint64 cancelled = receipt(QStringLiteral("2025-04-09"), 600);
    cancel_voucher_of(cancelled);
    const auto lines = line_ids(statement({{"2025-04-10", 1000, "CR"}, {"2025-04-11", 600, "CR"}}));
    const qint64 line = lines[0];
    // Takes b for another bank line, which sets up the last case. The snapshot is taken after
    // this, so this match is part of the state that must be kept.
    reco->manual_match(lines[1], b);

    const QString not_loaded = QStringLiteral("One or more ledger entries could not be loaded.");
    const QString taken = QStringLiteral("One of the chosen ledger entries is already matched to a different bank line.");
    struct Case {
        const char* what;
        qint64 statement_line;
        QVector<qint64> book;
        QString refusal;
    };
    const Case cases[] = {
        {"no entry", line, {}, QStringLiteral("Pick at least one ledger entry to match.")},
        {"an unknown statement line", 999999, {a}, QStringLiteral("Statement line not found.")},
        {"an entry twice", line, {a, a}, not_loaded},
        {"an unknown entry", line, {a, 999999}, not_loaded},
        {"an entry on the other side", line, {a, wrong_side}, not_loaded},
        {"an entry of another bank ledger", line, {a, other_ledger}, not_loaded},
        {"an entry of another company", line, {a, other_company_line}, not_loaded},
        {"an entry of a cancelled voucher", line, {a, cancelled}, not_loaded},
        {"an entry matched to another bank line", line, {a, b}, taken},
    };
    const QString before = books_state();
    for (const Case& c : cases) {
        // A tolerance of 1000 keeps the total from deciding: {a, a} comes to 800 against a bank
        // line of 1000, yet the message has to be about the entries.
        EXPECT_EQ(c.refusal, user_error_of([&] { reco->manual_match_many(c.statement_line, c.book, 1000); }))
            << "split: " << c.what;
        // The one-to-one form of the cases whose second entry is the bad one.
        if (c.book.size() == 2 && c.book[0] == a && c.book[1] != a)
            EXPECT_EQ(c.refusal, user_error_of([&] { reco->manual_match(c.statement_line, c.book[1]); }))
                << "one to one: " << c.what;
        EXPECT_EQ(before, books_state()) << c.what;
    }
}

TEST_F(BankMatchingTest, AnotherCompanysStatementLineIsNotFound)
{
    // The same clerk in a session of the other company, needed to enter a statement there. The
    // line is therefore real and open in its own company, and just reco must not find it.
    BankReconciler theirs(session_for(clerk, other_company));
    const qint64 their_book = foreign_receipt(QStringLiteral("2025-04-10"), 100);
    const qint64 their_line = line_ids(statement({{"2025-04-10", 100, "CR"}}, other_bank, {}, &theirs)).first();
    const QString before = books_state();

    EXPECT_EQ(QStringLiteral("Statement line not found."),
              user_error_of([&] { reco->manual_match(their_line, their_book); }));
    EXPECT_EQ(QStringLiteral("Statement line not found."),
              user_error_of([&] { reco->manual_match_many(their_line, {their_book}); }));
    // Matching reports a foreign line as an error, whereas these calls pass over it silently and
    // the bulk undo counts 0. The snapshot covers both companies, so it shows that none of them
    // wrote.
    reco->unmatch(their_line);
    reco->mark_ignored(their_line, QStringLiteral("not ours"));
    reco->flag(their_line, QStringLiteral("not ours"));
    reco->mark_book_line_cleared(their_book, QStringLiteral("2025-04-30"));
    EXPECT_EQ(0, reco->unmatch_all_auto(stmt_line(their_line).integer(u"statement_id")));
    EXPECT_EQ(before, books_state());
}

TEST_F(BankMatchingTest, MatchingAgainReleasesTheLinesOfTheEarlierMatch)
{
    const qint64 first = receipt(QStringLiteral("2025-04-10"), 500);
    const qint64 second = receipt(QStringLiteral("2025-04-10"), 500);
    const qint64 third = receipt(QStringLiteral("2025-04-11"), 200);
    const qint64 line = line_ids(statement({{"2025-04-10", 500, "CR"}})).first();

    reco->manual_match(line, first);
    // A matched line may be matched anew. The earlier entry has to be released in the same call,
    // or it would stay cleared against a line that no longer names it.
    reco->manual_match(line, second);
    EXPECT_EQ(QVector<qint64>{second}, cleared_by(line));
    EXPECT_TRUE(book_line(first).is_null(u"cleared_date"));
    EXPECT_TRUE(book_line(first).is_null(u"cleared_by_user_id"));

    // One to one does not weigh the amount.
    reco->manual_match(line, third);
    EXPECT_EQ(QVector<qint64>{third}, cleared_by(line));
    EXPECT_EQ(third, stmt_line(line).integer(u"matched_voucher_line_id"));

    // The two entries come to 1000 against a bank line of 500, a gap of 500, so a tolerance of 600
    // is passed to get through the total check. Both were released by the rematches above and can
    // be taken again.
    reco->manual_match_many(line, {first, second}, 600);
    EXPECT_EQ(sorted({first, second}), cleared_by(line));
    EXPECT_TRUE(book_line(third).is_null(u"bank_statement_line_id"));
}

TEST_F(BankMatchingTest, UnmatchReleasesEveryLineOfASplitAndIgnoresUnknownLines)
{
    const qint64 a = receipt(QStringLiteral("2025-04-08"), 400);
    const qint64 b = receipt(QStringLiteral("2025-04-09"), 600);
    const qint64 line = line_ids(statement({{"2025-04-10", 1000, "CR"}})).first();
    reco->manual_match_many(line, {a, b});
    reco->flag(line, QStringLiteral("check")); // notes survive an unmatch
    // Flagging released a and b, so the split has to be made again before it can be undone. The
    // note is still there at the end, which shows that rematching keeps it as well.
    reco->manual_match_many(line, {a, b});

    reco->unmatch(line);
    const Row s = stmt_line(line);
    EXPECT_EQ(QStringLiteral("UNMATCHED"), s.text(u"match_status"));
    EXPECT_TRUE(s.is_null(u"matched_voucher_line_id"));
    // The time and the user of the resolution go together with the match, while the note stays.
    EXPECT_TRUE(s.is_null(u"resolved_at"));
    EXPECT_TRUE(s.is_null(u"resolved_by_user_id"));
    EXPECT_EQ(QStringLiteral("check"), s.text(u"notes"));
    for (qint64 id : {a, b}) {
        EXPECT_TRUE(book_line(id).is_null(u"cleared_date"));
        EXPECT_TRUE(book_line(id).is_null(u"bank_statement_line_id"));
    }
    const QString before = books_state();
    // For unmatch an id without a row is no error, unlike for the match calls, and both tables
    // stay as they were.
    reco->unmatch(999999);
    EXPECT_EQ(before, books_state());
}

TEST_F(BankMatchingTest, UnmatchAllAutoUndoesOnlyAutomaticMatches)
{
    QVector<qint64> book;
    // Receipts of 100 to 500 on the first five days run in step with the statement lines below, so
    // book[i] belongs to lines[i]. The date pattern supplies the leading zero itself and works for
    // one-digit days.
    for (int day = 1; day <= 5; ++day)
        book << receipt(QStringLiteral("2025-04-0%1").arg(day), 100 * day);
    const auto lines = line_ids(statement({{"2025-04-01", 100, "CR"},
                                           {"2025-04-02", 200, "CR"},
                                           {"2025-04-03", 300, "CR"},
                                           {"2025-04-04", 400, "CR"},
                                           {"2025-04-05", 500, "CR"}}));
    // The fixture writes the automatic state directly, without a matching run, so exactly these
    // three lines carry it and the expected count is known.
    for (int i = 0; i < 3; ++i)
        set_state(lines[i], QStringLiteral("AUTO_MATCHED"), book[i]);
    reco->manual_match(lines[3], book[3]);
    reco->manual_match(lines[4], book[4]);
    const qint64 statement_id = stmt_line(lines[0]).integer(u"statement_id");

    EXPECT_EQ(3, reco->unmatch_all_auto(statement_id));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(lines[i]).text(u"match_status"));
        EXPECT_TRUE(book_line(book[i]).is_null(u"cleared_date"));
    }
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(QStringLiteral("MANUAL_MATCHED"), stmt_line(lines[i]).text(u"match_status"));
        EXPECT_EQ(QVector<qint64>{book[i]}, cleared_by(lines[i]));
    }
    // The first call left no automatic match on the statement, so repeating it finds nothing to
    // undo and returns 0.
    EXPECT_EQ(0, reco->unmatch_all_auto(statement_id));
}

TEST_F(BankMatchingTest, ABookLineClearedByHandStaysClearedAndLeavesTheCandidates)
{
    const qint64 cheque = payment(QStringLiteral("2025-04-28"), 750);
    const qint64 line = line_ids(statement({{"2025-04-28", 750, "DR"}})).first();
    const qint64 statement_id = stmt_line(line).integer(u"statement_id");

    // Clears the entry on a given date without any statement line, so bank_statement_line_id stays
    // null. That missing link is what tells a clearing by hand from a match.
    reco->mark_book_line_cleared(cheque, QStringLiteral("2025-04-30"));
    const Row l = book_line(cheque);
    EXPECT_EQ(QStringLiteral("2025-04-30"), l.text(u"cleared_date"));
    EXPECT_EQ(clerk.user_id, l.integer(u"cleared_by_user_id"));
    EXPECT_TRUE(l.is_null(u"bank_statement_line_id"));
    EXPECT_TRUE(candidate_ids(QStringLiteral("2025-04-28"), 750, "DR").isEmpty());

    // The bank line has the cheque's date and amount but no link to it, so undoing by line or by
    // whole statement must not reach the cheque.
    reco->unmatch(line);
    reco->unmatch_all_auto(statement_id);
    EXPECT_EQ(QStringLiteral("2025-04-30"), book_line(cheque).text(u"cleared_date"));
    EXPECT_NE(QString(), user_error_of([&] { reco->mark_book_line_cleared(cheque, QStringLiteral("30.04.2025")); }));
}

TEST_F(BankMatchingTest, IgnoringAndFlaggingStampTheLineWithTheirNotes)
{
    const auto lines = line_ids(statement({{"2025-04-01", 10, "DR"},
                                           {"2025-04-02", 20, "DR"},
                                           {"2025-04-03", 30, "DR"},
                                           {"2025-04-04", 40, "DR"},
                                           {"2025-04-05", 50, "DR"}}));
    reco->mark_ignored(lines[0]);
    EXPECT_TRUE(stmt_line(lines[0]).is_null(u"notes")) << "an empty note is no note when ignoring";
    // A null QString is passed, and the column must still end up empty instead of NULL, unlike
    // with the ignore above.
    reco->flag(lines[1], QString());
    EXPECT_FALSE(stmt_line(lines[1]).is_null(u"notes")) << "a flag keeps even an empty note";
    EXPECT_EQ(QString(), stmt_line(lines[1]).text(u"notes"));
    EXPECT_EQ(QStringLiteral("FLAGGED"), stmt_line(lines[1]).text(u"match_status"));
    EXPECT_EQ(clerk.user_id, stmt_line(lines[1]).integer(u"resolved_by_user_id"));

    EXPECT_EQ(0, reco->bulk_ignore({}, QStringLiteral("none")));
    // Every id asked counts, found or not; an ignored line is stamped again.
    EXPECT_EQ(4, reco->bulk_ignore({lines[0], lines[2], lines[3], 999999}, QStringLiteral("bank fees")));
    // lines[0] was ignored above without a note, so finding the new note on it shows that the
    // second call overwrote the first.
    for (qint64 id : {lines[0], lines[2], lines[3]}) {
        const Row s = stmt_line(id);
        EXPECT_EQ(QStringLiteral("IGNORED"), s.text(u"match_status"));
        EXPECT_EQ(QStringLiteral("bank fees"), s.text(u"notes"));
        EXPECT_EQ(clerk.user_id, s.integer(u"resolved_by_user_id"));
    }
    EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(lines[4]).text(u"match_status"));
}

TEST_F(BankMatchingTest, IgnoringOrFlaggingAMatchedLineReleasesItsBookLines)
{
    // Three ways of setting a line aside go through the same checks, because each has to release
    // the whole split and not just the entry the line names.
    const std::function<void(BankReconciler&, qint64)> set_aside[] = {
        [&](BankReconciler& r, qint64 id) { r.mark_ignored(id, QStringLiteral("dup")); },
        [&](BankReconciler& r, qint64 id) { EXPECT_EQ(1, r.bulk_ignore({id})); },
        [&](BankReconciler& r, qint64 id) { r.flag(id, QStringLiteral("ask the bank")); },
    };
    for (const auto& op : set_aside) {
        const qint64 a = receipt(QStringLiteral("2025-04-08"), 40);
        const qint64 b = receipt(QStringLiteral("2025-04-09"), 60);
        const qint64 line = line_ids(statement({{"2025-04-10", 100, "CR"}})).first();
        reco->manual_match_many(line, {a, b});

        op(*reco, line);
        EXPECT_TRUE(cleared_by(line).isEmpty());
        for (qint64 id : {a, b}) {
            EXPECT_TRUE(book_line(id).is_null(u"cleared_date"));
            EXPECT_TRUE(book_line(id).is_null(u"cleared_by_user_id"));
        }
        EXPECT_TRUE(stmt_line(line).is_null(u"matched_voucher_line_id"));
        // The released lines are candidates again.
        const QVector<qint64> candidates = candidate_ids(QStringLiteral("2025-04-10"), 100, "CR", 7, true);
        // Split mode is needed, since 40 and 60 lie far below 100 and a one-to-one search would
        // not list them. The check is for presence, not equality: receipts of earlier rounds are
        // released too and lie in the same window, so the third round sees six.
        EXPECT_TRUE(candidates.contains(a) && candidates.contains(b));
    }
}

TEST_F(BankMatchingTest, EveryWriteNeedsTheRightToEditAccounts)
{
    // The entry and the line agree in date, amount and side, so a match between them would succeed
    // for a user with the right.
    const qint64 a = receipt(QStringLiteral("2025-04-10"), 100);
    const auto lines = line_ids(statement({{"2025-04-10", 100, "CR"}}));
    const qint64 statement_id = stmt_line(lines[0]).integer(u"statement_id");
    BankReconciler as_viewer(session_for(viewer));
    const std::function<void()> writes[] = {
        [&] { as_viewer.manual_match(lines[0], a); },
        [&] { as_viewer.manual_match_many(lines[0], {a}); },
        [&] { as_viewer.unmatch(lines[0]); },
        [&] { as_viewer.unmatch_all_auto(statement_id); },
        [&] { as_viewer.mark_book_line_cleared(a, QStringLiteral("2025-04-30")); },
        [&] { as_viewer.mark_ignored(lines[0]); },
        [&] { as_viewer.bulk_ignore(lines); },
        [&] { as_viewer.flag(lines[0], QStringLiteral("x")); },
    };
    const QString before = books_state();
    // Calls that would find nothing to undo here, such as unmatch on an open line, must be refused
    // as well. The right therefore has to be checked before the state of the line.
    for (const auto& write : writes)
        EXPECT_EQ(QStringLiteral("You do not have permission to reconcile bank statements."), user_error_of(write));
    EXPECT_EQ(before, books_state());
}
