// The ledger page's review and summary steps on a real party statement: a
// whole round under each sign mode, the tabs' rows and buttons, the filter
// and selection, each line action with its rows, the two matching dialogs
// and the summary's states.

#include "core/country/country.h"
#include "core/country/money_text.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reconciliation/ledger_page_support.h"

#include <QItemSelectionModel>

namespace {

// Selects these rows of the dialog's table and presses "Match Selected".
std::function<int(QDialog&)> pick_rows(QList<int> rows, std::function<void(QDialog&)> before = {})
{
    // Captures both arguments by value, since the returned function runs later, when the page
    // opens its dialog and the lists passed in here may be gone.
    return [rows, before](QDialog& d) {
        auto* t = d.findChild<RecordTable*>();
        if (before)
            before(d);
        // The rows are positions in the view as it stands now, so `before` has to run first: a
        // sort done there decides which entry row 0 is. Select without Clear adds to the
        // selection, so {0, 1} ends with both rows picked.
        for (int r : rows)
            t->selectionModel()->select(t->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // A disabled button is passed over, so a selection the dialog will not take leaves its
        // result as it was and the caller gets a value other than Accepted.
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Match Selected") && b->isEnabled())
                b->click();
        return d.result();
    };
}

} // namespace

// The customer's own statement (MIRROR, with its closing balance) and our
// ledger from another system (SAME, without one), each from import to
// finalise.
TEST_F(LedgerPageTest, AStatementUnderEitherSignModeGoesFromImportToFinalise)
{
    // One run of the round. The books are the same in both; the mode, the file's sides and the
    // closing line differ, and with them the texts the summary has to show.
    struct Case {
        QString mode;
        QByteArray preamble;
        QString sign_invoice; // the file's own side of our invoices
        QString stmt_text;
        QString diff_text;
        const char* diff_colour;
        QStringList finalise_boxes; // a difference is finalised only once the user says so
    };
    // In the MIRROR case the customer's 1350 Cr is 1350 Dr on our side, and our books stand at
    // 1250 Dr, so the difference is 1250 - 1350 = -100, the late fee we have not booked. The SAME
    // case has no closing balance, so there is nothing to subtract: it gets a warning colour and
    // goes to "Finalised" without the question.
    const std::vector<Case> cases = {
        {ledger_reco::MIRROR, "Closing Balance 1350.00 Cr\n", QStringLiteral("CR"),
         QStringLiteral("Statement balance: ") + fmt_money(1350) + QStringLiteral(" Cr in their books, ") +
             fmt_money(1350) + QStringLiteral(" Dr in ours"),
         QStringLiteral("Difference: ") + fmt_money(-100), "danger", {"Finalise with a difference?", "Finalised"}},
        {ledger_reco::SAME, {}, QStringLiteral("DR"), QStringLiteral("Statement balance: not detected from import"),
         QStringLiteral("Difference: not available (no closing balance on the statement)"), "warning", {"Finalised"}},
    };
    // Both cases share one database, so each starts by removing what the last one left. Snapshots
    // go before the statements they name through statement_id. A leftover row would spoil the
    // single import expected below and the snapshot read with one fetchone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        exec(QStringLiteral("DELETE FROM ledger_reconciliations"));
        exec(QStringLiteral("DELETE FROM ledger_statements"));
        exec(QStringLiteral("DELETE FROM voucher_lines WHERE ledger_id = ?"), {debtor});
        const Books books = post_may();
        auto p = make_page();
        pick_may(*p, c.mode);
        drop_and_settle(*p, may_csv(c.mode, c.preamble));
        ASSERT_TRUE(p->current_statement_id);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
        // Of the file's five lines INV-17 and PAY-3 pair on import. That leaves PAY-4, INV-18 and
        // LF-1 on the statement side, and invoice 18 with the receipts of 200 and 300 on the book
        // side.
        EXPECT_EQ(p->status_lbl->text(), "Imported. Matched 2, 3 stmt unmatched, 3 book unmatched.");
        EXPECT_EQ(p->statement_sign_mode, c.mode);
        EXPECT_EQ(p->review_summary->text(),
                  "  \u2713 2 matched   |   \u26A0 3 stmt unmatched   |   \u26A0 3 book unmatched   |   \u2298 0 ignored");
        EXPECT_EQ(p->imports_table->row_count(), 1);
        // The file's own sides show, whatever the mode.
        EXPECT_EQ(cell_text(p->unmatched_stmt_table, stmt_row(*p, QStringLiteral("INV-18")), 1), c.sign_invoice);

        // One entry a day off, found by hand.
        p->unmatched_stmt_table->sortByColumn(2, Qt::AscendingOrder);
        // The script must be in place before the button is pressed, because the press opens the
        // dialog and the script is what answers it.
        dialog_script = pick_rows({0});
        // The row is looked up by reference at each press, since sorting and the refill after a
        // match both move the lines.
        press(p->unmatched_stmt_table, stmt_row(*p, QStringLiteral("INV-18")), QStringLiteral("Find candidate"));
        EXPECT_EQ(status(line_with(QStringLiteral("INV-18"))), "MANUAL_MATCHED");
        EXPECT_EQ(link_of(books.invoice_18), line_with(QStringLiteral("INV-18")));
        // One payment settling two receipts.
        dialog_script = pick_rows({0, 1});
        press(p->unmatched_stmt_table, stmt_row(*p, QStringLiteral("PAY-4")), QStringLiteral("Split match"));
        EXPECT_EQ(status(line_with(QStringLiteral("PAY-4"))), "MANUAL_MATCHED");
        // Both receipts point back to the one line, which is how a split is recorded: 200 + 300 =
        // 500.
        EXPECT_EQ(link_of(books.receipt_200), line_with(QStringLiteral("PAY-4")));
        EXPECT_EQ(link_of(books.receipt_300), line_with(QStringLiteral("PAY-4")));
        // The receipt itself is dated 2024-05-13, so this shows that the clearing date is not
        // copied from the voucher.
        EXPECT_EQ(entry_row(books.receipt_300).text(u"party_cleared_date"), "2024-05-14");
        // The tab has one row per statement line, not per book entry: two automatic matches,
        // INV-18 and PAY-4 make four rows although five entries are settled.
        EXPECT_EQ(p->matched_table->row_count(), 4);
        EXPECT_EQ(p->unmatched_book_table->row_count(), 0);
        // LF-1 is the line left over; it stays open through the finalise and is the 1 in the
        // counts further down.
        EXPECT_EQ(p->unmatched_stmt_table->row_count(), 1);

        // The summary compares the book balance with the stored closing.
        EXPECT_TRUE(asked.isEmpty()) << titles().join(QLatin1Char('|')).toStdString();
        QPushButton* next = nullptr;
        for (QPushButton* b : p->review_page->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Continue to Summary \u2192"))
                next = b;
        // Stops the test here if no button has that caption, as the next line would otherwise call
        // through a null pointer.
        ASSERT_TRUE(next);
        next->click();
        EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);
        EXPECT_EQ(p->summary_book->text(), QStringLiteral("Book balance: ") + fmt_money(1250) + " Dr");
        EXPECT_EQ(p->summary_stmt->text(), c.stmt_text);
        EXPECT_EQ(p->summary_diff->text(), c.diff_text);
        // Compared by prefix, so further style rules after the colour do not matter; the colour is
        // read from the theme and not spelled out.
        EXPECT_TRUE(p->summary_diff->styleSheet().startsWith(QStringLiteral("color:") +
                                                              theme::at(QString::fromLatin1(c.diff_colour))));
        EXPECT_EQ(p->summary_counts->text(), "Unmatched: 1 statement line(s) \u00B7 0 ledger entr(ies)");

        // Finalised whatever the difference once the user says so.
        p->summary_notes->setPlainText(QStringLiteral("  May, late fee open \n"));
        // Used by the MIRROR case, where the difference of -100 raises the question. The expected
        // titles show that the SAME case is not asked.
        answers = {QStringLiteral("Finalise anyway")};
        p->finalise_btn->click();
        EXPECT_EQ(titles(), c.finalise_boxes);
        // Relies on the deletes at the top of the loop: with a single snapshot in the table no
        // WHERE is needed to find this round's row.
        const Row snap = *db->execute(QStringLiteral("SELECT * FROM ledger_reconciliations")).fetchone();
        EXPECT_EQ(asked.last().text, QStringLiteral("Reconciliation snapshot saved (id %1).").arg(snap.integer(u"id")));
        // The notes were typed with blanks and a line break around them and are stored trimmed.
        EXPECT_EQ(snap.text(u"notes"), "May, late fee open");
        EXPECT_EQ(snap.integer(u"reconciled_by_user_id"), CLERK_ID);
        EXPECT_EQ(snap.integer(u"unmatched_stmt_count"), 1);
        // After a finalise the page lets go of the statement and returns to setup, so opening it
        // again has to be asked for by id.
        EXPECT_FALSE(p->current_statement_id);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
        EXPECT_EQ(p->history_table->row_count(), 1);
        EXPECT_EQ(cell_text(p->imports_table, 0, 4), "Finalised");
        EXPECT_TRUE(p->status_lbl->text().startsWith(QStringLiteral("\U0001F512 Finalised on ")))
            << p->status_lbl->text().toStdString();
        asked.clear();

        // Opened again, the finalised statement is shown read-only: nothing
        // on it undoes a match, here or in the engine.
        const qint64 finalised = snap.integer(u"statement_id");
        p->open_statement(finalised);
        ASSERT_EQ(p->stack_pages->currentWidget(), p->review_page);
        EXPECT_TRUE(p->review_summary->text().startsWith(QStringLiteral("  \U0001F512 Finalised on ")))
            << p->review_summary->text().toStdString();
        EXPECT_TRUE(p->undo_auto_btn->isHidden());
        EXPECT_FALSE(row_enabled(p->matched_table, 0, QStringLiteral("Unmatch")));
        EXPECT_FALSE(row_enabled(p->unmatched_stmt_table, 0, QStringLiteral("Add voucher")));
        // A press on a disabled row button reports false and does nothing, so the lock holds for
        // the press itself and not just for the button's look.
        EXPECT_FALSE(record_table::press_row_action(p->matched_table, 0, QStringLiteral("Unmatch")));
        const qint64 matched_line = line_with(QStringLiteral("PAY-4"));
        // Calls the engine directly, past the page, to show that it refuses a finalised statement
        // by itself and does not depend on the disabled buttons.
        EXPECT_THROW(reco->unmatch(matched_line), UserError);
        EXPECT_THROW(reco->unmatch_all_auto(finalised), UserError);
        EXPECT_EQ(status(matched_line), "MANUAL_MATCHED");
        EXPECT_EQ(p->matched_table->row_count(), 4);
        // The next case expects an empty list of boxes just before its summary, so nothing may
        // carry over.
        asked.clear();
    }
}

// Brings a line into each of the four tabs, then checks headers, row counts and buttons from one
// table before looking at single cells, sorting and the tooltip.
TEST_F(LedgerPageTest, TheTabsShowTheStatementsLinesWithTheirOwnButtons)
{
    const AppStyleSheet sheet(theme::get_stylesheet());
    // The voucher of the 300 receipt loses its number before the page reads the books. It is the
    // second row once the book tab is sorted by amount (200, 300, 750), where an empty number cell
    // is expected.
    const Books books = post_may();
    exec(QStringLiteral("UPDATE vouchers SET voucher_number = '' WHERE id = (SELECT voucher_id FROM voucher_lines "
                        "WHERE id = ?)"),
         {books.receipt_300});
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    // Written behind the page's back, like the ignore on the next line, so the tabs show it only
    // after the populate_review call that follows.
    set_status(line_with(QStringLiteral("PAY-4")), QStringLiteral("FLAGGED"));
    reco->mark_ignored(line_with(QStringLiteral("LF-1")), QStringLiteral("their charge"));
    p->populate_review();

    // The order here must be the order of the tabs, because the loop over the tab widget uses the
    // same index for both. The last, unnamed header in each list is the column that holds the row
    // buttons.
    const struct {
        RecordTable* table;
        QStringList headers;
        int rows;
        QStringList buttons;
    } tabs[] = {
        {p->matched_table, {"Date", "Sign", "Amount", "Voucher #", "Type", "Narration", ""}, 2, {"Unmatch"}},
        {p->unmatched_stmt_table, {"Date", "Sign", "Amount", "Narration", "Reference", "Status", ""}, 2,
         {"Add voucher", "Find candidate", "Split match", "Ignore"}},
        {p->unmatched_book_table, {"Date", "Voucher #", "Type", "Amount", "Narration", ""}, 3, {"Mark cleared"}},
        {p->ignored_table, {"Date", "Sign", "Amount", "Narration", "Reference", "Note", ""}, 1, {"Restore"}},
    };
    for (const auto& t : tabs) {
        QStringList headers;
        for (int c = 0; c < t.table->column_count(); ++c)
            headers << t.table->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(headers, t.headers);
        // An assertion and not an expectation, since the loop below asks for the labels of each
        // expected row and needs those rows to exist.
        ASSERT_EQ(t.table->row_count(), t.rows) << t.headers.join(',').toStdString();
        for (int r = 0; r < t.rows; ++r)
            EXPECT_EQ(record_table::row_actions(t.table)->labels(r), t.buttons);
        EXPECT_TRUE(t.table->isSortingEnabled());
    }
    // On screen every tab's buttons keep their captions, the four of a
    // statement line included.
    show_and_wait(p.get());
    // Each tab is made current before its buttons are measured, because a table on a hidden page
    // has no real layout to check.
    for (int i = 0; i < p->tabs_tabs->count(); ++i) {
        SCOPED_TRACE(i);
        p->tabs_tabs->setCurrentIndex(i);
        expect_whole_row_buttons(tabs[i].table, tabs[i].table->column_count() - 1);
    }
    QStringList tab_texts;
    for (int i = 0; i < p->tabs_tabs->count(); ++i)
        tab_texts << p->tabs_tabs->tabText(i);
    EXPECT_EQ(tab_texts, QStringList({"Matched", "Unmatched Statement", "Unmatched Book", "Ignored"}));
    // The flagged PAY-4 still counts as unmatched, next to INV-18, while the ignored LF-1 moved to
    // its own count: 2 + 2 + 1 gives the five lines.
    EXPECT_EQ(p->review_summary->text(),
              "  \u2713 2 matched   |   \u26A0 2 stmt unmatched   |   \u26A0 3 book unmatched   |   \u2298 1 ignored");

    p->matched_table->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(cell_text(p->matched_table, 0, 2), fmt_money(1500));
    EXPECT_EQ(cell_text(p->matched_table, 0, 4), "JOURNAL");
    EXPECT_EQ(cell_text(p->matched_table, 0, 5), "Invoice 17");
    EXPECT_FALSE(cell_text(p->matched_table, 0, 3).isEmpty());
    const int flagged = stmt_row(*p, QStringLiteral("PAY-4"));
    EXPECT_EQ(cell_text(p->unmatched_stmt_table, flagged, 5), "FLAGGED");
    // The first cell carries the line's id under UserRole, which ties a row to its line wherever
    // sorting puts it.
    EXPECT_EQ(cell_data(p->unmatched_stmt_table, flagged, 0, Qt::UserRole).toLongLong(),
              line_with(QStringLiteral("PAY-4")));
    EXPECT_EQ(cell_text(p->ignored_table, 0, 5), "their charge");
    // A narration the narrow column cuts reads whole in its tooltip, escaped.
    exec(QStringLiteral("UPDATE ledger_statement_lines SET narration = ? WHERE id = ?"),
         {QStringLiteral("Invoice <18> & late fee"), line_with(QStringLiteral("INV-18"))});
    p->populate_review();
    // The tooltip is rich text, so an unescaped <18> would be taken for a tag and vanish from what
    // the user reads.
    EXPECT_EQ(cell_data(p->unmatched_stmt_table, stmt_row(*p, QStringLiteral("INV-18")), 3, Qt::ToolTipRole).toString(),
              "<p>Invoice &lt;18&gt; &amp; late fee</p>");
    // Amounts sort by value, the book side's "Dr"/"Cr" playing no part.
    p->unmatched_book_table->sortByColumn(3, Qt::AscendingOrder);
    QStringList amounts;
    for (int r = 0; r < 3; ++r)
        amounts << cell_text(p->unmatched_book_table, r, 3);
    EXPECT_EQ(amounts, QStringList({QStringLiteral("Cr ") + fmt_money(200), QStringLiteral("Cr ") + fmt_money(300),
                                    QStringLiteral("Dr ") + fmt_money(750)}));
    EXPECT_EQ(cell_text(p->unmatched_book_table, 1, 1), ""); // the voucher without a number
    // After sorting, a row's button still acts on its own line.
    p->unmatched_stmt_table->sortByColumn(2, Qt::DescendingOrder);
    // Queued before the press, as the Ignore button asks for its note at once.
    notes = {QStringLiteral("dup")};
    // By amount, largest first, INV-18 (750) now stands above PAY-4 (500), while by date PAY-4
    // comes first. A button that used the unsorted position would ignore PAY-4 instead, which the
    // check of its status below would show.
    press(p->unmatched_stmt_table, stmt_row(*p, QStringLiteral("INV-18")), QStringLiteral("Ignore"));
    EXPECT_EQ(status(line_with(QStringLiteral("INV-18"))), "IGNORED");
    EXPECT_EQ(status(line_with(QStringLiteral("PAY-4"))), "FLAGGED");
}

// Three lines stay unmatched after the import. The filter is run over them first, then the
// selection is followed through filtering, a refill and a line with no usable id.
TEST_F(LedgerPageTest, TheFilterSearchesNarrationAndReferenceAndTheSelectionCountsRows)
{
    post_may();
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    // PAY-4 "Payment", INV-18 "Invoice 18", LF-1 "Late fee"; one line without either text.
    exec(QStringLiteral("UPDATE ledger_statement_lines SET narration = NULL, reference = NULL WHERE reference = 'INV-18'"));
    p->populate_review();
    RecordTable* t = p->unmatched_stmt_table;
    // The row count is that of the rows the filter lets through, so it can stand for what the user
    // sees.
    const auto shown = [t] { return t->row_count(); };
    // Blanks alone filter nothing, and case is ignored: "late FEE" finds the narration and "lf-"
    // the reference. The date, amount and status columns are not searched, hence the three zeros.
    // "e" finds "Payment" and "Late fee"; "Invoice 18" would be a third had its texts not been set
    // to NULL above.
    const struct {
        const char* filter;
        int shown;
    } cases[] = {{"", 3}, {"   ", 3}, {"PAY", 1}, {"late FEE", 1}, {"lf-", 1}, {"2024", 0}, {"100", 0}, {"UNMATCHED", 0},
                 {"e", 2}};
    for (const auto& c : cases) {
        p->stmt_filter->setText(QString::fromLatin1(c.filter));
        EXPECT_EQ(shown(), c.shown) << c.filter;
    }

    p->stmt_filter->setText(QStringLiteral("e"));
    // Selects what is visible, so two ids come back and the line without texts, hidden by "e", is
    // not among them.
    p->select_all_btn->click();
    EXPECT_EQ(p->selected_stmt_line_ids().size(), 2);
    EXPECT_EQ(p->bulk_label->text(), "<b>2</b> selected");
    EXPECT_FALSE(p->bulk_ignore_btn->isHidden());
    // A row the new filter hides leaves the selection and its count; a
    // refill hides by the same text.
    p->stmt_filter->setText(QStringLiteral("late"));
    EXPECT_EQ(p->bulk_label->text(), "<b>1</b> selected");
    EXPECT_EQ(p->selected_stmt_line_ids(), QVector<qint64>{line_with(QStringLiteral("LF-1"))});
    // The filter text survives a refill and is applied to the new rows; without that all three
    // lines would come back while the box still says "late".
    p->populate_review();
    EXPECT_EQ(shown(), 1);
    // Nothing visible: nothing selected.
    p->stmt_filter->setText(QStringLiteral("zzz"));
    p->select_all_btn->click();
    EXPECT_TRUE(p->selected_stmt_line_ids().isEmpty());
    EXPECT_EQ(p->bulk_label->text(), "");
    EXPECT_TRUE(p->bulk_ignore_btn->isHidden());
    // A row's id is its line's: a line without one (0) is left out.
    exec(QStringLiteral("UPDATE ledger_statement_lines SET id = 0 WHERE reference = 'PAY-4'"));
    p->populate_review();
    // The filter still holds "zzz" from above and hides everything, so it must be emptied before
    // select-all can reach the three rows.
    p->stmt_filter->clear();
    p->select_all_btn->click();
    // Three rows are selected on screen but two ids are returned, so a caller that needs the
    // number of lines must count the ids.
    EXPECT_EQ(t->selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(p->selected_stmt_line_ids().size(), 2);
}

// Each action: what it asks, what the rows then hold, and where the line shows.
TEST_F(LedgerPageTest, EachLineActionChangesItsRowsAndRefillsTheTabs)
{
    // One statement is carried through all the actions in turn, so each step starts from what the
    // last one left; moving a step changes the counts expected after it.
    const Books books = post_may();
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    // The ids are taken once after the import, because the rows these lines occupy change with
    // every action below.
    const qint64 inv17 = line_with(QStringLiteral("INV-17")), pay3 = line_with(QStringLiteral("PAY-3"));
    const qint64 pay4 = line_with(QStringLiteral("PAY-4")), inv18 = line_with(QStringLiteral("INV-18"));
    const qint64 late = line_with(QStringLiteral("LF-1"));
    // Reads the line afresh from the engine, so an action gets its current state. It finds
    // unmatched lines alone: for one that is matched or ignored it falls through to an empty
    // record, so call it while the line is open.
    const auto row_of = [&](qint64 id) {
        for (const StatementLineRecord& r : reco->unmatched_statement_lines(*p->current_statement_id))
            if (r.id == id)
                return r;
        return StatementLineRecord();
    };

    // Ignore: cancelled changes nothing; OK with an empty note ignores.
    p->actions().ignore(row_of(late));
    // No note was queued, which stands for a cancelled prompt.
    EXPECT_EQ(status(late), "UNMATCHED");
    EXPECT_EQ(prompts.last(), "Ignore line | Optional note (e.g. 'duplicate', 'their bank charge'):");
    // A list with one null string means the prompt was accepted with nothing typed, unlike the
    // empty list above, which cancels it.
    notes = {QString()};
    p->actions().ignore(row_of(late));
    EXPECT_EQ(status(late), "IGNORED");
    EXPECT_EQ(p->ignored_table->row_count(), 1);
    // Restore: back to unmatched, its note gone; restoring again is harmless.
    p->actions().restore_ignored(late);
    p->actions().restore_ignored(late);
    EXPECT_EQ(status(late), "UNMATCHED");
    EXPECT_TRUE(asked.isEmpty());
    // Bulk: the selected rows with one note, the count told.
    p->unmatched_stmt_table->selectAll();
    notes = {QStringLiteral(" their charges ")};
    p->actions().bulk_ignore();
    EXPECT_EQ(prompts.last(),
              "Ignore selected lines | Optional note applied to all 3 line(s) (e.g. 'their bank charges'):");
    EXPECT_EQ(titles(), QStringList{"Lines ignored"});
    EXPECT_EQ(asked.last().text, "Ignored 3 statement line(s).");
    // The note is stored as typed, its outer blanks included, unlike the notes of a finalise,
    // which are trimmed.
    EXPECT_EQ(line_row(pay4).text(u"notes"), " their charges ");
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 0);
    EXPECT_EQ(p->ignored_table->row_count(), 3);
    asked.clear();
    p->actions().bulk_ignore(); // nothing selected now: nothing asked
    EXPECT_TRUE(asked.isEmpty());
    // Opens all three again, as the counts at the end of the test rely on every line being
    // unmatched by then.
    for (qint64 id : {pay4, inv18, late})
        p->actions().restore_ignored(id);

    // Unmatch: the line and its book entry open again.
    p->actions().unmatch(inv17);
    EXPECT_EQ(status(inv17), "UNMATCHED");
    // 0 stands for an entry without a link. Line and entry each hold their own side of the match,
    // so both have to be checked.
    EXPECT_EQ(link_of(books.invoice_17), 0);
    EXPECT_TRUE(entry_row(books.invoice_17).is_null(u"party_cleared_date"));
    // Undo: No keeps, Yes reverts the remaining automatic match.
    answers = {QStringLiteral("No")};
    p->actions().undo_auto_matches();
    // INV-17 was unmatched by hand just before, so PAY-3 is the one automatic match left. That is
    // why the undo below reports one row and not two.
    EXPECT_EQ(status(pay3), "AUTO_MATCHED");
    answers = {QStringLiteral("Yes")};
    p->actions().undo_auto_matches();
    EXPECT_EQ(status(pay3), "UNMATCHED");
    EXPECT_EQ(titles(), QStringList({"Undo auto-matches?", "Undo auto-matches?", "Undo complete"}));
    EXPECT_EQ(asked.last().text, "Reverted 1 auto-matched row(s).");
    EXPECT_EQ(p->matched_table->row_count(), 0);
    // With both automatic matches gone all five book entries are open: two invoices and three
    // receipts.
    EXPECT_EQ(p->unmatched_book_table->row_count(), 5);
    // Mark cleared: at the statement's end, leaving the book tab.
    set_period(*p, "2024-05-01", "2024-06-10");
    // The page's period was just set to run to 2024-06-10, yet the entry is cleared on 2024-05-31.
    // The date comes from the statement under review and not from the fields on the page.
    p->actions().mark_book_cleared(books.receipt_200);
    EXPECT_EQ(entry_row(books.receipt_200).text(u"party_cleared_date"), "2024-05-31");
    EXPECT_EQ(p->unmatched_book_table->row_count(), 4);

    // A refused call shows its box and leaves the tabs as they were.
    asked.clear();
    // The trigger makes any update of a statement line fail, so this step comes last: no later
    // action on a line could succeed while it exists.
    exec(QStringLiteral("CREATE TRIGGER no_ignore BEFORE UPDATE ON ledger_statement_lines "
                        "BEGIN SELECT RAISE(ABORT, 'locked for audit'); END"));
    notes = {QStringLiteral("x")};
    p->actions().ignore(row_of(late));
    ASSERT_EQ(titles(), QStringList{"Ignore failed"});
    EXPECT_EQ(asked[0].icon, QMessageBox::Critical);
    EXPECT_EQ(status(late), "UNMATCHED");
    // All five lines were unmatched before the refused call and are still listed.
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 5);
}

// Goes through the ways out of the dialog in turn: closed, pressed with nothing selected, pressed
// on a sorted table. It ends with a line that has no candidates at all.
TEST_F(LedgerPageTest, FindCandidateMatchesTheEntryShownInTheChosenRow)
{
    post_may();
    // A second debit of 750 near INV-18, so two entries fit the line and the chosen row has to
    // decide between them.
    const qint64 also_750 = post_party(QStringLiteral("2024-05-21"), 750, 0);
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    const qint64 inv18 = line_with(QStringLiteral("INV-18"));
    const StatementLineRecord line = reco->unmatched_statement_lines(*p->current_statement_id)[1];
    // The line was taken by its position in the engine's list, so this stops the test if that
    // order ever changes.
    ASSERT_EQ(line.id, inv18);

    // Closed, then nothing chosen, then the row shown first once sorted by date, newest first.
    QStringList seen;
    dialog_script = [&](QDialog& d) {
        seen << d.windowTitle() << d.findChild<QLabel*>()->text();
        return int(QDialog::Rejected);
    };
    p->actions().find_candidate(line);
    EXPECT_EQ(seen, QStringList({"Find a matching book entry", "2 candidate(s):"}));
    EXPECT_EQ(status(inv18), "UNMATCHED");
    // Presses without a selection. The button is enabled here even so, and the answer is the "Pick
    // one" box, whereas the split dialog keeps its button disabled until the total fits.
    dialog_script = pick_rows({});
    p->actions().find_candidate(line);
    EXPECT_EQ(titles(), QStringList{"Pick one"});
    // The sort runs before the row is picked, so row 0 is the entry of 2024-05-21. Taking the
    // first candidate in unsorted order would link invoice 18 instead.
    dialog_script = pick_rows({0}, [](QDialog& d) { d.findChild<RecordTable*>()->sortByColumn(0, Qt::DescendingOrder); });
    p->actions().find_candidate(line);
    EXPECT_EQ(status(inv18), "MANUAL_MATCHED");
    EXPECT_EQ(link_of(also_750), inv18);
    EXPECT_EQ(line_row(inv18).integer(u"resolved_by_user_id"), CLERK_ID);
    EXPECT_EQ(p->matched_table->row_count(), 3);

    // A line with nothing near it: the box, no dialog. Money in the profile's format.
    const int before = dialogs;
    // Moves LF-1 out of reach on both tests, far beyond 7 days and 1.00 from any entry. The record
    // is fetched afterwards so that it carries the new amount and date.
    exec(QStringLiteral("UPDATE ledger_statement_lines SET amount = 9999, txn_date = '2024-09-30' "
                        "WHERE reference = 'LF-1'"));
    const StatementLineRecord lonely = reco->unmatched_statement_lines(*p->current_statement_id).last();
    // The tolerance is quoted with the active country's money symbol, so the same refusal is read
    // under two profiles.
    for (const char* c : {"IN", "US"}) {
        country::set_active(QString::fromLatin1(c));
        asked.clear();
        p->actions().find_candidate(lonely);
        p->actions().split_match(lonely);
        EXPECT_EQ(titles(), QStringList({"No candidates", "No candidates"}));
        EXPECT_EQ(asked[0].text, QStringLiteral("No uncleared book entries within \u00B17 days / \u00B1") +
                                     money_symbol() + QStringLiteral("1.00 of this line."));
        EXPECT_EQ(asked[1].text, "No uncleared book entries on the matching side within the date window.");
    }
    // The active country is a global setting that outlives the page, so it is put back for
    // whatever runs next.
    country::set_active(QStringLiteral("IN"));
    // Neither action opened a dialog: the box alone tells the user that there is nothing to choose
    // from.
    EXPECT_EQ(dialogs, before);
}

// The same payment of 500 is split under both modes. The file shows it as DR or CR, but it has to
// be offered the same three credits of our ledger.
TEST_F(LedgerPageTest, SplitMatchKeepsARunningTotalOnTheSideTheSignModePairs)
{
    struct Case {
        QString mode;
        QString sign; // the PAY-4 line's side in the file
    };
    for (const Case& c : {Case{ledger_reco::MIRROR, QStringLiteral("DR")}, Case{ledger_reco::SAME, QStringLiteral("CR")}}) {
        SCOPED_TRACE(c.mode.toStdString());
        exec(QStringLiteral("DELETE FROM ledger_statements"));
        exec(QStringLiteral("DELETE FROM voucher_lines WHERE ledger_id = ?"), {debtor});
        asked.clear();
        const Books books = post_may();
        // A third credit that fits the side but not the sum, so that totals both short and over
        // can be reached.
        const qint64 r_150 = post_party(QStringLiteral("2024-05-15"), 0, 150);
        post_party(QStringLiteral("2024-05-16"), 99, 0); // the other side: never offered
        auto p = make_page();
        pick_may(*p, c.mode);
        drop_and_settle(*p, may_csv(c.mode));
        const qint64 pay4 = line_with(QStringLiteral("PAY-4"));
        StatementLineRecord line;
        for (const StatementLineRecord& r : reco->unmatched_statement_lines(*p->current_statement_id))
            if (r.id == pay4)
                line = r;
        // Makes sure that the record was found and that the file really shows the side this mode
        // is meant to test.
        ASSERT_EQ(line.sign, c.sign);

        // Rows: 200 (05-12), 300 (05-13), 150 (05-15); totals as rows are picked.
        struct Step {
            // The rows to pick, the ending the total must then show, and whether the sum fits,
            // which decides both the colour and the button.
            QList<int> rows;
            QString status;
            bool within;
        };
        // Against 500: nothing picked is short by 500, 200 by 300, and 200 + 150 by 150; all three
        // make 650, over by 150. The fitting pair must stay last, because its selection is still
        // in place when the dialog is confirmed.
        const std::vector<Step> steps = {
            {{}, QStringLiteral("short by ") + fmt_money(500), false},
            {{0}, QStringLiteral("short by ") + fmt_money(300), false},
            {{0, 2}, QStringLiteral("short by ") + fmt_money(150), false},
            {{0, 1, 2}, QStringLiteral("over by ") + fmt_money(150), false},
            {{0, 1}, QStringLiteral("matches \u2713"), true},
        };
        QStringList header;
        std::vector<std::pair<QString, bool>> seen;
        // Capturing by reference works because split_match runs the dialog before it returns,
        // while these locals are still alive.
        dialog_script = [&](QDialog& d) {
            // A view over the entries, not an item table filled row by row.
            EXPECT_TRUE(d.findChildren<QTableWidget*>().isEmpty());
            auto* t = d.findChild<RecordTable*>();
            header << d.windowTitle();
            for (QLabel* l : d.findChildren<QLabel*>())
                header << l->text();
            // The debit of 99 is missing, so the list holds the 200, 300 and 150 credits and no
            // entry of the other side.
            EXPECT_EQ(t->row_count(), 3);
            EXPECT_EQ(cell_text(t, 0, 4), QStringLiteral("Cr ") + fmt_money(200));
            // Takes the last label as the running total, so a label added after it in the dialog
            // would break the checks below.
            QLabel* total = d.findChildren<QLabel*>().last();
            for (const Step& s : steps) {
                // Each step starts from nothing, since picking adds to the selection: without
                // this, {0, 2} would still be in place when {0, 1} is picked.
                t->clearSelection();
                for (int r : s.rows)
                    t->selectionModel()->select(t->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
                seen.emplace_back(total->text(), dialog_button(d, QStringLiteral("Match Selected"))->isEnabled());
                EXPECT_TRUE(total->styleSheet().startsWith(
                    QStringLiteral("color:") + theme::at(s.within ? QStringLiteral("success") : QStringLiteral("danger"))));
            }
            // Confirms with the rows of the last step, 200 and 300.
            dialog_button(d, QStringLiteral("Match Selected"))->click();
            return d.result();
        };
        p->actions().split_match(line);
        // Proves that the dialog ran through every step before the loop reads the results by
        // index.
        ASSERT_EQ(seen.size(), steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_TRUE(seen[i].first.endsWith(QStringLiteral(" \u2014 ") + steps[i].status)) << seen[i].first.toStdString();
            EXPECT_EQ(seen[i].second, steps[i].within) << i;
        }
        EXPECT_EQ(seen[0].first, QStringLiteral("Selected 0 row(s) \u00B7 sum ") + fmt_money(0) +
                                     QStringLiteral(" vs ") + fmt_money(500) + QStringLiteral(" \u2014 short by ") +
                                     fmt_money(500));
        // The dialog's title and its first label; the running total that follows them was checked
        // step by step above.
        EXPECT_EQ(header.mid(0, 2),
                  QStringList({"Pick book entries that sum to the statement line",
                               QStringLiteral("<b>3</b> candidate(s). Tick the rows whose amounts together equal <b>") +
                                   fmt_money(500) + QStringLiteral("</b> (Ctrl+click for multi-select).")}));
        EXPECT_EQ(status(pay4), "MANUAL_MATCHED");
        // The line itself has room for one entry and names the first, 200. The 300 is tied to it
        // through its own link alone, so code that looks for every part of a split must read the
        // entries.
        EXPECT_EQ(line_row(pay4).integer(u"matched_voucher_line_id"), books.receipt_200);
        EXPECT_EQ(link_of(books.receipt_300), pay4);
        EXPECT_EQ(link_of(r_150), 0);
        EXPECT_TRUE(asked.isEmpty());
    }
}

// Lets another line claim one of the two receipts before the dialog opens, so the sum fits but the
// engine must turn the match down.
TEST_F(LedgerPageTest, ARefusedSplitKeepsTheDialogOpenAndStoresNothing)
{
    const Books books = post_may();
    auto p = make_page();
    pick_may(*p);
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR));
    const qint64 pay4 = line_with(QStringLiteral("PAY-4"));
    StatementLineRecord line;
    for (const StatementLineRecord& r : reco->unmatched_statement_lines(*p->current_statement_id))
        if (r.id == pay4)
            line = r;
    // Taken meanwhile by another statement line.
    const qint64 other = line_with(QStringLiteral("LF-1"));
    // Writes the link alone, with no clearing date, and the 300 is still offered. It has to be, as
    // 200 on its own would leave the button disabled and the refusal would not be reached.
    exec(QStringLiteral("UPDATE voucher_lines SET ledger_statement_line_id = ? WHERE id = ?"), {other, books.receipt_300});
    bool open_after = false;
    dialog_script = [&](QDialog& d) {
        auto* t = d.findChild<RecordTable*>();
        t->selectAll();
        dialog_button(d, QStringLiteral("Match Selected"))->click();
        // Read right after the click: a result other than Accepted means that the refusal did not
        // close the dialog, so the user can choose again.
        open_after = d.result() != QDialog::Accepted;
        return d.result();
    };
    p->actions().split_match(line);
    EXPECT_TRUE(open_after);
    ASSERT_EQ(titles(), QStringList{"Match failed"});
    EXPECT_EQ(asked[0].text, "One of the chosen ledger entries is already matched to a different statement line.");
    EXPECT_EQ(status(pay4), "UNMATCHED");
    // The 200 was free and could have been linked, but it is not: a split is stored whole or not
    // at all.
    EXPECT_EQ(link_of(books.receipt_200), 0);
}

TEST_F(LedgerPageTest, TheSummaryReadsReconciledInTheProfilesMoneyAndFinaliseCanFailAndRetry)
{
    // One closing line under one country profile, with the difference text and colour it must
    // give.
    struct Case {
        const char* country;
        QByteArray closing;
        QString diff;
        const char* colour;
    };
    post_may();
    post_party(QStringLiteral("2024-05-20"), 100, 0); // the late fee booked
    // With the fee booked our balance is 1250 + 100 = 1350 Dr. A closing of 1350 Cr mirrors to
    // 1350 Dr and leaves 0. The same amount as Dr mirrors to -1350, and 1350 - (-1350) = 2700.
    // With 1350.01 the result is -0.01, already enough for the danger colour.
    const std::vector<Case> cases = {
        {"IN", "Closing Balance 1350.00 Cr\n", QStringLiteral("Difference: \u2713 \u20B9 0.00 (reconciled)"),
         "success"},
        {"US", "Closing Balance 1350.00 Cr\n", QStringLiteral("Difference: \u2713 $ 0.00 (reconciled)"), "success"},
        // A Dr closing of the customer's own statement is a credit in our books.
        {"IN", "Closing Balance 1350.00 Dr\n", QStringLiteral("Difference: ") + QStringLiteral("\u20B9 2,700.00"),
         "danger"},
        {"IN", "Closing Balance 1350.01 Cr\n", QStringLiteral("Difference: \u20B9 -0.01"), "danger"},
    };
    // Gives each case's file its own name, s1.csv to s4.csv.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing.constData());
        country::set_active(QString::fromLatin1(c.country));
        auto p = make_page();
        // Opening the summary before anything is imported must show zero amounts and not fail for
        // want of a statement.
        p->summary_step();
        EXPECT_EQ(p->summary_book->text(), QStringLiteral("Book balance: ") + fmt_money(0));
        EXPECT_EQ(p->summary_diff->text(), QStringLiteral("Difference: ") + fmt_money(0));
        pick_may(*p);
        drop_and_settle(*p, may_csv(ledger_reco::MIRROR, c.closing, QStringLiteral("s%1.csv").arg(++n)));
        p->go_to_summary();
        EXPECT_EQ(p->summary_book->text(), QStringLiteral("Book balance: ") + fmt_money(1350) + " Dr");
        EXPECT_EQ(p->summary_diff->text(), c.diff);
        EXPECT_TRUE(p->summary_diff->styleSheet().startsWith(QStringLiteral("color:") +
                                                              theme::at(QString::fromLatin1(c.colour))));
        // Back to the review changes nothing.
        for (QPushButton* b : p->summary_page->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("\u2190 Back to Review"))
                b->click();
        EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
        // The next case's file repeats these lines and period.
        reco->delete_statement(*p->current_statement_id);
    }
    country::set_active(QStringLiteral("IN"));

    // A failing finalise keeps the step, the notes and the statement.
    auto p = make_page();
    pick_may(*p);
    // The closing equals our balance, so finalising raises no question about a difference and the
    // failure box is the only one expected. The name s1.csv can be used again because the first
    // case's statement was deleted.
    drop_and_settle(*p, may_csv(ledger_reco::MIRROR, "Closing Balance 1350.00 Cr\n", QStringLiteral("s1.csv")));
    p->go_to_summary();
    p->summary_notes->setPlainText(QStringLiteral("keep me"));
    // Blocks the insert of the snapshot, the write a finalise cannot do without.
    exec(QStringLiteral("CREATE TRIGGER no_snap BEFORE INSERT ON ledger_reconciliations "
                        "BEGIN SELECT RAISE(ABORT, 'books closed'); END"));
    asked.clear();
    p->on_finalise();
    EXPECT_EQ(titles(), QStringList{"Finalise failed"});
    // The statement must still be current, or the retry below would have nothing to finalise.
    EXPECT_TRUE(p->current_statement_id);
    EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);
    exec(QStringLiteral("DROP TRIGGER no_snap"));
    p->on_finalise();
    p->on_finalise(); // nothing under review any more
    // The first try left no row behind and the third call added none, so the single snapshot is
    // that of the retry.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_reconciliations")), 1);
    // The typed notes stay in the box after the failure, and the successful finalise does not
    // empty it either.
    EXPECT_EQ(p->summary_notes->toPlainText(), "keep me");
}

// The book side a line pairs with: the party's row of a voucher, the
// candidates offered and the side a split sums.
TEST(LedgerPartySide, FollowsTheSignModeAndTheLinesOwnSide)
{
    // MIRROR swaps the sides, so the customer's CR for our invoice pairs with a DR entry in our
    // books; SAME keeps them. All four pairs are listed, and the function is called without a page
    // or database.
    const struct {
        QString mode;
        const char* sign;
        const char* side;
    } cases[] = {{ledger_reco::MIRROR, "CR", "DR"}, {ledger_reco::MIRROR, "DR", "CR"},
                 {ledger_reco::SAME, "DR", "DR"},   {ledger_reco::SAME, "CR", "CR"}};
    for (const auto& c : cases)
        EXPECT_EQ(ledger_page::ReviewActions::party_side(c.mode, QString::fromLatin1(c.sign)), c.side)
            << c.mode.toStdString() << " " << c.sign;
}
