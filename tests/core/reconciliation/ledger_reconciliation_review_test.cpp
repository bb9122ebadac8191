// Vouchers for party statement lines, the review lists, the book balance,
// finalising, history, deleting a statement and where the next period starts.

#include "core/platform/date_format.h"
#include "tests/core/reconciliation/party_reco_fixture.h"

namespace {

// Drives the reconciler through whole workflows on a small set of books: entries are posted to a
// party ledger, a CSV statement is imported, its lines are resolved by one of several roads, and
// the stored rows are read back. The helpers here supply balanced fee vouchers, find the voucher
// line that a statement line should link to, and count vouchers so that a refused call can be
// shown to have posted nothing. The tests check links from both sides, on the statement line and
// on the voucher line.
class PartyReviewTest : public PartyRecoFixture {
protected:
    // Counts the whole table, with no filter on company or on cancelled vouchers, so tests take
    // the figure before a step and compare it afterwards. A voucher left behind by a failed link
    // would show up as one more.
    qint64 vouchers() const { return count(QStringLiteral("SELECT COUNT(*) FROM vouchers")); }
    // Debits rent and credits the party with the same amount, so the draft balances. A party of 0
    // stands for the fixture's debtor.
    VoucherDraft fee(const QString& date, double amount, qint64 party = 0) const
    {
        return draft(voucher_type::JOURNAL, date, {dr(rent, amount), cr(party ? party : debtor, amount)});
    }
    // MIN(id) picks the first line the voucher has on the ledger, which is the one that linking is
    // expected to choose when there are several. A party of 0 means the debtor here too.
    qint64 party_line_of(qint64 voucher_id, qint64 party = 0) const
    {
        return scalar(QStringLiteral("SELECT MIN(id) FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                      {voucher_id, party ? party : debtor})
            .toLongLong();
    }
};

} // namespace

TEST_F(PartyReviewTest, AVoucherForALineIsPostedAndLinkedTogether)
{
    // Both charges sit in the last CSV column, the statement's credit side. The vouchers in this
    // test credit the debtor instead, and the links are still expected: the amount and side of the
    // voucher are not what decides them.
    const qint64 st = import(csv("fees.csv", {"12/05/2024,Late fee,LF-1,,75.00", "13/05/2024,Interest,IN-1,,20"}));
    const QVector<qint64> lines = line_ids(st);
    // A voucher with two lines on the party: the first is linked, whatever
    // the voucher's own date.
    VoucherDraft d = fee("2024-05-15", 75);
    // Still balanced, 75 against 50 + 25, but neither party line equals the statement's 75 by
    // itself.
    d.lines = {dr(rent, 75), cr(debtor, 50), cr(debtor, 25)};
    const PostedVoucher v = reco->create_voucher_for_line(lines[0], debtor, d);
    const qint64 first = party_line_of(v.voucher_id);
    const Row l = line_row(lines[0]);
    EXPECT_EQ(l.text(u"match_status"), QStringLiteral("VOUCHER_CREATED"));
    EXPECT_EQ(l.integer(u"matched_voucher_line_id"), first);
    EXPECT_EQ(l.integer(u"resolved_by_user_id"), CLERK_ID);
    const Row e = entry_row(first);
    // The clearing date is the statement line's 12 May, not the voucher's 15 May.
    EXPECT_EQ(e.text(u"party_cleared_date"), QStringLiteral("2024-05-12"));
    EXPECT_EQ(e.integer(u"ledger_statement_line_id"), lines[0]);
    EXPECT_EQ(e.integer(u"party_cleared_by_user_id"), CLERK_ID);
    // The 25 line stays unlinked: one statement line takes one line of the voucher, even when it
    // has more on the same party.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE voucher_id = ? AND "
                                   "ledger_statement_line_id IS NOT NULL"),
                    {v.voucher_id}),
              1);

    // A voucher posted in the form is linked the same way.
    const PostedVoucher posted = engine()->post(fee("2024-05-13", 20));
    reco->link_voucher_to_stmt_line(lines[1], posted.voucher_id, debtor);
    EXPECT_EQ(status(lines[1]), QStringLiteral("VOUCHER_CREATED"));
    EXPECT_EQ(link_of(party_line_of(posted.voucher_id)), lines[1]);
    // It counts as matched in the review.
    EXPECT_EQ(ids_of(reco->matched_lines(st)), lines);
}

TEST_F(PartyReviewTest, NoSecondVoucherAndNothingPostedWhenTheLineCannotTakeOne)
{
    const qint64 other_company = new_company(QStringLiteral("Other CHS"));
    const qint64 st = import(csv("a.csv", {"12/05/2024,Late fee,LF-1,,75.00", "13/05/2024,Dup,D,,20"}));
    const qint64 other_st = import(csv("b.csv", {"14/05/2024,Fee,F,,30"}), ledger_reco::MIRROR, debtor2);
    const QVector<qint64> lines = line_ids(st);
    // These two calls put the first line in a resolved state by voucher and the second by
    // ignoring, the two states the first cases need. The voucher count is taken after them, so it
    // already includes the one posted here.
    reco->create_voucher_for_line(lines[0], debtor, fee("2024-05-12", 75));
    reco->mark_ignored(lines[1]);
    const qint64 before = vouchers();
    // A real voucher with a line on the debtor, so that a refusal to link it can only come from
    // the statement line.
    const PostedVoucher elsewhere = engine()->post(fee("2024-05-20", 75));

    struct Case {
        const char* name;
        qint64 line;
        qint64 ledger;
        QString error;
    };
    // The errors name the line by its id and ISO date, although the CSV gives the date as
    // 12/05/2024. A line from another ledger's statement gets the same answer as an id that does
    // not exist.
    const Case cases[] = {
        {"already resolved by a voucher", lines[0], debtor, QStringLiteral("Line %1 (2024-05-12): already resolved.").arg(lines[0])},
        {"ignored", lines[1], debtor, QStringLiteral("Line %1 (2024-05-13): already resolved.").arg(lines[1])},
        {"unknown line", 999999, debtor, "Statement line not found."},
        {"a line of another ledger's statement", line_ids(other_st)[0], debtor, "Statement line not found."},
    };
    // The same clerk, but in a session on another company: company scope alone must hide the line.
    LedgerReconciler theirs(session_for(clerk, other_company));
    for (const Case& c : cases) {
        // Each case goes down both roads, posting a new voucher and linking an existing one, and
        // both must refuse with the same words.
        EXPECT_EQ(user_error_of([&] { reco->create_voucher_for_line(c.line, c.ledger, fee("2024-05-12", 75)); }),
                  c.error)
            << c.name;
        EXPECT_EQ(user_error_of([&] { reco->link_voucher_to_stmt_line(c.line, elsewhere.voucher_id, c.ledger); }),
                  c.error)
            << c.name;
    }
    // The line is already resolved, yet the other company is told that it is not found, so the
    // message gives away nothing about its state.
    EXPECT_EQ(user_error_of([&] { theirs.create_voucher_for_line(lines[0], debtor, fee("2024-05-12", 75)); }),
              QStringLiteral("Statement line not found."));
    EXPECT_EQ(vouchers(), before + 1) << "only the voucher posted elsewhere";
    // The refused links left no trace on the voucher line either.
    EXPECT_EQ(link_of(party_line_of(elsewhere.voucher_id)), 0);
}

TEST_F(PartyReviewTest, AVoucherThatCannotBeLinkedIsNotLeftPosted)
{
    const qint64 st = import(csv("a.csv", {"12/05/2024,Late fee,LF-1,,75.00"}));
    const qint64 line = line_ids(st)[0];
    const qint64 before = vouchers();
    // No line on the party ledger: posted and rolled back with the link.
    EXPECT_EQ(user_error_of([&] {
                  // The draft balances and would post by itself; only the missing party line stops
                  // it. That is why the voucher count further down matters: it shows that the
                  // posting was undone.
                  reco->create_voucher_for_line(line, debtor, draft(voucher_type::JOURNAL, "2024-05-12",
                                                                    {dr(rent, 75), cr(salary, 75)}));
              }),
              QStringLiteral("The voucher has no line on the ledger being reconciled, so it cannot be linked to the "
                             "statement line; nothing was posted."));
    // A refused draft posts nothing either.
    EXPECT_FALSE(validation_errors_of([&] {
                     // 75 against 70 does not balance, so this fails as a validation error on the
                     // draft and not as a user error about the link.
                     reco->create_voucher_for_line(line, debtor, draft(voucher_type::JOURNAL, "2024-05-12",
                                                                       {dr(rent, 75), cr(debtor, 70)}));
                 }).isEmpty());
    // Posted on its own beforehand, so the refused link must leave this voucher in place. It
    // accounts for the one extra voucher in the count below.
    const PostedVoucher elsewhere = engine()->post(draft(voucher_type::JOURNAL, "2024-05-12", {dr(rent, 5), cr(salary, 5)}));
    EXPECT_EQ(user_error_of([&] { reco->link_voucher_to_stmt_line(line, elsewhere.voucher_id, debtor); }),
              QStringLiteral("Posted voucher %1 has no line for ledger %2 — cannot link.")
                  .arg(elsewhere.voucher_id)
                  .arg(debtor));
    EXPECT_EQ(vouchers(), before + 1);
    EXPECT_EQ(status(line), QStringLiteral("UNMATCHED"));
    // Posting needs the permission too, and is refused before anything.
    const Actor viewer{CLERK_ID, QStringLiteral("viewer"), {QStringLiteral("view_accounts")}};
    const QString refused = QStringLiteral("You do not have permission to reconcile party statements.");
    LedgerReconciler as_viewer(session_for(viewer));
    EXPECT_EQ(user_error_of([&] { as_viewer.create_voucher_for_line(line, debtor, fee("2024-05-12", 75)); }), refused);
    EXPECT_EQ(user_error_of([&] { as_viewer.link_voucher_to_stmt_line(line, elsewhere.voucher_id, debtor); }), refused);
    EXPECT_EQ(vouchers(), before + 1);
}

TEST_F(PartyReviewTest, ReviewListsSnapshotAndImportsCountEveryState)
{
    // 3 auto-matched, 1 voucher-created, 2 unmatched, 1 flagged, 1 ignored.
    for (int day = 1; day <= 3; ++day)
        post_party(QStringLiteral("2024-05-0%1").arg(day), 0, 100 * day);
    // Dated after the statement's last line on 8 May: it must show up in the list for the whole
    // month but stay out of the snapshot.
    const qint64 open_entry = post_party(QStringLiteral("2024-05-20"), 999, 0);
    const qint64 st = import(csv("s.csv", {"01/05/2024,a,,100,", "02/05/2024,b,,200,", "03/05/2024,c,,300,",
                                           "04/05/2024,d,,,40", "05/05/2024,e,,50,", "06/05/2024,f,,60,",
                                           "07/05/2024,g,,70,", "08/05/2024,h,,80,"},
                             "Closing Balance 1234.5\n"));
    const QVector<qint64> lines = line_ids(st);
    ASSERT_EQ(reco->auto_match(st).matched, 3);
    // The statement credits 40, so the mirrored voucher debits the debtor by 40. This also gives
    // the book balance its only debit up to 8 May.
    reco->create_voucher_for_line(lines[3], debtor, draft(voucher_type::JOURNAL, "2024-05-04", {dr(debtor, 40), cr(sales, 40)}));
    reco->flag(lines[6], QStringLiteral("ask"));
    reco->mark_ignored(lines[7], QStringLiteral("dup"));

    const QVector<Row> matched = reco->matched_lines(st);
    EXPECT_EQ(ids_of(matched), (QVector<qint64>{lines[0], lines[1], lines[2], lines[3]}));
    // Compares names and order of the columns, so adding, dropping or moving one in the query
    // fails here. The same holds for the other key lists in this test.
    EXPECT_EQ(matched[0].keys(), (QStringList{"id", "txn_date", "amount", "sign", "narration", "reference", "match_status",
                                              "matched_voucher_line_id", "voucher_number", "voucher_type"}));
    EXPECT_EQ(matched[3].text(u"voucher_type"), QStringLiteral("JOURNAL"));
    const QVector<Row> open = reco->unmatched_statement_lines(st);
    // A flagged line stays open for review, with its note, while an ignored one moves to its own
    // list.
    EXPECT_EQ(ids_of(open), (QVector<qint64>{lines[4], lines[5], lines[6]}));
    EXPECT_EQ(open[2].text(u"notes"), QStringLiteral("ask"));
    const QVector<Row> ignored = reco->ignored_statement_lines(st);
    EXPECT_EQ(ids_of(ignored), (QVector<qint64>{lines[7]}));
    EXPECT_FALSE(ignored[0].has(u"match_status"));
    EXPECT_EQ(ids_of(reco->unmatched_book_lines(debtor, "2024-05-01", "2024-05-31")), (QVector<qint64>{open_entry}));
    // The range ends a day before the open entry, so the upper date bound is what empties the
    // list.
    EXPECT_TRUE(reco->unmatched_book_lines(debtor, "2024-05-01", "2024-05-19").isEmpty());

    const qint64 snap = reco->finalise(st);
    const Row r = *db->execute(QStringLiteral("SELECT * FROM ledger_reconciliations WHERE id = ?"), {snap}).fetchone();
    EXPECT_EQ(r.integer(u"company_id"), company);
    EXPECT_EQ(r.integer(u"ledger_id"), debtor);
    EXPECT_EQ(r.integer(u"statement_id"), st);
    // The import gave no period, and the snapshot takes the date of the last statement line, 8
    // May.
    EXPECT_EQ(r.text(u"as_of_date"), QStringLiteral("2024-05-08"));
    // Book on 8 May: credits 600, debit 40; the entry of 20 May is later.
    EXPECT_DOUBLE_EQ(r.real(u"book_balance"), -560.0);
    EXPECT_DOUBLE_EQ(r.real(u"statement_balance"), 1234.5);
    // Three matched automatically plus the one resolved by a voucher.
    EXPECT_EQ(r.integer(u"matched_count"), 4);
    // The snapshot counts whatever is not matched: two unmatched, one flagged and one ignored. The
    // import list below splits the same four lines into 2 unmatched and 2 resolved otherwise.
    EXPECT_EQ(r.integer(u"unmatched_stmt_count"), 4);
    // The open entry of 20 May lies after the snapshot's date, so it is not counted.
    EXPECT_EQ(r.integer(u"unmatched_book_count"), 0);
    EXPECT_EQ(r.integer(u"reconciled_by_user_id"), CLERK_ID);
    EXPECT_TRUE(r.is_null(u"notes"));

    // One snapshot a statement: a second finalise says so.
    EXPECT_EQ(user_error_of([&] { reco->finalise(st, QStringLiteral("again")); }),
              QStringLiteral("This statement was finalised already, on %1.")
                  .arg(date_format::local_time_text(r.text(u"finalised_at"))));
    const QVector<Row> imports = reco->recent_imports(debtor);
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(imports[0].keys(), (QStringList{"id", "file_name", "period_from", "period_to", "sign_mode", "import_method",
                                              "imported_at", "total_lines", "matched", "unmatched", "resolved_other",
                                              "finalised"}));
    EXPECT_EQ(imports[0].integer(u"total_lines"), 8);
    EXPECT_EQ(imports[0].integer(u"matched"), 4);
    EXPECT_EQ(imports[0].integer(u"unmatched"), 2);
    EXPECT_EQ(imports[0].integer(u"resolved_other"), 2);
    EXPECT_EQ(imports[0].integer(u"finalised"), 1);
    const QVector<Row> history = reco->history_for_ledger(debtor);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].keys(), (QStringList{"id", "statement_id", "as_of_date", "book_balance", "statement_balance",
                                              "matched_count", "unmatched_stmt_count", "unmatched_book_count",
                                              "finalised_at", "notes", "statement_closing"}));
    // A snapshot holds its statement in place: it has to be removed before the statement can be
    // deleted.
    EXPECT_EQ(user_error_of([&] { reco->delete_statement(st); }),
              QStringLiteral("This statement is referenced by 1 finalised reconciliation(s). Delete the snapshot(s) first."));
    EXPECT_EQ(user_error_of([&] { reco->finalise(999999); }), QStringLiteral("Statement 999999 not found."));

    // Another company sees none of it.
    const qint64 other_company = new_company(QStringLiteral("Other CHS"));
    LedgerReconciler theirs(session_for(clerk, other_company));
    EXPECT_TRUE(theirs.matched_lines(st).isEmpty());
    EXPECT_TRUE(theirs.unmatched_statement_lines(st).isEmpty());
    EXPECT_TRUE(theirs.ignored_statement_lines(st).isEmpty());
    EXPECT_TRUE(theirs.unmatched_book_lines(debtor, "2024-05-01", "2024-05-31").isEmpty());
    EXPECT_TRUE(theirs.recent_imports(debtor).isEmpty());
    EXPECT_TRUE(theirs.history_for_ledger(debtor).isEmpty());
    EXPECT_DOUBLE_EQ(theirs.book_balance(debtor, "2024-05-31"), 0.0);
    EXPECT_EQ(user_error_of([&] { theirs.finalise(st); }), QStringLiteral("Statement %1 not found.").arg(st));
    // Deleting from another company raises no error, not even the one about the snapshot, and
    // changes nothing; the next line checks that the statement is still listed.
    theirs.delete_statement(st);
    EXPECT_EQ(reco->recent_imports(debtor).size(), 1);
}

TEST_F(PartyReviewTest, BookBalanceStartsFromTheOpeningAndStopsAtTheDate)
{
    struct Case {
        const char* name;
        double opening;
        const char* type;
        double expected;
    };
    // Debits count as positive. Up to 31 May the entries add 300 - 100 = 200, so a credit opening
    // of 1000 gives -1000 + 200 = -800 and a debit opening gives 1200. Only the exact text "Cr"
    // turns the sign.
    const Case cases[] = {
        {"credit opening", 1000, "Cr", -800.0},
        {"debit opening", 1000, "Dr", 1200.0},
        {"lower-case cr counts as a debit", 1000, "cr", 1200.0},
        {"no opening", 0, "Cr", 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ledger for each case, named after it, keeps the entries of one case out of the
        // next one's balance.
        const qint64 party = AccountTree(*db, company).add_ledger(QString::fromLatin1(c.name), QStringLiteral("Sundry Debtors"));
        exec(QStringLiteral("UPDATE ledgers SET opening_balance = ?, opening_type = ? WHERE id = ?"),
             {c.opening, QString::fromLatin1(c.type), party});
        post_party(QStringLiteral("2024-05-10"), 300, 0, party);
        // Dated on the balance date itself, so it must count; the 5000 posted a day later must
        // not.
        post_party(QStringLiteral("2024-05-31"), 0, 100, party);
        post_party(QStringLiteral("2024-06-01"), 5000, 0, party);
        // post_party returns a voucher line, so the voucher id is read from its row before
        // cancelling. The 7000 is dated inside the range and would show in the result if cancelled
        // vouchers counted.
        engine()->cancel_voucher(entry_row(post_party(QStringLiteral("2024-05-11"), 7000, 0, party)).integer(u"voucher_id"));
        EXPECT_DOUBLE_EQ(reco->book_balance(party, QStringLiteral("2024-05-31")), c.expected);
    }
}

TEST_F(PartyReviewTest, OpenEntriesComeByDateThenByVoucherAndTheBalanceTakesEachDayAsItStood)
{
    // Posted out of date order on purpose: sorting by id alone would put the 20 May entry first,
    // and sorting by date alone would leave the order within a day open.
    const qint64 late = post_party(QStringLiteral("2024-05-20"), 10, 0);
    const qint64 early = post_party(QStringLiteral("2024-05-03"), 0, 20);
    const qint64 late_too = post_party(QStringLiteral("2024-05-20"), 0, 30);
    const qint64 early_too = post_party(QStringLiteral("2024-05-03"), 40, 0);
    engine()->cancel_voucher(entry_row(post_party(QStringLiteral("2024-05-04"), 50, 0)).integer(u"voucher_id"));
    engine()->cancel_voucher(entry_row(post_party(QStringLiteral("2024-06-04"), 0, 70)).integer(u"voucher_id"));
    const qint64 cleared = post_party(QStringLiteral("2024-05-05"), 60, 0);
    // Sets the clearing date without any statement link. That is enough to take the entry off the
    // open list, but its 60 still counts in the balance.
    exec(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = '2024-05-06' WHERE id = ?"), {cleared});
    post_party(QStringLiteral("2024-06-01"), 0.25, 0);

    EXPECT_EQ(ids_of(reco->unmatched_book_lines(debtor, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"))),
              (QVector<qint64>{early, early_too, late, late_too}));

    struct Case {
        const char* as_of;
        double expected;
    };
    // Running totals with debits positive: 40 - 20 = 20 on 3 May, plus 60 is 80 on 5 May, plus 10
    // - 30 is 60 by month end, and 60.25 with the June entry. The cancelled 50 and 70 never
    // appear.
    const Case cases[] = {
        {"2024-05-02", 0.0}, {"2024-05-03", 20.0}, {"2024-05-05", 80.0}, {"2024-05-31", 60.0}, {"2024-06-30", 60.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.as_of);
        EXPECT_DOUBLE_EQ(reco->book_balance(debtor, QString::fromLatin1(c.as_of)), c.expected);
    }
}

TEST_F(PartyReviewTest, AStatementWithoutAClosingTakesTheBookBalance)
{
    post_party(QStringLiteral("2024-05-02"), 250, 0);
    // The period is passed in explicitly, so the statement still has its dates once its lines are
    // gone.
    const qint64 st = import(csv("s.csv", {"01/05/2024,a,,100,"}), ledger_reco::MIRROR, debtor, "2024-05-01",
                             "2024-05-31");
    // With no lines left, both statement counts in the snapshot must come out as 0, and the entry
    // of 2 May is the one open item in the books.
    exec(QStringLiteral("DELETE FROM ledger_statement_lines"));
    const qint64 snap = reco->finalise(st);
    const Row r = *db->execute(QStringLiteral("SELECT * FROM ledger_reconciliations WHERE id = ?"), {snap}).fetchone();
    EXPECT_DOUBLE_EQ(r.real(u"book_balance"), 250.0);
    // With no closing figure to compare, the snapshot stores the book balance on both sides, so it
    // shows no difference.
    EXPECT_DOUBLE_EQ(r.real(u"statement_balance"), 250.0);
    EXPECT_EQ(r.integer(u"matched_count"), 0);
    EXPECT_EQ(r.integer(u"unmatched_stmt_count"), 0);
    EXPECT_EQ(r.integer(u"unmatched_book_count"), 1);
}

TEST_F(PartyReviewTest, DeletingAStatementReleasesItsLinksOnly)
{
    const qint64 a = post_party(QStringLiteral("2024-05-02"), 0, 100);
    const qint64 b = post_party(QStringLiteral("2024-05-03"), 0, 150);
    const qint64 c = post_party(QStringLiteral("2024-05-04"), 0, 250);
    const qint64 by_hand = post_party(QStringLiteral("2024-05-05"), 0, 70);
    const QString path = csv("s.csv", {"05/05/2024,split,,500,", "06/05/2024,fee,,,30"});
    const qint64 st = import(path);
    const QVector<qint64> lines = line_ids(st);
    // One statement line of 500 is settled by three entries, 100 + 150 + 250, so deleting the
    // statement has to release several links for a single line.
    reco->manual_match_many(lines[0], {a, b, c});
    const PostedVoucher v = reco->create_voucher_for_line(lines[1], debtor, draft(voucher_type::JOURNAL, "2024-05-06",
                                                                                  {dr(debtor, 30), cr(sales, 30)}));
    // Cleared by hand, with no statement line behind it, so the deletion must leave this date
    // alone.
    reco->mark_book_line_cleared(by_hand, QStringLiteral("2024-05-31"));
    reco->delete_statement(st);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statement_lines")), 0);
    for (qint64 e : {a, b, c, party_line_of(v.voucher_id)}) {
        EXPECT_EQ(link_of(e), 0);
        EXPECT_TRUE(entry_row(e).is_null(u"party_cleared_date"));
    }
    // The voucher made for the fee line outlives the statement; only its link and clearing date
    // go.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE id = ?"), {v.voucher_id}), 1);
    EXPECT_EQ(entry_row(by_hand).text(u"party_cleared_date"), QStringLiteral("2024-05-31"));
    // The same file imports as new afterwards.
    EXPECT_NE(import(path), st);
    // Deleting an unknown id is accepted silently; an exception here would fail the test.
    reco->delete_statement(999999);
}

TEST_F(PartyReviewTest, TheNextPeriodStartsAfterTheLastClearedOrIgnoredDate)
{
    // With nothing cleared, ignored or finalised there is no date at all, rather than some
    // default. The steps below build on one another, so their order matters.
    EXPECT_EQ(reco->last_party_cleared_date(debtor), std::nullopt);
    const qint64 st = import(csv("s.csv", {"10/05/2024,a,,100,", "20/05/2024,b,,200,"}));
    // Finalised while nothing is matched, which leaves the snapshot as the only source of a date.
    reco->finalise(st);
    EXPECT_EQ(reco->last_party_cleared_date(debtor), QStringLiteral("2024-05-20")) << "the snapshot's date";

    const qint64 entry = post_party(QStringLiteral("2024-05-10"), 0, 100);
    ASSERT_EQ(reco->auto_match(st).matched, 1);
    // The snapshot is a fallback, not one more candidate for the latest date: 10 May wins although
    // the snapshot says 20 May.
    EXPECT_EQ(reco->last_party_cleared_date(debtor), QStringLiteral("2024-05-10")) << "a cleared entry beats the snapshot";
    reco->mark_ignored(line_ids(st)[1]);
    // Among cleared entries and ignored lines the latest date wins, here the ignored line's 20 May
    // over the cleared 10 May.
    EXPECT_EQ(reco->last_party_cleared_date(debtor), QStringLiteral("2024-05-20"));
    const qint64 late = post_party(QStringLiteral("2024-05-25"), 0, 9);
    // The entry is dated 25 May but cleared on 28 May, and it is the clearing date that counts.
    reco->mark_book_line_cleared(late, QStringLiteral("2024-05-28"));
    EXPECT_EQ(reco->last_party_cleared_date(debtor), QStringLiteral("2024-05-28"));
    // A cleared entry on a cancelled voucher does not count.
    engine()->cancel_voucher(entry_row(late).integer(u"voucher_id"));
    EXPECT_EQ(reco->last_party_cleared_date(debtor), QStringLiteral("2024-05-20"));
    // Cancelling the other voucher left the automatic match untouched.
    EXPECT_EQ(link_of(entry), line_ids(st)[0]);
}

// A statement's closing as the books compare it, the one reading every road
// shares (the summary, the snapshot): kept as the file wrote it, with its
// side, and mirrored once for the party's own statement.
TEST_F(PartyReviewTest, TheClosingIsKeptAsWrittenAndComparedInTheBooksTerms)
{
    struct Case {
        QString mode;
        QByteArray closing;
        const char* side;
        double in_books;
    };
    // A credit on the party's own statement is a debit in our books, so under MIRROR "Cr" reads as
    // +1350 and "Dr" as -1350. Under SAME the sides already agree with the books, and the signs
    // are the other way round.
    const Case cases[] = {
        {ledger_reco::MIRROR, "Closing Balance 1350.00 Cr\n", "CR", 1350}, // the customer owes us
        {ledger_reco::MIRROR, "Closing Balance 1350.00 Dr\n", "DR", -1350},
        {ledger_reco::SAME, "Closing Balance 1350.00 Dr\n", "DR", 1350},
        {ledger_reco::SAME, "Closing Balance 1350.00 Cr\n", "CR", -1350},
    };
    post_party(QStringLiteral("2024-05-02"), 1350, 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.mode + QLatin1Char(' ') + QString::fromLatin1(c.closing).trimmed()).toStdString());
        const qint64 st = import(csv(QStringLiteral("c%1.csv").arg(++n), {"02/05/2024,Invoice,,,1350.00"}, c.closing),
                                 c.mode);
        const StatementRecord s = *reco->get_statement(st);
        // The stored figure is 1350 in all four cases, without a sign; the side is kept separately
        // and the sign is worked out only on comparison.
        EXPECT_DOUBLE_EQ(*s.statement_closing, 1350.0);
        EXPECT_EQ(s.closing_side, c.side);
        const reco_core::BalanceComparison b = reco->review_reads().compare_balances(s);
        EXPECT_DOUBLE_EQ(b.book, 1350.0);
        EXPECT_DOUBLE_EQ(*b.statement, c.in_books);
        // The books stand at +1350, so a closing read as -1350 differs even though the amount is
        // the same.
        EXPECT_EQ(b.differs(), c.in_books != 1350.0);
        const qint64 snap = reco->finalise(st);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT statement_balance FROM ledger_reconciliations WHERE id = ?"),
                                {snap})
                             .toDouble(),
                         c.in_books);
        // The snapshot goes first, because a finalised statement cannot be deleted. Clearing both
        // lets each case import afresh, although some cases carry the same statement text.
        exec(QStringLiteral("DELETE FROM ledger_reconciliations"));
        reco->delete_statement(st);
    }

    // The same file taken the other way keeps what it wrote; only its
    // reading in the books turns.
    const QString file = csv(QStringLiteral("again.csv"), {"02/05/2024,Invoice,,,1350.00"}, "Closing Balance 1350.00 Cr\n");
    const qint64 st = import(file, ledger_reco::MIRROR);
    // Taking the file again with the last argument set returns the same statement id, now read as
    // SAME, instead of adding a second statement.
    EXPECT_EQ(import(file, ledger_reco::SAME, 0, std::nullopt, std::nullopt, true), st);
    const StatementRecord same = *reco->get_statement(st);
    EXPECT_EQ(std::make_pair(*same.statement_closing, same.closing_side), std::make_pair(1350.0, QStringLiteral("CR")));
    EXPECT_DOUBLE_EQ(*reco->review_reads().compare_balances(same).statement, -1350.0);

    // One stored before sides were kept holds the reader's figure, credit
    // positive: read as it was under MIRROR.
    exec(QStringLiteral("UPDATE ledger_statements SET statement_closing = -1350, closing_side = NULL, "
                        "sign_mode = 'MIRROR' WHERE id = ?"),
         {st});
    EXPECT_DOUBLE_EQ(*reco->review_reads().compare_balances(*reco->get_statement(st)).statement, -1350.0);
    exec(QStringLiteral("UPDATE ledger_statements SET sign_mode = 'SAME' WHERE id = ?"), {st});
    EXPECT_DOUBLE_EQ(*reco->review_reads().compare_balances(*reco->get_statement(st)).statement, 1350.0);
}
