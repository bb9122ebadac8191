/*
 * Checks turning bank statement lines into vouchers, singly from a draft or in bulk against one
 * contra ledger, and suggesting that ledger from past resolutions. Posting a voucher and linking
 * it to its line count as one step: when either part fails, the tests expect the voucher count and
 * the line's status to be as before. The line's state decides whether it may be booked, and one
 * test makes a second thread wait for the write lock to show when that state is read. The
 * suggestion tests build their past through bulk creation, so they depend on what it writes.
 */
#include "tests/core/reconciliation/bank_books_fixture.h"

#include <sqlite3.h>

#include <functional>
#include <future>
#include <thread>

namespace {

// The busy handler of a connection that waits for another's write lock: it
// says so once, then waits until the test lets the lock go.
struct BankVouchersLockWait {
    // The handler fulfils this promise and the test waits for it, while released runs the other
    // way. The object lives on the test's stack, so the thread using it must be joined before it
    // goes out of scope.
    std::promise<void> waiting;
    std::shared_future<void> released;
    // SQLite may call the handler several times during one wait, and fulfilling a promise twice
    // throws, so this records that the signal has been given.
    bool told = false;
};
int bank_vouchers_on_busy(void* state, int)
{
    auto* wait = static_cast<BankVouchersLockWait*>(state);
    if (!wait->told) {
        wait->told = true;
        wait->waiting.set_value();
    }
    // Blocks on the first call and returns at once after the release, since a shared future stays
    // ready. Returning zero afterwards would make SQLite give up with a busy error instead of
    // trying for the lock again.
    wait->released.wait();
    return 1; // try again
}

class BankVouchersTest : public BankBooksFixture {
protected:
    qint64 telephone = 0;
    qint64 interest = 0;

    void SetUp() override
    {
        // The base goes first, because the ledger ids are looked up in the books it sets up.
        BankBooksFixture::SetUp();
        telephone = id_of(QStringLiteral("Telephone & Internet"));
        interest = id_of(QStringLiteral("Interest Received"));
    }

    // Writes the period lock straight into the table. The dates and the fixed reason reappear in
    // the refusal text, so the expected messages depend on them.
    void lock(const char* from, const char* to)
    {
        exec(QStringLiteral("INSERT INTO period_locks (company_id, lock_from, lock_to, reason) VALUES (?, ?, ?, 'Filed')"),
             {company, QString::fromLatin1(from), QString::fromLatin1(to)});
    }

    // A charge of `amount` out of `bank_ledger` on the statement line's date.
    VoucherDraft charge(double amount, const char* date = "2025-05-02", qint64 bank_ledger = 0) const
    {
        // A bank_ledger of 0 stands for hdfc, because a default argument cannot name a non-static
        // member. The same amount goes on both sides, so the draft balances.
        return draft(voucher_type::PAYMENT, QString::fromLatin1(date),
                     {dr(telephone, amount), cr(bank_ledger ? bank_ledger : hdfc, amount)});
    }

    // The voucher whose hdfc-ledger line a statement line names.
    Row voucher_for_line(qint64 statement_line_id) const
    {
        // Goes from the statement line through matched_voucher_line_id to the voucher, so it finds
        // one just where the link was written.
        const auto r = db->execute(QStringLiteral("SELECT v.* FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id "
                                                  "JOIN bank_statement_lines s ON s.matched_voucher_line_id = l.id "
                                                  "WHERE s.id = ?"),
                                   {statement_line_id})
                           .fetchone();
        // An ASSERT cannot be used in a function that returns a value. On a miss the failure is
        // recorded and an empty Row goes back, so the caller does not read from an empty optional.
        EXPECT_TRUE(r.has_value());
        return r.value_or(Row());
    }
    QVector<Row> voucher_lines_of(qint64 voucher_id) const
    {
        // The order by id gives the lines in the order they were posted, which the tests rely on
        // when they pick a line by its index.
        return db->execute(QStringLiteral("SELECT * FROM voucher_lines WHERE voucher_id = ? ORDER BY id"), {voucher_id})
            .rows();
    }

    // A past resolution: a line of `bank_ledger`'s statement turned into a
    // voucher against `contra`, then put in `state`.
    qint64 history(const char* narration, qint64 contra, qint64 bank_ledger = 0, const char* state = nullptr,
                   const char* reference = "")
    {
        const qint64 line =
            line_ids(statement({{"2025-03-10", 100, "DR", narration, reference}}, bank_ledger)).first();
        // Books the line through the reconciler itself, so voucher, link and stamps are those of a
        // real resolution. The id returned at the end is the statement line's, which lets a test
        // change resolved_at later.
        const auto done = reco->bulk_create_simple_vouchers({line}, bank_ledger ? bank_ledger : hdfc, contra);
        EXPECT_EQ(1, done.posted) << done.errors.join(u'\n').toStdString();
        // Overwrites the status alone. Voucher and link stay, so the line still leads to the
        // contra ledger and nothing but its status can keep it out of a suggestion.
        if (state)
            exec(QStringLiteral("UPDATE bank_statement_lines SET match_status = ? WHERE id = ?"),
                 {QString::fromLatin1(state), line});
        return line;
    }
    std::optional<bank_reco::ContraSuggestion> suggest(const char* narration, const char* reference = "")
    {
        return reco->suggest_contra_ledger(hdfc, QString::fromUtf8(narration), QString::fromUtf8(reference));
    }
};

} // namespace

TEST_F(BankVouchersTest, AVoucherForALineIsPostedAndItsFirstBankLineCleared)
{
    const qint64 line = line_ids(statement({{"2025-05-02", 450, "DR", "AIRTEL"}})).first();
    // The hdfc ledger stands second and third: the second is the one linked.
    VoucherDraft d = draft(voucher_type::JOURNAL, QStringLiteral("2025-05-01"),
                           {dr(telephone, 450), cr(hdfc, 400), cr(hdfc, 50)});

    // The draft balances at 450 but divides the bank side into 400 and 50. The link goes to the
    // 400, the first hdfc line, although the statement line is for 450.
    const PostedVoucher posted = reco->create_voucher_for_line(line, hdfc, d);

    const QVector<Row> lines = voucher_lines_of(posted.voucher_id);
    ASSERT_EQ(3, lines.size());
    const Row s = stmt_line(line);
    EXPECT_EQ(QStringLiteral("VOUCHER_CREATED"), s.text(u"match_status"));
    EXPECT_EQ(lines[1].integer(u"id"), s.integer(u"matched_voucher_line_id"));
    EXPECT_EQ(clerk.user_id, s.integer(u"resolved_by_user_id"));
    EXPECT_FALSE(s.text(u"resolved_at").isEmpty());
    EXPECT_EQ(QStringLiteral("2025-05-02"), lines[1].text(u"cleared_date")) << "the statement's date, not the voucher's";
    EXPECT_EQ(line, lines[1].integer(u"bank_statement_line_id"));
    EXPECT_EQ(clerk.user_id, lines[1].integer(u"cleared_by_user_id"));
    // The 50 is on the same ledger in the same voucher and still stays uncleared, so just the
    // linked line counts as seen by the bank.
    EXPECT_TRUE(lines[2].is_null(u"cleared_date"));
}

TEST_F(BankVouchersTest, ALineTakesOneVoucherAndOnlyWhileItIsOpen)
{
    // The five lines end up in five states before the refusals are tried: voucher created,
    // automatic match, manual match, ignored and flagged.
    const auto lines = line_ids(statement({{"2025-05-02", 450, "DR"},
                                           {"2025-05-03", 10, "DR"},
                                           {"2025-05-04", 20, "DR"},
                                           {"2025-05-05", 30, "DR"},
                                           {"2025-05-06", 40, "DR"}}));
    const qint64 book = payment(QStringLiteral("2025-05-03"), 10);
    set_state(lines[1], QStringLiteral("AUTO_MATCHED"), book);
    reco->manual_match(lines[2], payment(QStringLiteral("2025-05-04"), 20));
    reco->mark_ignored(lines[3]);
    reco->flag(lines[4], QStringLiteral("ask"));
    // This line and the next one exist but are out of reach, one on the sbi ledger and one in the
    // other company. Both must be answered like an unknown id.
    const qint64 on_bank2 = line_ids(statement({{"2025-05-02", 450, "DR"}}, sbi)).first();
    bank_reco::BankReconciler theirs(session_for(clerk, other_company));
    const qint64 theirs_line = line_ids(statement({{"2025-05-02", 450, "DR"}}, other_bank, {}, &theirs)).first();

    reco->create_voucher_for_line(lines[0], hdfc, charge(450));
    // Counted after lines[0] got its voucher, so that voucher belongs to the baseline and any
    // further one would show.
    const qint64 vouchers_before = voucher_count();
    struct Case {
        qint64 line;
        QString refusal;
    };
    // The message names the line by its id and statement date. lines[0] is the plain repeat: a
    // line that was booked a moment ago cannot be booked again.
    const Case cases[] = {
        {lines[0], QStringLiteral("Line %1 (2025-05-02): already resolved.").arg(lines[0])},
        {lines[1], QStringLiteral("Line %1 (2025-05-03): already resolved.").arg(lines[1])},
        {lines[2], QStringLiteral("Line %1 (2025-05-04): already resolved.").arg(lines[2])},
        {lines[3], QStringLiteral("Line %1 (2025-05-05): already resolved.").arg(lines[3])},
        {on_bank2, QStringLiteral("Statement line not found.")},
        {theirs_line, QStringLiteral("Statement line not found.")},
        {999999, QStringLiteral("Statement line not found.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.refusal, user_error_of([&] { reco->create_voucher_for_line(c.line, hdfc, charge(450)); }));
    EXPECT_EQ(vouchers_before, voucher_count()) << "nothing posted";
    // A refused attempt must not disturb the resolution that is already there, so the automatic
    // match still names its entry.
    EXPECT_EQ(book, stmt_line(lines[1]).integer(u"matched_voucher_line_id"));

    // A flagged line is still open.
    reco->create_voucher_for_line(lines[4], hdfc, charge(40, "2025-05-06"));
    EXPECT_EQ(QStringLiteral("VOUCHER_CREATED"), stmt_line(lines[4]).text(u"match_status"));
}

// Another user ignores a line while this one waits for the write lock to
// book it: the line is read once the lock is held, so nothing is booked.
TEST_F(BankVouchersTest, TheLineIsReadUnderTheWriteLock)
{
    struct Case {
        const char* name;
        std::function<QString(qint64 line)> book;
    };
    // Both forms are reduced to one string, the caught message or the joined errors, so a single
    // expectation covers them. A booking that went through would give an empty one.
    const Case cases[] = {
        {"one voucher",
         [this](qint64 line) { return user_error_of([&] { reco->create_voucher_for_line(line, hdfc, charge(450)); }); }},
        {"bulk",
         [this](qint64 line) { return reco->bulk_create_simple_vouchers({line}, hdfc, telephone).errors.join(u'|'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 line = line_ids(statement({{"2025-05-02", 450, "DR"}})).first();
        const qint64 before = voucher_count();
        BankVouchersLockWait wait;
        std::promise<void> release;
        wait.released = release.get_future().share();
        QString outcome;
        {
            // Takes the write lock and changes the line without committing, so another connection
            // cannot see the change yet. Code that read the line before asking for the lock would
            // find it open and post a voucher.
            Transaction held(*db);
            held.execute(QStringLiteral("UPDATE bank_statement_lines SET match_status = 'IGNORED' WHERE id = ?"), {line});
            std::thread worker([&] {
                // Set inside the worker and ahead of the booking, so that the handler is on the
                // connection whose call has to wait.
                sqlite3_busy_handler(db->connect().handle(), bank_vouchers_on_busy, &wait);
                outcome = c.book(line);
                // This connection still holds a pointer to wait, so it is closed before the thread
                // ends and wait goes out of scope.
                db->close();
            });
            // The order matters: the worker must be waiting for the lock, then the change is
            // committed, and then the worker may try again. An earlier commit could let it read
            // IGNORED without having waited, and the test would prove nothing.
            wait.waiting.get_future().wait();
            held.commit();
            release.set_value();
            // The join comes before outcome is read. The worker writes that string, and the join
            // makes the write visible here without a lock.
            worker.join();
        }
        EXPECT_EQ(outcome, QStringLiteral("Line %1 (2025-05-02): already resolved.").arg(line));
        EXPECT_EQ(before, voucher_count());
        EXPECT_EQ(QStringLiteral("IGNORED"), stmt_line(line).text(u"match_status"));
    }
}

TEST_F(BankVouchersTest, AVoucherThatCannotBeLinkedIsNotKept)
{
    const qint64 line = line_ids(statement({{"2025-05-02", 450, "DR"}})).first();
    const qint64 before = voucher_count();
    struct Case {
        const char* what;
        VoucherDraft draft;
        QString refusal;
    };
    lock("2025-06-01", "2025-06-30");
    // The first draft balances, and its message speaks of a posted voucher, so this is the case
    // where something has to be taken back. The second is refused for the voucher's own date,
    // 06-10, although the statement line is of 05-02. The third has 450 against 400.
    const Case cases[] = {
        {"no line on the bank ledger", draft(voucher_type::JOURNAL, QStringLiteral("2025-05-02"),
                                             {dr(telephone, 450), cr(rent, 450)}),
         QStringLiteral("Posted voucher has no line for the bank ledger — cannot link.")},
        {"a locked period", charge(450, "2025-06-10"),
         QStringLiteral("Period 2025-06-01 to 2025-06-30 is locked (Filed). Remove the lock first.")},
        {"a draft that does not balance", draft(voucher_type::PAYMENT, QStringLiteral("2025-05-02"),
                                                 {dr(telephone, 450), cr(hdfc, 400)}),
         QString()},
    };
    for (const Case& c : cases) {
        QString message;
        try {
            reco->create_voucher_for_line(line, hdfc, c.draft);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const VoucherValidationError& e) {
            message = e.message();
        } catch (const UserError& e) {
            message = e.message();
        }
        // An empty refusal in the table leaves the wording open; the check after this one then
        // just asks for some message.
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(c.refusal, message) << c.what;
        }
        EXPECT_FALSE(message.isEmpty()) << c.what;
        EXPECT_EQ(before, voucher_count()) << c.what;
        EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(line).text(u"match_status")) << c.what;
    }
}

TEST_F(BankVouchersTest, BulkPostsSimpleVouchersAndReportsWhatItLeaves)
{
    const auto lines = line_ids(statement({{"2024-05-01", 5, "DR"},
                                           {"2024-05-02", 99, "DR"},
                                           {"2024-05-02", 1250, "DR", "  PREPAID RECHARGE ", "UPI-778"},
                                           {"2024-05-03", 80.25, "cr", "INTEREST"},
                                           {"2024-05-03", 12, "", "ODD"},
                                           {"2024-05-04", 60, "DR", "FLAGGED ONE"}}));
    set_state(lines[1], QStringLiteral("AUTO_MATCHED"), payment(QStringLiteral("2024-05-02"), 99));
    reco->flag(lines[5], QStringLiteral("check"));
    const qint64 on_bank2 = line_ids(statement({{"2024-05-05", 10, "DR"}}, sbi)).first();
    const qint64 missing = 999999;

    // Of the seven ids three are booked: lines[2], lines[3] and the flagged lines[5]. The other
    // four are passed over without ending the run.
    const auto done = reco->bulk_create_simple_vouchers({missing, lines[1], lines[2], lines[3], lines[4], on_bank2,
                                                         lines[5]},
                                                        hdfc, telephone, QStringLiteral("Telephone"));

    EXPECT_EQ(3, done.posted);
    // The errors follow the order of the ids passed in. A line of another bank ledger gets its own
    // wording here, where the single form says that it is not found.
    EXPECT_EQ(QStringList({QStringLiteral("Line %1: not found.").arg(missing),
                           QStringLiteral("Line %1 (2024-05-02): already resolved.").arg(lines[1]),
                           QStringLiteral("Line %1 (2024-05-03): unknown sign ''.").arg(lines[4]),
                           QStringLiteral("Line %1 (2024-05-05): belongs to another bank ledger.").arg(on_bank2)}),
              done.errors);

    const Row pay = voucher_for_line(lines[2]);
    EXPECT_EQ(QStringLiteral("PAYMENT"), pay.text(u"voucher_type"));
    EXPECT_EQ(QStringLiteral("2024-05-02"), pay.text(u"voucher_date"));
    EXPECT_EQ(QStringLiteral("Telephone — PREPAID RECHARGE"), pay.text(u"narration"));
    EXPECT_EQ(QStringLiteral("UPI-778"), pay.text(u"reference"));
    const QVector<Row> pay_lines = voucher_lines_of(pay.integer(u"id"));
    ASSERT_EQ(2, pay_lines.size());
    // A statement DR is money out, so the bank ledger is credited and the contra ledger debited.
    // The bank's line is posted first, which makes it index 0.
    EXPECT_EQ(hdfc, pay_lines[0].integer(u"ledger_id"));
    EXPECT_DOUBLE_EQ(1250.0, pay_lines[0].real(u"cr_amount"));
    EXPECT_EQ(telephone, pay_lines[1].integer(u"ledger_id"));
    EXPECT_DOUBLE_EQ(1250.0, pay_lines[1].real(u"dr_amount"));
    EXPECT_EQ(QStringLiteral("2024-05-02"), pay_lines[0].text(u"cleared_date"));
    EXPECT_EQ(lines[2], pay_lines[0].integer(u"bank_statement_line_id"));
    EXPECT_EQ(clerk.user_id, pay_lines[0].integer(u"cleared_by_user_id"));

    const Row receipt_voucher = voucher_for_line(lines[3]);
    EXPECT_EQ(QStringLiteral("RECEIPT"), receipt_voucher.text(u"voucher_type")) << "a sign stored as cr";
    EXPECT_EQ(QStringLiteral("Telephone — INTEREST"), receipt_voucher.text(u"narration"));
    EXPECT_EQ(QStringLiteral("VOUCHER_CREATED"), stmt_line(lines[5]).text(u"match_status")) << "flagged is open";
    // Without a sign there is no telling whether to pay or to receive, so the line is reported and
    // stays open.
    EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(lines[4]).text(u"match_status"));
    EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(on_bank2).text(u"match_status"));
}

// Three cheques to a supplier typed on the form in September, cleared in
// October: vouchers for the October lines against the supplier would pay
// each bill again. The run holds them back, naming the voucher that pays
// each and its bank line to match instead, and posts a line only when the
// answer names that voucher.
TEST_F(BankVouchersTest, BulkHoldsBackLinesWhoseBillIsPaidAlreadyAndPostsThemOnlyWhenAnswered)
{
    const qint64 patel = AccountTree(*db, company).add_ledger(QStringLiteral("Patel Suppliers"),
                                                              QStringLiteral("Sundry Creditors"));
    QVector<PostedVoucher> cheques;
    QVector<qint64> cheque_lines;
    for (const auto& [ref, amount] : {std::pair{"100201", 25000.0}, {"100202", 21000.0}, {"100203", 30000.0}}) {
        auto e = engine(clerk.user_id);
        // The references are those of the October lines, while the voucher dates lie 4, 7 and 9
        // days earlier. Nothing has matched these cheques to the statement yet.
        cheques << e->post(e->build_payment(QStringLiteral("2025-09-29"), patel, hdfc, amount, QString(),
                                            QString::fromLatin1(ref), false));
        // Kept to compare with booked_bank_line, the hdfc entry that a user would match instead of
        // booking the payment a second time.
        cheque_lines << bank_line_of(cheques.last(), hdfc);
    }
    const auto lines = line_ids(statement({{"2025-10-03", 25000, "DR", "CHQ 100201 PATEL", "100201"},
                                           {"2025-10-06", 21000, "DR", "CHQ 100202 PATEL", "100202"},
                                           {"2025-10-08", 30000, "DR", "CHQ 100203 PATEL", "100203"},
                                           {"2025-10-09", 500, "DR", "BANK CHARGES", "SC-1"}}));
    const qint64 before = voucher_count();

    const auto done = reco->bulk_create_simple_vouchers(lines, hdfc, patel);

    EXPECT_EQ(1, done.posted) << done.errors.join(u'\n').toStdString(); // the bank charge
    // A line held back is neither posted nor an error. It is reported in a list of its own and
    // stays open, so it can be matched or answered later.
    EXPECT_TRUE(done.errors.isEmpty());
    ASSERT_EQ(3, done.held.size());
    // The held lines come in the order of the ids passed in, so index i means the same cheque in
    // lines, cheques and cheque_lines.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bank_reco::HeldLine& h = done.held[i];
        EXPECT_EQ(lines[i], h.statement_line_id);
        EXPECT_EQ(cheques[i].voucher_id, h.same.voucher_id);
        EXPECT_TRUE(h.same.paid);
        EXPECT_EQ(cheque_lines[i], h.booked_bank_line);
        EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(lines[i]).text(u"match_status"));
    }
    EXPECT_EQ(before + 1, voucher_count());

    // The second line answered for another voucher stays held; the first,
    // answered for the voucher named, is posted.
    const auto answered = reco->bulk_create_simple_vouchers(
        {lines[0], lines[1]}, hdfc, patel, {},
        {{lines[0], cheques[0].voucher_id}, {lines[1], cheques[0].voucher_id}});
    EXPECT_EQ(1, answered.posted);
    ASSERT_EQ(1, answered.held.size());
    EXPECT_EQ(lines[1], answered.held[0].statement_line_id);
    EXPECT_EQ(QStringLiteral("VOUCHER_CREATED"), stmt_line(lines[0]).text(u"match_status"));
    // Two more than before the first run: the bank charge and the one cheque that was answered for
    // its own voucher.
    EXPECT_EQ(before + 2, voucher_count());

    // Paying a bill the books hold as a purchase is its first payment, not a second.
    const PostedVoucher bill = engine()->post(engine()->build_purchase(QStringLiteral("2025-10-01"), patel, purchase,
                                                                       1000, 18, QString(), QStringLiteral("ST-9")));
    // 1000 plus 18 percent is 1180, so amount, supplier and reference all agree with the bill. The
    // line is still not held, because the purchase records what is owed and not a payment.
    const qint64 paid_bill = line_ids(statement({{"2025-10-10", 1180, "DR", "NEFT PATEL", "ST-9"}})).first();
    const auto first_payment = reco->bulk_create_simple_vouchers({paid_bill}, hdfc, patel);
    EXPECT_EQ(1, first_payment.posted);
    EXPECT_TRUE(first_payment.held.isEmpty());
    EXPECT_NE(bill.voucher_id, 0);
}

TEST_F(BankVouchersTest, BulkNarrationJoinsThePrefix)
{
    struct Case {
        const char* prefix;
        const char* narration;
        const char* expected;
    };
    // The dash appears when both parts have text left after trimming. An empty narration leaves
    // the bare prefix, and a prefix of blanks counts as none, so no dash is left hanging.
    const Case cases[] = {
        {"Telephone", "  PREPAID RECHARGE ", "Telephone — PREPAID RECHARGE"},
        {"Telephone", "", "Telephone"},
        {"", "  PREPAID RECHARGE ", "PREPAID RECHARGE"},
        {"  ", "RENT", "RENT"},
    };
    for (const Case& c : cases) {
        const qint64 line = line_ids(statement({{"2025-05-02", 10, "DR", c.narration}})).first();
        const auto done = reco->bulk_create_simple_vouchers({line}, hdfc, telephone,
                                                            QString::fromUtf8(c.prefix));
        ASSERT_EQ(1, done.posted) << done.errors.join(u'\n').toStdString();
        EXPECT_EQ(QString::fromUtf8(c.expected), voucher_for_line(line).text(u"narration")) << c.prefix << "|" << c.narration;
    }
}

TEST_F(BankVouchersTest, BulkKeepsGoingPastALineThatFailsAndKeepsNoHalfOfIt)
{
    lock("2025-06-01", "2025-06-30");
    const auto lines = line_ids(statement({{"2025-05-02", 10, "DR"},
                                           {"2025-06-10", 20, "DR"},
                                           {"2025-05-03", 30, "DR"},
                                           {"2025-05-04", 40, "DR"}}));
    // The link of the third line fails after its voucher was posted.
    exec(QStringLiteral("CREATE TRIGGER refuse_link BEFORE UPDATE OF match_status ON bank_statement_lines "
                        "WHEN NEW.id = %1 BEGIN SELECT RAISE(ABORT, 'link refused'); END")
             .arg(lines[2]));
    const qint64 before = voucher_count();

    // The two failures stand between two good lines, so a voucher for lines[3] shows that the run
    // goes on after a refused posting and after a failed link.
    const auto done = reco->bulk_create_simple_vouchers(lines, hdfc, telephone);

    EXPECT_EQ(2, done.posted);
    ASSERT_EQ(2, done.errors.size());
    // Bulk vouchers take the date of their statement line, which puts lines[1] inside the June
    // lock.
    EXPECT_EQ(QStringLiteral("Line %1 (2025-06-10): Period 2025-06-01 to 2025-06-30 is locked (Filed). Remove the "
                             "lock first.")
                  .arg(lines[1]),
              done.errors[0]);
    EXPECT_TRUE(done.errors[1].startsWith(QStringLiteral("Line %1 (2025-05-03): ").arg(lines[2])));
    EXPECT_TRUE(done.errors[1].contains(QStringLiteral("link refused")));
    // RAISE(ABORT) undoes just the failing update and leaves earlier changes of the transaction
    // standing. The voucher of lines[2] disappears only if the reconciler itself takes back the
    // work done for that line.
    EXPECT_EQ(before + 2, voucher_count()) << "the failed link took its voucher with it";
    EXPECT_EQ(QStringLiteral("VOUCHER_CREATED"), stmt_line(lines[0]).text(u"match_status"));
    EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(lines[2]).text(u"match_status"));
    EXPECT_EQ(QStringLiteral("VOUCHER_CREATED"), stmt_line(lines[3]).text(u"match_status"));
}

TEST_F(BankVouchersTest, EmptyBulkAndRefusedUsersWriteNothing)
{
    const qint64 line = line_ids(statement({{"2025-05-02", 10, "DR"}})).first();
    const qint64 before = voucher_count();
    // An empty list is a valid run: it posts nothing and reports nothing.
    const auto none = reco->bulk_create_simple_vouchers({}, hdfc, telephone);
    EXPECT_EQ(0, none.posted);
    EXPECT_TRUE(none.errors.isEmpty());

    bank_reco::BankReconciler as_viewer(session_for(viewer));
    const std::function<void()> writes[] = {
        [&] { as_viewer.create_voucher_for_line(line, hdfc, charge(10)); },
        [&] { as_viewer.bulk_create_simple_vouchers({line}, hdfc, telephone); },
    };
    // For the bulk form a missing right fails the whole call with an error, instead of adding an
    // entry per line to errors.
    for (const auto& write : writes)
        EXPECT_EQ(QStringLiteral("You do not have permission to reconcile bank statements."), user_error_of(write));
    EXPECT_EQ(before, voucher_count());
    EXPECT_EQ(QStringLiteral("UNMATCHED"), stmt_line(line).text(u"match_status"));
}

TEST_F(BankVouchersTest, SuggestionTriesTheLongestKeywordsFirst)
{
    // SERVICES is tried first and finds nothing; SUNRAY comes before GARDEN,
    // of the same length, because it stands first.
    history("GARDEN CENTRE", rent);
    history("SUNRAY FOODS", telephone);
    const auto s = suggest("NEFT-SUNRAY GARDEN SERVICES PVT LTD");
    ASSERT_TRUE(s);
    EXPECT_EQ(telephone, s->ledger_id);
    EXPECT_EQ(QStringLiteral("Telephone & Internet"), s->ledger_name);
    // The keyword that decided is reported together with the narration it hit, so the suggestion
    // can be explained to the user.
    EXPECT_EQ(QStringLiteral("SUNRAY"), s->matched_on);
    EXPECT_EQ(1, s->hits);
    EXPECT_EQ(QStringLiteral("SUNRAY FOODS"), s->sample_narration);

    EXPECT_FALSE(suggest("NEFT UPI 12345 TO AB CD")) << "only stop words, digits and short words";
    // Seven keywords; the one that would find something is sixth longest.
    history("ZAP", rent);
    // By length the order is ALPHABET, BRAVOES, CHARLIE, DELTAS, ECHOS and then ZAP, which stands
    // before FOX. The search gives up after five, so the history of ZAP is not reached, while that
    // of ECHOS, the fifth, is.
    EXPECT_FALSE(suggest("ALPHABET BRAVOES CHARLIE DELTAS ECHOS ZAP FOX"));
    history("ECHOS", rent);
    EXPECT_TRUE(suggest("ALPHABET BRAVOES CHARLIE DELTAS ECHOS ZAP FOX"));
    // An upper-cased é ends a word.
    history("CAFETERIA", salary);
    const auto cafe = suggest("café");
    ASSERT_TRUE(cafe);
    // Cutting the word at the é leaves CAF, and that hits CAFETERIA, so a keyword also matches as
    // part of a longer word.
    EXPECT_EQ(QStringLiteral("CAF"), cafe->matched_on);
    EXPECT_EQ(salary, cafe->ledger_id);
}

// Card and ATM lines mask the same digits; the mask says nothing of the payee.
TEST_F(BankVouchersTest, ARunOfOneRepeatedLetterIsNoKeyword)
{
    // If the mask counted as a word, its six letters would be tried before the five of DMART, and
    // these three lines would then suggest Cash.
    for (int i = 0; i < 3; ++i)
        history("ATM WDL XXXXXX5678", id_of(QStringLiteral("Cash")));
    EXPECT_FALSE(suggest("POS 5 XXXXXX1234 DMART"));
    history("DMART AVENUE", telephone);
    const auto s = suggest("POS 5 XXXXXX1234 DMART");
    ASSERT_TRUE(s);
    EXPECT_EQ(QStringLiteral("DMART"), s->matched_on);
    EXPECT_EQ(telephone, s->ledger_id);
}

TEST_F(BankVouchersTest, SuggestionCountsOnlyResolutionsOfThisLedgerByNarration)
{
    // These five lines all mention MOONBEAM, but three have a status that does not count, one is
    // on another ledger and one has the word in its reference. They lead to rent and the valid
    // line below to telephone, so a wrongly counted one would show in the ledger or in the hits.
    history("MOONBEAM AUTO", rent, 0, "AUTO_MATCHED");
    history("MOONBEAM IGNORED", rent, 0, "IGNORED");
    history("MOONBEAM FLAGGED", rent, 0, "FLAGGED");
    history("MOONBEAM OTHER BANK", rent, sbi);
    history("ELSEWHERE", rent, 0, nullptr, "MOONBEAM");
    {
        bank_reco::BankReconciler theirs(session_for(clerk, other_company));
        const qint64 line =
            line_ids(statement({{"2025-03-10", 100, "DR", "MOONBEAM THEIRS"}}, other_bank, {}, &theirs)).first();
        // The other company books the same word against its own Rent ledger, which must not be
        // suggested here.
        EXPECT_EQ(1, theirs.bulk_create_simple_vouchers({line}, other_bank, id_of(QStringLiteral("Rent"), other_company))
                         .posted);
    }
    EXPECT_FALSE(suggest("MOONBEAM"));

    history("MOONBEAM ONE", telephone);
    // Asked in lower case, the word still finds the upper-case narration, so the comparison does
    // not depend on case.
    const auto s = suggest("moonbeam");
    ASSERT_TRUE(s);
    EXPECT_EQ(telephone, s->ledger_id);
    EXPECT_EQ(1, s->hits);
}

TEST_F(BankVouchersTest, SuggestionPrefersMoreHitsThenTheNewerResolution)
{
    const qint64 r1 = history("STARLIGHT A", rent);
    history("STARLIGHT B", rent);
    history("STARLIGHT C", rent);
    const qint64 t1 = history("STARLIGHT D", telephone);
    history("STARLIGHT E", telephone);
    // Booking stamps the lines with the current time, so the stamps are set by hand to fix the
    // order. All go to January, then t1 alone moves to March, which gives telephone the newest
    // resolution but still fewer hits.
    exec(QStringLiteral("UPDATE bank_statement_lines SET resolved_at = '2025-01-01 00:00:00'"));
    exec(QStringLiteral("UPDATE bank_statement_lines SET resolved_at = '2025-03-01 00:00:00' WHERE id = ?"), {t1});
    auto s = suggest("STARLIGHT");
    ASSERT_TRUE(s);
    EXPECT_EQ(rent, s->ledger_id) << "three hits beat two, however recent";
    EXPECT_EQ(3, s->hits);
    // The three rent lines now share one resolved_at, and the sample comes from the one entered
    // last.
    EXPECT_EQ(QStringLiteral("STARLIGHT C"), s->sample_narration);

    history("STARLIGHT F", telephone);
    // Brings the stamp of the line just added back to January. The strict comparison spares t1,
    // which sits exactly on the limit, and dates written this way compare correctly as text.
    exec(QStringLiteral("UPDATE bank_statement_lines SET resolved_at = '2025-01-01 00:00:00' WHERE resolved_at > "
                        "'2025-03-01 00:00:00'"));
    // With three hits each, the newest rent line is now of 02-01 and the newest telephone line of
    // 03-01, so the date alone decides.
    exec(QStringLiteral("UPDATE bank_statement_lines SET resolved_at = '2025-02-01 00:00:00' WHERE id = ?"), {r1});
    s = suggest("STARLIGHT");
    ASSERT_TRUE(s);
    EXPECT_EQ(telephone, s->ledger_id) << "three each: the newer resolution wins";
}
