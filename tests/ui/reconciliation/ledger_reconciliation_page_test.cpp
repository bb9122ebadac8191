// The ledger reconciliation page's setup step and import: the ledger list,
// the proposed period, the inbox hand-off, one import at a time, failures
// that leave the review alone, the lists and deleting a statement.

#include "core/books/companies.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reconciliation/ledger_page_support.h"
#include "tests/ui/reconciliation/prior_prompt_support.h"

// Runs a real page against the fixture's database, with its message boxes, prompts and dialogs
// answered from scripts, and checks both the widgets and the stored rows. A typical test posts the
// May entries, builds a page, picks the ledger and period, drops a CSV and waits in settle() until
// the page is no longer busy. Answers have to be queued before the call that raises the box, and
// what was shown is then read back from asked. Tests that loop over cases share one database and
// one set of recordings, so they clear asked and undo stored rows wherever a later case would
// otherwise see them.
TEST_F(LedgerPageTest, ANewPageShowsSetupWithTheFinancialYearToTodayAndOnlyPartyLedgers)
{
    struct Case {
        const char* fy_start;
        QDate today;
        QDate from;
    };
    // The start is the latest financial year start that is not after today. With 04-01, 31 March
    // 2025 still belongs to the year begun on 1 April 2024, while 1 April 2025 opens a new one and
    // gives a period of a single day. With 07-01, June 2024 reaches back to July 2023.
    for (const Case& c : {Case{"04-01", QDate(2025, 3, 31), QDate(2024, 4, 1)},
                          Case{"04-01", QDate(2025, 4, 1), QDate(2025, 4, 1)},
                          Case{"01-01", QDate(2024, 6, 15), QDate(2024, 1, 1)},
                          Case{"07-01", QDate(2024, 6, 15), QDate(2023, 7, 1)}}) {
        SCOPED_TRACE(c.fy_start);
        // Both the company's year start and the fixed today must be in place before make_page(),
        // because the proposed dates are read from the page straight after it is built.
        companies::update_setup_fields(*db, company, {{QStringLiteral("fy_start"), QString::fromLatin1(c.fy_start)}});
        today = c.today;
        auto p = make_page();
        EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
        EXPECT_EQ(p->period_from_edit->date(), c.from);
        EXPECT_EQ(p->period_to_edit->date(), c.today);
        EXPECT_TRUE(p->mirror_radio->isChecked());
        EXPECT_TRUE(p->import_handoff_btn->isHidden());
        EXPECT_FALSE(p->current_statement_id);
        EXPECT_EQ(p->imports_table->row_count(), 0);
    }

    // A ledger flagged bank, cash or GST is left out whatever its group.
    AccountTree tree(*db, company);
    // All three ledgers go into the same group, so only the flag can account for their absence
    // from the picker. The GST flag is written by SQL once the ledger exists; the other two are
    // passed in with the new ledger's fields.
    for (const char* flag : {"bank", "cash", "gst"}) {
        LedgerFields f;
        f.is_bank = QLatin1String(flag) == QLatin1String("bank");
        f.is_cash = QLatin1String(flag) == QLatin1String("cash");
        const qint64 id =
            tree.add_ledger(QStringLiteral("Flagged ") + QString::fromLatin1(flag), QStringLiteral("Sundry Debtors"), f);
        if (QLatin1String(flag) == QLatin1String("gst"))
            exec(QStringLiteral("UPDATE ledgers SET is_gst_ledger = 1 WHERE id = ?"), {id});
    }
    // A fresh page is built here because the flagged ledgers were added after the pages in the
    // loop above had gone.
    auto p = make_page();
    const QStringList names = p->ledger_picker->names();
    // Rent and Maintenance Charges are expected as well, so the picker is not narrowed to
    // customers and suppliers.
    for (const char* name : {"Flat A-101", "Power Co", "Rent", "Maintenance Charges"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    for (const char* name : {"Flagged bank", "Flagged cash", "Flagged gst", "Cash"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(name))) << name;
}

// The first pick finds nothing handled and falls back to the financial year start, 1 April 2024.
// The second pick of the same ledger works the proposal out again, so a period is not kept just
// because the ledger did not change.
TEST_F(LedgerPageTest, PickingALedgerProposesTheDayAfterItsLastHandledDay)
{
    auto p = make_page();
    p->on_ledger_picked(debtor, QStringLiteral("Flat A-101"));
    EXPECT_EQ(p->period_from_edit->date(), QDate(2024, 4, 1));
    EXPECT_EQ(p->period_to_edit->date(), today);

    const qint64 entry = post_party(QStringLiteral("2024-05-30"), 100, 0);
    // The entry is dated 30 May but cleared on 30 June, and the proposal becomes 1 July. It
    // therefore follows the cleared date, not the entry date. As today is 15 June, the proposed
    // period is reversed, and an import with it would be refused until the user changes it.
    reco->mark_book_line_cleared(entry, QStringLiteral("2024-06-30"));
    p->on_ledger_picked(debtor, QStringLiteral("Flat A-101"));
    // Tomorrow to today: proposed as found, not corrected.
    EXPECT_EQ(p->period_from_edit->date(), QDate(2024, 7, 1));
    EXPECT_EQ(p->period_to_edit->date(), today);
}

TEST_F(LedgerPageTest, TheInboxHandOffWaitsForTheButtonAndEscapesWhatTheFileSays)
{
    struct Case {
        const char* party;
        QString status;
    };
    const QString tail =
        QStringLiteral("Pick the party ledger and period above, then click \u201CImport this statement\u201D.");
    // The expected texts are HTML because the label shows rich text. Without escaping, the "<1>"
    // in the file name would be read as a tag and disappear from view. An empty party drops the
    // whole "Detected:" line together with its line break, and the account number handed over is
    // not shown in either case.
    const std::vector<Case> cases = {
        {"", QStringLiteral("\U0001F4C4  Statement from the inbox: <b>acme&lt;1&gt;.csv</b><br>") + tail},
        {"Acme <Traders> & Co",
         QStringLiteral("\U0001F4C4  Statement from the inbox: <b>acme&lt;1&gt;.csv</b><br>Detected: Acme "
                        "&lt;Traders&gt; &amp; Co<br>") +
             tail},
    };
    post_may();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.party);
        auto p = make_page();
        const QString path = may_csv(ledger_reco::MIRROR, {}, QStringLiteral("acme<1>.csv"));
        pick_may(*p);
        // Starting from the review step makes the later check meaningful: it is the hand-off that
        // brings the page back to setup.
        p->stack_pages->setCurrentWidget(p->review_step());
        // The call goes by name through the meta-object system, so preload_statement has to stay
        // invokable with three QString arguments. Renaming it or changing its parameters would
        // still compile and fail only here, when the test runs.
        ASSERT_TRUE(QMetaObject::invokeMethod(p.get(), "preload_statement", Q_ARG(QString, path),
                                              Q_ARG(QString, QString::fromUtf8(c.party)),
                                              Q_ARG(QString, QStringLiteral("ACC-9"))));
        EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
        EXPECT_EQ(p->status_lbl->text(), c.status);
        EXPECT_EQ(p->status_lbl->textFormat(), Qt::RichText);
        EXPECT_FALSE(p->import_handoff_btn->isHidden());
        // Nothing is imported until the button is pressed.
        EXPECT_FALSE(p->busy());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")), 0);
        p->import_handoff_btn->click();
        settle(*p);
        ASSERT_TRUE(p->current_statement_id);
        EXPECT_EQ(reco->get_statement(*p->current_statement_id)->file_name, "acme<1>.csv");
        // Once the import is done the label is back to plain text, so later messages are not
        // interpreted as markup.
        EXPECT_EQ(p->status_lbl->textFormat(), Qt::PlainText);
        // The next case expects an empty statements table and imports the same content again,
        // which would raise the "Imported before" question if this statement were still stored.
        reco->delete_statement(*p->current_statement_id);
    }
}

// Both refusals come before any work starts: the page is not busy right after the click and no
// statement row exists. Neither uses up the handed file, so once the period is put right the same
// button imports it. Dropping other.csv does not replace the pending path either, since that drop
// was refused.
TEST_F(LedgerPageTest, ADropIsRefusedWithoutALedgerOrWithAReversedPeriodAndTheHandedFileStaysWaiting)
{
    post_may();
    auto p = make_page();
    const QString handed = may_csv(ledger_reco::MIRROR);
    p->preload_statement(handed);
    p->on_file_dropped(may_csv(ledger_reco::MIRROR, {}, QStringLiteral("other.csv")));
    EXPECT_EQ(titles(), QStringList{"Pick a ledger first"});
    EXPECT_EQ(asked.last().text, "Select a ledger before importing a statement.");
    EXPECT_EQ(p->pending_file_path, handed);

    pick_may(*p);
    set_period(*p, "2024-06-01", "2024-05-31");
    p->import_handoff_btn->click();
    EXPECT_EQ(titles(), QStringList({"Pick a ledger first", "Invalid period"}));
    EXPECT_EQ(asked.last().text, "The period start is after its end.");
    EXPECT_FALSE(p->busy());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")), 0);

    set_period(*p, "2024-05-01", "2024-05-31");
    p->import_handoff_btn->click();
    settle(*p);
    ASSERT_TRUE(p->current_statement_id);
    EXPECT_EQ(reco->get_statement(*p->current_statement_id)->file_name, QFileInfo(handed).fileName());
}

TEST_F(LedgerPageTest, OneImportRunsAtATimeWithItsControlsOff)
{
    post_may();
    auto p = make_page();
    pick_may(*p);
    p->on_file_dropped(may_csv(ledger_reco::MIRROR));
    // Dropping a file returns while the import is still running. The checks from here to settle()
    // depend on that, so waiting or processing events in between could let the import finish and
    // make them fail.
    ASSERT_TRUE(p->busy());
    // The review and summary steps are fetched through their accessors, which build a step that
    // does not exist yet. A step first built during an import must therefore come up disabled too.
    for (QWidget* w : std::initializer_list<QWidget*>{p->drop_zone, p->import_handoff_btn, p->ledger_picker,
                                                      p->mirror_radio, p->same_radio, p->imports_table,
                                                      p->review_step(), p->summary_step()})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    p->on_file_dropped(may_csv(ledger_reco::MIRROR, {}, QStringLiteral("second.csv")));
    EXPECT_EQ(p->status_lbl->text(), "An import is already running; wait for it to finish.");
    // The path need not exist, because a hand-off during an import is turned away before the file
    // matters. The pending path must not change, or the button would later import a file the user
    // never saw announced.
    p->preload_statement(QStringLiteral("/tmp/third.csv"));
    EXPECT_NE(p->pending_file_path, "/tmp/third.csv");
    // The review's actions refuse too, quietly.
    p->on_finalise();
    p->on_ledger_picked(creditor, QStringLiteral("Power Co"));
    EXPECT_EQ(p->chosen_ledger_id, debtor);
    settle(*p);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_reconciliations")), 0);
    // Refusals during an import appear in the status label or not at all. A message box here would
    // mean that one of the calls above got further than it should.
    EXPECT_TRUE(asked.isEmpty()) << titles().join(QLatin1Char('|')).toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{p->drop_zone, p->import_handoff_btn, p->ledger_picker,
                                                      p->mirror_radio, p->review_step(), p->summary_step()})
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
}

// A failed import leaves the statement under review, its period and its sign
// mode as they were, whatever the editors show now.
TEST_F(LedgerPageTest, AFailedImportChangesNothingOfTheStatementUnderReview)
{
    struct Case {
        const char* name;
        QString file;
        QString title;
        QMessageBox::Icon icon;
        QString text_end;
    };
    post_may();
    // The file june.csv really holds the May lines, so with June in the editors none of them falls
    // inside the period. Its preamble makes the content differ from the May file imported first,
    // which keeps the question about repeated imports out of this case.
    const std::vector<Case> cases = {
        {"missing file", QStringLiteral("/no/such/statement.csv"), QStringLiteral("Import failed"),
         QMessageBox::Critical, QStringLiteral("File not found: /no/such/statement.csv")},
        {"no table", env.write_file(QStringLiteral("letter.csv"), "Dear customer,\nplease pay.\n"),
         QStringLiteral("Local parse failed"), QMessageBox::Warning,
         // A CSV is not told to export a CSV, nor offered an AI parser the page lacks.
         QStringLiteral(".\n\nLedger reconciliation reads statements on this computer only; it has no AI parser.")},
        {"nothing in the period", may_csv(ledger_reco::MIRROR, "Statement of account\n", QStringLiteral("june.csv")),
         QStringLiteral("Import failed"), QMessageBox::Critical,
         QStringLiteral("No transaction rows fell within the selected period (01-Jun-2024 to 30-Jun-2024).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        auto p = make_page();
        pick_may(*p);
        drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
        ASSERT_TRUE(p->current_statement_id);
        const qint64 under_review = *p->current_statement_id;

        // Period and sign mode are moved away from those of the statement under review. If the
        // page took them from the editors instead of from the statement, the checks on
        // statement_from, statement_to and statement_sign_mode below would show June and SAME.
        set_period(*p, "2024-06-01", "2024-06-30");
        p->same_radio->setChecked(true);
        drop_and_settle(*p, c.file);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].title, c.title);
        EXPECT_EQ(asked[0].icon, c.icon);
        EXPECT_TRUE(asked[0].text.endsWith(c.text_end)) << asked[0].text.toStdString();
        EXPECT_FALSE(asked[0].text.contains(QStringLiteral("Try the AI parser"))) << asked[0].text.toStdString();
        EXPECT_EQ(p->status_lbl->text(), "");
        EXPECT_EQ(p->current_statement_id, under_review);
        EXPECT_EQ(p->statement_from, "2024-05-01");
        EXPECT_EQ(p->statement_to, "2024-05-31");
        EXPECT_EQ(p->statement_sign_mode, ledger_reco::MIRROR);
        // The review still shows May and marks cleared at the statement's end.
        p->populate_review();
        // Five entries are in the books and the import matches two of them, which leaves three.
        EXPECT_EQ(p->unmatched_book_table->row_count(), 3);
        p->unmatched_book_table->sortByColumn(0, Qt::AscendingOrder);
        // The entry is cleared on 31 May, the end of the statement, although the period editor now
        // says 30 June. The query skips entries linked to a statement line, since those got their
        // cleared date from matching and not from this button.
        press(p->unmatched_book_table, 0, QStringLiteral("Mark cleared"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT party_cleared_date FROM voucher_lines WHERE party_cleared_date IS NOT "
                                        "NULL AND ledger_statement_line_id IS NULL"))
                      .toString(),
                  "2024-05-31");
        // Deleting the statement releases its matched entries, but the one marked cleared by hand
        // has no link to a statement line. It is reset by SQL, or the next case would find two
        // unmatched entries instead of three.
        reco->delete_statement(under_review);
        exec(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, party_cleared_by_user_id = NULL"));
    }
}

// A party statement met again, as the same file or as the same lines and
// period in another format, is named with its state and opened or replaced
// only when the user says so.
TEST_F(LedgerPageTest, AStatementImportedBeforeIsNamedAndOpenedOrReplacedWhenAsked)
{
    using Case = PriorPromptCase;
    const QStringList& open_cancel = PRIOR_OPEN_CANCEL;
    const QStringList& all = PRIOR_ALL_BUTTONS;
    // After the name, each case says whether the file comes in another format, whether the first
    // import was finalised, which button is answered, which buttons are offered and where the page
    // ends up. In the last case the script asks for "Replace it", which a finalised statement does
    // not offer, so nothing is replaced and the page stays on setup.
    const std::vector<Case> cases = {
        {"same file, open", false, false, "Open it", open_cancel, "first"},
        {"same file, cancel", false, false, "Cancel", open_cancel, "setup"},
        {"another format, replace", true, false, "Replace it", all, "replaced"},
        {"another format, open", true, false, "Open it", all, "first"},
        {"another format of a finalised one", true, true, "Replace it", open_cancel, "setup"},
    };
    // May in the customer's own terms, as a download: the lines of may_csv.
    const QString ofx = env.write_file(
        QStringLiteral("acme_may.ofx"),
        "<OFX><STMTRS><BANKTRANLIST>"
        "<STMTTRN><DTPOSTED>20240502<TRNAMT>1500.00<NAME>Invoice 17</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240510<TRNAMT>-500.00<NAME>Payment</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240514<TRNAMT>-500.00<NAME>Payment</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240519<TRNAMT>750.00<NAME>Invoice 18</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240520<TRNAMT>100.00<NAME>Late fee</STMTTRN></BANKTRANLIST></STMTRS></OFX>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plain SQL is used because the engine refuses to delete a finalised statement, and one of
        // the cases leaves such a statement behind. The snapshots go before the statements they
        // were taken of.
        exec(QStringLiteral("DELETE FROM ledger_reconciliations"));
        exec(QStringLiteral("DELETE FROM ledger_statements"));
        const QString csv = may_csv(ledger_reco::MIRROR);
        // The first import goes through the fixture and not through the page, and it matches
        // nothing by itself. Ignoring the late fee therefore leaves exactly one of the five lines
        // done, which is the count the prompt has to report.
        const qint64 first =
            import(csv, ledger_reco::MIRROR, debtor, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
        reco->mark_ignored(line_with(QStringLiteral("LF-1")));
        if (c.finalised)
            reco->finalise(first);
        const QString state =
            c.finalised ? QStringLiteral("finalised on ") +
                              date_format::local_time_text(
                                  scalar(QStringLiteral("SELECT finalised_at FROM ledger_reconciliations")).toString())
                        : QStringLiteral("in progress (1 of 5 lines done)");
        const QString named =
            QStringLiteral("'acme_may_mirror.csv', imported on %1 for 2024-05-01 to 2024-05-31, ")
                .arg(date_format::local_time_text(reco->get_statement(first)->imported_at));

        asked.clear();
        answers = {QString::fromLatin1(c.answer)};
        auto p = make_page();
        pick_may(*p);
        drop_and_settle(*p, c.other_format ? ofx : csv);

        ASSERT_EQ(titles(), QStringList{c.other_format ? QStringLiteral("Statement imported already")
                                                       : QStringLiteral("Imported before")});
        EXPECT_EQ(asked[0].text, prior_box_text(c.other_format, named, 5, state));
        EXPECT_EQ(asked[0].format, Qt::PlainText);
        // Sorting keeps the order of the buttons in the box out of the comparison. The expected
        // lists must themselves be in sorted order for this to work.
        QStringList buttons = asked[0].buttons;
        buttons.sort();
        EXPECT_EQ(buttons, c.buttons);
        // One statement is stored whatever the answer: opening and cancelling add none, and
        // replacing removes the old one as it stores the new one.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")), 1);
        const QString outcome = QString::fromLatin1(c.outcome);
        expect_prior_outcome(*p, outcome, first);
        EXPECT_EQ(bool(reco->get_statement(first)), outcome != u"replaced");
        if (outcome == u"replaced")
            EXPECT_EQ(reco->get_statement(*p->current_statement_id)->file_name, "acme_may.ofx");
    }
}

TEST_F(LedgerPageTest, ListsShowTheLedgersImportsAndSnapshotsAndDeleteAsksFirst)
{
    post_may();
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    const qint64 first = *p->current_statement_id;
    const qint64 line = line_with(QStringLiteral("LF-1"));
    reco->mark_ignored(line, QStringLiteral("theirs"));
    const qint64 snapshot = reco->finalise(first, QStringLiteral("May done"));
    // The time is fixed so that the history cell can be compared exactly; the cell leaves out the
    // seconds.
    exec(QStringLiteral("UPDATE ledger_reconciliations SET finalised_at = '2025-07-01 10:42:05' WHERE id = ?"),
         {snapshot});
    p->same_radio->setChecked(true);
    drop_and_settle(*p, may_csv(ledger_reco::SAME, {}, QStringLiteral("books_copy.csv")));
    const qint64 second = *p->current_statement_id;
    p->refresh_history();

    ASSERT_EQ(p->imports_table->row_count(), 2);
    ASSERT_EQ(p->history_table->row_count(), 1);
    p->imports_table->sortByColumn(0, Qt::AscendingOrder); // by file: acme_may_mirror.csv, then books_copy.csv
    EXPECT_EQ(cell_text(p->imports_table, 1, 0), "books_copy.csv");
    EXPECT_EQ(cell_text(p->imports_table, 0, 1), "2024-05-01  \u2192  2024-05-31");
    EXPECT_EQ(cell_text(p->imports_table, 0, 2), "MIRROR");
    EXPECT_EQ(cell_text(p->imports_table, 1, 2), "SAME");
    // The five lines are two matched, two still open and the late fee, which was ignored above.
    EXPECT_EQ(cell_text(p->imports_table, 0, 3), "2 / 2 / 1");
    EXPECT_EQ(cell_text(p->imports_table, 0, 4), "Finalised");
    EXPECT_EQ(cell_text(p->imports_table, 1, 4), "In progress");
    EXPECT_EQ(cell_text(p->history_table, 0, 3), "2025-07-01 10:42");
    // This is the balance of the books for May: 1500 - 500 - 200 - 300 + 750 = 1250. The
    // statement's late fee of 100 has no part in it.
    EXPECT_EQ(cell_text(p->history_table, 0, 1), fmt_money(1250.0));

    // One press of Delete in the imports table, with the scripted answer, the boxes expected in
    // order and the rows left afterwards. An empty text means the wording is not checked for that
    // step. The steps build on each other: row 1 is still books_copy.csv in the last one because
    // the three before it removed nothing.
    struct Step {
        int row;
        const char* answer;
        QString text;
        QStringList titles;
        int rows_after;
    };
    const std::vector<Step> steps = {
        // Closed, then No: nothing goes.
        {0, "", QStringLiteral("Delete 'acme_may_mirror.csv' (2024-05-01 \u2192 2024-05-31)?\n\nThis statement has 2 "
                               "matched line(s). Deleting it will reset party_cleared_date on those lines."),
         {QStringLiteral("Delete statement?")}, 2},
        {0, "No", {}, {QStringLiteral("Delete statement?")}, 2},
        // A finalised statement is refused by the engine.
        {0, "Yes", {}, {QStringLiteral("Delete statement?"), QStringLiteral("Delete failed")}, 2},
        // The statement under review goes, and the review with it, quietly.
        {1, "Yes", {}, {QStringLiteral("Delete statement?")}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.answer);
        asked.clear();
        answers = {QString::fromLatin1(s.answer)};
        // Each step starts on the review page, so ending on setup after the last one shows that
        // deleting the statement under review is what closed the review.
        p->stack_pages->setCurrentWidget(p->review_page);
        press(p->imports_table, s.row, QStringLiteral("Delete"));
        EXPECT_EQ(titles(), s.titles);
        if (!s.text.isEmpty()) {
            EXPECT_EQ(asked[0].text, s.text);
        }
        EXPECT_EQ(p->imports_table->row_count(), s.rows_after);
    }
    // Only the confirmation of the last step was shown. The page ended the review itself and did
    // not run into the "Statement not found" warning on the way.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(reco->get_statement(second));
    EXPECT_FALSE(p->current_statement_id);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
    EXPECT_TRUE(reco->get_statement(first));
}

TEST_F(LedgerPageTest, PickingAnotherLedgerEndsTheReview)
{
    post_may();
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    ASSERT_TRUE(p->current_statement_id);
    p->on_ledger_picked(debtor, QStringLiteral("Flat A-101"));
    EXPECT_TRUE(p->current_statement_id); // the same ledger again keeps it
    p->on_ledger_picked(creditor, QStringLiteral("Power Co"));
    EXPECT_FALSE(p->current_statement_id);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
    // With nothing under review, a visit refills only the lists.
    p->refresh();
    // These are the two automatic matches of the review that has ended. A refresh with no
    // statement under review leaves the review tables as they were and does not warn about a
    // missing statement.
    EXPECT_EQ(p->matched_table->row_count(), 2);
    EXPECT_TRUE(asked.isEmpty());
}

// Deleted in another window: entering the summary or refilling says so once
// and goes back to setup.
TEST_F(LedgerPageTest, AStatementGoneFromTheDatabaseEndsTheReviewWithAWarning)
{
    post_may();
    for (const char* how : {"refresh", "summary", "action"}) {
        SCOPED_TRACE(how);
        asked.clear();
        auto p = make_page();
        pick_may(*p);
        drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
        ASSERT_TRUE(p->current_statement_id);
        const qint64 line = line_with(QStringLiteral("LF-1"));
        // The statement is deleted through the engine, so the page still holds its id and learns
        // of the loss only at its next step. Deleting also frees the matched entries, which lets
        // each round import the same file again with entries posted just once.
        reco->delete_statement(*p->current_statement_id);
        if (QLatin1String(how) == QLatin1String("refresh")) {
            p->refresh();
        } else if (QLatin1String(how) == QLatin1String("summary")) {
            p->go_to_summary();
        } else {
            p->actions().restore_ignored(line); // goes through, then the refill finds nothing
        }
        EXPECT_EQ(titles(), QStringList{"Statement not found"});
        EXPECT_EQ(asked[0].text, "That statement is no longer in the database.");
        EXPECT_FALSE(p->current_statement_id);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
        // Nothing is left to act on.
        p->go_to_summary();
        p->on_finalise();
        // With the id cleared, going to the summary and finalising both return without a second
        // box.
        EXPECT_EQ(asked.size(), 1);
    }
}

// Without "edit_accounts" nothing that writes runs; with it every write
// records the acting user.
TEST_F(LedgerPageTest, WritesNeedEditAccountsAndRecordTheActingUser)
{
    post_may();
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    ASSERT_TRUE(p->current_statement_id);
    const qint64 statement = *p->current_statement_id;
    EXPECT_EQ(reco->get_statement(statement)->imported_by_user_id, CLERK_ID);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statement_lines WHERE match_status = 'AUTO_MATCHED' "
                                   "AND resolved_by_user_id = ?"),
                    {CLERK_ID}),
              2);

    // The viewer has another user id than the clerk, so a write that slipped through would not
    // pass for one of the clerk's. No users row is needed for it, as this user is expected to
    // write nothing.
    Actor viewer{CLERK_ID + 1, QStringLiteral("viewer"), {QStringLiteral("view_reports")}};
    p->act_for(viewer);
    p->summary_step(); // built now, for the viewer
    EXPECT_FALSE(p->drop_zone->isEnabled());
    EXPECT_FALSE(p->undo_auto_btn->isEnabled());
    EXPECT_FALSE(p->finalise_btn->isEnabled());
    EXPECT_FALSE(row_enabled(p->matched_table, 0, QStringLiteral("Unmatch")));
    // Selecting rows writes nothing, so it stays available without the permission.
    EXPECT_TRUE(p->select_all_btn->isEnabled());
    const qint64 late = line_with(QStringLiteral("LF-1"));
    // The late fee is the last line of the file and is unmatched, so the last record here is the
    // same line as late.
    const StatementLineRecord late_row = reco->unmatched_statement_lines(statement).last();
    const qint64 matched = line_with(QStringLiteral("INV-17"));
    // This note must survive all the refused writes, since a refusal comes before any prompt. The
    // clerk's ignore further down then takes it.
    notes = {QStringLiteral("n")};
    const std::vector<std::function<void()>> writes = {
        [&] { p->on_file_dropped(may_csv(ledger_reco::MIRROR, {}, QStringLiteral("x.csv"))); },
        [&] { p->actions().unmatch(matched); },
        [&] { p->actions().ignore(late_row); },
        [&] { p->actions().restore_ignored(late); },
        [&] { p->actions().mark_book_cleared(late); },
        [&] { p->actions().undo_auto_matches(); },
        [&] { p->actions().find_candidate(late_row); },
        [&] { p->actions().split_match(late_row); },
        [&] { p->actions().create_voucher(late_row); },
        [&] { p->on_finalise(); },
        [&] { p->on_delete_statement(statement, reco->recent_imports(debtor).first()); },
    };
    for (const auto& w : writes)
        w();
    // Each write shows exactly one box, and it is the refusal. Deleting is refused before its
    // usual confirmation, and the actions that work through a dialog are refused before one opens.
    EXPECT_EQ(titles(), QStringList(int(writes.size()), QStringLiteral("Not allowed")));
    EXPECT_EQ(asked[0].text, "You do not have permission to import a party statement.");
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_EQ(status(matched), "AUTO_MATCHED");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_reconciliations")), 0);

    // Switching back to the clerk enables the same widgets again without building a new page, so
    // rights follow the current user and not the one the page was made with.
    p->act_for(clerk);
    EXPECT_TRUE(p->finalise_btn->isEnabled());
    EXPECT_TRUE(row_enabled(p->matched_table, 0, QStringLiteral("Unmatch")));
    p->actions().ignore(late_row);
    EXPECT_EQ(line_row(late).integer(u"resolved_by_user_id"), CLERK_ID);
    // No statement line has the amount 200, so this receipt is still unmatched and can be marked
    // cleared by hand.
    const qint64 receipt_200 =
        scalar(QStringLiteral("SELECT id FROM voucher_lines WHERE ledger_id = ? AND cr_amount = 200"), {debtor})
            .toLongLong();
    p->actions().mark_book_cleared(receipt_200);
    EXPECT_EQ(entry_row(receipt_200).integer(u"party_cleared_by_user_id"), CLERK_ID);
    p->on_finalise();
    EXPECT_EQ(scalar(QStringLiteral("SELECT reconciled_by_user_id FROM ledger_reconciliations")).toLongLong(), CLERK_ID);
}

// A page handed another signed-in user writes as that user, in the import
// it runs and in the review.
TEST_F(LedgerPageTest, AfterTheUserChangesWritesRecordTheNewUser)
{
    constexpr qint64 SECOND_ID = CLERK_ID + 1;
    exec(QStringLiteral("INSERT INTO users (id, company_id, username, password) VALUES (?, ?, 'second', 'x')"),
         {SECOND_ID, company});
    post_may();
    auto p = make_page();
    // The page was built for the clerk and changes user before anything is imported. An id
    // remembered from construction would show up as CLERK_ID in the checks below.
    p->act_for(Actor{SECOND_ID, QStringLiteral("second"), {QStringLiteral("edit_accounts")}});
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    ASSERT_TRUE(p->current_statement_id);
    EXPECT_EQ(reco->get_statement(*p->current_statement_id)->imported_by_user_id, SECOND_ID);
    const qint64 late = line_with(QStringLiteral("LF-1"));
    // Ignoring a line asks for a note, and an empty queue counts as a cancelled prompt. Without
    // this entry the line would not become IGNORED.
    notes = {QStringLiteral("n")};
    p->actions().ignore(reco->unmatched_statement_lines(*p->current_statement_id).last());
    EXPECT_EQ(status(late), QStringLiteral("IGNORED"));
    EXPECT_EQ(line_row(late).integer(u"resolved_by_user_id"), SECOND_ID);
}

// A statement opens on the review tab that has work, and a finalised one
// without a closing balance shows none in the history.
TEST_F(LedgerPageTest, AStatementOpensWhereItsWorkIsAndTheHistoryInventsNoBalance)
{
    // The case without books has to run first, because entries posted by post_may() stay in the
    // database for the rest of the test.
    const struct {
        const char* name;
        bool books;
        int tab;
    } cases[] = {{"nothing in the books to match", false, 1}, {"entries matched", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.books)
            post_may();
        // The second file is the books' own copy: other lines than the first's.
        const QString mode = c.books ? ledger_reco::SAME : ledger_reco::MIRROR;
        auto p = make_page();
        pick_may(*p, mode);
        drop_and_settle(*p, may_csv(mode));
        ASSERT_TRUE(p->current_statement_id);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
        EXPECT_EQ(p->tabs_tabs->currentIndex(), c.tab) << p->tabs_tabs->tabText(p->tabs_tabs->currentIndex()).toStdString();
        if (c.books)
            continue;
        const qint64 statement = *p->current_statement_id;
        // The CSV has no balance column, so the closing balance is stored as NULL. The history
        // must show that as a dash, since a zero would read as a real balance.
        ASSERT_TRUE(scalar(QStringLiteral("SELECT statement_closing FROM ledger_statements WHERE id = ?"), {statement})
                        .isNull());
        reco->finalise(statement);
        p->refresh_history();
        ASSERT_EQ(p->history_table->row_count(), 1);
        EXPECT_EQ(cell_text(p->history_table, 0, 2), QStringLiteral("\u2014"));
    }
}

// A party's file whose dates read both ways is asked about before anything
// is stored, and the answer imports it in that order.
TEST_F(LedgerPageTest, AFileThatDoesNotSettleItsDateOrderIsAskedAboutFirst)
{
    // Both day and month are 12 or less in each line, so either order gives valid dates. One line
    // such as 14/05/2024 would settle it, which is why the May file used elsewhere raises no such
    // question.
    const QString path = csv(QStringLiteral("acme_undated_order.csv"),
                             {QStringLiteral("02/05/2024,Invoice 17,INV-17,1500.00,"),
                              QStringLiteral("03/05/2024,Payment,PAY-3,,500.00")});
    // Cancel comes first because it stores nothing. The second round then starts from an empty
    // table and is not asked about a file imported before.
    for (const char* answer : {"Cancel", "Month first (5 February 2024)"}) {
        SCOPED_TRACE(answer);
        asked.clear();
        answers = {QString::fromLatin1(answer)};
        auto p = make_page();
        p->on_ledger_picked(debtor, QStringLiteral("Flat A-101"));
        // The period covers the whole year so that the lines fall inside it under either reading:
        // May for day first, February and March for month first.
        set_period(*p, "2024-01-01", "2024-12-31");
        drop_and_settle(*p, path);
        ASSERT_EQ(titles(), QStringList{QStringLiteral("Day or month first?")});
        EXPECT_EQ(asked[0].buttons, (QStringList{QStringLiteral("Day first (2 May 2024)"),
                                                 QStringLiteral("Month first (5 February 2024)"),
                                                 QStringLiteral("Cancel")}));
        const bool stored = std::string(answer) != "Cancel";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")), stored ? 1 : 0);
        // Read month first, 02/05/2024 becomes 5 February and 03/05/2024 becomes 5 March. The
        // inner query orders by line_index so that the joined text follows the order of the file.
        if (stored)
            EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(txn_date) FROM (SELECT txn_date FROM "
                                            "ledger_statement_lines ORDER BY line_index)"))
                          .toString(),
                      QStringLiteral("2024-02-05,2024-03-05"));
    }
}
