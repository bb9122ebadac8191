/*
 * Checks the main window's part in backups: when it reminds the user, and how it closes and
 * reopens the company around a restore. A MainWindow subclass records questions and warnings as
 * text and can put up a scripted wizard. The manager reads its time from a fixture field that a
 * test moves forward, so elapsed days are exact. For a restore the company is closed first, the
 * file is replaced, and reopen_after_restore then leaves either a new window or none.
 */
#include "core/backup/backup_manager.h"
#include "tests/support/backup_company.h"
#include "tests/support/eventually.h"
#include "tests/support/main_window_support.h"
#include "ui/backup/backup_page.h"
#include "ui/shell/main_window.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The engine window with its questions answered and its wizard scripted.
class ReminderWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    QStringList questions;
    bool wizard = false;
    // Stays -1 until the wizard's callback has run, so 0 proves that the wizard was up and no
    // question was asked.
    int questions_while_wizard_open = -1;

protected:
    bool has_setup_wizard() const override { return wizard; }
    QDialog* make_setup_wizard(const QString&) override
    {
        auto* d = new QDialog(this);
        // Fires once the wizard's event loop runs. The dialog is the timer's context, so the
        // callback is dropped if the dialog goes first.
        QTimer::singleShot(0, d, [this, d] {
            // The reminder's timer fires while the wizard is up.
            check_backup_reminder();
            questions_while_wizard_open = int(questions.size());
            d->accept();
        });
        return d;
    }
    // Answers no, so a reminder is counted but not acted on.
    bool ask_yes_no(const QString& title, const QString& text) override
    {
        questions << title + " | " + text;
        return false;
    }
    void show_warning(const QString& title, const QString& text) override { warnings << title + " | " + text; }

public:
    QStringList warnings;
};

class BackupWindowTest : public MainWindowTestBase {
protected:
    ReminderWindow* make()
    {
        auto* w = MainWindow::create<ReminderWindow>(new_company_context(QStringLiteral("Green Park"), true));
        // Made well before the manager's clock says it is now.
        Transaction tx(w->db());
        tx.execute(QStringLiteral("UPDATE companies SET created_at = '2025-01-10 09:00:00' WHERE id = ?"),
                   {w->company_id()});
        tx.commit();
        // The lambda reads the fixture's field at each call, so changing now moves the manager's
        // clock without setting it again. At first it stands 54 days after the company's creation.
        w->backup_manager()->set_clock([this] { return now; });
        return w;
    }
    QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
};

} // namespace

TEST_F(BackupWindowTest, ReminderReadsTheManagersLogOnItsClock)
{
    ReminderWindow* w = make();
    w->check_backup_reminder();
    ASSERT_EQ(w->questions.size(), 1);
    EXPECT_TRUE(w->questions.front().startsWith("Backup Reminder | You have never backed up this company."));

    w->backup_manager()->create_backup();
    // The backup was stamped by the same clock on 5 March. Six days later no new question comes;
    // two more make eight, and the reminder asks again.
    now = now.addDays(6);
    w->check_backup_reminder();
    EXPECT_EQ(w->questions.size(), 1);

    now = now.addDays(2);
    w->check_backup_reminder();
    ASSERT_EQ(w->questions.size(), 2);
    EXPECT_TRUE(w->questions.back().contains("Your last backup was 8 day(s) ago."));
}

TEST_F(BackupWindowTest, ReminderWaitsForTheSetupWizard)
{
    ReminderWindow* w = make();
    w->wizard = true;
    w->open_setup_wizard();
    // The reminder is put off rather than dropped: none while the wizard is open, one after it
    // closes.
    EXPECT_EQ(w->questions_while_wizard_open, 0);
    EXPECT_EVENTUALLY_EQ(w->questions.size(), 1);
}

TEST_F(BackupWindowTest, RestoreClosesTheCompanyAndReopensItWithTheBackupsRows)
{
    ReminderWindow* w = make();
    // Wraps the window's own database and company, so the voucher is written where the backup will
    // read it.
    BackupCompany books{w->db(), w->company_id()};
    const qint64 voucher = books.pay(250.0, "before the backup");
    const QString backup_file = w->backup_manager()->create_backup();
    w->db().execute("UPDATE vouchers SET narration = 'edited later' WHERE id = ?", {voucher});
    w->db().commit();

    auto* page = qobject_cast<BackupRestorePage*>(w->page_widget(QString::fromLatin1(engine_pages::BACKUP_RESTORE)));
    ASSERT_NE(page, nullptr);
    backup::RestoreHooks hooks;
    hooks.close_company = [w] { w->close_company_for_restore(); };
    // Calling the manager directly keeps the restore on this thread, finished before the reopen.
    w->backup_manager()->restore_backup(backup_file, w->company_id(), hooks);
    w->reopen_after_restore();

    const QList<MainWindow*> windows = live_main_windows();
    ASSERT_EQ(windows.size(), 1);
    MainWindow* fresh = windows.front();
    // Only the address of the old window is compared; the rows are read through the new one.
    EXPECT_NE(fresh, w);
    EXPECT_EQ(fresh->db().execute("SELECT narration FROM vouchers WHERE id = ?", {voucher}).scalar().toString(),
              "before the backup");
    // The backup predates the restore, so this row was added to the restored database.
    EXPECT_EQ(fresh->db().execute("SELECT count(*) FROM audit_log WHERE action = 'RESTORE'").scalar().toInt(), 1);
}

TEST_F(BackupWindowTest, AReopenThatFailsClosesTheWindowInsteadOfStayingOnAClosedCompany)
{
    ReminderWindow* w = make();
    // Turns null when the window is destroyed, so the last check need not touch w.
    QPointer<ReminderWindow> alive(w);
    const QString path = w->db().path();
    w->close_company_for_restore();
    // The restored file turns out unreadable.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists but is no database, so the reopen fails on its content.
    f.write(QByteArray(4096, 'x'));
    f.close();

    w->reopen_after_restore();
    ASSERT_EQ(w->warnings.size(), 1);
    EXPECT_TRUE(w->warnings.front().startsWith("Reopen Company | ")) << w->warnings.front().toStdString();
    EXPECT_TRUE(live_main_windows().isEmpty());
    EXPECT_TRUE(alive.isNull());
}
