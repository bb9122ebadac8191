// The Day Book on a company posted through the posting core.

#include "core/books/period_locks.h"
#include "core/country/money_text.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/kit/bento_widgets.h"
#include "ui/ledgers/daybook_page.h"

#include <QComboBox>
#include <QInputDialog>
#include <QPushButton>
#include <QSignalSpy>

// Drives a Day Book page over the fixture's own database and reads back its rows, summary line,
// tiles and dialogs, or the tables behind them. Vouchers are posted first and the page is built
// afterwards, so its opening fetch already finds them. From there a test changes a filter, a date
// or the search text and expects the rows to follow without asking for a refresh. Answers to
// dialogs are queued on a ModalDriver before the call that raises them, and the driver keeps what
// it saw, in order, for the checks that come after.
class DayBookPageTest : public ReportPageTest {
protected:
    // An empty `e` stands for the fixture's own engine; a test that needs another user passes an
    // engine made for that user. Both dates are pinned because the page otherwise ends its range
    // at today, which would make the expected rows depend on the day of the run.
    std::unique_ptr<DayBookPage> make_daybook(std::shared_ptr<VoucherEngine> e = {})
    {
        auto p = std::make_unique<DayBookPage>(
            CompanySession(*db, company, {}, e ? e : std::shared_ptr<VoucherEngine>(engine())));
        p->resize(1200, 700);
        p->parts().from_edit->setDate(date("2025-04-01"));
        p->parts().to_edit->setDate(date("2025-06-30"));
        return p;
    }
    // Finds a row by the voucher id kept on column 0, so the answer holds after a sort or a
    // refresh has moved rows. Gives -1 when the voucher is not listed, which is how the tests tell
    // that a cancelled one has gone.
    static int row_of_voucher(const DayBookPage& p, qint64 id)
    {
        for (int r = 0; r < shown_rows(p.parts().table); ++r)
            if (cell_data(p.parts().table, r, 0, DayBookPage::VOUCHER_ID_ROLE).toLongLong() == id)
                return r;
        return -1;
    }
    QString number_of(qint64 id) const
    {
        return scalar(QStringLiteral("SELECT voucher_number FROM vouchers WHERE id = ?"), {id}).toString();
    }
    bool is_cancelled(qint64 id) const
    {
        // count() is used here to read one integer column, not to count rows: the flag itself
        // comes back and is compared with 1.
        return count(QStringLiteral("SELECT is_cancelled FROM vouchers WHERE id = ?"), {id}) == 1;
    }
    static QString totals(int n, double total)
    {
        // Compared with the label as a whole, so wording and spacing count: totals(7, 3150) is "7
        // vouchers  |  Total " followed by fmt_money(3150).
        return QString::number(n) + QStringLiteral(" vouchers  |  Total ") + fmt_money(total);
    }
    // Answers the next question with Yes and the reason prompt with `reason`.
    static void confirm_with_reason(ModalDriver& d, const QString& reason)
    {
        // The answers are used in the order queued: Yes goes to the question and the text to the
        // prompt after it. Queue both before calling delete_selected().
        d.then_any([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
        d.then_any([reason](QWidget* w) {
            auto* in = qobject_cast<QInputDialog*>(w);
            in->setTextValue(reason);
            in->accept();
        });
    }
};

// In range 2025-04-01 .. 2025-06-30, live vouchers only:
//   04-01 JOURNAL 300, 04-10 SALES 600, 05-01 PURCHASE 800, 05-10 JOURNAL 400,
//   06-05 RECEIPT 250, 06-12 PAYMENT 300, 06-20 JOURNAL 500      = 3150
//   receipts group 850, payments group 1100, net -250
TEST_F(DayBookPageTest, ListsTheRangeNewestFirstWithCountTotalsAndTiles)
{
    seed();
    auto p = make_daybook();
    RecordTable* t = p->parts().table;
    ASSERT_EQ(shown_rows(t), 7);
    // Row 0 is the 06-20 journal of 500 and row 6 the 04-01 journal of 300, so both ends of the
    // order are pinned.
    EXPECT_EQ(cell_data(t, 0, 0, DayBookPage::VOUCHER_ID_ROLE).toLongLong(), v_rent);
    EXPECT_EQ(cell_data(t, 6, 0, DayBookPage::VOUCHER_ID_ROLE).toLongLong(), v_sale);
    EXPECT_EQ(cell_text(t, 0, 3), fmt_money(500));
    EXPECT_EQ(column(t, 2).count(QStringLiteral("JOURNAL")), 3);
    EXPECT_EQ(p->parts().total_label->text(), totals(7, 3150));
    EXPECT_EQ(p->parts().count_tile->value_text(), "7");
    // Receipts are SALES 600 + RECEIPT 250 = 850, and payments are PURCHASE 800 + PAYMENT 300 =
    // 1100. The three journals, 1200 together, count in the total of 3150 but in neither group, so
    // the net is 850 - 1100 = -250.
    EXPECT_EQ(p->parts().receipts_tile->value_text(), fmt_money(850));
    EXPECT_EQ(p->parts().payments_tile->value_text(), fmt_money(1100));
    EXPECT_EQ(p->parts().net_tile->value_text(), fmt_money(-250));
    EXPECT_EQ(p->parts().net_tile->delta_text(), "negative = net outflow");
    EXPECT_TRUE(p->parts().limit_label->isHidden());

    // The entry is looked up by its data, the stored type "SALES"; the caption the user reads is
    // "Sales", so findText with the stored type would be the wrong lookup.
    p->parts().type_filter->setCurrentIndex(p->parts().type_filter->findData(QStringLiteral("SALES")));
    EXPECT_EQ(p->parts().type_filter->currentText(), "Sales");
    ASSERT_EQ(shown_rows(t), 1);
    EXPECT_EQ(cell_data(t, 0, 0, DayBookPage::VOUCHER_ID_ROLE).toLongLong(), v_bill_sale);

    // An inverted range matches nothing.
    p->parts().type_filter->setCurrentIndex(0);
    p->parts().from_edit->setDate(date("2025-07-01"));
    p->parts().to_edit->setDate(date("2025-06-01"));
    EXPECT_EQ(shown_rows(t), 0);
    EXPECT_EQ(p->parts().total_label->text(), totals(0, 0));
    // A net of exactly zero takes the positive wording; the outflow text above came with a net
    // below zero.
    EXPECT_EQ(p->parts().net_tile->delta_text(), "positive = net inflow");
}

TEST_F(DayBookPageTest, TheSearchStaysAppliedAcrossARefresh)
{
    seed();
    auto p = make_daybook();
    const QString number = number_of(v_bank_payment);
    // The number is typed in lower case to show that the search ignores case.
    p->parts().search_box->setText(number.toLower());
    ASSERT_EQ(shown_rows(p->parts().table), 1);

    // No voucher is dated 06-30, so the shorter range still holds all seven and clearing the box
    // below brings back 7. The single row after this fetch is therefore due to the search text,
    // not to the new date.
    p->parts().to_edit->setDate(date("2025-06-29")); // fetches again
    ASSERT_EQ(shown_rows(p->parts().table), 1);
    EXPECT_EQ(cell_text(p->parts().table, 0, 1), number);
    EXPECT_EQ(p->parts().total_label->text(), totals(1, 300));
    // The tiles follow the search as well: one payment of 300, not the seven vouchers of the
    // range.
    EXPECT_EQ(p->parts().count_tile->value_text(), "1");
    EXPECT_EQ(p->parts().payments_tile->value_text(), fmt_money(300));

    p->parts().search_box->clear();
    EXPECT_EQ(shown_rows(p->parts().table), 7);
}

// The list is capped; the tiles still count and sum the whole range.
TEST_F(DayBookPageTest, SaysWhenOnlyTheNewestThousandAreShown)
{
    {
        Transaction tx(*db);
        // One journal more than the cap, and the receipt below makes two: with the cap at 1,000
        // the range holds 1,002 vouchers while the table shows 1,000.
        for (int i = 0; i < DayBookPage::FETCH_LIMIT + 1; ++i)
            jv(QStringLiteral("2025-05-01"), rent, bank, 1);
        tx.commit();
    }
    // Older than every journal, so past the list's cap.
    post(voucher_type::RECEIPT, QStringLiteral("2025-04-02"), {dr(cash, 250), cr(debtor2, 250)});
    auto p = make_daybook();
    EXPECT_EQ(shown_rows(p->parts().table), DayBookPage::FETCH_LIMIT);
    EXPECT_EQ(p->parts().count_tile->value_text(), QString::number(DayBookPage::FETCH_LIMIT + 2));
    // The receipt is the oldest voucher and is not among the rows, so a tile summed from the table
    // would show nothing for it. The 250 has to come from the whole range.
    EXPECT_EQ(p->parts().receipts_tile->value_text(), fmt_money(250));
    EXPECT_FALSE(p->parts().limit_label->isHidden());
    EXPECT_EQ(p->parts().limit_label->text(), "Only the newest 1,000 vouchers of this range are shown.");

    // Ending the range in April leaves only the receipt, far below the cap, so the note must go
    // away again.
    p->parts().to_edit->setDate(date("2025-04-30"));
    EXPECT_TRUE(p->parts().limit_label->isHidden());
}

// Over a list cut at the cap a search reads the whole range: a voucher
// older than the cap is found, in any case of its letters, with no note
// under it; the note stays for a search whose matches reach the cap.
TEST_F(DayBookPageTest, ASearchOverACappedListReadsTheWholeRange)
{
    {
        Transaction tx(*db);
        // The journals fill the cap exactly, which pushes the older receipt out of the list by a
        // single place.
        for (int i = 0; i < DayBookPage::FETCH_LIMIT; ++i)
            jv(QStringLiteral("2025-05-01"), rent, bank, 1);
        tx.commit();
    }
    const qint64 older = post(voucher_type::RECEIPT, QStringLiteral("2025-04-02"), {dr(cash, 250), cr(debtor2, 250)},
                              QStringLiteral("Maintenance from \u00DCnal Mehta"));
    auto p = make_daybook();
    ASSERT_EQ(shown_rows(p->parts().table), DayBookPage::FETCH_LIMIT);
    ASSERT_FALSE(p->parts().limit_label->isHidden());
    // The narration has a capital U with an umlaut and the second text a small one, with the other
    // letters' case swapped too. A comparison that folds only ASCII letters, as SQLite's LIKE does
    // by default, would find "mehta" but miss this one.
    for (const QString& text : {QStringLiteral("mehta"), QStringLiteral("\u00FCNAL")}) {
        SCOPED_TRACE(text.toStdString());
        p->parts().search_box->setText(text);
        ASSERT_EQ(shown_rows(p->parts().table), 1);
        EXPECT_EQ(cell_data(p->parts().table, 0, 0, DayBookPage::VOUCHER_ID_ROLE).toLongLong(), older);
        EXPECT_EQ(p->parts().total_label->text(), totals(1, 250));
        EXPECT_TRUE(p->parts().limit_label->isHidden());
    }
    p->resize(1366, 768);
    p->show();
    // The last search of the loop is still in the box, so the pictures show the page with its one
    // found row.
    save_theme_shots(p.get(), QStringLiteral("daybook_search_one_row"));
    // Every journal's number holds "jnl".
    p->parts().search_box->setText(QStringLiteral("jnl"));
    EXPECT_EQ(shown_rows(p->parts().table), DayBookPage::FETCH_LIMIT);
    EXPECT_FALSE(p->parts().limit_label->isHidden());
    p->parts().search_box->setText(QStringLiteral("no such text"));
    EXPECT_EQ(shown_rows(p->parts().table), 0);
    EXPECT_TRUE(p->parts().limit_label->isHidden());
    p->parts().search_box->clear();
    // With the box empty the page returns to the capped list: the older receipt is out of sight
    // again and the note is back.
    EXPECT_EQ(shown_rows(p->parts().table), DayBookPage::FETCH_LIMIT);
    EXPECT_FALSE(p->parts().limit_label->isHidden());
}

TEST_F(DayBookPageTest, CancelsTheSelectedVoucherWithItsReason)
{
    seed();
    auto p = make_daybook();
    ModalDriver d;

    // No selection: only the hint.
    p->delete_selected();
    ASSERT_EQ(d.messages().size(), 1);
    EXPECT_EQ(d.messages()[0].title, "Pick a voucher");
    EXPECT_EQ(d.messages()[0].text, "Select a voucher in the table, then press Delete.");

    p->parts().table->selectRow(row_of_voucher(*p, v_rent));
    EXPECT_TRUE(p->parts().delete_button->isEnabled());
    // One answer is enough here, because saying No ends the matter before a reason is asked for.
    d.then_any([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
    p->delete_selected();
    EXPECT_FALSE(is_cancelled(v_rent));

    // The spaces around the reason must not reach the audit log: the stored text checked below is
    // "typed twice".
    confirm_with_reason(d, QStringLiteral("  typed twice  "));
    p->delete_selected();
    // Index 2, since the driver has already seen the hint at 0 and the question answered No at 1.
    EXPECT_EQ(d.seen()[2].title, "Cancel voucher?");
    EXPECT_TRUE(d.seen()[2].text.startsWith(QStringLiteral("Cancel voucher ") + number_of(v_rent) + "?\n\n"));
    EXPECT_TRUE(is_cancelled(v_rent));
    // The log entry is compared as exact text, so the order of the keys and the space after each
    // colon and comma are part of what is checked.
    EXPECT_EQ(scalar(QStringLiteral("SELECT old_data FROM audit_log WHERE action = 'CANCEL' AND record_id = ?"),
                     {v_rent})
                  .toString(),
              QStringLiteral(R"({"reason": "typed twice", "voucher_number": ")") + number_of(v_rent) + "\"}");
    // The page lists live vouchers only, so the cancelled one leaves at once and 7 rows become 6,
    // with no refresh() from the test.
    EXPECT_EQ(row_of_voucher(*p, v_rent), -1);
    EXPECT_EQ(shown_rows(p->parts().table), 6);
}

TEST_F(DayBookPageTest, ACancelInsideALockIsRefusedAndTheRowStays)
{
    seed();
    // The lock covers all of June and v_rent is dated 06-20, so the cancel falls inside it.
    PeriodLocks(CompanySession(*db, company, {}, {}, Actor::books_owner()))
        .add_lock(QStringLiteral("2025-06-01"), QStringLiteral("2025-06-30"), QStringLiteral("June filed"));
    auto p = make_daybook();
    ModalDriver d;
    p->parts().table->selectRow(row_of_voucher(*p, v_rent));
    confirm_with_reason(d, QString());
    p->delete_selected();
    // The refusal is the last dialog because the question and the reason prompt are still asked
    // first; the lock stops the cancel only when it is attempted.
    const LedgerSeenModal last = d.seen().constLast();
    EXPECT_EQ(last.title, "Cancel failed");
    EXPECT_EQ(last.text, "Period 2025-06-01 to 2025-06-30 is locked (June filed). Remove the lock first.");
    EXPECT_FALSE(is_cancelled(v_rent));
    EXPECT_NE(row_of_voucher(*p, v_rent), -1);
}

TEST_F(DayBookPageTest, AUserWithoutAccountsPermissionCannotCancel)
{
    seed();
    Actor viewer;
    viewer.user_id = 4;
    viewer.permissions = {QStringLiteral("view_reports")};
    // make_daybook names no actor in the session, so the viewer's rights reach the page through
    // this engine.
    auto p = make_daybook(std::make_shared<VoucherEngine>(*db, company, viewer));
    ModalDriver d;
    p->parts().table->selectRow(row_of_voucher(*p, v_rent));
    EXPECT_TRUE(p->parts().edit_button->isEnabled());
    EXPECT_FALSE(p->parts().delete_button->isEnabled());
    // For a look at Edit beside a disabled Delete in both themes.
    p->resize(1366, 768);
    p->show();
    save_theme_shots(p.get(), QStringLiteral("daybook_delete_disabled"));
    p->delete_selected(); // the Delete key still reaches it
    // One dialog in all: the refusal comes before any question or reason prompt, and so no answer
    // was queued for it.
    ASSERT_EQ(d.seen().size(), 1);
    EXPECT_EQ(d.seen()[0].title, "Cancel failed");
    EXPECT_EQ(d.seen()[0].text, "You do not have permission to cancel vouchers.");
    EXPECT_FALSE(is_cancelled(v_rent));
}

TEST_F(DayBookPageTest, EditAsksTheWindowForTheSelectedVoucher)
{
    seed();
    auto p = make_daybook();
    // The spy has to be attached before anything is requested, as it records only signals sent
    // after that.
    QSignalSpy asked(p.get(), &DayBookPage::voucher_edit_requested);
    ModalDriver d;
    // With nothing selected the page shows a message and sends no request.
    p->edit_selected();
    EXPECT_EQ(d.messages().size(), 1);
    EXPECT_TRUE(asked.isEmpty());

    p->parts().table->sortByColumn(3, Qt::AscendingOrder); // rows move; the id goes with its row
    const int r = row_of_voucher(*p, v_bill_purchase);
    p->parts().table->selectRow(r);
    // Emitting the signal stands in for a real double click, on column 4 here, and the request
    // must still carry the id of the whole row. The row is selected first, as a real click would
    // leave it.
    emit p->parts().table->doubleClicked(p->parts().table->model()->index(r, 4));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toLongLong(), v_bill_purchase);
}

TEST_F(DayBookPageTest, AFailedRefreshKeepsTheRowsAndSaysWhy)
{
    seed();
    auto p = make_daybook();
    ASSERT_EQ(shown_rows(p->parts().table), 7);
    // Renaming the table makes the next fetch fail while the page still holds the rows of the last
    // good one.
    exec(QStringLiteral("ALTER TABLE vouchers RENAME TO vouchers_gone"));
    ModalDriver d;
    p->refresh();
    ASSERT_EQ(d.messages().size(), 1);
    EXPECT_EQ(d.messages()[0].title, "Day Book");
    EXPECT_EQ(shown_rows(p->parts().table), 7);
    EXPECT_EQ(p->parts().total_label->text(), totals(7, 3150));
}

TEST_F(DayBookPageTest, FromStartsAtTheCompanysFinancialYear)
{
    // With a year that begins on 1 January the start always falls in the current calendar year. An
    // April start would need last year's date whenever the test ran from January to March.
    exec(QStringLiteral("UPDATE companies SET fy_start = '01-01' WHERE id = ?"), {company});
    // Built directly, because make_daybook() would overwrite the two default dates under test.
    DayBookPage p{CompanySession(*db, company, {}, std::shared_ptr<VoucherEngine>(engine()))};
    EXPECT_EQ(p.parts().from_edit->date(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(p.parts().to_edit->date(), QDate::currentDate());
}
