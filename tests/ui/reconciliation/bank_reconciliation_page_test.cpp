// The bank reconciliation page: its setup step, the import on a job with
// its questions, resume and delete, and a finalise round trip, on a real
// company file and real statement files.

#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/statements/pdf_statement_reader.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reconciliation/bank_page_support.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/reconciliation/prior_prompt_support.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/reconciliation/statement_choice_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

using bank_page::ImportFlags;

// Drives the bank reconciliation page as a user would and checks its widgets against the rows in
// the database. A test usually makes a page, picks a bank ledger, sets a period and drops a file;
// the import then runs as a job, so its results are read after the page has settled. Questions
// that come up are recorded in one list, replied to from a second list of scripted button texts,
// and compared by title and wording. The ledger is picked before the period is set, because a pick
// proposes a period of its own. Both lists outlive a single import, so tests clear them between
// rounds.
TEST_F(BankPageTest, ANewPageShowsSetupWithTheFinancialYearToToday)
{
    struct Case {
        const char* fy_start;
        QDate today;
        QDate from;
    };
    // The expected start is the latest year start that is not after today. With a year from 1
    // April, 31 March 2024 still belongs to the year begun on 1 April 2023, while 15 May 2024
    // belongs to the one begun on 1 April 2024. A year from 1 July puts 15 May 2024 back into
    // 2023.
    for (const Case& c : {Case{"04-01", QDate(2024, 5, 15), QDate(2024, 4, 1)},
                          Case{"04-01", QDate(2024, 3, 31), QDate(2023, 4, 1)},
                          Case{"01-01", QDate(2024, 5, 15), QDate(2024, 1, 1)},
                          Case{"07-01", QDate(2024, 5, 15), QDate(2023, 7, 1)}}) {
        SCOPED_TRACE(c.fy_start);
        // The year start and today are both put in place before the page is made, because the
        // dates are checked straight after that with no further call to refresh them.
        companies::update_setup_fields(*db, company, {{QStringLiteral("fy_start"), QString::fromLatin1(c.fy_start)}});
        today = c.today;
        auto p = make_page();
        EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
        EXPECT_FALSE(p->bank_ledger_id);
        EXPECT_FALSE(p->current_statement_id);
        EXPECT_TRUE(p->pending_file_path.isEmpty());
        EXPECT_EQ(p->period_from_edit->date(), c.from);
        EXPECT_EQ(p->period_to_edit->date(), c.today);
        // The button belongs to a statement handed over from the inbox, so it stays hidden until
        // such a file is preloaded.
        EXPECT_TRUE(p->import_handoff_btn->isHidden());
        EXPECT_EQ(p->imports_table->column_count(), 6);
        EXPECT_EQ(p->history_table->column_count(), 5);
    }
}

// The page opens on its setup step alone; the review and the summary are
// built when the user first reaches them.
TEST_F(BankPageTest, TheLaterStepsAreBuiltOnTheirFirstUse)
{
    // One credit line and no book entry to match it, so the review has exactly one row to show
    // under the unmatched statement lines.
    const qint64 statement = stored_statement({{"2024-04-01", 10, "CR"}}, QStringLiteral("2024-04-01"),
                                              QStringLiteral("2024-04-30"), hdfc);
    auto p = make_page();
    EXPECT_EQ(p->stack_pages->count(), 1);
    EXPECT_EQ(p->review_page, nullptr);
    EXPECT_EQ(p->summary_page, nullptr);

    // Resuming needs the review alone. The summary pointer must still be null afterwards, which
    // shows that the two steps are built separately and not together on the first departure from
    // setup.
    p->on_resume_statement(statement);
    ASSERT_NE(p->review_page, nullptr);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 1);
    EXPECT_EQ(p->summary_page, nullptr);

    p->go_to_summary();
    ASSERT_NE(p->summary_page, nullptr);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);
    // Setup, review and summary: each was added once to the stack that began with a single page.
    EXPECT_EQ(p->stack_pages->count(), 3);
}

// The proposed start moves on from the last day already cleared for the bank, and falls back to
// the start of the financial year when nothing has been cleared.
TEST_F(BankPageTest, PickingABankProposesThePeriodAfterItsLastWorkedDay)
{
    auto p = make_page();
    p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
    EXPECT_EQ(p->period_from_edit->date(), QDate(2024, 4, 1)); // nothing worked yet: the year's start
    EXPECT_EQ(p->period_to_edit->date(), today);

    const qint64 line = receipt(QStringLiteral("2024-02-28"), 100);
    // Clearing the book line makes 28 February 2024 the last worked day. The next day is 29
    // February, as 2024 is a leap year, so the check also covers the step over a month's end.
    reco->mark_book_line_cleared(line, QStringLiteral("2024-02-28"));
    // The bank is picked a second time because the proposal is worked out on a pick, not when a
    // book line is cleared.
    p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
    EXPECT_EQ(p->period_from_edit->date(), QDate(2024, 2, 29));
}

TEST_F(BankPageTest, ADroppedFileIsImportedOffTheGuiThreadAndLandsOnTheReview)
{
    receipt(QStringLiteral("2024-04-01"), 1000);
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file());

    // A missing id ends the test here, because the checks below describe a stored statement and
    // would only repeat the same failure.
    ASSERT_TRUE(p->current_statement_id);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
    EXPECT_EQ(p->status_lbl->text(),
              in_currency(QStringLiteral("Imported. Matched 1, 1 stmt unmatched, 0 book unmatched.  |  \u2713 Balanced "
                                         "\u2014 2 txns, closing \u00A4 1,500.00.")));
    EXPECT_FALSE(p->extract_banner->isHidden());
    EXPECT_TRUE(p->extract_banner->text().endsWith(QStringLiteral(" \u00B7 BALANCED")));
    // These are the dates kept for the statement under review, apart from the two date edits,
    // which the user may go on changing.
    EXPECT_EQ(p->statement_from, "2024-04-01");
    EXPECT_EQ(p->statement_to, "2024-04-30");
    EXPECT_EQ(p->matched_table->row_count(), 1);
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 1);
    // The list shows the new import at once, without offering to resume it.
    ASSERT_EQ(p->imports_table->row_count(), 1);
    EXPECT_EQ(cell_text(p->imports_table, 0, 4), "In progress");
    // Neither a question about the file nor an offer to resume may come up in a plain import; a
    // failure prints the titles that did.
    EXPECT_TRUE(asked.isEmpty()) << titles().join(QLatin1Char('|')).toStdString();
}

// A file read with a guess about its text says so after the import.
TEST_F(BankPageTest, TheStatusLineSaysHowTheFileWasDecoded)
{
    auto p = make_page();
    pick_hdfc_april(*p);
    // The byte E9 followed by a blank is not valid UTF-8 but is an accented e in Windows-1252. It
    // stands in the first transaction row, the seventh line of the file, and that is the line the
    // status text must name.
    drop_and_settle(*p, write_statement(QStringLiteral("latin.csv"), hdfc_head(),
                                        "01/04/2024,Caf\xE9 rent,S1,,1000.00\n05/04/2024,Rent paid,R1,500.00,\n"));
    ASSERT_TRUE(p->current_statement_id);
    // Start and end are checked apart, so the counts and the balance text between them can change
    // without breaking a test about decoding.
    EXPECT_TRUE(p->status_lbl->text().startsWith(QStringLiteral("Imported. "))) << p->status_lbl->text().toStdString();
    EXPECT_TRUE(p->status_lbl->text().endsWith(QStringLiteral("  |  Line 7 is not UTF-8 and was read as Windows-1252.")))
        << p->status_lbl->text().toStdString();
}

// An import in progress offers "Resume ▸" and its menu in a column that
// starts narrower than the two: the column widens rather than cut them.
TEST_F(BankPageTest, TheImportsListShowsItsRowButtonsWhole)
{
    // The room a button needs depends on the style in force, so the widths are judged under the
    // program's own stylesheet and not under Qt's default look.
    const AppStyleSheet sheet(theme::get_stylesheet());
    auto p = make_page();
    // Column widths and button sizes are settled by layout, which needs the page on screen.
    show_and_wait(p.get());
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file());
    // The import has moved the page on to the review. A stacked widget hides every page but the
    // current one, so setup is brought back before the buttons of its table are measured.
    p->stack_pages->setCurrentWidget(p->setup_page);
    ASSERT_EQ(p->imports_table->row_count(), 1);
    expect_whole_row_buttons(p->imports_table, 5);
}

// Each question the import asks, the answers given, and what is stored.
TEST_F(BankPageTest, EachCheckAsksItsQuestionAndAnAgreeingAnswerRunsAgainWithItsFlag)
{
    struct Case {
        const char* name;
        QByteArray head;
        bool sbi; // the ledger without an account number
        // Button texts in the order the questions come. An empty list gives no answer at all,
        // which stands for a box that is closed.
        std::vector<const char*> answers;
        QStringList titles;
        bool stored;
        // The flags the page should hold after the import. They are compared only in cases that
        // store a statement; in the others the refused question's flag is listed here but never
        // expected on the page.
        ImportFlags flags;
        // What the status line says when nothing was stored.
        const char* left = "Not imported: nothing of the file was stored.";
    };
    // A file of an account that no ledger holds yet.
    QByteArray unowned = hdfc_head();
    // The usual number, ending in 5678, belongs to the HDFC ledger. Left in place, it would bring
    // up the question about another ledger's account instead of the one about a ledger without a
    // number.
    unowned.replace("XXXX5678", "XXXX9012");
    ImportFlags balance;
    balance.confirm_balance_mismatch = true;
    ImportFlags population;
    population.confirm_account_population = true;
    ImportFlags other_bank;
    // One "Import anyway" to the question about a different bank sets both of these flags, so the
    // question about ownership that could not be verified does not follow it.
    other_bank.force_mismatch_override = true;
    other_bank.confirm_unverified = true;
    ImportFlags other_bank_unbalanced = other_bank;
    // Two answers in a row add up: the first brings the two flags copied from above and the second
    // adds this one. A rerun that dropped the earlier flags would ask about the bank again.
    other_bank_unbalanced.confirm_balance_mismatch = true;
    ImportFlags unverified;
    unverified.confirm_unverified = true;
    // The period settles the order of the rows' dates, which no question is about here.
    const QByteArray icici =
        "ICICI Bank\nPeriod: 01/04/2024 to 30/04/2024\nOpening Balance 1000.00\nClosing Balance 1500.00\n";
    // The rows add 1,000.00 and take off 500.00, so an opening of 1,000.00 leads to 1,500.00.
    // Stating 1,600.00 makes a gap of 100.00, which raises the second question once the first has
    // been answered.
    const QByteArray icici_off =
        "ICICI Bank\nPeriod: 01/04/2024 to 30/04/2024\nOpening Balance 1000.00\nClosing Balance 1600.00\n";
    const std::vector<Case> cases = {
        {"balance, import anyway", hdfc_head("1000.00", "1600.00"), false, {"Import anyway"},
         {QStringLiteral("Statement doesn't balance")}, true, balance},
        {"balance, cancel", hdfc_head("1000.00", "1600.00"), false, {"Cancel"},
         {QStringLiteral("Statement doesn't balance")}, false, balance},
        // Refused first: a Yes writes the number into the ledger for good.
        {"ledger without number, no", unowned, true, {"No"}, {QStringLiteral("Set ledger account number?")}, false,
         population,
         "Not imported: the statement is for account XXXX9012, and this ledger's account number was left unset."},
        {"ledger without number, yes", unowned, true, {"Yes"}, {QStringLiteral("Set ledger account number?")}, true,
         population},
        {"another account", "HDFC Bank\nA/c No: 99999999\n", false, {"Cancel"},
         {QStringLiteral("Account number mismatch")}, false, {}},
        {"another bank, then unbalanced", icici_off, false, {"Import anyway", "Import anyway"},
         {QStringLiteral("Different bank?"), QStringLiteral("Statement doesn't balance")}, true, other_bank_unbalanced},
        {"another bank, closed", icici, false, {}, {QStringLiteral("Different bank?")}, false, other_bank},
        {"nothing to verify", "Statement\nPeriod: 01/04/2024 to 30/04/2024\n", false, {"Yes, import it"}, {QStringLiteral("Couldn't verify ownership")},
         true, unverified},
    };
    // Each case gets a fresh page and an emptied import list, so its flags and questions owe
    // nothing to the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        // No unfinished import left by the case before to offer a resume.
        {
            // Several cases drop files with the same rows and period. A statement left behind
            // would therefore also bring up the question about an earlier import and spoil the
            // expected titles.
            Transaction tx(*db);
            tx.execute(QStringLiteral("DELETE FROM bank_statement_lines"));
            tx.execute(QStringLiteral("DELETE FROM bank_statements"));
            tx.commit();
        }
        const qint64 before = statements();
        auto p = make_page();
        // The pick comes first because it writes a proposed period into the date edits. Done the
        // other way round, it would overwrite the April dates.
        p->on_bank_picked(c.sbi ? sbi : hdfc, c.sbi ? QStringLiteral("SBI Savings") : QStringLiteral("HDFC Current A/c"));
        set_period(*p, "2024-04-01", "2024-04-30");
        drop_and_settle(*p, april_file(c.head, QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                                   QStringLiteral(".csv")));
        // Whole lists are compared, so a question too many fails the case just as a missing one
        // does.
        EXPECT_EQ(titles(), c.titles);
        // They quote the file, the ledger, the bank and the parser: all plain text.
        for (const AskedBox& b : asked) {
            EXPECT_EQ(b.format, Qt::PlainText) << b.title.toStdString();
            if (!b.informative.isEmpty())
                EXPECT_EQ(b.informative_format, Qt::PlainText) << b.title.toStdString();
        }
        EXPECT_EQ(statements(), before + (c.stored ? 1 : 0));
        EXPECT_EQ(p->stack_pages->currentWidget(), c.stored ? p->review_page : p->setup_page);
        EXPECT_EQ(p->current_statement_id.has_value(), c.stored);
        // Every way out says what happened.
        if (!c.stored)
            EXPECT_EQ(p->status_lbl->text(), QString::fromUtf8(c.left));
        // Stated 1,600.00 against computed 1,500.00 gives the 100.00 quoted here. The note is
        // expected only where the user accepted the gap and the import went through.
        if (c.flags.confirm_balance_mismatch && c.stored)
            EXPECT_TRUE(p->status_lbl->text().endsWith(in_currency(
                QStringLiteral("  |  \u26A0 Imported with a balance gap of \u00A4 100.00."))));
        // What the answers added (the refused last flag is not among them).
        if (c.stored)
            EXPECT_EQ(p->kept_flags(), c.flags);
        // A new drop starts again with no flags.
        answers.clear();
        p->on_file_dropped(QStringLiteral("/no/such/file.csv"));
        // Checked before the job has settled: the flags are cleared when a drop starts, whatever
        // becomes of the file.
        EXPECT_EQ(p->kept_flags(), ImportFlags{});
        // The job for the file that does not exist is still running, so it is waited for before
        // the page goes out of scope.
        settle(*p);
    }
}

// The checking account's file, imported there, chosen again with the savings
// ledger picked: named as the checking ledger's and offered there; another
// file of that account likewise. Savings never takes the number, nothing is
// stored for it, and each way out says what happened.
TEST_F(BankPageTest, AFileOfAnotherBankLedgerIsNamedAndOfferedToIt)
{
    const QString checking = april_ofx(QStringLiteral("checking.ofx"));
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, checking);
    ASSERT_TRUE(p->current_statement_id);
    // The id is kept so that the second round can tell that the existing statement was opened and
    // not a new one stored.
    const qint64 stored = *p->current_statement_id;
    const QString savings_account = QStringLiteral("SELECT account_number FROM ledgers WHERE id = ?");

    // The refusal runs first and the acceptance second, on one page. Cancelling must leave savings
    // picked with no statement open; accepting must move the page over to the checking ledger.
    for (const char* answer : {"Cancel", "Open it in HDFC Current A/c"}) {
        SCOPED_TRACE(answer);
        asked.clear();
        answers = {answer};
        // Picked anew in each round, as an accepted offer leaves the checking ledger selected.
        p->on_bank_picked(sbi, QStringLiteral("SBI Savings"));
        set_period(*p, "2024-04-01", "2024-04-30");
        drop_and_settle(*p, checking);
        ASSERT_EQ(titles(), QStringList{QStringLiteral("Imported for another bank ledger")});
        EXPECT_TRUE(asked[0].text.startsWith(
            QStringLiteral("This file was imported already for the bank ledger 'HDFC Current A/c': 'checking.ofx', ")))
            << asked[0].text.toStdString();
        EXPECT_TRUE(asked[0].buttons.contains(QStringLiteral("Open it in HDFC Current A/c")));
        EXPECT_EQ(statements(), 1);
        // The savings ledger starts without an account number and must still have none, even after
        // the offer is accepted.
        EXPECT_TRUE(scalar(savings_account, {sbi}).isNull());
        if (QLatin1String(answer) == QLatin1String("Cancel")) {
            EXPECT_EQ(p->status_lbl->text(),
                      QStringLiteral("Not imported: the statement is the bank ledger \u201CHDFC Current A/c\u201D's."));
            EXPECT_EQ(p->bank_ledger_id, sbi);
            EXPECT_FALSE(p->current_statement_id);
        } else {
            EXPECT_EQ(p->bank_ledger_id, hdfc);
            // The picker's text has to follow the change of ledger. Otherwise the page would work
            // on one bank while showing the name of another.
            EXPECT_EQ(p->bank_picker->search()->text(), QStringLiteral("HDFC Current A/c"));
            EXPECT_EQ(p->current_statement_id, stored);
            EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
        }
    }

    // May's file of the checking account, savings picked: offered to checking.
    const QString may = write_statement(QStringLiteral("checking_may.csv"),
                                        "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/05/2024 to 31/05/2024\n"
                                        "Opening Balance 1500.00\nClosing Balance 1400.00\n",
                                        "02/05/2024,ATM cash,A1,100.00,\n");
    // May's file balances, as 1,500.00 less 100.00 is 1,400.00, and its period settles the order
    // of its dates. The question about the account is therefore the only one expected.
    for (const char* answer : {"Cancel", "Import for HDFC Current A/c"}) {
        SCOPED_TRACE(answer);
        asked.clear();
        answers = {answer};
        p->on_bank_picked(sbi, QStringLiteral("SBI Savings"));
        set_period(*p, "2024-05-01", "2024-05-31");
        drop_and_settle(*p, may);
        ASSERT_EQ(titles(), QStringList{QStringLiteral("Another ledger's account")});
        EXPECT_EQ(asked[0].text, QStringLiteral("This statement is for account XXXX5678, which is the account of the "
                                                "bank ledger 'HDFC Current A/c', not of 'SBI Savings'."));
        EXPECT_TRUE(scalar(savings_account, {sbi}).isNull());
        if (QLatin1String(answer) == QLatin1String("Cancel")) {
            EXPECT_EQ(statements(), 1);
            EXPECT_EQ(p->status_lbl->text(),
                      QStringLiteral("Not imported: the statement is the bank ledger \u201CHDFC Current A/c\u201D's."));
            // Nothing was stored in this round, so the checks on the new statement's row do not
            // apply to it.
            continue;
        }
        EXPECT_EQ(statements(), 2);
        ASSERT_TRUE(p->current_statement_id);
        // The stored row, not just the page, must carry the checking ledger: the accepted offer
        // has to change where the import goes before it is run again.
        const Row s = statement_row(*p->current_statement_id);
        EXPECT_EQ(s.integer(u"bank_ledger_id"), hdfc);
        EXPECT_EQ(s.text(u"period_from"), QStringLiteral("2024-05-01"));
        EXPECT_EQ(p->bank_ledger_id, hdfc);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
    }
}

// A download of several accounts for a ledger without a number: the page
// lists the statements with transactions, and the one chosen goes through
// the usual questions; closing the list imports nothing.
TEST_F(BankPageTest, AFileOfSeveralStatementsAsksWhichOneToImport)
{
    // The file holds three accounts but two rows are expected in the list, since an account
    // without transactions offers nothing to import.
    const QString file = three_accounts_ofx(QStringLiteral("all_accounts.ofx"));
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "chosen" : "closed");
        asked.clear();
        dialogs_run.clear();
        // Answers the question about the savings ledger's missing number. It is reached only in
        // the round that chooses a statement; in the other the import ends at the list.
        answers = {"Yes"};
        QStringList listed;
        // Runs while the choice dialog is open inside the import, so it has to be set before the
        // file is dropped. It reads local variables of this round by reference, which works
        // because the import is waited for within the same round.
        dialog_script = [&](QDialog& d) {
            auto* choice = qobject_cast<StatementChoiceDialog*>(&d);
            // An assertion in a lambda leaves only the lambda. The test body goes on and fails
            // later, on the empty list of rows.
            ASSERT_TRUE(choice);
            const QAbstractItemModel* m = choice->table->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                listed << cells.join(QStringLiteral(" | "));
            }
            // With no row selected there is nothing to confirm, so the button must be off at first
            // and come on with the selection.
            EXPECT_FALSE(choice->ok_btn->isEnabled());
            if (!choose)
                return;
            // Rows count from 0, so this is the second one listed, the credit card.
            choice->table->selectRow(1);
            EXPECT_TRUE(choice->ok_btn->isEnabled());
            choice->ok_btn->click();
        };
        auto p = make_page();
        p->on_bank_picked(sbi, QStringLiteral("SBI Savings"));
        set_period(*p, "2024-04-01", "2024-04-30");
        drop_and_settle(*p, file);
        EXPECT_EQ(dialogs_run, QStringList{QStringLiteral("Choose a statement")});
        // The expected text is built with the program's own date formatter, so the check holds
        // whichever date format is in force.
        const QString period = date_format::format_iso(QStringLiteral("2024-04-01")) + QStringLiteral(" → ")
                               + date_format::format_iso(QStringLiteral("2024-04-30"));
        EXPECT_EQ(listed, QStringList({QStringLiteral("bank account 50100012345678 | %1 | 2 | %2").arg(period, fmt_money(1500)),
                                       QStringLiteral("credit card 4111XXXXXXXX1111 | %1 | 1 | %2")
                                           .arg(period, fmt_money(-2300.5))}));
        if (!choose) {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(statements(), 0);
            EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
            continue;
        }
        EXPECT_EQ(titles(), QStringList{QStringLiteral("Set ledger account number?")});
        ASSERT_TRUE(p->current_statement_id);
        const QVector<Row> lines = statement_lines(*p->current_statement_id);
        ASSERT_EQ(lines.size(), 1);
        // The value 2300.5 has an exact binary form, so comparing it for equality is sound here.
        EXPECT_EQ(lines[0].real(u"amount"), 2300.5);
        // The chosen row was 1 but the kept index is 2. The flag is thus not the row number of the
        // list, and the row has to be translated before the import runs again.
        EXPECT_EQ(p->kept_flags().statement_index, 2);
        EXPECT_TRUE(p->status_lbl->text().contains(QStringLiteral("only credit card 4111XXXXXXXX1111's was read")))
            << p->status_lbl->text().toStdString();
    }
}

// 01/04/2024 and 05/04/2024 read either way and the file says no more: the
// page asks before anything is stored, the order taken first, and the
// answer runs the import again in that order.
TEST_F(BankPageTest, AFileThatDoesNotSettleItsDateOrderIsAskedAboutFirst)
{
    // No period and no balances are given. With a period such as 01/04/2024 to 30/04/2024 the 30
    // could only be a day, and that would settle the order; the rows alone, 01/04 and 05/04, have
    // no number above 12.
    const QByteArray head = "HDFC Bank Ltd\nA/c No: XXXX5678\n";
    struct Case {
        const char* answer;
        std::vector<QString> want_dates; // empty: nothing stored
    };
    const Case cases[] = {
        {"Cancel", {}},
        {"Month first (4 January 2024)", {QStringLiteral("2024-01-04"), QStringLiteral("2024-05-04")}},
        {"Day first (1 April 2024)", {QStringLiteral("2024-04-01"), QStringLiteral("2024-04-05")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        {
            // All three rounds drop the same file, so a statement left from the round before would
            // be met as an earlier import.
            Transaction tx(*db);
            tx.execute(QStringLiteral("DELETE FROM bank_statement_lines"));
            tx.execute(QStringLiteral("DELETE FROM bank_statements"));
            tx.commit();
        }
        asked.clear();
        answers = {QString::fromLatin1(c.answer)};
        auto p = make_page();
        p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
        // The whole year is set so that both readings lie within the period: 1 and 5 April day
        // first, 4 January and 4 May month first.
        set_period(*p, "2024-01-01", "2024-12-31");
        drop_and_settle(*p, april_file(head, QStringLiteral("undated_order.csv")));
        ASSERT_EQ(titles(), QStringList{QStringLiteral("Day or month first?")});
        EXPECT_EQ(asked[0].text, QStringLiteral("The dates in this file can be read day first or month first: "
                                                "\"01/04/2024\" is 1 April 2024 day first, 4 January 2024 month "
                                                "first. Nothing in the file settles which; the company's country "
                                                "reads them day first."));
        EXPECT_EQ(asked[0].format, Qt::PlainText);
        // The reading usual in the company's country comes first. Each button spells out the first
        // date in full, so the choice can be made without knowing the terms.
        EXPECT_EQ(asked[0].buttons, (QStringList{QStringLiteral("Day first (1 April 2024)"),
                                                 QStringLiteral("Month first (4 January 2024)"),
                                                 QStringLiteral("Cancel")}));
        std::vector<QString> dates;
        // Read in the order of the file's lines and not by date, so each stored date is compared
        // with the row it came from.
        for (const Row& r :
             db->execute(QStringLiteral("SELECT txn_date FROM bank_statement_lines ORDER BY line_index")).rows())
            dates.push_back(r.text(u"txn_date"));
        EXPECT_EQ(dates, c.want_dates);
        // An empty list of dates marks the cancelled case, in which no statement may be under
        // review either.
        EXPECT_EQ(p->current_statement_id.has_value(), !c.want_dates.empty());
    }
}

// A download states its ledger balance, the statement's closing, but no
// opening: the closing is kept and shown, and the tie-out says what it lacks.
TEST_F(BankPageTest, AnOfxLedgerBalanceIsTheStatementsClosing)
{
    receipt(QStringLiteral("2024-04-01"), 1000);
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_ofx(QStringLiteral("hdfc_april.ofx"), "1500.00"));
    ASSERT_TRUE(p->current_statement_id);
    EXPECT_EQ(statement_row(*p->current_statement_id).real(u"statement_closing"), 1500.0);
    // The missing opening must be stored as null. A 0 would look like a real opening balance and
    // make the tie-out compute 500.00 against the stated 1,500.00.
    EXPECT_TRUE(statement_row(*p->current_statement_id).is_null(u"statement_opening"));
    EXPECT_EQ(p->extract_banner->text(),
              QStringLiteral("\u2139\uFE0F Read 2 transactions \u00B7 Credits %1 \u2212 Debits %2 \u00B7 Closing %3 on "
                             "the file, no opening \u2014 tie-out not verified")
                  .arg(fmt_money(1000), fmt_money(500), fmt_money(1500)));
    // The status line carries the same reservation as the banner: the closing is quoted but not
    // called balanced, because a closing without an opening proves nothing.
    EXPECT_TRUE(p->status_lbl->text().endsWith(
        QStringLiteral("  |  \u26A0 2 txns read \u2014 balance not verified (closing %1 on the file, no opening).")
            .arg(fmt_money(1500))))
        << p->status_lbl->text().toStdString();
    p->go_to_summary();
    // The summary uses the file's closing although the tie-out could not be made from it.
    EXPECT_EQ(p->summary_stmt->text(), QStringLiteral("Statement balance: ") + fmt_money(1500));
}

// After a finalised March (closing 1,000), the April download's tie-out is
// made from that closing and says so.
TEST_F(BankPageTest, AnOfxAfterAFinalisedMonthTiesOutFromItsClosing)
{
    // March ties out by itself: 800.00 plus 200.00 is 1,000.00. It is imported and finalised
    // through the service, before the page exists, so the April drop is the only import the page
    // sees.
    const qint64 march = reco->import_statement(
        request(write_statement(QStringLiteral("march.csv"),
                                "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/03/2024 to 31/03/2024\n"
                                "Opening Balance 800.00\nClosing Balance 1000.00\n",
                                "10/03/2024,Interest,I1,,200.00\n")));
    reco->finalise(march);
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_ofx(QStringLiteral("hdfc_april.ofx"), "1500.00"));
    ASSERT_TRUE(p->current_statement_id);
    const QString from = QStringLiteral("the closing of the statement finalised to ") +
                         date_format::format_iso(QStringLiteral("2024-03-31"));
    // The download gives no opening, so March's closing of 1,000.00 takes its place: 1,000.00 plus
    // 1,000.00 less 500.00 is 1,500.00, which equals the stated closing. The text names where the
    // opening came from, as it is not in the file itself.
    EXPECT_EQ(p->extract_banner->text(),
              QStringLiteral("\u2705 Read 2 transactions \u00B7 Opening %1 (%2) + Credits %3 \u2212 Debits %4 = %5 = "
                             "Closing %5 \u00B7 BALANCED")
                  .arg(fmt_money(1000), from, fmt_money(1000), fmt_money(500), fmt_money(1500)));
    EXPECT_TRUE(p->status_lbl->text().endsWith(
        QStringLiteral("  |  \u2713 Balanced \u2014 2 txns, closing %1, from %2.").arg(fmt_money(1500), from)))
        << p->status_lbl->text().toStdString();
    p->resize(1366, 768);
    p->show();
    save_theme_shots(p.get(), QStringLiteral("bank_tie_out_carried"));
    // The verdict's colours are the theme's, in dark as in light.
    for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
        // The banner is already on screen when the theme changes, so its own stylesheet has to be
        // written again; colours fixed at import time would stay those of the earlier theme.
        switch_theme(mode);
        EXPECT_TRUE(p->extract_banner->styleSheet().contains(QStringLiteral("background:") + theme::at("good_bg")))
            << mode.toStdString() << ": " << p->extract_banner->styleSheet().toStdString();
    }
    // The application object is shared by the tests that run after this one, so the stylesheet set
    // by the theme switch is taken off again.
    qApp->setStyleSheet(QString());
}

// The dialog, the banner and the import's status line write every figure in
// the program's one money text: Indian grouping under India, the symbol and
// a blank before the sign.
TEST_F(BankPageTest, TheBalanceDialogAndBannerWriteMoneyInTheOneMoneyText)
{
    // Indian grouping keeps the last three digits together and splits the rest in pairs, so 287800
    // is written 2,87,800.00. The figures are large enough to tell this from grouping by
    // thousands.
    country::set_active(QStringLiteral("IN"));
    bank_reco::BalanceCheck c;
    c.opening = 1000;
    c.stated_closing = 288312.5;
    c.total_credits = 287800;
    c.total_debits = 500;
    c.computed_closing = 288300;
    // The gap is computed less stated: 1,000 plus 287,800 less 500 is 288,300, and less 288,312.50
    // that leaves -12.50. A negative gap means the file states more than its rows add up to.
    c.gap = -12.5;
    c.checkable = true;
    c.txn_count = 2;
    EXPECT_EQ(bank_page::balance_summary_text(c),
              QStringLiteral("Transactions read:  2\nOpening balance:    \u20B9 1,000.00\n+ Credits:          "
                             "\u20B9 2,87,800.00\n\u2212 Debits:           \u20B9 500.00\n= Computed closing: "
                             "\u20B9 2,88,300.00\nStatement closing:  \u20B9 2,88,312.50\nDifference:         "
                             "\u20B9 -12.50"));
    const bank_page::BannerLook red = bank_page::extract_banner_look(c);
    EXPECT_EQ(red.tone, "bad");
    EXPECT_TRUE(red.text.contains(QStringLiteral("= \u20B9 2,88,300.00 \u2260 Closing \u20B9 2,88,312.50")))
        << red.text.toStdString();
    // The banner gives the size of the gap without its sign, whereas the dialog's difference line
    // keeps the minus.
    EXPECT_TRUE(red.text.endsWith(QStringLiteral(" \u00B7 OFF BY \u20B9 12.50")));
    // Half a rupee of gap is left on purpose while the check is marked as balanced: the tone goes
    // by that verdict and does not require a gap of exactly zero.
    c.gap = 0.5;
    c.balanced = true;
    EXPECT_EQ(bank_page::extract_banner_look(c).tone, "good");
    // The closing quoted is the stated 2,88,312.50 and not the computed 2,88,300.00.
    EXPECT_TRUE(bank_page::import_done_text({}, c).endsWith(QStringLiteral("closing \u20B9 2,88,312.50.")));
    // Without an opening there is no sum to compare, so the look is a warning, neither good nor
    // bad. The credits that were read are still shown.
    c.checkable = c.balanced = false;
    c.opening.reset();
    EXPECT_EQ(bank_page::extract_banner_look(c).tone, "warn");
    EXPECT_TRUE(bank_page::extract_banner_look(c).text.contains(QStringLiteral("Credits \u20B9 2,87,800.00")));
}

// A second import must not start beside the first: it would change the ledger, period and flags
// that the running one was started with.
TEST_F(BankPageTest, WhileAnImportRunsTheControlsAreOffAndADropIsRefused)
{
    auto p = make_page();
    pick_hdfc_april(*p);
    // Called without waiting, unlike in most other tests, so that the page can be looked at while
    // its job is still under way.
    p->on_file_dropped(april_file());
    ASSERT_TRUE(p->busy());
    for (QWidget* w : std::initializer_list<QWidget*>{p->bank_picker, p->period_from_edit, p->period_to_edit,
                                                      p->drop_zone, p->import_handoff_btn, p->feed().connect_button(),
                                                      p->feed().refresh_button(), p->imports_table})
        EXPECT_FALSE(w->isEnabled());
    // The controls are off, but a drop handler can still be called directly, so the page has to
    // refuse by itself and not rely on the disabled drop zone.
    p->on_file_dropped(april_file(hdfc_head(), QStringLiteral("second.csv")));
    EXPECT_EQ(p->status_lbl->text(), "An import is already running; wait for it to finish.");
    settle(*p);
    // One statement, not two: the second file was refused outright and not queued for later.
    EXPECT_EQ(statements(), 1);
    EXPECT_TRUE(p->drop_zone->isEnabled());
    EXPECT_TRUE(p->bank_picker->isEnabled());
}

// The bank, the period and the user's permission are checked before a job is started, so a refused
// start costs no reading of the file and leaves no rows.
TEST_F(BankPageTest, ARefusedStartStoresNothing)
{
    struct Case {
        const char* name;
        bool pick;
        bool reversed;
        bool may_edit;
        QString title;
    };
    for (const Case& c : {Case{"no bank", false, false, true, QStringLiteral("Pick a bank first")},
                          Case{"reversed period", true, true, true, QStringLiteral("Invalid period")},
                          Case{"no permission", true, false, false, QStringLiteral("Not allowed")}}) {
        SCOPED_TRACE(c.name);
        asked.clear();
        Actor viewer{clerk_id, QStringLiteral("viewer"), {}};
        auto p = make_page(c.may_edit ? clerk : viewer);
        if (c.pick)
            pick_hdfc_april(*p);
        // Set after the pick, which would otherwise replace the reversed dates with a valid
        // proposal.
        if (c.reversed)
            set_period(*p, "2024-05-01", "2024-04-30");
        // No waiting is needed: the refusal comes within the call itself, which the two checks
        // below rely on.
        p->on_file_dropped(april_file());
        EXPECT_FALSE(p->busy());
        ASSERT_EQ(titles(), QStringList{c.title});
        if (c.reversed)
            EXPECT_EQ(asked[0].text, "The period start is after its end.");
        EXPECT_EQ(statements(), 0);
        // The feed pull refuses the same way.
        asked.clear();
        // The bank feed is a second way into an import. It is tried in the same state, so the same
        // missing bank, reversed period or lacking permission must stop it too.
        p->feed().refresh();
        EXPECT_FALSE(p->busy());
    }
}

// The page keeps the ledger and period of the statement being reviewed apart from what the setup
// step shows. Editing the setup, or failing there, must not change what the review is about.
TEST_F(BankPageTest, TheStatementUnderReviewKeepsItsLedgerAndPeriod)
{
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file());
    const qint64 id = *p->current_statement_id;

    // A failed import changes neither the statement under review nor its period.
    p->stack_pages->setCurrentWidget(p->setup_page);
    set_period(*p, "2024-01-01", "2024-02-01");
    // The bank and the period are valid, so this passes the checks at the start and fails in the
    // job. That is why one failure box is expected and not a refusal.
    drop_and_settle(*p, QStringLiteral("/no/such/file.csv"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Import failed")});
    // The earlier statement stays under review with its own April period, although the date edits
    // now read January to February.
    EXPECT_EQ(p->current_statement_id, id);
    EXPECT_EQ(p->statement_from, "2024-04-01");
    EXPECT_EQ(p->statement_to, "2024-04-30");
    EXPECT_EQ(p->bank_ledger_id, hdfc);

    // The same file again, with another period, opened when asked: the
    // stored statement as it stands.
    set_period(*p, "2024-04-02", "2024-04-29");
    asked.clear();
    answers = {QStringLiteral("Open it")};
    drop_and_settle(*p, april_file());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Imported before")});
    EXPECT_EQ(p->current_statement_id, id);
    // The stored period wins over the 2 to 29 April in the date edits, both on the page and in the
    // database row below.
    EXPECT_EQ(p->statement_from, "2024-04-01");
    EXPECT_EQ(statement_row(id).text(u"period_from"), "2024-04-01");
    EXPECT_TRUE(p->extract_banner->isHidden()); // a known file has no check

    // Another bank ends the review.
    p->on_bank_picked(sbi, QStringLiteral("SBI Savings"));
    // A statement belongs to one ledger, so keeping it after the switch would show one bank's
    // lines under the name of another.
    EXPECT_FALSE(p->current_statement_id);
}

// A statement met again, as the same file or as the same lines and period
// in another format: the box says when it was imported and how far it got,
// and the answer opens it, replaces it (a repeat still in progress) or
// leaves everything as it was.
TEST_F(BankPageTest, AStatementImportedBeforeIsNamedAndOpenedOrReplacedWhenAsked)
{
    using Case = PriorPromptCase;
    const QStringList& open_cancel = PRIOR_OPEN_CANCEL;
    const QStringList& all = PRIOR_ALL_BUTTONS;
    // The rows spell out when replacing is offered: only for the same lines in another format
    // while the earlier import is unfinished. The same file again, or a finalised statement, can
    // just be opened or left. A null answer closes the box without a button.
    const std::vector<Case> cases = {
        {"same file, open", false, false, "Open it", open_cancel, "first"},
        {"same file, cancel", false, false, "Cancel", open_cancel, "setup"},
        {"same file finalised, open", false, true, "Open it", open_cancel, "first"},
        {"another format, replace", true, false, "Replace it", all, "replaced"},
        {"another format, open", true, false, "Open it", all, "first"},
        {"another format, closed", true, false, nullptr, all, "setup"},
        {"another format of a finalised one", true, true, "Open it", open_cancel, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The time of finalising is read further down with a query that has no condition, so a
        // reconciliation left from an earlier case could supply the wrong one.
        exec(QStringLiteral("DELETE FROM bank_reconciliations"));
        exec(QStringLiteral("DELETE FROM bank_statements"));
        const QString csv = april_file();
        // The first import bypasses the page, so the page meets the statement for the first time
        // as a repeat.
        const qint64 first = reco->import_statement(request(csv));
        // Ignoring a line counts as dealing with it, which gives the "1 of 2 lines done" expected
        // in the box.
        reco->mark_ignored(line_id(first, 1));
        if (c.finalised)
            reco->finalise(first);
        // Read before the page runs, because the replacing case removes this row and its import
        // time would then be gone.
        const Row stored = statement_row(first);
        const QString state = c.finalised ? QStringLiteral("finalised on ") +
                                                date_format::local_time_text(
                                                    scalar(QStringLiteral("SELECT finalised_at FROM bank_reconciliations"))
                                                        .toString())
                                          : QStringLiteral("in progress (1 of 2 lines done)");
        const QString named = QStringLiteral("'hdfc_april.csv', imported on %1 for 2024-04-01 to 2024-04-30, ")
                                  .arg(date_format::local_time_text(stored.text(u"imported_at")));

        auto p = make_page();
        pick_hdfc_april(*p);
        // Picking a bank with an unfinished import can itself bring up the offer to resume.
        // Clearing after the pick leaves only the question asked by the import.
        asked.clear();
        answers.clear();
        if (c.answer)
            answers.push_back(QString::fromLatin1(c.answer));
        drop_and_settle(*p, c.other_format ? april_ofx(QStringLiteral("hdfc_april.ofx")) : csv);

        ASSERT_EQ(titles(), QStringList{c.other_format ? QStringLiteral("Statement imported already")
                                                       : QStringLiteral("Imported before")});
        EXPECT_EQ(asked[0].text, prior_box_text(c.other_format, named, 2, state));
        EXPECT_EQ(asked[0].format, Qt::PlainText);
        QStringList buttons = asked[0].buttons;
        // Sorted to match the expected lists, so the test fixes which buttons there are but not
        // their order.
        buttons.sort();
        EXPECT_EQ(buttons, c.buttons);
        // Holds for every outcome, replacing included: the old statement goes as the new one
        // comes.
        EXPECT_EQ(statements(), 1);
        const QString outcome = QString::fromLatin1(c.outcome);
        expect_prior_outcome(*p, outcome, first);
        // The first id survives opening and cancelling alike; it is gone only when the statement
        // was replaced.
        EXPECT_EQ(bool(reco->get_statement(first)), outcome != u"replaced");
        if (outcome == u"replaced") {
            EXPECT_EQ(statement_row(*p->current_statement_id).text(u"file_name"), "hdfc_april.ofx");
            EXPECT_TRUE(p->kept_flags().replace_repeat);
        }
    }
}

// Deleting asks first. A No changes nothing, while a Yes removes the statement, ends its review
// and refreshes the list of imports.
TEST_F(BankPageTest, DeletingTheStatementUnderReviewEndsTheReview)
{
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file());
    const qint64 id = *p->current_statement_id;
    // The handler takes the listed row along with the id; the row holds the file name and period
    // that the question quotes.
    const ImportedStatement row = reco->recent_imports(hdfc).first();

    answers = {QStringLiteral("No")};
    p->on_delete_statement(id, row);
    EXPECT_EQ(statements(), 1);
    answers = {QStringLiteral("Yes")};
    p->on_delete_statement(id, row);
    EXPECT_EQ(statements(), 0);
    EXPECT_FALSE(p->current_statement_id);
    EXPECT_EQ(p->imports_table->row_count(), 0);
    // The list was not cleared between the two calls, so this is the box of the first one, the
    // call that was refused.
    EXPECT_EQ(asked[0].title, "Delete statement?");
    EXPECT_EQ(asked[0].text, "Delete 'hdfc_april.csv' (2024-04-01 \u2192 2024-04-30)?");
}

// The offer puts the ledger's name into rich text, so the name must be escaped or its own markup
// would take effect. It is made once for a picked bank and again only after another bank has been
// picked in between.
TEST_F(BankPageTest, TheResumeOfferEscapesNamesAndComesOncePerPick)
{
    LedgerFields f;
    f.is_bank = true;
    AccountTree tree(*db, company);
    const qint64 odd = tree.add_ledger(QStringLiteral("<i>Odd</i> & Co"), QStringLiteral("Bank Accounts"), f);
    // Neither line is matched or ignored, hence the "0 of 2" in the question.
    stored_statement({{"2024-04-01", 10, "CR"}, {"2024-04-02", 20, "DR"}}, QStringLiteral("2024-04-01"),
                     QStringLiteral("2024-04-30"), odd);
    auto p = make_page();
    answers = {QStringLiteral("Start fresh")};
    p->on_bank_picked(odd, QStringLiteral("<i>Odd</i> & Co"));
    ASSERT_EQ(titles(), QStringList{QStringLiteral("Resume reconciliation?")});
    EXPECT_EQ(asked[0].format, Qt::RichText);
    EXPECT_EQ(asked[0].text,
              "You have an in-progress reconciliation for <b>&lt;i&gt;Odd&lt;/i&gt; &amp; Co</b>.");
    EXPECT_TRUE(asked[0].informative.endsWith("<br><b>0</b> of <b>2</b> lines already done."));
    // The same bank again without a change is not a new pick: the count of questions stays at one.
    p->on_bank_picked(odd, QStringLiteral("<i>Odd</i> & Co"));
    EXPECT_EQ(asked.size(), 1);

    // Moving to another bank makes the next pick of the odd ledger count as new. HDFC has no
    // unfinished import, so it asks nothing and the total below is two.
    p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
    answers = {QStringLiteral("Resume \u25B8")};
    p->on_bank_picked(odd, QStringLiteral("<i>Odd</i> & Co"));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
    EXPECT_TRUE(p->current_statement_id);
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 2);
}

// The hand-over from the inbox starts a new import, so consent given for an earlier file must not
// carry over to it. The file name, bank and account number come from outside and are shown in rich
// text, so each is escaped.
TEST_F(BankPageTest, TheInboxHandOffEscapesWhatItShowsAndClearsTheKeptFlags)
{
    auto p = make_page();
    pick_hdfc_april(*p);
    answers = {QStringLiteral("Import anyway")};
    // A stated closing of 1,600.00 against a computed 1,500.00 forces the question whose answer
    // leaves a flag behind. Without that flag the later check for cleared flags would prove
    // nothing.
    drop_and_settle(*p, april_file(hdfc_head("1000.00", "1600.00")));
    ASSERT_TRUE(p->kept_flags().confirm_balance_mismatch);

    // The path is only shown, not opened, at this point, so the file need not exist. The text
    // keeps the file name and drops its folder.
    p->preload_statement(QStringLiteral("/tmp/<x> & y.csv"), QStringLiteral("A & B"), QStringLiteral("<1234>"));
    EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
    EXPECT_EQ(p->kept_flags(), ImportFlags{});
    EXPECT_FALSE(p->import_handoff_btn->isHidden());
    EXPECT_EQ(p->status_lbl->textFormat(), Qt::RichText);
    EXPECT_EQ(p->status_lbl->text(),
              "\U0001F4C4  Statement from the inbox: <b>&lt;x&gt; &amp; y.csv</b><br>Detected: A &amp; B \u00B7 A/c "
              "&lt;1234&gt;<br>Pick the bank account and period above, then click \u201CImport this statement\u201D.");
}

// Follows a statement to its end: both lines match, the summary takes the notes, and finalising
// stores a snapshot and takes the page back to setup.
TEST_F(BankPageTest, FinalisingSavesASnapshotAndListsItInTheHistory)
{
    // This receipt and the payment below pair with the file's two rows, which gives the "2 / 0 s ·
    // 0 b" in the history: two matched and none left over on either side.
    receipt(QStringLiteral("2024-04-01"), 1000);
    payment(QStringLiteral("2024-04-05"), 500);
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file());
    p->go_to_summary();
    EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);
    // The blanks at both ends are there to be trimmed; the stored note is checked without them at
    // the end.
    p->summary_notes->setPlainText(QStringLiteral("  April done  "));
    // The file's opening of 1,000.00 is not in these books: asked first.
    answers = {"Finalise anyway"};
    p->on_finalise();
    // The order matters: the warning about the difference comes before anything is saved, and the
    // notice follows the saved snapshot. The books gain only 500.00 from the two entries while the
    // file closes at 1,500.00, hence the warning.
    ASSERT_EQ(titles(), (QStringList{QStringLiteral("Finalise with a difference?"), QStringLiteral("Finalised")}));
    EXPECT_TRUE(asked[1].text.startsWith("Reconciliation snapshot saved (id "));
    // A finalised statement is closed work, so the page lets go of it and both lists on the setup
    // step show its new state.
    EXPECT_FALSE(p->current_statement_id);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
    ASSERT_EQ(p->history_table->row_count(), 1);
    EXPECT_EQ(cell_text(p->history_table, 0, 3), "2  /  0 s \u00B7 0 b");
    EXPECT_EQ(cell_text(p->imports_table, 0, 4), "Finalised");
    EXPECT_EQ(scalar(QStringLiteral("SELECT notes FROM bank_reconciliations")).toString(), "April done");
}

// A new company has no ordinary bank ledger: the set-up step says how to make
// one, and F2 there opens the new ledger on "Bank Accounts".
TEST_F(BankPageTest, TheSetUpSaysF2MakesABankLedgerAndF2OpensOnBankAccounts)
{
    auto p = make_page();
    // Found by object name, so the name set on the label is part of what the test relies on.
    auto* hint = p->findChild<QLabel*>(QStringLiteral("bank_ledger_hint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), QStringLiteral("No bank account in the list yet? Type its name in the box and press F2 to "
                                           "create it."));
    EXPECT_FALSE(hint->isHidden());
    QString group;
    QStringList groups;
    ModalDriver driver;
    // The step is queued before the dialog is opened, because opening it blocks until the dialog
    // is closed. It reads the group offered, types a name and saves.
    driver.then([&](QWidget* w) {
        auto* d = qobject_cast<QuickAddLedgerDialog*>(w);
        ASSERT_TRUE(d);
        group = d->group_combo()->currentText();
        for (int i = 0; i < d->group_combo()->count(); ++i)
            groups << d->group_combo()->itemText(i);
        d->name_edit()->setText(QStringLiteral("ICICI Savings"));
        d->save();
    });
    p->bank_picker->open_add_dialog();
    EXPECT_EQ(group, QStringLiteral("Bank Accounts"));
    // The list offers this one group only, so a ledger made from the bank box cannot land in a
    // group that the box would not list.
    EXPECT_EQ(groups, QStringList{QStringLiteral("Bank Accounts")});
    // The new ledger is selected right after saving, with no second search for it.
    EXPECT_EQ(p->bank_picker->search()->text(), QStringLiteral("ICICI Savings"));
    EXPECT_TRUE(p->bank_picker->selected_id());
    // A bank is chosen: the way to add one is no longer said under it.
    EXPECT_TRUE(hint->isHidden());
    auto q = make_page();
    auto* other_hint = q->findChild<QLabel*>(QStringLiteral("bank_ledger_hint"));
    // A second page takes the other way to a bank, choosing an existing ledger in the picker, and
    // the hint must go away there too.
    q->bank_picker->set_ledger(QStringLiteral("HDFC Current A/c"));
    pick_hdfc_april(*q);
    EXPECT_TRUE(other_hint->isHidden());
    q->resize(1366, 768);
    q->show();
    save_theme_shots(q.get(), QStringLiteral("bank_setup_chosen"));
}

// The promise and the refusal say what the local reader needs of a PDF
// (a ruled table), and the refusal's box offers the AI parser.
TEST_F(BankPageTest, APdfWithoutTableLinesIsRefusedWithWhatTheLocalReaderNeedsAndOffersTheAiParser)
{
    // The PDF reader is put in place before the drop, so the refusal tested here is its own
    // finding about the page's contents.
    statements::use_pdf_statement_reader();
    auto p = make_page();
    auto* promise = p->findChild<QLabel*>(QStringLiteral("statement_file_hint"));
    ASSERT_TRUE(promise);
    EXPECT_TRUE(promise->text().contains(QStringLiteral("ruled table"))) << promise->text().toStdString();
    EXPECT_TRUE(promise->text().contains(QStringLiteral("PDFs without table lines")));

    const QString pdf = env.path(QStringLiteral("hdfc_april.pdf"));
    // The rows are ordinary April transactions, but the columns are lined up by blanks alone with
    // no lines drawn around them, and the local reader finds its table by such lines.
    pdf_fixture::write(pdf, {pdf_fixture::PdfPage{{"HDFC Bank Ltd", "A/c No: 50100012345678",
                                                   "Date        Narration          Debit      Credit",
                                                   "01-04-2024  Salary credit                 1,000.00",
                                                   "05-04-2024  Rent paid          500.00"},
                                                  {}}});
    pick_hdfc_april(*p);
    answers = {QStringLiteral("Cancel")};
    drop_and_settle(*p, pdf);
    ASSERT_EQ(titles(), QStringList{QStringLiteral("Local parse failed")});
    EXPECT_TRUE(asked[0].informative.startsWith(QStringLiteral("No ruled transaction table was found.")))
        << asked[0].informative.toStdString();
    EXPECT_TRUE(asked[0].informative.contains(QStringLiteral("a table drawn with lines")));
    // The order is checked here: the other parser is offered first, and cancelling is the way out
    // that stores nothing.
    EXPECT_EQ(asked[0].buttons, QStringList({QStringLiteral("Try AI parser"), QStringLiteral("Cancel")}));
    EXPECT_EQ(statements(), 0);
}

// A statement opens on the review tab that has work: Matched only when
// something is matched.
TEST_F(BankPageTest, AStatementOpensOnTheFirstReviewTabThatHasRows)
{
    // The entry shares its date and amount with the first line of the matched case, and serves as
    // the book side of that match.
    const qint64 book = receipt(QStringLiteral("2024-04-03"), 100);
    const struct {
        const char* name;
        QVector<LineSpec> lines;
        bool match_first;
        int tab;
    } cases[] = {
        {"one matched", {{"2024-04-03", 100, "CR"}, {"2024-04-09", 40, "DR"}}, true, 0},
        {"nothing matched", {{"2024-04-08", 55, "CR"}, {"2024-04-09", 40, "DR"}}, false, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number goes up with each round, giving "h1" and then "h2", so the second statement
        // is told apart from the first, which stays in the database.
        const qint64 statement = stored_statement(c.lines, QStringLiteral("2024-04-01"), QStringLiteral("2024-04-30"),
                                                  0, QStringLiteral("h%1").arg(++n));
        // The matched state is written directly instead of running the matcher, so the opening tab
        // depends on nothing but what is stored.
        if (c.match_first)
            set_state(line_id(statement, 0), QStringLiteral("AUTO_MATCHED"), book);
        auto p = review_of(statement);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
        // Tab 0 holds the matched lines and tab 1 is where a statement with no match opens. A
        // failure prints the title of the tab that was shown.
        EXPECT_EQ(p->tabs_tabs->currentIndex(), c.tab) << p->tabs_tabs->tabText(p->tabs_tabs->currentIndex()).toStdString();
    }
}

// The history's statement balance is "—" for a statement that had no
// closing balance, never a made-up 0.00.
TEST_F(BankPageTest, TheHistoryShowsNoStatementBalanceWhenTheStatementHadNone)
{
    const qint64 statement = stored_statement({{"2024-04-03", 100, "CR"}});
    // The helper stores no closing balance. This is confirmed first, as the dash expected below
    // would otherwise have no cause.
    ASSERT_TRUE(statement_row(statement).is_null(u"statement_closing"));
    reco->finalise(statement);
    auto p = make_page();
    p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
    ASSERT_EQ(p->history_table->row_count(), 1);
    EXPECT_EQ(cell_text(p->history_table, 0, 2), QStringLiteral("\u2014"));

    // With a closing balance on the file, that balance.
    const qint64 may = stored_statement({{"2024-05-03", 100, "CR"}}, QStringLiteral("2024-05-01"),
                                        QStringLiteral("2024-05-31"), 0, QStringLiteral("may"));
    // The balance is written into the row before the statement is finalised, so that the snapshot
    // is taken of a statement that has one.
    exec(QStringLiteral("UPDATE bank_statements SET statement_closing = 1500 WHERE id = ?"), {may});
    reco->finalise(may);
    // May was finalised through the service while the page was open, so the page is told to read
    // the history again.
    p->refresh_history();
    ASSERT_EQ(p->history_table->row_count(), 2);
    // Each balance is joined to its date and the pairs are sorted, so the check does not depend on
    // the order in which the table lists them.
    QStringList shown;
    for (int r = 0; r < 2; ++r)
        shown << cell_text(p->history_table, r, 0) + QStringLiteral(": ") + cell_text(p->history_table, r, 2);
    shown.sort();
    EXPECT_EQ(shown, QStringList({date_format::format_iso(QStringLiteral("2024-04-30")) + QStringLiteral(": \u2014"),
                                  date_format::format_iso(QStringLiteral("2024-05-31")) + QStringLiteral(": ") +
                                      fmt_money(1500.0)}));
}

// Past reconciliations sit in a record table: each row keyed by its
// snapshot, the statement balance sorting by value with "—" below every amount.
TEST_F(BankPageTest, TheHistoryRowsAreKeyedBySnapshotAndSortByTheStatementBalance)
{
    // Finalising returns the id of the snapshot, which is not the id of the statement. The rows
    // are keyed by the former, so that is the value kept for the comparison.
    const qint64 april = reco->finalise(stored_statement({{"2024-04-03", 100, "CR"}}));
    // The ledger argument of 0 leaves the choice to the helper, which uses the HDFC ledger: both
    // statements appear in that bank's history.
    const qint64 may_statement = stored_statement({{"2024-05-03", 100, "CR"}}, QStringLiteral("2024-05-01"),
                                                  QStringLiteral("2024-05-31"), 0, QStringLiteral("may"));
    exec(QStringLiteral("UPDATE bank_statements SET statement_closing = 1500 WHERE id = ?"), {may_statement});
    const qint64 may = reco->finalise(may_statement);
    auto p = make_page();
    p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
    RecordTable* t = p->history_table;
    const struct {
        Qt::SortOrder order;
        QList<qint64> keys;
        QStringList balances;
    } cases[] = {
        {Qt::AscendingOrder, {april, may}, {QStringLiteral("\u2014"), fmt_money(1500.0)}},
        {Qt::DescendingOrder, {may, april}, {fmt_money(1500.0), QStringLiteral("\u2014")}},
    };
    // Ascending order puts April's dash above May's 1,500.00 and descending order turns them
    // round. The missing balance thus takes part in the sort as the lowest value and is not pinned
    // to one end.
    for (const auto& c : cases) {
        t->sortByColumn(2, c.order);
        ASSERT_EQ(t->row_count(), 2);
        QList<qint64> keys;
        QStringList balances;
        for (int r = 0; r < t->row_count(); ++r) {
            // The key is held under the user role of the first column. Reading it after the sort
            // shows that each key has moved together with its row's balance.
            keys << cell_data(t, r, 0, Qt::UserRole).toLongLong();
            balances << cell_text(t, r, 2);
        }
        EXPECT_EQ(keys, c.keys) << int(c.order);
        EXPECT_EQ(balances, c.balances) << int(c.order);
    }
}
