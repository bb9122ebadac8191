// The Period Locks page on a company posted through the posting core.

#include "tests/support/widget_test.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/ledgers/period_locks_page.h"
#include "ui/kit/table_utils.h"

#include <QPushButton>

using record_table::press_row_action;
using record_table::row_actions;

// Exercises closing and reopening financial years and adding and deleting period locks, for users
// with and without the right to do so. Each row carries one button whose caption tells what it
// would do, and the helpers read that caption and press it as a user would. An answer is queued on
// the ModalDriver before the press, since the question is raised during it. Results are checked
// twice over, in the page's tables and in the database, where the audit log shows whether a change
// was really made.
class PeriodLocksPageTest : public ReportPageTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: it provides the company and the ledgers that the two
        // journals post to.
        ReportPageTest::SetUp();
        // The two dates fall in different financial years, which gives the page its two rows:
        // 2024-25 at row 0 and 2025-26 at row 1. Most tests act on row 1.
        jv(QStringLiteral("2025-03-15"), rent, bank, 100); // FY 2024-25
        jv(QStringLiteral("2025-05-10"), rent, bank, 100); // FY 2025-26
    }
    static Actor actor(bool may_edit)
    {
        Actor a;
        a.user_id = 12;
        a.name = QStringLiteral("Asha");
        // edit_accounts is the one permission that separates the two kinds of user here; the id 12
        // is looked for later in the audit log.
        if (may_edit)
            a.permissions.insert(QStringLiteral("edit_accounts"));
        return a;
    }
    std::unique_ptr<PeriodLocksPage> make_locks(const Actor& a = actor(true))
    {
        auto p = std::make_unique<PeriodLocksPage>(CompanySession(*db, company, {}, {}, a));
        p->resize(1000, 700);
        return p;
    }
    static QString status(const PeriodLocksPage& p, int row) { return cell_text(p.year_table(), row, 3); }
    // The caption of a row's one button.
    static QString button(const RecordTable* table, int row)
    {
        const QStringList labels = row_actions(table)->labels(row);
        // A row with no button or with several gives a joined text such as "Close|Delete", which
        // matches no expected caption and shows in the failure what was there.
        return labels.size() == 1 ? labels[0] : labels.join(QLatin1Char('|'));
    }
    // Presses a row's one button as a click does.
    static void press(RecordTable* table, int row) { EXPECT_TRUE(press_row_action(table, row, button(table, row))); }
    static void answer(ModalDriver& d, QMessageBox::StandardButton b)
    {
        d.then_any([b](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(b)->click(); });
    }
    qint64 audit_count(const char* action) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = ?"), {QString::fromLatin1(action)});
    }
};

TEST_F(PeriodLocksPageTest, ClosesAndReopensAYearAfterAsking)
{
    auto p = make_locks();
    RecordTable* years = p->year_table();
    ASSERT_EQ(years->row_count(), 2);
    EXPECT_EQ(cell_text(years, 1, 0), "2025-26");
    EXPECT_EQ(status(*p, 1), "Open");
    EXPECT_EQ(cell_colour(years, 1, 3), QColor(theme::at("success")));
    EXPECT_EQ(button(years, 1), "Close");

    ModalDriver d;
    answer(d, QMessageBox::No);
    press(years, 1);
    // Answering No must leave no trace, not even an entry in the audit log.
    EXPECT_EQ(audit_count("CLOSE_FY"), 0);
    EXPECT_EQ(d.seen()[0].title, "Close FY 2025-26?");

    answer(d, QMessageBox::Yes);
    press(years, 1);
    EXPECT_EQ(status(*p, 1), "Closed");
    EXPECT_EQ(cell_colour(years, 1, 3), QColor(theme::at("danger")));
    EXPECT_EQ(button(years, 1), "Reopen");
    // count() reads the user_id itself here, so 12 is the actor of the page and not a number of
    // rows.
    EXPECT_EQ(count(QStringLiteral("SELECT user_id FROM audit_log WHERE action = 'CLOSE_FY'")), 12);
    // 2025-06-01 lies in the year just closed. The fixture's own engine does the posting, so the
    // refusal comes from what is stored and not from the page's state.
    EXPECT_THROW(engine()->post(draft(QStringLiteral("JOURNAL"), QStringLiteral("2025-06-01"),
                                      {dr(rent, 5), cr(bank, 5)})),
                 PeriodLockedError);

    answer(d, QMessageBox::Yes);
    press(years, 1);
    EXPECT_EQ(d.seen().constLast().title, "Reopen FY 2025-26?");
    EXPECT_EQ(status(*p, 1), "Open");
    EXPECT_EQ(audit_count("REOPEN_FY"), 1);
}

TEST_F(PeriodLocksPageTest, AStaleRowButtonChangesNothingAndShowsTheRowAsItIs)
{
    auto here = make_locks();
    // Two pages over the same database; neither hears of the other's changes until it reads again.
    auto elsewhere = make_locks();
    ModalDriver d;
    answer(d, QMessageBox::Yes);
    press(elsewhere->year_table(), 1);
    answer(d, QMessageBox::Yes);
    EXPECT_EQ(button(here->year_table(), 1), "Close");
    press(here->year_table(), 1); // still says "Close"
    // The stale press was confirmed with Yes, yet the log still has one closing and the year is
    // still closed. So the press neither closes the year a second time nor reopens it, and only
    // corrects the row shown.
    EXPECT_EQ(audit_count("CLOSE_FY"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT is_closed FROM financial_years WHERE fy = '2025-26'")), 1);
    EXPECT_EQ(status(*here, 1), "Closed");

    PeriodLocks(CompanySession(*db, company, {}, {}, Actor::books_owner()))
        .add_lock(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"), {});
    // Both pages must load the new lock before either deletes it, so that the second one then
    // holds a row whose lock is already gone.
    here->refresh();
    elsewhere->refresh();
    answer(d, QMessageBox::Yes);
    press(elsewhere->lock_table(), 0);
    answer(d, QMessageBox::Yes);
    press(here->lock_table(), 0);
    EXPECT_EQ(d.seen().constLast().text,
              "Remove the lock for 2025-04-01 \u2192 2025-04-30? Vouchers in that range can be posted / edited / "
              "cancelled again.");
    // The second page still asks its question, but finds nothing to delete: one entry in the log,
    // and the row disappears.
    EXPECT_EQ(audit_count("DELETE_PERIOD_LOCK"), 1);
    EXPECT_EQ(here->lock_table()->row_count(), 0);
    EXPECT_EQ(d.messages().size(), 4); // the four questions, nothing more
}

// Many locks are a view over the page's rows, no widget per row; a row's
// button acts on the lock shown in it, whatever the order.
TEST_F(PeriodLocksPageTest, ManyLocksMakeNoWidgetPerRowAndEachButtonKeepsItsLock)
{
    auto p = make_locks();
    // Taken before any lock exists, as the number to compare with once 120 rows are loaded. One
    // widget per row would raise it by at least 120.
    const qsizetype widgets_alone = p->findChildren<QWidget*>().size();
    PeriodLocks set_up{CompanySession(*db, company, {}, {}, Actor::for_system(QStringLiteral("test set-up")))};
    for (int i = 0; i < 120; ++i) {
        const QString day = QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate);
        // The number is padded to three digits because the reasons are sorted as text: without it
        // "Day 99" would come before "Day 119" in descending order.
        set_up.add_lock(day, day, QStringLiteral("Day %1").arg(i, 3, 10, QLatin1Char('0')));
    }
    p->refresh();
    ASSERT_EQ(p->lock_table()->row_count(), 120);
    EXPECT_EQ(p->findChildren<QWidget*>().size(), widgets_alone);

    // Sorting turns the rows round, so the button in row 0 now belongs to the lock added last. 119
    // days after 2020-01-01 is 2020-04-29, as 2020 is a leap year.
    p->lock_table()->sortByColumn(2, Qt::DescendingOrder);
    ASSERT_EQ(cell_text(p->lock_table(), 0, 2), "Day 119");
    ModalDriver d;
    answer(d, QMessageBox::Yes);
    press(p->lock_table(), 0);
    EXPECT_TRUE(d.seen().constLast().text.startsWith("Remove the lock for 2020-04-29 \u2192 2020-04-29?"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM period_locks WHERE reason = 'Day 119'")), 0);
    EXPECT_EQ(p->lock_table()->row_count(), 119);
    // The sort outlives the reload after the delete, so the next lower reason moves up to row 0.
    EXPECT_EQ(cell_text(p->lock_table(), 0, 2), "Day 118");
}

TEST_F(PeriodLocksPageTest, AddsALockThroughTheDialog)
{
    auto p = make_locks();
    ModalDriver d;
    // An inverted range is refused inside the dialog, which stays open.
    d.then([&d](QWidget* w) {
        auto* dialog = qobject_cast<AddLockDialog*>(w);
        dialog->from_edit()->setDate(QDate(2025, 5, 31));
        dialog->to_edit()->setDate(QDate(2025, 5, 1));
        // The warning, then the still open dialog.
        d.then_any([](QWidget* box) { qobject_cast<QMessageBox*>(box)->accept(); });
        dialog->add_button()->click();
        EXPECT_TRUE(dialog->isVisible());
        // Closes the dialog, without which the click that opened it would not return.
        dialog->reject();
    });
    p->add_lock_button()->click();
    // Index 0 is the dialog itself and 1 the warning raised over it.
    EXPECT_EQ(d.seen()[1].title, "Bad range");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM period_locks")), 0);

    d.then([](QWidget* w) {
        auto* dialog = qobject_cast<AddLockDialog*>(w);
        EXPECT_EQ(dialog->from_edit()->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
        dialog->from_edit()->setDate(QDate(2025, 5, 1));
        // The same day at both ends is a valid lock of one day; only an end before the start is
        // refused.
        dialog->to_edit()->setDate(QDate(2025, 5, 1));
        dialog->reason_edit()->setText(QStringLiteral("  May filed "));
        dialog->add_button()->click();
    });
    p->add_lock_button()->click();
    RecordTable* locks = p->lock_table();
    ASSERT_EQ(locks->row_count(), 1);
    // The sort role holds the ISO date, which sorts by time even as text, whatever form the cell
    // shows.
    EXPECT_EQ(cell_data(locks, 0, 0, table_utils::SORT_ROLE).toString(), "2025-05-01");
    // The spaces typed around the reason are dropped before it is stored.
    EXPECT_EQ(cell_text(locks, 0, 2), "May filed");
    EXPECT_EQ(cell_text(locks, 0, 3).size(), 16);
    EXPECT_EQ(button(locks, 0), "Delete");
    EXPECT_EQ(audit_count("ADD_PERIOD_LOCK"), 1);
}

TEST_F(PeriodLocksPageTest, WithoutAccountsPermissionNothingChanges)
{
    auto p = make_locks(actor(false));
    EXPECT_FALSE(p->findChild<QLabel*>()->text().isEmpty());
    for (const QLabel* l : p->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().contains(QStringLiteral("Anyone"))) << l->text().toStdString();
    // The handler refuses on its own too, whatever its button shows.
    ModalDriver d;
    // With Yes queued, a year that stays open cannot be put down to the answer given.
    answer(d, QMessageBox::Yes);
    const qint64 fy_id = count(QStringLiteral("SELECT id FROM financial_years WHERE fy = '2025-26'"));
    // Calls the handler directly, since the button is disabled for this user and a click would not
    // get through.
    p->toggle_year(fy_id, QStringLiteral("2025-26"), false);
    EXPECT_EQ(d.seen().constLast().text, "You do not have permission to close or reopen financial years.");
    EXPECT_EQ(audit_count("CLOSE_FY"), 0);
    EXPECT_EQ(status(*p, 1), "Open");
}

// Add, Close/Reopen and Delete are offered only to a role that may use them
// (an auditor may not), on the rows of the first fill and of every refresh.
TEST_F(PeriodLocksPageTest, ActionsAreEnabledOnlyForARoleThatMayChangeThem)
{
    // Without a lock the lock table would be empty and its Delete button never looked at.
    PeriodLocks(CompanySession(*db, company, {}, {}, Actor::for_system(QStringLiteral("test set-up"))))
        .add_lock(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"), QString());
    for (const bool may : {false, true}) {
        SCOPED_TRACE(may ? "keeper of accounts" : "auditor");
        auto p = make_locks(actor(may));
        // The first pass sees the rows as first filled and the second the rows after a refresh,
        // where the enabled state has to be set anew.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(p->add_lock_button()->isEnabled(), may);
            for (RecordTable* table : {p->year_table(), p->lock_table()}) {
                // Without this an empty table would pass, as the loop over its rows would check
                // nothing.
                ASSERT_GT(table->row_count(), 0);
                for (int row = 0; row < table->row_count(); ++row)
                    EXPECT_EQ(row_actions(table)->enabled(row, button(table, row)), may) << row;
            }
            p->refresh();
        }
    }
}

TEST_F(PeriodLocksPageTest, AFailedRefreshKeepsTheRowsAndSaysWhy)
{
    auto p = make_locks();
    exec(QStringLiteral("ALTER TABLE period_locks RENAME TO period_locks_gone"));
    ModalDriver d;
    p->refresh();
    ASSERT_EQ(d.messages().size(), 1);
    EXPECT_EQ(d.messages()[0].title, "Period Locks");
    // Only the table of locks is unreadable, yet the years already shown stay as well.
    EXPECT_EQ(p->year_table()->row_count(), 2);
}

TEST_F(PeriodLocksPageTest, AFailedChangeIsShownAndNothingIsHalfWritten)
{
    auto p = make_locks();
    // The trigger makes SQLite refuse each audit entry that is not about vouchers, so the closing
    // fails when it comes to be logged.
    exec(QStringLiteral("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log WHEN NEW.table_name <> 'vouchers' "
                        "BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));
    ModalDriver d;
    answer(d, QMessageBox::Yes);
    press(p->year_table(), 1);
    ASSERT_EQ(d.messages().size(), 2);
    // Message 0 is the question; the error follows it and passes on the database's own text.
    EXPECT_EQ(d.messages()[1].title, "Error");
    EXPECT_TRUE(d.messages()[1].text.contains(QStringLiteral("audit refused")));
    // The year must not be left closed without its log entry: the flag and the entry are written
    // together or not at all.
    EXPECT_EQ(count(QStringLiteral("SELECT is_closed FROM financial_years WHERE fy = '2025-26'")), 0);
    EXPECT_EQ(status(*p, 1), "Open");
}
