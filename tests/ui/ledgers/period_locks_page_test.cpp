// The Period Locks page on a company posted through the posting core.

#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/ledgers/period_locks_page.h"
#include "ui/kit/table_utils.h"

#include <QPushButton>

class PeriodLocksPageTest : public ReportPageTest {
protected:
    void SetUp() override
    {
        ReportPageTest::SetUp();
        jv(QStringLiteral("2025-03-15"), rent, bank, 100); // FY 2024-25
        jv(QStringLiteral("2025-05-10"), rent, bank, 100); // FY 2025-26
    }
    static Actor actor(bool may_edit)
    {
        Actor a;
        a.user_id = 12;
        a.name = QStringLiteral("Asha");
        if (may_edit)
            a.permissions.insert(QStringLiteral("edit_accounts"));
        return a;
    }
    std::unique_ptr<PeriodLocksPage> make_locks(const Actor& a = actor(true))
    {
        auto p = std::make_unique<PeriodLocksPage>(*db, company, a);
        p->resize(1000, 700);
        return p;
    }
    static QString status(const PeriodLocksPage& p, int row)
    {
        return p.year_table()->cellWidget(row, 3)->findChild<QLabel*>(QStringLiteral("fy_status"))->text();
    }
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
    QTableWidget* years = p->year_table();
    ASSERT_EQ(years->rowCount(), 2);
    EXPECT_EQ(years->item(1, 0)->text(), "2025-26");
    EXPECT_EQ(status(*p, 1), "Open");
    QPushButton* close = p->row_button(years, 1);
    EXPECT_EQ(close->text(), "Close");

    ModalDriver d;
    answer(d, QMessageBox::No);
    close->click();
    EXPECT_EQ(audit_count("CLOSE_FY"), 0);
    EXPECT_EQ(d.seen()[0].title, "Close FY 2025-26?");

    answer(d, QMessageBox::Yes);
    p->row_button(years, 1)->click();
    EXPECT_EQ(status(*p, 1), "Closed");
    EXPECT_EQ(p->row_button(years, 1)->text(), "Reopen");
    EXPECT_EQ(count(QStringLiteral("SELECT user_id FROM audit_log WHERE action = 'CLOSE_FY'")), 12);
    EXPECT_THROW(engine()->post(draft(QStringLiteral("JOURNAL"), QStringLiteral("2025-06-01"),
                                      {dr(rent, 5), cr(bank, 5)})),
                 PeriodLockedError);

    answer(d, QMessageBox::Yes);
    p->row_button(years, 1)->click();
    EXPECT_EQ(d.seen().constLast().title, "Reopen FY 2025-26?");
    EXPECT_EQ(status(*p, 1), "Open");
    EXPECT_EQ(audit_count("REOPEN_FY"), 1);
}

TEST_F(PeriodLocksPageTest, AStaleRowButtonChangesNothingAndShowsTheRowAsItIs)
{
    auto here = make_locks();
    auto elsewhere = make_locks();
    ModalDriver d;
    answer(d, QMessageBox::Yes);
    elsewhere->row_button(elsewhere->year_table(), 1)->click();
    answer(d, QMessageBox::Yes);
    here->row_button(here->year_table(), 1)->click(); // still says "Close"
    EXPECT_EQ(audit_count("CLOSE_FY"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT is_closed FROM financial_years WHERE fy = '2025-26'")), 1);
    EXPECT_EQ(status(*here, 1), "Closed");

    PeriodLocks(*db, company, Actor::books_owner()).add_lock(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"), {});
    here->refresh();
    elsewhere->refresh();
    answer(d, QMessageBox::Yes);
    elsewhere->row_button(elsewhere->lock_table(), 0)->click();
    answer(d, QMessageBox::Yes);
    here->row_button(here->lock_table(), 0)->click();
    EXPECT_EQ(d.seen().constLast().text,
              "Remove the lock for 2025-04-01 \u2192 2025-04-30? Vouchers in that range can be posted / edited / "
              "cancelled again.");
    EXPECT_EQ(audit_count("DELETE_PERIOD_LOCK"), 1);
    EXPECT_EQ(here->lock_table()->rowCount(), 0);
    EXPECT_EQ(d.messages().size(), 4); // the four questions, nothing more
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
        dialog->reject();
    });
    p->add_lock_button()->click();
    EXPECT_EQ(d.seen()[1].title, "Bad range");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM period_locks")), 0);

    d.then([](QWidget* w) {
        auto* dialog = qobject_cast<AddLockDialog*>(w);
        EXPECT_EQ(dialog->from_edit()->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
        dialog->from_edit()->setDate(QDate(2025, 5, 1));
        dialog->to_edit()->setDate(QDate(2025, 5, 1));
        dialog->reason_edit()->setText(QStringLiteral("  May filed "));
        dialog->add_button()->click();
    });
    p->add_lock_button()->click();
    QTableWidget* locks = p->lock_table();
    ASSERT_EQ(locks->rowCount(), 1);
    EXPECT_EQ(locks->item(0, 0)->data(table_utils::SORT_ROLE).toString(), "2025-05-01");
    EXPECT_EQ(locks->item(0, 2)->text(), "May filed");
    EXPECT_EQ(locks->item(0, 3)->text().size(), 16);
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
    answer(d, QMessageBox::Yes);
    const qint64 fy_id = count(QStringLiteral("SELECT id FROM financial_years WHERE fy = '2025-26'"));
    p->toggle_year(fy_id, QStringLiteral("2025-26"), false);
    EXPECT_EQ(d.seen().constLast().text, "You do not have permission to close or reopen financial years.");
    EXPECT_EQ(audit_count("CLOSE_FY"), 0);
    EXPECT_EQ(status(*p, 1), "Open");
}

// Add, Close/Reopen and Delete are offered only to a role that may use them
// (an auditor may not), on the rows of the first fill and of every refresh.
TEST_F(PeriodLocksPageTest, ActionsAreEnabledOnlyForARoleThatMayChangeThem)
{
    PeriodLocks(*db, company, Actor::for_system(QStringLiteral("test set-up")))
        .add_lock(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"), QString());
    for (const bool may : {false, true}) {
        SCOPED_TRACE(may ? "keeper of accounts" : "auditor");
        auto p = make_locks(actor(may));
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(p->add_lock_button()->isEnabled(), may);
            for (QTableWidget* table : {p->year_table(), p->lock_table()}) {
                ASSERT_GT(table->rowCount(), 0);
                for (int row = 0; row < table->rowCount(); ++row)
                    EXPECT_EQ(p->row_button(table, row)->isEnabled(), may) << row;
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
    EXPECT_EQ(p->year_table()->rowCount(), 2);
}

TEST_F(PeriodLocksPageTest, AFailedChangeIsShownAndNothingIsHalfWritten)
{
    auto p = make_locks();
    exec(QStringLiteral("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log WHEN NEW.table_name <> 'vouchers' "
                        "BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));
    ModalDriver d;
    answer(d, QMessageBox::Yes);
    p->row_button(p->year_table(), 1)->click();
    ASSERT_EQ(d.messages().size(), 2);
    EXPECT_EQ(d.messages()[1].title, "Error");
    EXPECT_TRUE(d.messages()[1].text.contains(QStringLiteral("audit refused")));
    EXPECT_EQ(count(QStringLiteral("SELECT is_closed FROM financial_years WHERE fy = '2025-26'")), 0);
    EXPECT_EQ(status(*p, 1), "Open");
}
