// Matching a party statement with the books: automatically on date, amount
// and the side the sign mode gives; by hand one to one or split; undoing,
// ignoring, flagging, restoring; and the company's own ids only.

#include "core/reconciliation/reconciler_core.h"
#include "tests/core/reconciliation/party_reco_fixture.h"

namespace {

// Drives the party ledger reconciler against real posted vouchers and imported CSV rows, then
// reads both tables back to check the result. A match lives in two places: the statement line
// holds a status and one matched entry id, and the voucher line holds a clearing date and a link
// back to the statement line. Tests usually post entries, import a statement, run the reconciler
// and compare both sides, since a change to one side alone would leave the books inconsistent. An
// "entry" here is a voucher line id, not a voucher id.
class PartyMatchTest : public PartyRecoFixture {
protected:
    // A statement of the given rows for the party ledger.
    qint64 statement(const QStringList& rows, const QString& mode = ledger_reco::MIRROR, qint64 party = 0)
    {
        // The counter is static, so it runs on across calls and tests in one process, and two
        // statements made by this helper never share a file name.
        static int files = 0;
        return import(csv(QStringLiteral("s%1.csv").arg(++files), rows), mode, party);
    }
    void cancel(qint64 entry)
    {
        // Cancelling works on whole vouchers, so the voucher id is first looked up from the
        // entry's row. The balancing line of the same voucher goes with it.
        engine()->cancel_voucher(entry_row(entry).integer(u"voucher_id"));
    }
};

} // namespace

// One debit line of 500.00 is run against each combination of sign mode and book side. MIRROR
// pairs a debit with a book credit, because the party's books show our entries reversed; SAME
// pairs it with a book debit.
TEST_F(PartyMatchTest, AutoMatchPairsEachLineWithTheSideItsSignModeFaces)
{
    struct Case {
        const char* name;
        QString mode;
        double dr, cr; // the book entry on 10 May
        bool matches;  // against a statement line "DR" 500.00 of 10 May
        // Zero means the posted amount is left as it is.
        double stored_cr = 0; // written over the posted credit, as an older file may hold it
    };
    // The last two cases fix the precision of the amount key: 500.004 rounds to 500.00 and still
    // matches, while 500.01 is another cent and does not.
    const Case cases[] = {
        {"mirror: debit meets a book credit", ledger_reco::MIRROR, 0, 500, true},
        {"mirror: not a book debit", ledger_reco::MIRROR, 500, 0, false},
        {"same: debit meets a book debit", ledger_reco::SAME, 500, 0, true},
        {"same: not a book credit", ledger_reco::SAME, 0, 500, false},
        {"rounded amounts agree", ledger_reco::MIRROR, 0, 500, true, 500.004},
        {"a cent apart", ledger_reco::MIRROR, 0, 500, false, 500.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ledger for each case keeps the open entries of earlier cases out of the match and
        // out of the counts.
        const qint64 party = AccountTree(*db, company).add_ledger(QString::fromLatin1(c.name), QStringLiteral("Sundry Debtors"));
        const qint64 entry = post_party(QStringLiteral("2024-05-10"), c.dr, c.cr, party);
        // Written straight to the table, so that the amount reaches the matcher exactly as given,
        // without passing through the voucher engine.
        if (c.stored_cr > 0)
            exec(QStringLiteral("UPDATE voucher_lines SET cr_amount = ? WHERE id = ?"), {c.stored_cr, entry});
        // This entry also makes the book count meaningful: it stays open in each case, so
        // unmatched_book is 1 after a match and 2 without one.
        post_party(QStringLiteral("2024-05-11"), c.dr, c.cr, party); // a day apart never matches
        // The amount stands in the debit column, with the credit column left empty after the last
        // comma. The period is given in full so that the entry of 11 May falls inside it and is
        // counted as unmatched.
        const qint64 st = import(csv(QStringLiteral("may.csv"), {QStringLiteral("10/05/2024,Invoice,I1,500.00,")}),
                                 c.mode, party, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
        const LedgerReconciler::AutoMatchResult r = reco->auto_match(st);
        EXPECT_EQ(r.matched, c.matches ? 1 : 0);
        EXPECT_EQ(r.unmatched_stmt, c.matches ? 0 : 1);
        EXPECT_EQ(r.unmatched_book, c.matches ? 1 : 2);
        EXPECT_EQ(r.ambiguous_skipped, 0);
        const qint64 line = line_ids(st)[0];
        if (!c.matches) {
            // A refused pair must leave no trace on the book side either; a link of 0 stands for
            // none.
            EXPECT_EQ(link_of(entry), 0);
            continue;
        }
        const Row l = line_row(line);
        EXPECT_EQ(l.text(u"match_status"), QStringLiteral("AUTO_MATCHED"));
        EXPECT_EQ(l.integer(u"matched_voucher_line_id"), entry);
        EXPECT_FALSE(l.is_null(u"resolved_at"));
        EXPECT_EQ(l.integer(u"resolved_by_user_id"), CLERK_ID);
        const Row e = entry_row(entry);
        // Line and entry share this date, so the check does not tell whose date is stored. The
        // split test does, with entries dated before their line.
        EXPECT_EQ(e.text(u"party_cleared_date"), QStringLiteral("2024-05-10"));
        EXPECT_EQ(e.integer(u"ledger_statement_line_id"), line);
        EXPECT_EQ(e.integer(u"party_cleared_by_user_id"), CLERK_ID);
        EXPECT_TRUE(e.is_null(u"cleared_date")) << "the bank clearing is not touched";
    }
}

// An entry cancelled or changed between the pairing's read and its write is
// left open, on whichever side the sign mode has it face; the pair beside it
// is still written.
TEST_F(PartyMatchTest, AnEntryCancelledOrChangedWhileThePairingReadsIsLeftOpen)
{
    struct Case {
        const char* name;
        QString mode;
        double dr, cr; // both entries, on 10 and 12 May
        bool cancelled; // else its amount is changed
    };
    // Both entries and both lines would pair if nothing interfered, so a result of one match comes
    // from the interference alone. Both modes are run because the amount to check again lies in a
    // different column for each.
    const Case cases[] = {
        {"mirror: cancelled", ledger_reco::MIRROR, 0, 500, true},
        {"mirror: amount changed", ledger_reco::MIRROR, 0, 500, false},
        {"same: cancelled", ledger_reco::SAME, 500, 0, true},
        {"same: amount changed", ledger_reco::SAME, 500, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 party = AccountTree(*db, company).add_ledger(QString::fromLatin1(c.name), QStringLiteral("Sundry Debtors"));
        const qint64 contested = post_party(QStringLiteral("2024-05-10"), c.dr, c.cr, party);
        const qint64 kept = post_party(QStringLiteral("2024-05-12"), c.dr, c.cr, party);
        const qint64 st = import(csv(QStringLiteral("may.csv"), {QStringLiteral("10/05/2024,Invoice,I1,500.00,"),
                                                                 QStringLiteral("12/05/2024,Invoice,I2,500.00,")}),
                                 c.mode, party, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
        // The hook runs inside auto_match, after the pairs have been read and before they are
        // written. The change made here is therefore one the pairing has not seen, and only a
        // check at write time can catch it.
        reco_core::pairing_read_done = [&] {
            // Halving both columns turns 500 into 250 and leaves the zero side at zero, so the
            // same statement serves either sign mode.
            if (c.cancelled)
                cancel(contested);
            else
                exec(QStringLiteral("UPDATE voucher_lines SET dr_amount = dr_amount / 2, cr_amount = cr_amount / 2 "
                                    "WHERE id = ?"),
                     {contested});
        };
        const LedgerReconciler::AutoMatchResult r = reco->auto_match(st);
        // The hook is a global that captures locals of this loop by reference. It has to be
        // cleared before they go out of scope, or a later auto_match would call into dead
        // variables.
        reco_core::pairing_read_done = nullptr;
        EXPECT_EQ(r.matched, 1);
        EXPECT_EQ(r.unmatched_stmt, 1);
        // The book count reflects the state after the interference: a cancelled entry is no longer
        // open and drops out, while one with a changed amount is still open and counts.
        EXPECT_EQ(r.unmatched_book, c.cancelled ? 0 : 1);
        EXPECT_EQ(link_of(contested), 0);
        EXPECT_TRUE(entry_row(contested).is_null(u"party_cleared_date"));
        EXPECT_EQ(status(line_ids(st)[0]), QStringLiteral("UNMATCHED"));
        // Losing one pair must not undo or stop the others in the same run.
        EXPECT_EQ(link_of(kept), line_ids(st)[1]);
    }
}

// A key is a date, an amount and a side. It is matched only if exactly one open line and one open
// entry share it, so a surplus on either side makes it ambiguous.
TEST_F(PartyMatchTest, AutoMatchSkipsAmbiguousKeysAndCountsThem)
{
    // Two book credits of one key, and two statement lines of another key
    // facing one entry: nothing of either is guessed.
    const qint64 twin_a = post_party(QStringLiteral("2024-05-03"), 0, 200);
    const qint64 twin_b = post_party(QStringLiteral("2024-05-03"), 0, 200);
    const qint64 single = post_party(QStringLiteral("2024-05-04"), 0, 300);
    const qint64 st = statement({QStringLiteral("03/05/2024,a,,200,"), QStringLiteral("04/05/2024,b,,300,"),
                                 QStringLiteral("04/05/2024,c,,300,"), QStringLiteral("05/05/2024,d,,50,")});
    // The count is of statement lines, not of keys or entries: line a faces two credits, lines b
    // and c compete for one, which gives 3. Line d faces nothing, so it is unmatched but not
    // ambiguous, and unmatched_stmt is 4.
    const LedgerReconciler::AutoMatchResult r = reco->auto_match(st);
    EXPECT_EQ(r.matched, 0);
    EXPECT_EQ(r.ambiguous_skipped, 3);
    EXPECT_EQ(r.unmatched_stmt, 4);
    EXPECT_EQ(r.unmatched_book, 3);
    for (qint64 e : {twin_a, twin_b, single})
        EXPECT_EQ(link_of(e), 0);

    // Once a twin is cancelled the other one matches on the next run.
    cancel(twin_b);
    // Ambiguity is worked out afresh in each run. With twin_b gone, line a has a single partner,
    // and only b and c remain ambiguous.
    const LedgerReconciler::AutoMatchResult again = reco->auto_match(st);
    EXPECT_EQ(again.matched, 1);
    EXPECT_EQ(again.ambiguous_skipped, 2);
    EXPECT_EQ(link_of(twin_a), line_ids(st)[0]);
}

// Under MIRROR the debit line "out" looks for a book credit and the credit line "in" for a book
// debit. Both find the same entry, although each key taken by itself is unique, so the run has to
// remember which entries it has already given away.
TEST_F(PartyMatchTest, AutoMatchClaimsAnEntryOnlyOnceARun)
{
    // An entry carrying both amounts (journal validation refuses one, older
    // books may hold it) is indexed under both signs. The statement's first
    // line claims it, whichever line was stored first.
    for (const bool stored_backwards : {false, true}) {
        // Each pass gets its own date, so the entry and lines of the first pass cannot meet those
        // of the second in the shared ledger.
        const QString date = stored_backwards ? QStringLiteral("2024-05-07") : QStringLiteral("2024-05-06");
        const qint64 both = post_party(date, 0, 250);
        // The posted credit of 250 stays and a debit of 250 is added beside it, which makes the
        // entry answer to both sides.
        exec(QStringLiteral("UPDATE voucher_lines SET dr_amount = 250 WHERE id = ?"), {both});
        const QString day = QDate::fromString(date, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
        const qint64 st = statement({day + QStringLiteral(",out,,250,"), day + QStringLiteral(",in,,,250")});
        QVector<qint64> ids = line_ids(st);
        if (stored_backwards) {
            // Subtracting from 1 swaps the indexes 0 and 1, so this works for a statement of
            // exactly two lines. Afterwards the line with the higher id comes first.
            exec(QStringLiteral("UPDATE ledger_statement_lines SET line_index = 1 - line_index WHERE statement_id = ?"),
                 {st});
            ids = line_ids(st);
            // Guards the setup: if line_ids did not follow line_index, the second pass would
            // merely repeat the first.
            ASSERT_GT(ids[0], ids[1]);
        }
        const LedgerReconciler::AutoMatchResult r = reco->auto_match(st);
        EXPECT_EQ(r.matched, 1) << stored_backwards;
        // The line that comes too late is reported as ambiguous, not just as unmatched.
        EXPECT_EQ(r.ambiguous_skipped, 1) << stored_backwards;
        EXPECT_EQ(status(ids[0]), QStringLiteral("AUTO_MATCHED")) << stored_backwards;
        EXPECT_EQ(status(ids[1]), QStringLiteral("UNMATCHED")) << stored_backwards;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statement_lines WHERE matched_voucher_line_id = ?"),
                        {both}),
                  1)
            << stored_backwards;
    }
}

// Each entry but the last has a statement line of the same date, amount and facing side, so only
// the state of the entry decides whether it is taken. Two of them qualify: the one with an empty
// clearing date and the one cleared only at the bank.
TEST_F(PartyMatchTest, AutoMatchTakesOnlyOpenEntriesOfTheLedgerCompanyAndPeriod)
{
    const qint64 cancelled = post_party(QStringLiteral("2024-05-10"), 0, 100);
    cancel(cancelled);
    post_party(QStringLiteral("2024-05-11"), 0, 100, debtor2);
    const qint64 cleared = post_party(QStringLiteral("2024-05-12"), 0, 100);
    // The date is set without a link to a statement line; a clearing date alone is enough to close
    // the entry.
    exec(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = '2024-05-31' WHERE id = ?"), {cleared});
    const qint64 empty_cleared = post_party(QStringLiteral("2024-05-13"), 0, 100);
    // An empty string counts as not cleared, just as NULL does. A query testing for NULL alone
    // would pass over this entry.
    exec(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = '' WHERE id = ?"), {empty_cleared});
    const qint64 bank_cleared = post_party(QStringLiteral("2024-05-14"), 0, 100);
    // This is the bank's clearing column, which is kept apart from the party's. An entry
    // reconciled with the bank is still open towards the party.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2024-05-14' WHERE id = ?"), {bank_cleared});
    post_party(QStringLiteral("2024-06-15"), 0, 100); // outside the period
    const qint64 st = statement({QStringLiteral("10/05/2024,a,,100,"), QStringLiteral("11/05/2024,b,,100,"),
                                 QStringLiteral("12/05/2024,c,,100,"), QStringLiteral("13/05/2024,d,,100,"),
                                 QStringLiteral("14/05/2024,e,,100,"), QStringLiteral("15/05/2024,f,,100,")});
    // Flagging before the run takes line f out of it. Of the six lines, d and e match, a, b and c
    // stay unmatched, and f is in neither count.
    reco->flag(line_ids(st)[5], QStringLiteral("later"));
    const LedgerReconciler::AutoMatchResult r = reco->auto_match(st);
    EXPECT_EQ(r.matched, 2);
    EXPECT_EQ(r.unmatched_stmt, 3) << "the flagged line is not counted";
    // Zero shows that the cancelled, cleared, other-ledger and June entries are left out of the
    // book count, not merely left unmatched.
    EXPECT_EQ(r.unmatched_book, 0);
    EXPECT_EQ(link_of(empty_cleared), line_ids(st)[3]);
    EXPECT_EQ(link_of(bank_cleared), line_ids(st)[4]);
}

TEST_F(PartyMatchTest, AStatementStoredWithoutASignModeIsMatchedAsMirror)
{
    const qint64 entry = post_party(QStringLiteral("2024-05-10"), 0, 500);
    // Imported as SAME on purpose: in that mode this debit line would not face the book credit, so
    // the match below can only come from reading the blanked mode as MIRROR.
    const qint64 st = statement({QStringLiteral("10/05/2024,a,,500,")}, ledger_reco::SAME);
    exec(QStringLiteral("UPDATE ledger_statements SET sign_mode = '' WHERE id = ?"), {st});
    EXPECT_EQ(reco->auto_match(st).matched, 1);
    EXPECT_EQ(link_of(entry), line_ids(st)[0]);
}

// The plain search reaches 7 days and 1.00 either way, limits included: 3 to 17 May and 499.00 to
// 501.00 for a line of 500.00 on 10 May. The split search reaches 14 days and drops the lower
// amount limit, since the parts of a split are smaller than the line.
TEST_F(PartyMatchTest, CandidatesLieInTheDateAndAmountWindowsOnTheFacingSide)
{
    struct Entry {
        const char* date;
        double dr, cr;
    };
    const Entry entries[] = {
        {"2024-05-03", 0, 499},    // 0: window's first day, lowest amount
        {"2024-05-17", 0, 501},    // 1: last day, highest amount
        {"2024-05-02", 0, 500},    // 2: a day early
        {"2024-05-10", 0, 498.99}, // 3: below the amount window
        {"2024-05-10", 500, 0},    // 4: the other side
        {"2024-04-26", 0, 20},     // 5: split window's first day, small
        {"2024-05-24", 0, 501.01}, // 6: above even the split window
        {"2024-04-15", 0, 10},     // 7: only in a 30-day window
    };
    QVector<qint64> ids;
    for (const Entry& e : entries)
        ids << post_party(QString::fromLatin1(e.date), e.dr, e.cr);
    // Entries of one date come in no set order.
    const auto found = [&](const QVector<Row>& rows) {
        // The expected lists follow posting order, which is ascending id, so both sides compare
        // equal once sorted.
        QVector<qint64> out = ids_of(rows);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(found(reco->candidate_book_lines(debtor, "2024-05-10", 500, "DR")), (QVector<qint64>{ids[0], ids[1]}));
    // With the split flag the 7 days passed in are widened to 14, which brings in the 20.00 of 26
    // April. The upper limit stays at 501.00, so 501.01 is still left out.
    EXPECT_EQ(found(reco->candidate_book_lines(debtor, "2024-05-10", 500, "DR", ledger_reco::MIRROR, 7, 1.0, true)),
              (QVector<qint64>{ids[0], ids[1], ids[2], ids[3], ids[5]}));
    // Under SAME a debit line faces book debits.
    EXPECT_EQ(found(reco->candidate_book_lines(debtor, "2024-05-10", 500, "DR", ledger_reco::SAME)),
              (QVector<qint64>{ids[4]}));
    // A wider window than the split's stays.
    EXPECT_EQ(found(reco->candidate_book_lines(debtor, "2024-05-10", 500, "DR", ledger_reco::MIRROR, 30, 1.0, true)),
              (QVector<qint64>{ids[0], ids[1], ids[2], ids[3], ids[5], ids[7]}));
    // The returned columns and their order are part of what callers rely on, and the earlier date
    // comes first.
    const QVector<Row> rows = reco->candidate_book_lines(debtor, "2024-05-10", 500, "DR");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].keys(), (QStringList{"id", "voucher_date", "voucher_number", "voucher_type", "narration",
                                           "dr_amount", "cr_amount"}));
    EXPECT_EQ(rows[0].text(u"voucher_date"), QStringLiteral("2024-05-03"));
    // A date in the statement's own format is refused with a message. Otherwise it would compare
    // as plain text and quietly find nothing or the wrong entries.
    EXPECT_EQ(user_error_of([&] { reco->candidate_book_lines(debtor, "10/05/2024", 500, "DR"); }),
              QStringLiteral("\"10/05/2024\" is not a date (YYYY-MM-DD)."));
}

// A line holds one match at a time. Matching it again has to free the first entry, both link and
// clearing date, or that entry would stay closed with no line pointing at it.
TEST_F(PartyMatchTest, ManualMatchLinksBothSidesAndReleasesTheLinesOldPartner)
{
    const qint64 first = post_party(QStringLiteral("2024-05-10"), 0, 500);
    const qint64 second = post_party(QStringLiteral("2024-05-12"), 0, 500);
    const qint64 st = statement({QStringLiteral("10/05/2024,a,,500,")});
    const qint64 line = line_ids(st)[0];
    reco->manual_match(line, first);
    EXPECT_EQ(status(line), QStringLiteral("MANUAL_MATCHED"));
    EXPECT_EQ(link_of(first), line);
    EXPECT_EQ(entry_row(first).text(u"party_cleared_date"), QStringLiteral("2024-05-10"));
    // Matched again elsewhere: the first entry is free again.
    reco->manual_match(line, second);
    EXPECT_EQ(line_row(line).integer(u"matched_voucher_line_id"), second);
    EXPECT_EQ(link_of(second), line);
    EXPECT_EQ(link_of(first), 0);
    EXPECT_TRUE(entry_row(first).is_null(u"party_cleared_date"));
}

TEST_F(PartyMatchTest, HandMatchingRefusesEntriesItMayNotTake)
{
    const qint64 other_company = new_company(QStringLiteral("Other CHS"));
    const qint64 their_party =
        AccountTree(*db, other_company).add_ledger(QStringLiteral("Their debtor"), QStringLiteral("Sundry Debtors"));
    // Posted through the other company's own engine. The party line is the first of the draft, so
    // the lowest line id of the voucher is the party's entry and not the rent line.
    const qint64 theirs = [&] {
        VoucherEngine e(*db, other_company, Actor::books_owner());
        const PostedVoucher v = e.post(draft(voucher_type::JOURNAL, "2024-05-10",
                                             {cr(their_party, 500), dr(id_of("Rent", other_company), 500)}));
        return scalar(QStringLiteral("SELECT MIN(id) FROM voucher_lines WHERE voucher_id = ?"), {v.voucher_id}).toLongLong();
    }();
    const qint64 open = post_party(QStringLiteral("2024-05-10"), 0, 300);
    const qint64 open2 = post_party(QStringLiteral("2024-05-10"), 0, 200);
    const qint64 taken = post_party(QStringLiteral("2024-05-10"), 0, 200);
    const qint64 other_ledger = post_party(QStringLiteral("2024-05-10"), 0, 200, debtor2);
    const qint64 wrong_side = post_party(QStringLiteral("2024-05-10"), 200, 0);
    const qint64 cancelled = post_party(QStringLiteral("2024-05-10"), 0, 200);
    cancel(cancelled);
    const qint64 st = statement({QStringLiteral("10/05/2024,a,,500,"), QStringLiteral("10/05/2024,b,,200,")});
    const QVector<qint64> lines = line_ids(st);
    // Linked first, so that "taken" belongs to a different line when the cases below offer it for
    // lines[0].
    reco->manual_match(lines[1], taken);

    const QString not_loaded = QStringLiteral("One or more ledger entries could not be loaded.");
    const QString already = QStringLiteral("One of the chosen ledger entries is already matched to a different statement line.");
    const QString side = QStringLiteral("One of the chosen ledger entries is not on the side of the books this statement line faces.");
    struct Case {
        const char* name;
        QVector<qint64> entries;
        QString error;
    };
    // Paired with the open 300.00, the taken, other-ledger, wrong-side and cancelled entries of
    // 200.00 make exactly 500.00, so the total cannot be the cause of refusal. The repeated id
    // would add up to 600.00 and still reports the loading error, so loading is checked before the
    // total.
    const Case cases[] = {
        {"empty", {}, "Pick at least one ledger entry to match."},
        {"unknown id", {open, 999999}, not_loaded},
        {"an id twice", {open, open}, not_loaded},
        {"another company's entry", {open, theirs}, not_loaded},
        {"another ledger's entry", {open, other_ledger}, not_loaded},
        {"a cancelled voucher's entry", {open, cancelled}, not_loaded},
        {"linked to another line", {open, taken}, already},
        {"on the other side", {open, wrong_side}, side},
        {"total outside the tolerance", {open}, in_currency("Selected entries total \u00A4 300.00, but the statement "
                                                            "line is \u00A4 500.00. Pick entries whose total matches "
                                                            "(within \u00A4 1.00).")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user_error_of([&] { reco->manual_match_many(lines[0], c.entries); }), c.error) << c.name;
        // The taken and wrong-side entries are also offered one to one, to show that both ways of
        // matching apply the same checks and give the same message.
        if (c.entries.size() == 2 && c.error != not_loaded) {
            EXPECT_EQ(user_error_of([&] { reco->manual_match(lines[0], c.entries[1]); }), c.error) << c.name;
        }
    }
    EXPECT_EQ(user_error_of([&] { reco->manual_match(lines[0], theirs); }),
              QStringLiteral("One or more ledger entries could not be loaded."));
    EXPECT_EQ(status(lines[0]), QStringLiteral("UNMATCHED"));
    // The open entry stood first in nearly every refused list. That it has no link shows that a
    // refusal writes nothing, not even for the acceptable part of the list.
    for (qint64 e : {open, open2, other_ledger, wrong_side, cancelled, theirs})
        EXPECT_EQ(link_of(e), 0);
    EXPECT_EQ(link_of(taken), lines[1]);
    EXPECT_EQ(user_error_of([&] { reco->manual_match(999999, open); }), QStringLiteral("Statement line not found."));
}

// Both amounts are compared as whole cents, with the tolerance itself allowed. For 500.50 the gap
// is 50050 - 49950 = 100 cents, equal to 1.00, and passes; for 500.51 it is 101 and fails. Taken
// as doubles, 499.60 - 499.50 comes out slightly above 0.1 and would be refused wrongly.
TEST_F(PartyMatchTest, SplitTotalsAreWeighedInCentsAgainstTheTolerance)
{
    struct Case {
        const char* name;
        const char* line_amount;
        double tolerance;
        bool passes;
        QString error;
    };
    // Entries of 300.00 and 199.50 add up to 499.50.
    const Case cases[] = {
        {"within", "500.00", 1.0, true, {}},
        {"exactly the tolerance", "500.50", 1.0, true, {}},
        {"a cent beyond", "500.51", 1.0, false,
         in_currency("Selected entries total \u00A4 499.50, but the statement line is \u00A4 500.51. Pick entries "
                     "whose total matches (within \u00A4 1.00).")},
        {"exact tolerance of binary leftovers", "499.60", 0.1, true, {}},
        {"no tolerance, equal", "499.50", 0.0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 a = post_party(QStringLiteral("2024-05-08"), 0, 300);
        const qint64 b = post_party(QStringLiteral("2024-05-09"), 0, 199.5);
        const qint64 st = statement({QStringLiteral("10/05/2024,split,,%1,").arg(QString::fromLatin1(c.line_amount))});
        const qint64 line = line_ids(st)[0];
        if (!c.passes) {
            EXPECT_EQ(user_error_of([&] { reco->manual_match_many(line, {a, b}, c.tolerance); }), c.error);
            EXPECT_EQ(status(line), QStringLiteral("UNMATCHED"));
            EXPECT_EQ(link_of(a), 0);
            continue;
        }
        // The ids are passed in reverse of posting order, so that "first given" and "lowest id"
        // differ. The line has room for one entry id only; the rest of the split is known solely
        // from the links on the entries.
        reco->manual_match_many(line, {b, a}, c.tolerance);
        EXPECT_EQ(line_row(line).integer(u"matched_voucher_line_id"), b) << "the first id given";
        for (qint64 e : {a, b}) {
            EXPECT_EQ(link_of(e), line);
            // The entries are dated 8 and 9 May, so the clearing date comes from the statement
            // line.
            EXPECT_EQ(entry_row(e).text(u"party_cleared_date"), QStringLiteral("2024-05-10"));
        }
        // Undoing it releases the whole split.
        reco->unmatch(line);
        EXPECT_EQ(link_of(a), 0);
        EXPECT_EQ(link_of(b), 0);
        EXPECT_EQ(status(line), QStringLiteral("UNMATCHED"));
    }
    // Amounts above a thousand show that the message groups digits: 12000 + 500 is written as
    // 12,500.00.
    const qint64 big_a = post_party(QStringLiteral("2024-05-08"), 0, 12000);
    const qint64 big_b = post_party(QStringLiteral("2024-05-08"), 0, 500);
    const qint64 st = statement({QStringLiteral("10/05/2024,big,,100,")});
    EXPECT_EQ(user_error_of([&] { reco->manual_match_many(line_ids(st)[0], {big_a, big_b}); }),
              in_currency("Selected entries total \u00A4 12,500.00, but the statement line is \u00A4 100.00. Pick "
                          "entries whose total matches (within \u00A4 1.00)."));
}

TEST_F(PartyMatchTest, UnmatchAllAutoResetsOnlyAutomaticMatches)
{
    QVector<qint64> entries;
    // Amounts rise with the day, 100 to 500, so each entry has a key of its own. The "0%1" pattern
    // holds for single-digit days only.
    for (int day = 1; day <= 5; ++day)
        entries << post_party(QStringLiteral("2024-05-0%1").arg(day), 0, 100 * day);
    const qint64 st = statement({QStringLiteral("01/05/2024,a,,100,"), QStringLiteral("02/05/2024,b,,200,"),
                                 QStringLiteral("03/05/2024,c,,300,"), QStringLiteral("04/05/2024,d,,999,"),
                                 QStringLiteral("05/05/2024,e,,500,")});
    const QVector<qint64> lines = line_ids(st);
    set_status(lines[4], QStringLiteral("IGNORED")); // kept out of the automatic run
    // Lines a, b and c match. Line d asks for 999 where the books have 400, and e is ignored,
    // which leaves d open for the match by hand.
    ASSERT_EQ(reco->auto_match(st).matched, 3);
    // A one-to-one match by hand accepts 400 against 999; unlike manual_match_many, it does not
    // weigh the amounts.
    reco->manual_match(lines[3], entries[3]);
    EXPECT_EQ(reco->unmatch_all_auto(st), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(status(lines[i]), QStringLiteral("UNMATCHED"));
        EXPECT_EQ(link_of(entries[i]), 0);
        EXPECT_TRUE(line_row(lines[i]).is_null(u"resolved_by_user_id"));
    }
    EXPECT_EQ(link_of(entries[3]), lines[3]);
    // Only the manual match is left, so a second reset finds nothing and reports zero lines.
    EXPECT_EQ(reco->unmatch_all_auto(st), 0);
}

// Leaving the matched state by either route must free the entry too, or it would remain closed
// against a line that no longer claims it.
TEST_F(PartyMatchTest, IgnoringAndFlaggingReleaseAMatchAndKeepTheirNotes)
{
    const qint64 a = post_party(QStringLiteral("2024-05-01"), 0, 100);
    const qint64 b = post_party(QStringLiteral("2024-05-02"), 0, 200);
    const qint64 st = statement({QStringLiteral("01/05/2024,a,,100,"), QStringLiteral("02/05/2024,b,,200,"),
                                 QStringLiteral("03/05/2024,c,,300,")});
    const QVector<qint64> lines = line_ids(st);
    reco->manual_match(lines[0], a);
    reco->manual_match(lines[1], b);

    reco->mark_ignored(lines[0]);
    EXPECT_EQ(status(lines[0]), QStringLiteral("IGNORED"));
    // Ignoring without a note stores NULL, whereas flagging with an empty note stores an empty
    // string.
    EXPECT_TRUE(line_row(lines[0]).is_null(u"notes"));
    EXPECT_EQ(link_of(a), 0);
    EXPECT_TRUE(entry_row(a).is_null(u"party_cleared_date"));

    reco->flag(lines[1], QString());
    EXPECT_EQ(status(lines[1]), QStringLiteral("FLAGGED"));
    // The NULL test is needed beside the text comparison, because a null and an empty QString
    // compare equal.
    EXPECT_FALSE(line_row(lines[1]).is_null(u"notes"));
    EXPECT_EQ(line_row(lines[1]).text(u"notes"), QString());
    EXPECT_EQ(link_of(b), 0);
    EXPECT_EQ(line_row(lines[1]).integer(u"resolved_by_user_id"), CLERK_ID);

    // Restoring works on ignored lines only, and drops the note.
    reco->mark_ignored(lines[2], QStringLiteral("bank charge"));
    EXPECT_EQ(line_row(lines[2]).text(u"notes"), QStringLiteral("bank charge"));
    // On a flagged line the call changes nothing and raises no error.
    reco->restore_ignored(lines[1]);
    EXPECT_EQ(status(lines[1]), QStringLiteral("FLAGGED"));
    reco->restore_ignored(lines[2]);
    const Row restored = line_row(lines[2]);
    EXPECT_EQ(restored.text(u"match_status"), QStringLiteral("UNMATCHED"));
    // The line is back to its state before any decision, so neither the old note nor the name of
    // the user who ignored it survives.
    EXPECT_TRUE(restored.is_null(u"notes") && restored.is_null(u"resolved_at") && restored.is_null(u"resolved_by_user_id"));
}

// Open means unmatched or flagged here. Of the five lines, c, d and e change, which gives 3; the
// matched a and the already ignored b keep their state, and b keeps its old note.
TEST_F(PartyMatchTest, BulkIgnoreChangesAndCountsOnlyOpenLines)
{
    const qint64 entry = post_party(QStringLiteral("2024-05-01"), 0, 100);
    const qint64 st = statement({QStringLiteral("01/05/2024,a,,100,"), QStringLiteral("02/05/2024,b,,200,"),
                                 QStringLiteral("03/05/2024,c,,300,"), QStringLiteral("04/05/2024,d,,400,"),
                                 QStringLiteral("05/05/2024,e,,500,")});
    const QVector<qint64> lines = line_ids(st);
    reco->manual_match(lines[0], entry);
    reco->mark_ignored(lines[1], QStringLiteral("old"));
    reco->flag(lines[2], QStringLiteral("ask"));
    EXPECT_EQ(reco->bulk_ignore(lines, QStringLiteral("year end")), 3);
    EXPECT_EQ(status(lines[0]), QStringLiteral("MANUAL_MATCHED"));
    EXPECT_EQ(link_of(entry), lines[0]);
    EXPECT_EQ(line_row(lines[1]).text(u"notes"), QStringLiteral("old"));
    // Line c was flagged with "ask"; the bulk note replaces it.
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(status(lines[i]), QStringLiteral("IGNORED"));
        EXPECT_EQ(line_row(lines[i]).text(u"notes"), QStringLiteral("year end"));
    }
    // An empty selection is a plain zero, not an error.
    EXPECT_EQ(reco->bulk_ignore({}, {}), 0);
}

// Clearing by hand sets the date and the user but no statement line. Unmatching frees entries by
// their link, so an entry without one keeps its date.
TEST_F(PartyMatchTest, ClearingAnEntryByHandStaysThroughUnmatching)
{
    const qint64 entry = post_party(QStringLiteral("2024-05-01"), 0, 100);
    const qint64 st = statement({QStringLiteral("01/05/2024,a,,100,")});
    reco->mark_book_line_cleared(entry, QStringLiteral("2024-05-31"));
    const Row e = entry_row(entry);
    EXPECT_EQ(e.text(u"party_cleared_date"), QStringLiteral("2024-05-31"));
    EXPECT_TRUE(e.is_null(u"ledger_statement_line_id"));
    EXPECT_EQ(e.integer(u"party_cleared_by_user_id"), CLERK_ID);
    // The line was never matched; unmatching it is accepted and changes nothing.
    reco->unmatch(line_ids(st)[0]);
    EXPECT_EQ(reco->unmatch_all_auto(st), 0);
    EXPECT_EQ(entry_row(entry).text(u"party_cleared_date"), QStringLiteral("2024-05-31"));
    EXPECT_EQ(user_error_of([&] { reco->mark_book_line_cleared(entry, QStringLiteral("31 May")); }),
              QStringLiteral("The clearing date must be a date (YYYY-MM-DD), not \"31 May\"."));
}

// Foreign ids meet two kinds of answer. Matching calls raise a "not found" message, while the
// other writes and the candidate search do nothing and return zero or an empty list where they
// return something.
TEST_F(PartyMatchTest, AnotherCompanysReconcilerFindsNothingOfOurs)
{
    const qint64 entry = post_party(QStringLiteral("2024-05-01"), 0, 100);
    const qint64 st = statement({QStringLiteral("01/05/2024,a,,100,"), QStringLiteral("02/05/2024,b,,200,")});
    const QVector<qint64> lines = line_ids(st);
    reco->mark_ignored(lines[1], QStringLiteral("mine"));
    const qint64 other_company = new_company(QStringLiteral("Other CHS"));
    // The same clerk with the same rights, so only the company of the session separates the two
    // reconcilers.
    LedgerReconciler theirs(session_for(clerk, other_company));

    EXPECT_EQ(user_error_of([&] { theirs.auto_match(st); }), QStringLiteral("Statement %1 not found.").arg(st));
    EXPECT_EQ(user_error_of([&] { theirs.manual_match(lines[0], entry); }), QStringLiteral("Statement line not found."));
    EXPECT_EQ(user_error_of([&] { theirs.manual_match_many(lines[0], {entry}); }),
              QStringLiteral("Statement line not found."));
    // An exception from any of these calls would fail the test, so they also prove that the calls
    // stay silent.
    theirs.flag(lines[0], QStringLiteral("x"));
    theirs.mark_ignored(lines[0]);
    theirs.restore_ignored(lines[1]);
    theirs.mark_book_line_cleared(entry, QStringLiteral("2024-05-31"));
    EXPECT_EQ(theirs.bulk_ignore(lines, {}), 0);
    EXPECT_EQ(theirs.unmatch_all_auto(st), 0);
    EXPECT_TRUE(theirs.candidate_book_lines(debtor, "2024-05-01", 100, "DR").isEmpty());
    EXPECT_EQ(status(lines[0]), QStringLiteral("UNMATCHED"));
    EXPECT_EQ(status(lines[1]), QStringLiteral("IGNORED"));
    EXPECT_TRUE(entry_row(entry).is_null(u"party_cleared_date"));

    // Unmatching can only be tested on a line that has a match, so our own reconciler makes one
    // before the other company tries to undo it.
    reco->manual_match(lines[0], entry);
    theirs.unmatch(lines[0]);
    EXPECT_EQ(link_of(entry), lines[0]);
}

TEST_F(PartyMatchTest, EveryWriteNeedsEditAccountsAndRecordsTheActingUser)
{
    const qint64 entry = post_party(QStringLiteral("2024-05-01"), 0, 100);
    const qint64 st = statement({QStringLiteral("01/05/2024,a,,100,")});
    const qint64 line = line_ids(st)[0];
    // The viewer carries the clerk's user id but only the right to view, so the refusal depends on
    // the permission and not on who the user is.
    const Actor viewer{CLERK_ID, QStringLiteral("viewer"), {QStringLiteral("view_accounts")}};
    const QString refused = QStringLiteral("You do not have permission to reconcile party statements.");
    LedgerReconciler as_viewer(session_for(viewer));
    // Several of these calls would have nothing to do, such as restoring a line that is not
    // ignored. That they are refused all the same shows that the permission is checked before the
    // rows are looked at. A new writing method belongs in this list.
    const std::function<void()> writes[] = {
        [&] { as_viewer.auto_match(st); },
        [&] { as_viewer.manual_match(line, entry); },
        [&] { as_viewer.manual_match_many(line, {entry}); },
        [&] { as_viewer.unmatch(line); },
        [&] { as_viewer.unmatch_all_auto(st); },
        [&] { as_viewer.bulk_ignore({line}, {}); },
        [&] { as_viewer.mark_book_line_cleared(entry, "2024-05-31"); },
        [&] { as_viewer.mark_ignored(line); },
        [&] { as_viewer.flag(line, "x"); },
        [&] { as_viewer.restore_ignored(line); },
    };
    for (const auto& w : writes)
        EXPECT_EQ(user_error_of(w), refused);
    EXPECT_EQ(status(line), QStringLiteral("UNMATCHED"));
    EXPECT_EQ(link_of(entry), 0);

    // A society user is not in the engine's users table, which the statement
    // columns refer to: the write goes through, the voucher line names them.
    const Actor member{4242, QStringLiteral("treasurer"), {QStringLiteral("edit_accounts")}};
    // The match also proves that the refused calls left line and entry open, since auto_match
    // takes nothing else.
    EXPECT_EQ(LedgerReconciler(session_for(member)).auto_match(st).matched, 1);
    EXPECT_TRUE(line_row(line).is_null(u"resolved_by_user_id"));
    EXPECT_EQ(entry_row(entry).integer(u"party_cleared_by_user_id"), 4242);
}
