// The summary step of the bank reconciliation page: the balances and their
// difference in each state, the open counts, and finalising.

#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "tests/support/qstring_print.h"
#include "tests/ui/reconciliation/bank_page_support.h"

#include <QPlainTextEdit>
#include <QPushButton>

// These tests drive the bank page to its summary step over statements and vouchers stored through
// the base fixture, then read the labels, the dialogs and the bank_reconciliations table. Dialogs
// run from a script: a test puts the button to press in `answers` before it calls on_finalise, and
// what the page asked or announced is then read from `asked` and titles(). A statement must be
// under review before go_to_summary, which does nothing without one. `asked` keeps growing until a
// test clears it, so tests with several rounds empty it between them.
class BankSummaryTest : public BankPageTest {
protected:
    // Book balance 10,000.00 at the end of April; a statement of April
    // whose closing balance is `closing` (none for no value).
    std::unique_ptr<BankReconciliationPage> summary_with(const std::optional<double>& closing)
    {
        receipt(QStringLiteral("2024-04-03"), 10000);
        statement = stored_statement({{"2024-04-03", 10000, "CR"}});
        // An empty QVariant stands for a statement without a closing balance. The value is written
        // before review_of, so the page opens on the finished row.
        exec(QStringLiteral("UPDATE bank_statements SET statement_closing = ? WHERE id = ?"),
             {closing ? QVariant(*closing) : QVariant(), statement});
        auto p = review_of(statement);
        p->go_to_summary();
        return p;
    }
    // Id of the statement under test, set by summary_with or by the test itself; 0 until one is
    // stored.
    qint64 statement = 0;
};

TEST_F(BankSummaryTest, TheDifferenceIsBookLessClosingAndOnlyAZeroReadsReconciled)
{
    // One closing balance with the exact label texts and the theme colour key expected for it. The
    // book side is 10,000.00 in each case, so the closing balance alone decides the difference.
    struct Case {
        const char* name;
        const char* country;
        std::optional<double> closing;
        QString stmt;
        QString diff;
        const char* colour;
    };
    // The difference is judged as rounded to two decimals: 10,000 less 9,999.99 leaves 0.01 and
    // reads as open, while 10,000 less 10,000.004 is -0.004, shows as 0.00 and counts as
    // reconciled. The sign is kept, so a closing balance of 10,250 gives -250.00.
    const std::vector<Case> cases = {
        {"equal", "IN", 10000.0, "Statement balance: \u20B9 10,000.00", "Difference: \u2713 \u20B9 0.00 (reconciled)",
         "success"},
        {"equal, US profile", "US", 10000.0, "Statement balance: $ 10,000.00", "Difference: \u2713 $ 0.00 (reconciled)",
         "success"},
        {"a paisa off", "IN", 9999.99, "Statement balance: \u20B9 9,999.99", "Difference: \u20B9 0.01", "danger"},
        {"below a paisa", "IN", 10000.004, "Statement balance: \u20B9 10,000.00",
         "Difference: \u2713 \u20B9 0.00 (reconciled)", "success"},
        {"book below the statement", "IN", 10250.0, "Statement balance: \u20B9 10,250.00", "Difference: \u20B9 -250.00",
         "danger"},
        // Nothing to compare with: never reconciled.
        {"no closing", "IN", std::nullopt, "Statement balance: not detected from import",
         "Difference: not available (no closing balance on the statement)", "warning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rows of the case before have to go; a second
        // receipt would otherwise lift the book balance to 20,000. Lines are deleted before the
        // statements and vouchers they belong to.
        exec(QStringLiteral("DELETE FROM bank_statement_lines"));
        exec(QStringLiteral("DELETE FROM bank_statements"));
        exec(QStringLiteral("DELETE FROM voucher_lines"));
        exec(QStringLiteral("DELETE FROM vouchers"));
        // Set before the page is built and before fmt_money is called below, so the labels and the
        // expected text use the same currency. The last case is an IN one, which leaves that
        // profile active after the loop.
        country::set_active(QString::fromLatin1(c.country));
        auto p = summary_with(c.closing);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);
        EXPECT_EQ(p->summary_book->text(), QStringLiteral("Book balance: ") + fmt_money(10000));
        EXPECT_EQ(p->summary_stmt->text(), c.stmt);
        EXPECT_EQ(p->summary_diff->text(), c.diff);
        // Just the start of the style sheet is compared, so other properties may follow the
        // colour.
        EXPECT_TRUE(p->summary_diff->styleSheet().startsWith(QStringLiteral("color:") +
                                                              theme::at(QString::fromLatin1(c.colour))));
        // Finalise stays allowed whatever the difference.
        EXPECT_TRUE(p->finalise_btn->isEnabled());
    }
}

TEST_F(BankSummaryTest, TheOpenCountsUseTheStatementsOwnPeriodAndLeaveIgnoredLinesOut)
{
    receipt(QStringLiteral("2024-04-03"), 100);
    receipt(QStringLiteral("2024-04-29"), 5);
    receipt(QStringLiteral("2024-05-02"), 7); // after the statement's period
    // receipt returns the id of a voucher line, not of the voucher, hence voucher_of before the
    // cancelled flag is set.
    const qint64 cancelled = receipt(QStringLiteral("2024-04-10"), 9);
    exec(QStringLiteral("UPDATE vouchers SET is_cancelled = 1 WHERE id = ?"), {voucher_of(cancelled)});
    statement = stored_statement({{"2024-04-03", 100, "CR"}, {"2024-04-04", 1, "DR"}, {"2024-04-05", 2, "DR"},
                                  {"2024-04-06", 3, "DR"}});
    set_state(line_id(statement, 2), QStringLiteral("FLAGGED"));
    reco->mark_ignored(line_id(statement, 3));
    auto p = review_of(statement);
    // The setup step now shows another period; the summary keeps the statement's.
    set_period(*p, "2024-04-01", "2024-05-31");
    p->go_to_summary();
    // Three lines are open: the two untouched ones and the flagged one, since a flag does not
    // settle a line; the ignored one is left out. The first line stays open although a receipt of
    // the same date and amount exists, as nothing here matches them. The two ledger entries are
    // the 100 and the 5.
    EXPECT_EQ(p->summary_counts->text(), "Unmatched: 3 statement line(s) \u00B7 2 ledger entr(ies)");
    // 100 + 5. The cancelled 9 is not counted, and the 7 of 2 May would make it 112 if the setup
    // step's period, which runs to 31 May, were used.
    EXPECT_EQ(p->summary_book->text(), QStringLiteral("Book balance: ") + fmt_money(105));
    // Back to the review changes nothing.
    p->summary_page->findChild<QPushButton*>()->click();
    EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
    EXPECT_EQ(p->current_statement_id, statement);
}

TEST_F(BankSummaryTest, FinaliseStoresTheSnapshotAsTheUserOnceAStatement)
{
    // Book 10,000 against a closing balance of 9,000, so Finalise has a difference to ask about.
    auto p = summary_with(9000.0);
    p->summary_notes->setPlainText(QStringLiteral("\n  April, one cheque pending \n"));
    // The difference of 1,000.00 is asked about first.
    answers = {"Finalise anyway"};
    p->on_finalise();
    ASSERT_EQ(titles(), (QStringList{"Finalise with a difference?", "Finalised"}));
    // Drops the question, so that asked[0] is the closing message from here on.
    asked.removeFirst();
    const Row snap = *db->execute(QStringLiteral("SELECT * FROM bank_reconciliations")).fetchone();
    EXPECT_EQ(asked[0].text, QStringLiteral("Reconciliation snapshot saved (id %1).").arg(snap.integer(u"id")));
    // The stored notes are trimmed at both ends; the text in the edit box is left as typed, as the
    // check further down shows.
    EXPECT_EQ(snap.text(u"notes"), "April, one cheque pending");
    EXPECT_EQ(snap.integer(u"reconciled_by_user_id"), clerk_id);
    EXPECT_EQ(snap.real(u"statement_balance"), 9000.0);
    // The snapshot is dated at the end of the statement's period, not on its one line of 3 April.
    EXPECT_EQ(snap.text(u"as_of_date"), "2024-04-30");
    EXPECT_FALSE(p->current_statement_id);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
    // With no statement under review both do nothing; the notes stay.
    asked.clear();
    p->go_to_summary();
    p->on_finalise();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(p->summary_notes->toPlainText(), "\n  April, one cheque pending \n");
    // The same statement again: refused, saying when it was finalised; the
    // step stays for another look.
    p->on_resume_statement(statement);
    p->go_to_summary();
    p->summary_notes->setPlainText(QStringLiteral("   "));
    answers = {"Finalise anyway"};
    p->on_finalise();
    ASSERT_EQ(titles(), (QStringList{"Finalise with a difference?", "Finalise failed"}));
    asked.removeFirst();
    EXPECT_EQ(asked[0].text, QStringLiteral("This statement was finalised already, on %1.")
                                 .arg(date_format::local_time_text(snap.text(u"finalised_at"))));
    // A refusal keeps the statement under review, unlike a successful finalise, which clears it.
    EXPECT_EQ(p->current_statement_id, statement);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bank_reconciliations")), 1);
}

// Back on the setup step after Finalise, its status line tells what was
// finalised, no longer what the import once matched.
TEST_F(BankSummaryTest, AfterFinaliseTheSetupStepSaysTheStatementIsFinalised)
{
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file());
    ASSERT_TRUE(p->current_statement_id);
    ASSERT_TRUE(p->status_lbl->text().startsWith(QStringLiteral("Imported. Matched 0, 2 stmt unmatched")))
        << p->status_lbl->text().toStdString();
    asked.clear();
    p->go_to_summary();
    answers = {"Finalise anyway"};
    p->on_finalise();
    // Just the last title is checked, because the question about a difference may come before it.
    ASSERT_EQ(titles().last(), QStringLiteral("Finalised"));
    const Row snap = *db->execute(QStringLiteral("SELECT r.id, r.finalised_at FROM bank_reconciliations r")).fetchone();
    EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
    // The first arg call fills %1 to %3 together from strings; %4 is then the lowest marker left
    // and takes the integer id.
    EXPECT_EQ(p->status_lbl->text(),
              QStringLiteral("\U0001F512 Finalised on %1: the statement of %2 \u2192 %3 (snapshot %4). Its matches "
                             "stay as they were finalised.")
                  .arg(date_format::local_time_text(snap.text(u"finalised_at")),
                       date_format::format_iso(QStringLiteral("2024-04-01")),
                       date_format::format_iso(QStringLiteral("2024-04-30")))
                  .arg(snap.integer(u"id")));
    p->resize(1366, 768);
    p->show();
    save_theme_shots(p.get(), QStringLiteral("bank_setup_after_finalise"));
}

TEST_F(BankSummaryTest, AFailedFinaliseKeepsTheStepTheNotesAndTheStatement)
{
    // The closing balance equals the book, so no question comes first and the failure is the one
    // dialog expected.
    auto p = summary_with(10000.0);
    p->summary_notes->setPlainText(QStringLiteral("keep me"));
    // Gone meanwhile: the engine refuses and nothing is stored.
    exec(QStringLiteral("DELETE FROM bank_statement_lines"));
    exec(QStringLiteral("DELETE FROM bank_statements"));
    p->on_finalise();
    ASSERT_EQ(titles(), QStringList{"Finalise failed"});
    // The engine's own message reaches the user, with the id of the statement that is gone.
    EXPECT_EQ(asked[0].text, QStringLiteral("Statement %1 not found.").arg(statement));
    EXPECT_EQ(p->current_statement_id, statement);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);
    EXPECT_EQ(p->summary_notes->toPlainText(), "keep me");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bank_reconciliations")), 0);
}

// Three cheques of March, cleared in April and booked again from April's
// lines: the difference of -76,000.00 has nothing on the period's lists, so
// the book lines behind it are named; Finalise asks first, and Cancel
// stores nothing.
TEST_F(BankSummaryTest, ADifferenceNamesTheBookLinesOutsideThePeriodAndFinaliseAsksFirst)
{
    // The figures: 100,000 received, less the three cheques of 76,000, is the bank's closing
    // balance of 24,000. Booking the cheques twice brings the book to 100,000 - 152,000 = -52,000,
    // and -52,000 - 24,000 = -76,000.
    const qint64 patel =
        AccountTree(*db, company).add_ledger(QStringLiteral("Patel Suppliers"), QStringLiteral("Sundry Creditors"));
    QStringList numbers;
    for (const auto& [ref, amount] : {std::pair{"100201", 25000.0}, {"100202", 21000.0}, {"100203", 30000.0}}) {
        auto e = engine(clerk_id);
        numbers << e->post(e->build_payment(QStringLiteral("2024-03-28"), patel, hdfc, amount, QString(),
                                            QString::fromLatin1(ref), false))
                       .voucher_number;
    }
    receipt(QStringLiteral("2024-03-01"), 100000);
    // Marks the receipt as cleared in March, so it is not named among the entries behind the
    // difference. A receipt debits the bank ledger and a payment credits it, so the condition on
    // dr_amount leaves the three cheques uncleared.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2024-03-01' WHERE ledger_id = ? AND dr_amount > 0"),
         {hdfc});
    statement = stored_statement({{"2024-04-03", 25000, "DR"}, {"2024-04-06", 21000, "DR"}, {"2024-04-08", 30000, "DR"}});
    exec(QStringLiteral("UPDATE bank_statements SET statement_opening = 100000, statement_closing = 24000 WHERE id = ?"),
         {statement});
    // Gives the lines the references 100201 to 100203, the same as the cheques carry.
    for (int i = 0; i < 3; ++i)
        describe(line_id(statement, i), QStringLiteral("CHQ PATEL"), QStringLiteral("10020%1").arg(i + 1));
    const auto lines = statement_lines(statement);
    // The lines paid once more, as the bulk road did before it asked.
    for (int i = 0; i < 3; ++i) {
        const qint64 id = lines[i].integer(u"id");
        // The first call holds the line back, because a voucher like it exists already, and names
        // that voucher. Passing the pair of line and voucher id in the second call confirms the
        // posting, so the payment is booked again and matched to the line.
        const auto held = reco->bulk_create_simple_vouchers({id}, hdfc, patel).held;
        ASSERT_EQ(held.size(), 1);
        EXPECT_EQ(reco->bulk_create_simple_vouchers({id}, hdfc, patel, {}, {{id, held[0].same.voucher_id}}).posted, 1);
    }
    auto p = review_of(statement);
    p->go_to_summary();
    EXPECT_EQ(p->summary_diff->text(), QStringLiteral("Difference: ") + fmt_money(-76000));
    // Both lists are empty although the difference is large: the lines are matched to the new
    // vouchers, and the uncleared cheques are dated 28 March, before the statement's period.
    EXPECT_EQ(p->summary_counts->text(), "Unmatched: 0 statement line(s) \u00B7 0 ledger entr(ies)");
    const QString behind =
        QStringLiteral("Behind the difference: 3 ledger entr(ies) dated before %1 or cleared after %2 count in the book "
                       "balance but are on none of this statement's lists (%3 in all):")
            .arg(date_format::format_iso(QStringLiteral("2024-04-01")), date_format::format_iso(QStringLiteral("2024-04-30")),
                 fmt_money(-76000))
        + QStringLiteral("\n  \u2022 %1 of %2 \u00B7 %3 \u00B7 Ref 100201").arg(numbers[0], date_format::format_iso(QStringLiteral("2024-03-28")), fmt_money(-25000))
        + QStringLiteral("\n  \u2022 %1 of %2 \u00B7 %3 \u00B7 Ref 100202").arg(numbers[1], date_format::format_iso(QStringLiteral("2024-03-28")), fmt_money(-21000))
        + QStringLiteral("\n  \u2022 %1 of %2 \u00B7 %3 \u00B7 Ref 100203").arg(numbers[2], date_format::format_iso(QStringLiteral("2024-03-28")), fmt_money(-30000));
    EXPECT_EQ(p->summary_card_.outside->text(), behind);
    // isHidden tells whether the label itself was hidden; isVisible would also be false just
    // because the page was never shown.
    EXPECT_FALSE(p->summary_card_.outside->isHidden());

    answers = {"Cancel"};
    p->on_finalise();
    ASSERT_EQ(titles(), QStringList{"Finalise with a difference?"});
    EXPECT_EQ(asked[0].text, QStringLiteral("The book balance (%1) differs from the statement's closing balance (%2) by %3.")
                                 .arg(fmt_money(-52000), fmt_money(24000), fmt_money(-76000)));
    EXPECT_TRUE(asked[0].informative.contains(behind)) << asked[0].informative.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bank_reconciliations")), 0);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);

    // Once the cheques are matched instead, nothing is left behind a difference.
    for (int i = 0; i < 3; ++i) {
        const qint64 id = lines[i].integer(u"id");
        // The voucher is looked up before unmatch, since the way to it is the match on the
        // statement line. The line is read afresh because `lines` was filled before anything was
        // posted.
        const qint64 created = voucher_of(stmt_line(id).integer(u"matched_voucher_line_id"));
        reco->unmatch(id);
        engine()->cancel_voucher(created);
    }
    // Each payment also has a line on the supplier's ledger, so the query picks the one on the
    // bank ledger. With the second bookings cancelled the book is 100,000 - 76,000 = 24,000, equal
    // to the closing balance.
    for (int i = 0; i < 3; ++i)
        reco->manual_match(lines[i].integer(u"id"),
                           scalar(QStringLiteral("SELECT vl.id FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                                 "WHERE v.voucher_number = ? AND vl.ledger_id = ?"),
                                  {numbers[i], hdfc})
                               .toLongLong());
    asked.clear();
    p->go_to_summary();
    EXPECT_EQ(p->summary_diff->text(), QStringLiteral("Difference: \u2713 ") + fmt_money(0) + QStringLiteral(" (reconciled)"));
    EXPECT_TRUE(p->summary_card_.outside->isHidden());
    // `answers` is not refilled: at a zero difference Finalise stores the snapshot without asking.
    p->on_finalise();
    EXPECT_EQ(titles(), QStringList{"Finalised"});
}
