// The review step of the bank reconciliation page: its four tabs with
// captions, summary and tiles, the statement filter and the bulk selection,
// and the line actions with what they store, on a real company file.

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/user_prefs.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reconciliation/bank_page_support.h"
#include "ui/kit/bento_widgets.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// The count covers the last column too, which holds the row buttons and has no cell text. That is
// why each expected list in the tests ends with an empty string.
QStringList row_texts(const RecordTable* t, int row)
{
    QStringList out;
    for (int c = 0; c < t->column_count(); ++c)
        out << cell_text(t, row, c);
    return out;
}

QStringList captions(const QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// Each tab's table with the caption of its rows' one button.
std::vector<std::pair<RecordTable*, QString>> row_buttons(const BankReconciliationPage& p)
{
    // The pairs stand in the order of the tabs, since the first test uses one index both for this
    // list and for setCurrentIndex. A tab that is moved or added needs the same change here.
    return {{p.matched_table, QStringLiteral("Unmatch")},
            {p.unmatched_stmt_table, QStringLiteral("Actions")},
            {p.unmatched_book_table, QStringLiteral("Mark cleared")},
            {p.ignored_table, QStringLiteral("Un-ignore")}};
}

// Reads the ids from column 0 under Qt::UserRole, in display order. Because row_count follows the
// filter, rows hidden by it are absent from the result; held_rows is what still counts them.
QVector<qint64> view_ids(const RecordTable* t)
{
    QVector<qint64> out;
    for (int r = 0; r < t->row_count(); ++r)
        out << cell_data(t, r, 0, Qt::UserRole).toLongLong();
    return out;
}

} // namespace

// Adds seeded data to the page fixture. seed() is not run by a SetUp, so a test that wants this
// data calls it first and then opens the page with review_of, while tests that need other lines
// store their own statement.
class BankReviewTest : public BankPageTest {
protected:
    // A statement of four lines: a receipt matched automatically, an open
    // payment, a flagged line and an ignored one; books with an open receipt
    // and payment in April, one in March and one already cleared.
    void seed()
    {
        // receipt and payment return the id of the voucher line in the books, not of the voucher;
        // voucher_of leads from one to the other. The dates matter: the open entries fall inside
        // April so that the book tab lists them, in date order.
        matched_book = receipt(QStringLiteral("2024-04-02"), 1000);
        open_receipt = receipt(QStringLiteral("2024-04-10"), 250);
        open_payment = payment(QStringLiteral("2024-04-12"), 100);
        receipt(QStringLiteral("2024-03-30"), 75); // before the period
        const qint64 cleared = payment(QStringLiteral("2024-04-20"), 40);
        // Clearing this payment takes it out of the open entries. With the March receipt outside
        // the period and matched_book tied to a statement line, two entries are left for the book
        // tab: 250 and 100.
        reco->mark_book_line_cleared(cleared, QStringLiteral("2024-04-20"));
        statement = stored_statement({{"2024-04-02", 1000, "CR"},
                                      {"2024-04-05", 500, "DR"},
                                      {"2024-04-07", 60.5, "DR"},
                                      {"2024-04-09", 12, "DR"}});
        // Lines are looked up by their place in the list given to stored_statement, so these four
        // indexes must follow any change in the order of the specs above.
        l_matched = line_id(statement, 0);
        l_open = line_id(statement, 1);
        l_flagged = line_id(statement, 2);
        l_ignored = line_id(statement, 3);
        describe(l_matched, QStringLiteral("NEFT SALARY"), QStringLiteral("N1"));
        describe(l_open, QStringLiteral("JIO FIBER"), QStringLiteral("UPI77"));
        describe(l_flagged, QStringLiteral("Amazon order"), QStringLiteral("AMZ9"));
        describe(l_ignored, QStringLiteral("Bank fee"), QString());
        // The states come last, after the lines and book entries they refer to exist. Two are set
        // directly, without running the matcher, so the tests don't depend on its rules; the
        // ignored line goes through the engine because its note is checked later.
        set_state(l_matched, QStringLiteral("AUTO_MATCHED"), matched_book);
        set_state(l_flagged, QStringLiteral("FLAGGED"));
        reco->mark_ignored(l_ignored, QStringLiteral("fee booked"));
    }

    // Ids filled by seed() and zero until then. Those starting with l_ are statement lines, the
    // three below are voucher lines in the books; passing one kind where the other is expected
    // would still compile, as both are plain qint64.
    qint64 statement = 0, l_matched = 0, l_open = 0, l_flagged = 0, l_ignored = 0;
    qint64 matched_book = 0, open_receipt = 0, open_payment = 0;
};

// Follows the four seeded lines and the book entries into each place where the step shows them, so
// that row lists, captions, summary text and tiles must agree on the same counts: 1 matched, 2
// open on the statement, 2 open in the books, 1 ignored.
TEST_F(BankReviewTest, EachTabListsItsLinesWithCaptionsSummaryAndTiles)
{
    seed();
    auto p = review_of(statement);
    ASSERT_EQ(p->stack_pages->currentWidget(), p->review_page);
    const QString d = [](const char* iso) { return date_format::format_iso(QString::fromLatin1(iso)); }("2024-04-02");

    ASSERT_EQ(p->matched_table->row_count(), 1);
    // The voucher number is given out when the voucher is stored, so the expected text is read
    // back from the database instead of being written down here.
    const QString number = scalar(QStringLiteral("SELECT voucher_number FROM vouchers WHERE id = ?"),
                                  {voucher_of(matched_book)})
                               .toString();
    EXPECT_EQ(row_texts(p->matched_table, 0),
              (QStringList{d, "CR", fmt_money(1000), number, "RECEIPT", "NEFT SALARY", ""}));
    ASSERT_EQ(p->unmatched_stmt_table->row_count(), 2);
    // Row 1 is the flagged line: a FLAGGED line still counts as unmatched and shares this tab with
    // the UNMATCHED one, with its state in the sixth column.
    EXPECT_EQ(row_texts(p->unmatched_stmt_table, 1),
              (QStringList{date_format::format_iso(QStringLiteral("2024-04-07")), "DR", fmt_money(60.5), "Amazon order",
                           "AMZ9", "FLAGGED", ""}));
    // stmt_line takes a display row and gives back the record behind it, which is what the row's
    // actions work on.
    EXPECT_EQ(p->stmt_line(0).id, l_open);
    // Only the open book lines of the period, each amount on its own side.
    ASSERT_EQ(p->unmatched_book_table->row_count(), 2);
    // A receipt is a debit to the bank's ledger and a payment a credit, so 250 shows as Dr and 100
    // as Cr.
    EXPECT_EQ(cell_text(p->unmatched_book_table, 0, 3), QStringLiteral("Dr ") + fmt_money(250));
    EXPECT_EQ(cell_text(p->unmatched_book_table, 1, 3), QStringLiteral("Cr ") + fmt_money(100));
    EXPECT_EQ(cell_data(p->unmatched_book_table, 1, 0, Qt::UserRole).toLongLong(), open_payment);
    ASSERT_EQ(p->ignored_table->row_count(), 1);
    EXPECT_EQ(cell_text(p->ignored_table, 0, 5), "fee booked");

    EXPECT_EQ(captions(p->tabs_tabs), (QStringList{"Matched (1)", "Unmatched Statement (2)", "Unmatched Book (2)",
                                                "Ignored (1)"}));
    EXPECT_EQ(p->review_summary->text(), "  \u2713 1 matched   |   \u26A0 2 stmt unmatched   |   \u26A0 2 book "
                                          "unmatched   |   \u2298 1 ignored");
    EXPECT_EQ(p->kpi_matched->value_text(), "1");
    // The share is taken over matched lines plus open lines of both sides: 1 / (1 + 2 + 2) = 20%.
    // The ignored line is left out; with it the result would be 1 / 6, or 17%.
    EXPECT_EQ(p->kpi_matched->delta_text(), "20% of all lines");
    EXPECT_EQ(p->kpi_unmatched->value_text(), "2");
    EXPECT_EQ(p->kpi_book->value_text(), "2");
    EXPECT_EQ(p->kpi_book->delta_text(), "vouchers w/o a bank line");
    EXPECT_EQ(p->kpi_ignored->value_text(), "1");
    EXPECT_EQ(p->kpi_ignored->delta_text(), "intentionally skipped");
    // The headers as the step gives them, the last one empty.
    EXPECT_EQ(p->unmatched_book_table->model()->headerData(3, Qt::Horizontal).toString(), "Amount");
    EXPECT_EQ(p->ignored_table->model()->headerData(6, Qt::Horizontal).toString(), "");
    // Every row has its tab's button, whole in the last column on screen.
    show_and_wait(p.get());
    for (int i = 0; i < p->tabs_tabs->count(); ++i) {
        // The pair is copied on purpose. row_buttons returns a temporary vector that is gone after
        // this statement, so binding a reference to its element would leave table and label
        // dangling.
        const auto [table, label] = row_buttons(*p)[i];
        SCOPED_TRACE(label.toStdString());
        // The tab is brought to the front before its buttons are measured, as the geometry of a
        // table on a hidden page need not be laid out yet.
        p->tabs_tabs->setCurrentIndex(i);
        for (int r = 0; r < table->row_count(); ++r) {
            EXPECT_EQ(record_table::row_actions(table)->labels(r), QStringList{label});
            EXPECT_TRUE(record_table::row_actions(table)->enabled(r, label));
        }
        expect_whole_row_buttons(table, table->column_count() - 1);
    }
}

// Checks the percentage on the matched tile with counts chosen for its edges. Each case rebuilds
// the statement and books from nothing, so the order of the cases doesn't matter to the totals.
TEST_F(BankReviewTest, TheMatchedShareRoundsHalvesToEvenAndLeavesIgnoredLinesOut)
{
    struct Case {
        int matched, unmatched, book, ignored;
        const char* delta;
    };
    // 1 of 8 is 12.5% and becomes 12, 3 of 8 is 37.5% and becomes 38: both halves go to the even
    // neighbour, where rounding half up would give 13 for the first. 2 of 3 gives 67. The last two
    // cases have a total of zero, with and without ignored lines, and must show 0% instead of
    // dividing by zero.
    for (const Case& c : {Case{1, 7, 0, 0, "12% of all lines"}, Case{3, 5, 0, 0, "38% of all lines"},
                          Case{2, 0, 1, 0, "67% of all lines"}, Case{0, 0, 0, 3, "0% of all lines"},
                          Case{0, 0, 0, 0, "0% of all lines"}}) {
        SCOPED_TRACE(c.delta);
        exec(QStringLiteral("DELETE FROM bank_statement_lines"));
        exec(QStringLiteral("DELETE FROM bank_statements"));
        // Clears the receipts made by earlier cases. Otherwise the one from the third case would
        // still be open in the last two, and their total would be 1 instead of the zero they are
        // meant to cover.
        exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2024-03-01'"));
        QVector<LineSpec> specs;
        for (int i = 0; i < c.matched + c.unmatched + c.ignored; ++i)
            specs.append({"2024-04-03", 10.0 + i, "CR"});
        const qint64 s = stored_statement(specs);
        for (int i = 0; i < c.matched; ++i)
            set_state(line_id(s, i), QStringLiteral("MANUAL_MATCHED"));
        for (int i = 0; i < c.ignored; ++i)
            set_state(line_id(s, c.matched + c.unmatched + i), QStringLiteral("IGNORED"));
        // The date lies within the statement's period, since an entry outside it would not be
        // listed and so would not enter the total.
        for (int i = 0; i < c.book; ++i)
            receipt(QStringLiteral("2024-04-04"), 5);
        auto p = review_of(s);
        EXPECT_EQ(p->kpi_matched->delta_text(), QString::fromLatin1(c.delta));
        EXPECT_EQ(p->ignored_table->row_count(), c.ignored);
        EXPECT_EQ(p->tabs_tabs->tabText(0), QStringLiteral("Matched (%1)").arg(c.matched));
    }
}

// Types into the filter and compares the ids left in view with the seeded lines, then refills the
// tab to see that the text still applies to the new rows.
TEST_F(BankReviewTest, TheFilterSearchesNarrationAndReferenceOnlyAndSurvivesARefill)
{
    seed();
    auto p = review_of(statement);
    struct Case {
        const char* text;
        QVector<qint64> shown;
    };
    // Blanks around the text are trimmed, so three spaces filter nothing, and case is ignored. The
    // last four texts belong to the date, status, sign and amount columns of the seeded lines;
    // they must find nothing, which shows that those columns are not searched.
    for (const Case& c : {Case{"   ", {l_open, l_flagged}}, Case{"jio", {l_open}}, Case{"amz9", {l_flagged}},
                          Case{"  AMAZON ", {l_flagged}}, Case{"2024", {}}, Case{"flagged", {}}, Case{"DR", {}},
                          Case{"60.50", {}}}) {
        SCOPED_TRACE(c.text);
        p->stmt_filter->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(view_ids(p->unmatched_stmt_table), c.shown);
    }
    p->stmt_filter->setText(QStringLiteral("fiber"));
    p->populate_review();
    EXPECT_EQ(view_ids(p->unmatched_stmt_table), (QVector<qint64>{l_open}));
    // One row is in view but two are held: the filter hides rows and does not drop them, so
    // clearing it needs no new read.
    EXPECT_EQ(held_rows(p->unmatched_stmt_table), 2);
}

// The filter belongs to the statement it was typed for: the next one, of
// this bank or another, opens with every open line shown.
TEST_F(BankReviewTest, ANewStatementOpensUnfiltered)
{
    seed();
    // A statement imported now, whose lists come with the import.
    qint64 may = 0;
    {
        // The page lives in a block of its own, so it is gone before the second half opens fresh
        // pages on the same data. The new statement's id is carried out in may.
        auto p = review_of(statement);
        p->stmt_filter->setText(QStringLiteral("jio"));
        // Bank and period are set before the file is dropped, as the import is made for what the
        // setup step holds at that moment. Both agree with the heading of the file written below.
        p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
        set_period(*p, "2024-05-01", "2024-05-31");
        drop_and_settle(*p, write_statement(QStringLiteral("hdfc_may.csv"),
                                            "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/05/2024 to "
                                            "31/05/2024\n",
                                            "03/05/2024,Power bill,P1,70.00,\n04/05/2024,Water bill,W1,80.00,\n"));
        // The id must differ from April's, because a refused import would leave the old statement
        // under review. The test for a value comes first, so the optional is not dereferenced when
        // empty, and the box titles are printed to tell why an import failed.
        ASSERT_TRUE(p->current_statement_id && *p->current_statement_id != statement) << titles().join(QStringLiteral(", ")).toStdString();
        may = *p->current_statement_id;
        EXPECT_TRUE(p->stmt_filter->text().isEmpty());
        EXPECT_EQ(p->unmatched_stmt_table->row_count(), 2);
    }
    // Statements stored before, opened from the setup step.
    const qint64 sbi_april = stored_statement({{"2024-04-03", 90, "DR"}}, QStringLiteral("2024-04-01"),
                                              QStringLiteral("2024-04-30"), sbi, QStringLiteral("h-sbi"));
    // The ids are copied into this table, so it has to come after the import and the stored SBI
    // statement that produce them.
    const struct {
        const char* name;
        qint64 ledger;
        const char* bank;
        qint64 next;
        int open_lines;
    } cases[] = {{"the same bank's next statement", hdfc, "HDFC Current A/c", may, 2},
                 {"another bank's statement", sbi, "SBI Savings", sbi_april, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = review_of(statement);
        p->stmt_filter->setText(QStringLiteral("jio"));
        // Makes sure the filter really narrowed the old statement's two open lines to one, so that
        // the full count seen afterwards is a change and not the state all along.
        ASSERT_EQ(view_ids(p->unmatched_stmt_table), (QVector<qint64>{l_open}));
        p->on_bank_picked(c.ledger, QString::fromLatin1(c.bank));
        p->on_resume_statement(c.next);
        ASSERT_EQ(p->current_statement_id, c.next);
        EXPECT_TRUE(p->stmt_filter->text().isEmpty());
        EXPECT_EQ(p->unmatched_stmt_table->row_count(), c.open_lines);
        // Pictures are taken for one of the two cases; the other would look the same apart from
        // its rows.
        if (c.ledger == sbi) {
            p->tabs_tabs->setCurrentIndex(1);
            p->resize(1366, 768);
            p->show();
            save_theme_shots(p.get(), QStringLiteral("bank_review_next_statement_unfiltered"));
        }
    }
}

// Takes one page through selecting, sorting and filtering. The bulk actions work on
// selected_stmt_line_ids, so what it returns at each stage is exactly what they would change.
TEST_F(BankReviewTest, TheSelectionDrivesTheBulkBarAndFollowsTheDisplayOrder)
{
    seed();
    auto p = review_of(statement);
    RecordTable* t = p->unmatched_stmt_table;
    // isHidden is asked, not isVisible: the page is never shown in this test, so isVisible would
    // be false for each child whatever the bulk bar did, while isHidden reports the button's own
    // state.
    EXPECT_TRUE(p->bulk_voucher_btn->isHidden());
    EXPECT_TRUE(p->bulk_ignore_btn->isHidden());

    select_rows(t, {0});
    EXPECT_EQ(p->bulk_label->text(), "<b>1</b> selected");
    EXPECT_FALSE(p->bulk_voucher_btn->isHidden());
    EXPECT_FALSE(p->bulk_ignore_btn->isHidden());
    EXPECT_EQ(p->selected_stmt_line_ids(), (QVector<qint64>{l_open}));

    // Sorted by amount (500 and 60.50) the ids come back in the new order.
    p->select_all_visible_stmt_rows();
    EXPECT_EQ(p->selected_stmt_line_ids(), (QVector<qint64>{l_open, l_flagged}));
    // Column 2 sorts by value, giving 60.50 before 500. Sorted as text, 500 would come first, as
    // '5' is less than '6', and the ids would keep their old order. The selection moves with its
    // rows, so both stay selected.
    t->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(p->selected_stmt_line_ids(), (QVector<qint64>{l_flagged, l_open}));
    EXPECT_EQ(p->bulk_label->text(), "<b>2</b> selected");

    // A row the filter hides is left out; with every row hidden nothing is selected.
    p->stmt_filter->setText(QStringLiteral("jio"));
    EXPECT_EQ(p->selected_stmt_line_ids(), (QVector<qint64>{l_open}));
    p->stmt_filter->setText(QStringLiteral("nothing like it"));
    p->select_all_visible_stmt_rows();
    // Selecting all with nothing in view must give an empty list, not the hidden rows. The label
    // is then blank instead of showing a zero, and both buttons go away again.
    EXPECT_TRUE(p->selected_stmt_line_ids().isEmpty());
    EXPECT_EQ(p->bulk_label->text(), "");
    EXPECT_TRUE(p->bulk_voucher_btn->isHidden());
    EXPECT_TRUE(p->bulk_ignore_btn->isHidden());
}

// Sorts the book tab, refills it, and then clicks where the buttons are painted. A button that
// used the row's place in the list, not in the view, would act on another entry here.
TEST_F(BankReviewTest, ARefillKeepsTheUsersSortAndEachRowButtonActsOnItsOwnRecord)
{
    seed();
    // A third open entry, so that the sorted order differs from the date order in all three rows:
    // by date the amounts are 250, 5, 100, by value 5, 100, 250.
    receipt(QStringLiteral("2024-04-11"), 5);
    auto p = review_of(statement);
    RecordTable* book = p->unmatched_book_table;
    // Sorted by amount whichever side it is on: 5, 100 (Cr), 250.
    book->sortByColumn(3, Qt::AscendingOrder);
    // Sorted as text, the one Cr entry would come before both Dr entries and stand in row 0.
    // Finding it in row 1 shows that the value decides, without regard to the side.
    EXPECT_EQ(cell_text(book, 1, 3), QStringLiteral("Cr ") + fmt_money(100));
    p->populate_review();
    // After the refill, row 2 would hold the payment of 100 if the list's date order had come
    // back; 250 there means that the user's sort was applied again.
    EXPECT_EQ(cell_text(book, 2, 3), QStringLiteral("Dr ") + fmt_money(250));

    // A click on the painted button of the sorted row marks that entry.
    show_and_wait(p.get());
    p->tabs_tabs->setCurrentIndex(2);
    QApplication::processEvents();
    // The buttons are painted by the table and are not widgets, so there is nothing to click by
    // name. The rectangle is asked for after the tab is in front and its events are handled, and
    // the click goes to the viewport, whose coordinates it uses.
    const QRect r = record_table::row_actions(book)->button_rect(1, QStringLiteral("Mark cleared"));
    QTest::mouseClick(book->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(book_line(open_payment).text(u"cleared_date"), "2024-04-30");
    // Three entries were open before the click, so the page has refilled itself without being
    // asked to.
    EXPECT_EQ(book->row_count(), 2);

    // The Actions button of a statement line drops its menu down.
    p->tabs_tabs->setCurrentIndex(1);
    QApplication::processEvents();
    RecordTable* stmt = p->unmatched_stmt_table;
    const QPoint actions = record_table::row_actions(stmt)->button_rect(0, QStringLiteral("Actions")).center();
    // The event is built and sent by hand, so the test need not wait for the hover delay. It takes
    // the position twice, within the viewport and on the screen.
    QHelpEvent tip(QEvent::ToolTip, actions, stmt->viewport()->mapToGlobal(actions));
    QApplication::sendEvent(stmt->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), "Actions for this statement line");
    QToolTip::hideText();
    QTest::mouseClick(stmt->viewport(), Qt::LeftButton, {}, actions);
    // mouseClick returns while the menu is open, so the menu has to be shown without blocking. One
    // run in an event loop of its own would hold the test inside the click.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (const QAction* a : menu->actions())
        entries << a->text();
    // The empty text is the separator, which counts as an action of the menu.
    EXPECT_EQ(entries, (QStringList{"\U0001F4DD  Create voucher", "\U0001F50D  Find candidate", "\u2797  Split match", "",
                                    "\U0001F6AB  Ignore"}));
    // An open popup would stay the application's active one and get in the way of later tests, one
    // of which checks that there is none.
    menu->close();
}

// Runs the menu's Ignore entry under both values of the preference and with each kind of reply,
// and compares the stored state and note.
TEST_F(BankReviewTest, IgnoringOneLineAsksForANoteOnlyWhenThePreferenceSaysSo)
{
    struct Case {
        const char* name;
        bool ask;
        // Two levels of nothing are told apart: no value means that the box was cancelled, an
        // empty string that it was accepted without a note. The first leaves the line UNMATCHED,
        // the second ignores it with a NULL note.
        std::optional<QString> typed;
        const char* status;
        QVariant note;
    };
    for (const Case& c : {Case{"asked, note kept with its blanks", true, QStringLiteral("  dup "), "IGNORED",
                               QStringLiteral("  dup ")},
                          Case{"asked, empty note stored as none", true, QString(), "IGNORED", QVariant()},
                          Case{"asked, cancelled", true, std::nullopt, "UNMATCHED", QVariant()},
                          Case{"not asked", false, std::nullopt, "IGNORED", QVariant()}}) {
        SCOPED_TRACE(c.name);
        const qint64 s = stored_statement({{"2024-04-05", 500, "DR"}}, QStringLiteral("2024-04-01"),
                                          QStringLiteral("2024-04-30"), hdfc, QString::fromLatin1(c.name));
        const qint64 line = line_id(s, 0);
        // Set before the page is opened, so the case holds whether the page reads the preference
        // at opening or at the click.
        prefs().set(QStringLiteral("bank_reco_comment_on_ignore"), c.ask);
        auto p = review_of(s);
        inputs_asked.clear();
        // One scripted reply for the input box. In the case where nothing is asked it stays
        // unused, and so the list is emptied at the end of the turn.
        inputs = {c.typed};
        QMenu* menu = p->stmt_actions_menu(p->stmt_line(0), p.get());
        const QList<QAction*> acts = menu->actions();
        // Four entries and the separator. The count is asserted because the lines below index up
        // to 4, which is the Ignore entry.
        ASSERT_EQ(acts.size(), 5);
        EXPECT_EQ(acts[0]->text(), "\U0001F4DD  Create voucher");
        EXPECT_TRUE(acts[3]->isSeparator());
        acts[4]->trigger();
        EXPECT_EQ(inputs_asked.size(), c.ask ? 1 : 0);
        if (c.ask) {
            EXPECT_EQ(inputs_asked[0], "Ignore line | Optional note (e.g. 'duplicate', 'bank fee already booked'):");
        }
        EXPECT_EQ(status_of(line), QString::fromLatin1(c.status));
        // The note is stored as typed, "  dup " with its blanks; only a wholly empty one becomes
        // NULL.
        EXPECT_EQ(stmt_line(line).value(QStringLiteral("notes")), c.note);
        EXPECT_EQ(p->ignored_table->row_count(), QString::fromLatin1(c.status) == "IGNORED" ? 1 : 0);
        inputs.clear();
    }
}

// Ignores three of four lines in one go, then repeats the call with a cancelled box and with no
// selection.
TEST_F(BankReviewTest, BulkIgnoreAsksOnceReportsBeforeTheRefillAndMarksEverySelectedLine)
{
    prefs().set(QStringLiteral("bank_reco_comment_on_ignore"), false); // bulk asks all the same
    const qint64 s = stored_statement({{"2024-04-05", 1, "DR"}, {"2024-04-06", 2, "DR"}, {"2024-04-07", 3, "CR"},
                                       {"2024-04-08", 4, "CR"}});
    auto p = review_of(s);
    // Row 2 is left out on purpose: a gap shows that the selected rows themselves are marked, not
    // the range from the first to the last.
    select_rows(p->unmatched_stmt_table, {0, 1, 3});
    inputs = {QStringLiteral("reversed")};
    // The report box comes while the tables still show the old state.
    int rows_at_report = -1;
    // Runs when the report box comes up and records how many rows the tab has at that moment. It
    // holds references to locals of this test, so on_box must be reset before they go out of
    // scope.
    on_box = [&](const AskedBox&) { rows_at_report = p->unmatched_stmt_table->row_count(); };
    p->actions().bulk_ignore();
    on_box = nullptr;
    EXPECT_EQ(inputs_asked, QStringList{"Ignore 3 line(s) | Optional note applied to all selected lines (e.g. "
                                        "'reversed', 'duplicate', 'personal expense'):"});
    ASSERT_EQ(titles(), QStringList{"Done"});
    EXPECT_EQ(asked[0].text, "3 line(s) moved to the Ignored tab.");
    // Still four rows: the lines are already stored as ignored, but the refill waits until the box
    // has been answered.
    EXPECT_EQ(rows_at_report, 4);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(status_of(line_id(s, i)), "IGNORED");
        EXPECT_EQ(stmt_line(line_id(s, i)).text(u"notes"), "reversed");
    }
    EXPECT_EQ(status_of(line_id(s, 2)), "UNMATCHED");
    EXPECT_EQ(p->ignored_table->row_count(), 3);

    // Cancelled: nothing changes; nothing selected: nothing asked.
    select_rows(p->unmatched_stmt_table, {0});
    inputs.clear();
    p->actions().bulk_ignore();
    EXPECT_EQ(status_of(line_id(s, 2)), "UNMATCHED");
    // The cancelled call did ask for a note. Its prompt is removed here, so the check below speaks
    // for the call without a selection alone.
    inputs_asked.clear();
    p->unmatched_stmt_table->clearSelection();
    p->actions().bulk_ignore();
    EXPECT_TRUE(inputs_asked.isEmpty());
}

// Goes through the three ways back on one page: bulk undo for automatic matches, Unmatch for a
// manual one and Un-ignore. Each step builds on the state the previous one left, so their order
// matters to the counts.
TEST_F(BankReviewTest, UnignoreUnmatchAndUndoPutLinesBackAndUnclearTheirBookEntries)
{
    seed();
    const qint64 manual_book = receipt(QStringLiteral("2024-04-03"), 33);
    // Turns the flagged payment of 60.50 into a receipt of 33, so that it agrees in side and
    // amount with the book entry it is matched to next.
    exec(QStringLiteral("UPDATE bank_statement_lines SET amount = 33, sign = 'CR' WHERE id = ?"), {l_flagged});
    reco->manual_match(l_flagged, manual_book);
    auto p = review_of(statement);
    ASSERT_EQ(p->matched_table->row_count(), 2);

    // Undo: asked first; No changes nothing.
    answers = {QStringLiteral("No")};
    p->actions().undo_auto_matches();
    EXPECT_EQ(status_of(l_matched), "AUTO_MATCHED");
    answers = {QStringLiteral("Yes")};
    p->actions().undo_auto_matches();
    // The boxes add up over the test: asked[0] is the question answered with No, asked[1] the same
    // question answered with Yes, asked[2] the report. No report follows a No.
    EXPECT_EQ(asked[1].title, "Undo auto-matches?");
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2].title, "Undo complete");
    EXPECT_EQ(asked[2].text, "Reverted 1 auto-matched row(s) back to Unmatched.");
    EXPECT_EQ(status_of(l_matched), "UNMATCHED");
    // Undoing a match also removes the date from the book entry. If it stayed, the entry would
    // look cleared and be missing from the open book lines.
    EXPECT_TRUE(book_line(matched_book).is_null(u"cleared_date"));
    EXPECT_EQ(status_of(l_flagged), "MANUAL_MATCHED"); // a manual match stays
    EXPECT_EQ(p->matched_table->row_count(), 1);

    // With no statement under review undo neither asks nor acts.
    const auto under_review = p->current_statement_id;
    // The id is taken away for one call and put back afterwards, because the row buttons below
    // need the statement again for their refill. The number of boxes stays at 3, so not even the
    // question was asked.
    p->current_statement_id.reset();
    p->actions().undo_auto_matches();
    EXPECT_EQ(asked.size(), 3);
    p->current_statement_id = under_review;

    // Unmatch the manual one through its row button.
    record_table::press_row_action(p->matched_table, 0, QStringLiteral("Unmatch"));
    EXPECT_EQ(status_of(l_flagged), "UNMATCHED");
    EXPECT_TRUE(book_line(manual_book).is_null(u"cleared_date"));
    // Both traces of the match must go from the book entry, the date and the link to the statement
    // line.
    EXPECT_TRUE(book_line(manual_book).is_null(u"bank_statement_line_id"));
    EXPECT_EQ(p->matched_table->row_count(), 0);

    // Un-ignore keeps the note and brings the line back.
    record_table::press_row_action(p->ignored_table, 0, QStringLiteral("Un-ignore"));
    EXPECT_EQ(status_of(l_ignored), "UNMATCHED");
    EXPECT_EQ(stmt_line(l_ignored).text(u"notes"), "fee booked");
    // All four seeded lines are open by now: the one that always was, the two unmatched above and
    // the one just un-ignored.
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 4);
    EXPECT_EQ(p->tabs_tabs->tabText(3), "Ignored (0)");
}

// Moves the setup step's period on to May while April is under review, then clears an entry. The
// date must come from the statement, so 30 April is stored; taken from the editors it would be 31
// May.
TEST_F(BankReviewTest, MarkClearedDatesTheEntryAtTheStatementsPeriodEndAndRecordsTheUser)
{
    seed();
    auto p = review_of(statement);
    // The setup step's editors moved on after the statement came in.
    set_period(*p, "2024-05-01", "2024-05-31");
    p->actions().mark_book_cleared(open_receipt);
    const Row b = book_line(open_receipt);
    EXPECT_EQ(b.text(u"cleared_date"), "2024-04-30");
    EXPECT_EQ(b.integer(u"cleared_by_user_id"), clerk_id);
    // April's two open entries less the one just cleared. A refill with May's dates would have
    // listed none.
    EXPECT_EQ(p->unmatched_book_table->row_count(), 1);
    // The tab keeps the statement's period, not the editors'.
    EXPECT_EQ(p->statement_from, "2024-04-01");
    EXPECT_EQ(p->statement_to, "2024-04-30");
}

// Whoever may not change the books is refused before any engine call.
TEST_F(BankReviewTest, EveryActionNeedsEditAccounts)
{
    seed();
    // Carries the clerk's id but the role of a viewer, with nothing in its last member, so what
    // differs from the other tests is what this user may do.
    const Actor viewer{clerk_id, QStringLiteral("viewer"), {}};
    auto p = review_of(statement, viewer);
    p->summary_step();
    EXPECT_FALSE(p->undo_auto_btn->isEnabled());
    EXPECT_FALSE(p->finalise_btn->isEnabled());
    // The row buttons are greyed: a press runs nothing and asks nothing.
    for (const auto& [table, label] : row_buttons(*p)) {
        SCOPED_TRACE(label.toStdString());
        // Row 0 exists in each of the four tabs thanks to seed(), so a false answer means a greyed
        // button and not a missing row.
        EXPECT_FALSE(record_table::row_actions(table)->enabled(0, label));
        EXPECT_FALSE(record_table::press_row_action(table, 0, label));
    }
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A copy taken before the loop, so the actions below get the same open line whatever happens
    // to the table in between.
    const StatementLineRecord open = p->stmt_line(0);
    // The actions are called directly, past the greyed buttons, so that each must refuse by
    // itself. The two bulk ones select a row first; with an empty selection they might return
    // early and the refusal would go unseen.
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"ignore", [&] { p->actions().ignore(open); }},
        {"bulk ignore", [&] { select_rows(p->unmatched_stmt_table, {0}); p->actions().bulk_ignore(); }},
        {"un-ignore", [&] { p->actions().unignore(l_ignored); }},
        {"unmatch", [&] { p->actions().unmatch(l_matched); }},
        {"undo", [&] { p->actions().undo_auto_matches(); }},
        {"mark cleared", [&] { p->actions().mark_book_cleared(open_receipt); }},
        {"find", [&] { p->actions().find_candidate(open); }},
        {"split", [&] { p->actions().split_match(open); }},
        {"voucher", [&] { p->actions().create_voucher(open); }},
        {"bulk voucher", [&] { select_rows(p->unmatched_stmt_table, {0}); p->actions().bulk_create_voucher(); }},
        {"finalise", [&] { p->on_finalise(); }},
    };
    // Replies are ready on purpose: an action that wrongly went on to ask for a note would get one
    // and change the line, which the checks at the end would show, instead of stopping as if
    // cancelled.
    inputs = {QStringLiteral("x"), QStringLiteral("x")};
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        asked.clear();
        act();
        // Exactly one box for each action. asked is emptied before each call, so a refusal of one
        // cannot stand in for the next.
        EXPECT_EQ(titles(), QStringList{"Not allowed"});
    }
    EXPECT_TRUE(dialogs_run.isEmpty());
    EXPECT_EQ(status_of(l_open), "UNMATCHED");
    EXPECT_EQ(status_of(l_ignored), "IGNORED");
    EXPECT_EQ(status_of(l_matched), "AUTO_MATCHED");
    EXPECT_TRUE(book_line(open_receipt).is_null(u"cleared_date"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bank_reconciliations")), 0);
}

// Deletes the statement through the engine while the page still has it open, then enters the two
// steps that read it again. Both must end in the same place: a warning, no statement under review,
// and the setup page.
TEST_F(BankReviewTest, AStatementDeletedElsewhereEndsTheReviewWithAWarning)
{
    seed();
    auto p = review_of(statement);
    reco->delete_statement(statement);
    for (const char* step : {"refill", "summary"}) {
        SCOPED_TRACE(step);
        // Each way in ends with the id dropped and the setup page in front, so both are set back
        // before the next turn. Without this the second turn would start with no statement at all.
        p->current_statement_id = statement;
        p->stack_pages->setCurrentWidget(p->review_page);
        asked.clear();
        if (QString::fromLatin1(step) == "refill")
            p->populate_review();
        else
            p->go_to_summary();
        ASSERT_EQ(titles(), QStringList{"Statement not found"});
        EXPECT_EQ(asked[0].text, "That statement is no longer in the database.");
        EXPECT_FALSE(p->current_statement_id);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
        // The list of imports was read again too, so the deleted statement can't be picked from
        // it.
        EXPECT_EQ(p->imports_table->row_count(), 0);
    }
}

// A finalised statement opened again (as "Open it" of the re-import box
// does) is shown read-only: no row button or bulk undo changes its
// matches, and the engine refuses them too, so the snapshot stays true.
TEST_F(BankReviewTest, AFinalisedStatementIsShownReadOnlyAndItsMatchesCannotBeUndone)
{
    seed();
    // Finalised before the page opens, as this is about how a closed statement is shown, not about
    // closing it.
    reco->finalise(statement);
    auto p = review_of(statement);
    ASSERT_EQ(p->matched_table->row_count(), 1);
    EXPECT_TRUE(p->review_summary->text().startsWith(QStringLiteral("  \U0001F512 Finalised on ")))
        << p->review_summary->text().toStdString();
    EXPECT_TRUE(p->review_summary->text().contains(QStringLiteral("read-only")));
    EXPECT_TRUE(p->undo_auto_btn->isHidden());
    for (const auto& [table, label] : row_buttons(*p)) {
        SCOPED_TRACE(label.toStdString());
        // Without a row the two checks below would prove nothing about the button.
        ASSERT_GT(table->row_count(), 0);
        EXPECT_FALSE(record_table::row_actions(table)->enabled(0, label));
        EXPECT_FALSE(record_table::press_row_action(table, 0, label));
    }
    // Rows can still be selected in a finalised statement, but here the selection must not bring
    // up the bulk buttons as it does for one in progress.
    select_rows(p->unmatched_stmt_table, {0});
    EXPECT_TRUE(p->bulk_voucher_btn->isHidden());
    EXPECT_TRUE(p->bulk_ignore_btn->isHidden());

    // Asked of the engine directly, both undos are refused with the date.
    for (const std::function<void()>& undo : std::initializer_list<std::function<void()>>{
             [&] { reco->unmatch(l_matched); }, [&] { reco->unmatch_all_auto(statement); },
             [&] { p->actions().unmatch(l_matched); }}) {
        try {
            undo();
        } catch (const UserError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("This statement was finalised on "))) << e.message().toStdString();
        }
    }
    // Checked after all three calls: the line keeps its match and the book entry its date.
    EXPECT_EQ(status_of(l_matched), "AUTO_MATCHED");
    EXPECT_FALSE(book_line(matched_book).is_null(u"cleared_date"));
    ASSERT_FALSE(asked.isEmpty()) << "the page's own unmatch says why it did nothing";
    EXPECT_EQ(asked.last().title, QStringLiteral("Unmatch failed"));

    // A statement in progress opens with its buttons live.
    const qint64 next = stored_statement({{"2024-05-02", 10, "CR"}}, QStringLiteral("2024-05-01"),
                                         QStringLiteral("2024-05-31"), 0, QStringLiteral("may"));
    // A second page beside the first, for a May statement that was not finalised, to show that the
    // read-only look belongs to the statement and not to the application.
    auto q = review_of(next);
    EXPECT_FALSE(q->undo_auto_btn->isHidden());
    EXPECT_FALSE(q->review_summary->text().contains(QStringLiteral("Finalised")));
}


// A finalised statement's strip above the tabs is whole beside the sidebar
// of a 1366-pixel window, in both themes: the note and the counts wrap
// between the buttons instead of widening the page or losing their ends.
TEST_F(BankReviewTest, TheFinalisedStripIsWholeAtTheWindowsWidth)
{
    seed();
    reco->finalise(statement);
    auto p = review_of(statement);
    // In place before the page is shown, because fonts and padding from the style sheet decide the
    // sizes measured below.
    const AppStyleSheet sheet(theme::get_stylesheet());
    // The room left beside a sidebar of 220 pixels: 1146.
    const int width = 1366 - 220;
    p->resize(width, 768 - 40);
    show_and_wait(p.get());
    QApplication::processEvents();
    const QLabel* strip = p->review_summary;
    ASSERT_TRUE(strip->text().contains(QStringLiteral("ignored"))) << strip->text().toStdString();
    // Qt does not let a window be smaller than its layout's minimum, so a strip that could not
    // shrink would show up here as a page wider than asked for.
    EXPECT_EQ(p->width(), width) << "the strip widened the page";
    // The strip's right edge in the page's coordinates, since its own x counts from its parent.
    EXPECT_LE(strip->mapTo(p.get(), QPoint(strip->width(), 0)).x(), p->width());
    // Every line of it drawn whole: as wide and as high as its text needs.
    const int text_width = strip->contentsRect().width();
    // The two kinds of label need different measures. A wrapping one has enough width by nature
    // and can run out of height; one that does not wrap can lose the end of a line, so each line's
    // text is measured against the room inside the margins.
    if (strip->wordWrap()) {
        EXPECT_LE(strip->heightForWidth(strip->width()), strip->height()) << strip->text().toStdString();
    } else {
        for (const QString& line : strip->text().split(QLatin1Char('\n')))
            EXPECT_LE(strip->fontMetrics().horizontalAdvance(line), text_width) << line.toStdString();
    }
    EXPECT_GE(strip->width(), strip->minimumSizeHint().width());
    save_theme_shots(p.get(), QStringLiteral("bank_review_finalised_strip"));
}

namespace {

// A review tab's rows as the whole list of its lines gives them: each
// line's cell texts (the buttons' column empty) and its id.
struct ReviewListedRows {
    // texts, ids and amounts run in parallel: the same index in each is the same line of the list.
    QVector<QStringList> texts;
    QVector<qint64> ids;
    // The column of amounts (sorted by value); the rest sort by their text.
    int amount_column = 2;
    // The plain numbers behind the formatted cells, kept because text would sort 100 before 40.
    QVector<double> amounts;
};

// Builds the expected rows for the three statement tabs. They share date, sign and amount; the
// pointers to members name the text columns that follow, which differ by tab. Three fixed, three
// named and one empty for the buttons make the seven columns.
ReviewListedRows review_statement_rows(const QVector<StatementLineRecord>& lines,
                          std::initializer_list<QString StatementLineRecord::*> fields)
{
    ReviewListedRows out;
    for (const StatementLineRecord& l : lines) {
        QStringList row{date_format::format_iso(l.txn_date), l.sign, fmt_money(l.amount)};
        for (const auto field : fields)
            row << l.*field;
        row << QString();
        out.texts << row;
        out.ids << l.id;
        out.amounts << l.amount;
    }
    return out;
}

ReviewListedRows review_book_rows(const QVector<OpenBookLine>& lines)
{
    ReviewListedRows out;
    out.amount_column = 3;
    for (const OpenBookLine& b : lines) {
        // The side that is not zero gives both the amount and its label: with a debit of 0 and a
        // credit of 100 the cell reads Cr and the amount is 100.
        const double own = b.dr_amount != 0 ? b.dr_amount : b.cr_amount;
        out.texts << QStringList{date_format::format_iso(b.voucher_date), b.voucher_number, b.voucher_type,
                                 (b.dr_amount != 0 ? QStringLiteral("Dr ") : QStringLiteral("Cr ")) + fmt_money(own),
                                 b.narration, QString()};
        out.ids << b.id;
        out.amounts << own;
    }
    return out;
}

// The table shows exactly `rows` in the order of `places`.
void expect_review_rows(const RecordTable* t, const ReviewListedRows& rows, const QVector<int>& places)
{
    // The sizes are asserted before any row is compared, as places is indexed by row below.
    // ASSERT_EQ returns from this helper alone, not from the test, and for that reason the helper
    // must return void.
    ASSERT_EQ(t->row_count(), places.size());
    for (int r = 0; r < t->row_count(); ++r) {
        EXPECT_EQ(row_texts(t, r), rows.texts[places[r]]) << "row " << r;
        EXPECT_EQ(cell_data(t, r, 0, Qt::UserRole).toLongLong(), rows.ids[places[r]]) << "row " << r;
    }
}

// The places of `rows` sorted by a column as the table sorts it: amounts by
// value, dates by the ISO date (their order here), the rest by text; ties
// in the list's order.
QVector<int> review_sorted_places(const ReviewListedRows& rows, const QVector<QString>& iso_dates, int column, Qt::SortOrder order)
{
    // Works on places in the list and leaves the rows as they are, so the same list can serve each
    // column and order in turn.
    QVector<int> places(rows.texts.size());
    std::iota(places.begin(), places.end(), 0);
    const auto less = [&](int a, int b) {
        if (column == rows.amount_column)
            return rows.amounts[a] < rows.amounts[b];
        // The ISO form sorts by time as plain text, which a day-first display form would not do.
        if (column == 0)
            return iso_dates[a] < iso_dates[b];
        return QString::compare(rows.texts[a][column], rows.texts[b][column], Qt::CaseSensitive) < 0;
    };
    // Descending swaps the two arguments instead of reversing the ascending result, which keeps
    // ties in the list's order. For amounts 100, 125, 100 it gives the places 1, 0, 2; a reversed
    // ascending sort would give 1, 2, 0.
    std::stable_sort(places.begin(), places.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
    return places;
}

// The unsorted case: each row at its own place, 0, 1, 2 and so on.
QVector<int> review_list_order(qsizetype n)
{
    QVector<int> places(n);
    std::iota(places.begin(), places.end(), 0);
    return places;
}

} // namespace

// The tabs read only the lines on screen, a block at a time: past every
// block's edge, under each column's sort both ways (ties keep the lists'
// order), under the filter, and after an unmatch and a match, every row
// shows its own line as the whole lists give it, and the current row stays
// on its line.
TEST_F(BankReviewTest, TabsShowTheWholeListsAtEveryRowSortAndFilter)
{
    const char* days[] = {"2024-04-03", "2024-04-11", "2024-04-26"};
    const char* words[] = {"NEFT rent", "UPI jio", "neft Salary", "ATM cash"};
    QVector<LineSpec> specs;
    // Three dates, five amounts and two signs over 170 lines, so each sort meets long runs of
    // equal values. Without such ties the rule that they keep the list's order would go untested.
    for (int i = 0; i < 170; ++i)
        specs.append({days[(i * 7) % 3], 100.0 + (i % 5) * 25, i % 3 ? "CR" : "DR"});
    statement = stored_statement(specs);
    for (int i = 0; i < 170; ++i) {
        const qint64 line = line_id(statement, i);
        // Narrations and references repeat as well, and each ninth line has no reference, which
        // puts empty cells among the sorted ones.
        describe(line, QString::fromLatin1(words[i % 4]) + QStringLiteral(" %1").arg(i % 6),
                 i % 9 ? QStringLiteral("R%1").arg(i % 4) : QString());
        // The remainder by 4 deals the lines out: 0 gives 43 matched, 3 gives 42 ignored, and 1
        // and 2 leave 85 open, a few of them flagged. Each matched line gets a receipt of its own
        // with the same date and amount.
        if (i % 4 == 0)
            set_state(line, QStringLiteral("AUTO_MATCHED"), receipt(QString::fromLatin1(specs[i].date), specs[i].amount));
        else if (i % 4 == 3)
            exec("UPDATE bank_statement_lines SET match_status = 'IGNORED', notes = ? WHERE id = ?",
                 {i % 8 == 3 ? QStringLiteral("fee") : QStringLiteral("dup"), line});
        else if (i % 10 == 1)
            set_state(line, QStringLiteral("FLAGGED"));
    }
    // Odd turns are payments and even ones receipts, 75 of each, all dated within April so that
    // the book tab lists the whole 150.
    for (int i = 0; i < 150; ++i)
        i % 2 ? payment(QString::fromLatin1(days[i % 3]), 40.0 + (i % 4) * 5)
              : receipt(QString::fromLatin1(days[(i / 2) % 3]), 40.0 + (i % 4) * 5);
    auto p = review_of(statement);
    show_and_wait(p.get());

    using L = StatementLineRecord;
    // rows and dates are functions and not stored lists, so each call asks the engine again. That
    // lets the same table serve after the matches have changed.
    struct Tab {
        RecordTable* table;
        std::function<ReviewListedRows()> rows;
        std::function<QVector<QString>()> dates;
    };
    const auto line_dates = [](const QVector<L>& lines) {
        QVector<QString> out;
        for (const L& l : lines)
            out << l.txn_date;
        return out;
    };
    // In the order of the tabs, as the loops below use the index for setCurrentIndex too. Each
    // entry asks the engine for the whole list, the measure for what the table puts together block
    // by block.
    const Tab tabs[] = {
        {p->matched_table,
         [&] { return review_statement_rows(reco->matched_lines(statement), {&L::voucher_number, &L::voucher_type, &L::narration}); },
         [&] { return line_dates(reco->matched_lines(statement)); }},
        {p->unmatched_stmt_table,
         [&] { return review_statement_rows(reco->unmatched_statement_lines(statement), {&L::narration, &L::reference, &L::match_status}); },
         [&] { return line_dates(reco->unmatched_statement_lines(statement)); }},
        {p->unmatched_book_table, [&] { return review_book_rows(reco->unmatched_book_lines(hdfc, "2024-04-01", "2024-04-30")); },
         [&] {
             QVector<QString> out;
             for (const OpenBookLine& b : reco->unmatched_book_lines(hdfc, "2024-04-01", "2024-04-30"))
                 out << b.voucher_date;
             return out;
         }},
        {p->ignored_table,
         [&] { return review_statement_rows(reco->ignored_statement_lines(statement), {&L::narration, &L::reference, &L::notes}); },
         [&] { return line_dates(reco->ignored_statement_lines(statement)); }},
    };
    for (const Tab& tab : tabs)
        ASSERT_GT(tab.rows().ids.size(), 40) << "each tab runs past its first screenful";
    ASSERT_GT(tabs[2].rows().ids.size(), 130) << "the book tab runs past two blocks";

    // As listed, each tab on screen in turn.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        p->tabs_tabs->setCurrentIndex(i);
        QApplication::processEvents();
        expect_review_rows(tabs[i].table, tabs[i].rows(), review_list_order(tabs[i].rows().ids.size()));
    }

    // The filter, over narration and reference alone, case ignored.
    const ReviewListedRows open = tabs[1].rows();
    // Each text tries something different on the open lines. NEFT finds "neft Salary" although the
    // case differs, r2 is found in the references alone, and "jio 5" spans a word and the number
    // after it.
    for (const QString needle : {QStringLiteral("NEFT"), QStringLiteral("r2"), QStringLiteral("jio 5")}) {
        SCOPED_TRACE(needle.toStdString());
        p->stmt_filter->setText(needle);
        QVector<int> kept;
        for (int r = 0; r < open.texts.size(); ++r)
            if (open.texts[r][3].contains(needle, Qt::CaseInsensitive) ||
                open.texts[r][4].contains(needle, Qt::CaseInsensitive))
                kept << r;
        ASSERT_FALSE(kept.isEmpty());
        // A filter that kept the whole list would pass the comparison without having filtered
        // anything.
        ASSERT_LT(kept.size(), open.texts.size());
        expect_review_rows(p->unmatched_stmt_table, open, kept);
    }
    // Cleared before the sorts, which are compared with the full lists.
    p->stmt_filter->clear();

    // Every column, both ways.
    for (int i = 0; i < 4; ++i) {
        const ReviewListedRows rows = tabs[i].rows();
        const QVector<QString> dates = tabs[i].dates();
        // Stops before the last column, which holds the buttons and has nothing to sort by.
        for (int c = 0; c + 1 < tabs[i].table->column_count(); ++c)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(QStringLiteral("tab %1 column %2 order %3").arg(i).arg(c).arg(int(order)).toStdString());
                tabs[i].table->sortByColumn(c, order);
                expect_review_rows(tabs[i].table, rows, review_sorted_places(rows, dates, c, order));
            }
    }

    // Refilled after an unmatch and a match under a held sort: the rows
    // follow the lists, and the current row stays on its line.
    for (const Tab& tab : tabs)
        tab.table->sortByColumn(2, Qt::DescendingOrder);
    // Third from the end, so the current row is far from the first block and has to be found again
    // by its key after the refill, not by its row number.
    const int current = p->unmatched_stmt_table->row_count() - 3;
    p->unmatched_stmt_table->setCurrentIndex(p->unmatched_stmt_table->model()->index(current, 0));
    const QVariant kept_line = p->unmatched_stmt_table->current_key();
    p->actions().unmatch(cell_data(p->matched_table, 70, 0, Qt::UserRole).toLongLong());
    // A line paid in, matched by hand to the receipt furthest down the book tab.
    int line_row = 0;
    // The first line paid in, from the top. The row count is tested before the cell is read, so
    // without such a line the loop ends at the count and the assertion below reports it.
    while (line_row < p->unmatched_stmt_table->row_count() &&
           cell_text(p->unmatched_stmt_table, line_row, 1) != QLatin1String("CR"))
        ++line_row;
    int book_row = p->unmatched_book_table->row_count() - 1;
    // Searches upwards from the end, so a receipt beyond the first block is found; running out of
    // rows gives -1, which also fails the assertion below.
    while (book_row >= 0 && !cell_text(p->unmatched_book_table, book_row, 3).startsWith(QLatin1String("Dr ")))
        --book_row;
    ASSERT_LT(line_row, p->unmatched_stmt_table->row_count());
    ASSERT_GT(book_row, 64) << "past the first block";
    // Both ids are taken from the tables as shown, so this also relies on rows far down giving the
    // right key. The match goes straight to the engine, and the page learns of it through
    // populate_review.
    reco->manual_match(cell_data(p->unmatched_stmt_table, line_row, 0, Qt::UserRole).toLongLong(),
                       cell_data(p->unmatched_book_table, book_row, 0, Qt::UserRole).toLongLong());
    p->populate_review();
    EXPECT_EQ(p->unmatched_stmt_table->current_key(), kept_line);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Read again, since the lists are no longer those from before the match.
        const ReviewListedRows rows = tabs[i].rows();
        // Column 2 is the amount on the three statement tabs but the voucher type on the book tab,
        // so the expected order compares numbers there and text here.
        expect_review_rows(tabs[i].table, rows, review_sorted_places(rows, tabs[i].dates(), 2, Qt::DescendingOrder));
    }
}

// A block of a tab that cannot be read as the user scrolls to it (the file
// failing under the page) is told once, after the paint, for the four lists
// together; its rows show blank, nothing is read again on later paints, and
// a refill reads them afresh.
TEST_F(BankReviewTest, ALineBlockThatCannotBeReadIsToldOnceAndARefillReadsItAgain)
{
    QVector<LineSpec> specs;
    // All on one day, with amounts rising by 1, so each row can be known by its amount: row 150
    // must show 250.
    for (int i = 0; i < 200; ++i)
        specs.append({"2024-04-11", 100.0 + i, "CR"});
    statement = stored_statement(specs);
    auto p = review_of(statement);
    show_and_wait(p.get());
    p->tabs_tabs->setCurrentIndex(1);
    QApplication::processEvents();
    RecordTable* t = p->unmatched_stmt_table;
    ASSERT_EQ(t->row_count(), 200);
    const int row = 150; // past the first block
    // Row 0 has been on screen, so its block is already read. The texts are kept to see that a
    // failure further down leaves them alone.
    const QStringList first = row_texts(t, 0);
    // Scrolls the row to the top and paints a strip six rows high into a picture. grab paints at
    // once, so the read that painting sets off happens inside this call and not at some later
    // event.
    const auto paint_from = [t](int r) {
        t->scrollTo(t->model()->index(r, 0), QAbstractItemView::PositionAtTop);
        const QRect at = t->visualRect(t->model()->index(r, 0));
        (void)t->viewport()->grab(QRect(0, at.top(), t->viewport()->width(), at.height() * 6));
    };
    const auto blank = [&](int r) {
        const QStringList texts = row_texts(t, r);
        return std::all_of(texts.begin(), texts.end(), [](const QString& s) { return s.isEmpty(); });
    };
    asked.clear();
    // Renaming the table makes the next read of lines fail while the file stays open, and it can
    // be undone without losing a row.
    exec("ALTER TABLE bank_statement_lines RENAME TO bank_statement_lines_gone");
    paint_from(row); // must not throw into Qt
    EXPECT_TRUE(asked.isEmpty()) << "said after the paint, not from inside it";
    // The message was put off until the event loop runs, and this is where it comes.
    drain_events();
    ASSERT_EQ(titles(), QStringList{"Could not read the statement's lines"});
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("bank_statement_lines"))) << asked[0].text.toStdString();
    EXPECT_TRUE(blank(row));
    // Rows read before the failure still show their texts.
    EXPECT_EQ(row_texts(t, 0), first);

    exec("ALTER TABLE bank_statement_lines_gone RENAME TO bank_statement_lines");
    // The table is back, yet painting must not try again: the failed block is remembered, so the
    // row stays blank and no second message comes.
    for (int i = 0; i < 3; ++i)
        paint_from(row);
    drain_events();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(blank(row));

    // A refill forgets the failed block along with the rest, so the next paint reads it and the
    // row shows its amount again, 100 + 150.
    p->populate_review();
    paint_from(row);
    drain_events();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(blank(row));
    EXPECT_EQ(cell_text(t, row, 2), fmt_money(100.0 + row));
}
