/*
 * Drives the backup and restore page through its buttons against a temporary company, with every
 * dialog answered or recorded by a subclass instead of shown. A test builds a page over a
 * BackupManager, clicks, waits for backupRunEnded or restoreRunEnded or polls for a result, then
 * reads the table, labels and recorded boxes. History comes from a real backup or from a
 * backup_log.json written before the page is built. Copies and restores run on a worker, so checks
 * made right after a click see the busy page, and later ones need the event loop to have run.
 */
#include "ui/backup/backup_page.h"

#include "core/backup/backup_manager.h"
#include "core/platform/errors.h"
#include "tests/support/backup_company.h"
#include "tests/support/eventually.h"
#include "tests/support/widget_test.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A message box kept as data, so no modal dialog holds up the test and its title and text can be
// checked afterwards.
struct Box {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// The page with its dialogs answered by the test.
class AnsweredBackupPage : public BackupRestorePage {
public:
    using BackupRestorePage::BackupRestorePage;
    // An empty folder or restore_file stands for a chooser that was cancelled.
    QString folder;
    QString restore_file;
    bool confirm = true;
    // Filled whatever the answer is, so its size is the number of times the page asked.
    QStringList confirmed;
    QVector<Box> boxes;
    QStringList opened;
    // False makes the page see a failed opening; the folder is still added to opened first.
    bool open_works = true;

protected:
    QString choose_folder() override { return folder; }
    QString choose_restore_file() override { return restore_file; }
    bool confirm_restore(const QString& path) override
    {
        confirmed << path;
        return confirm;
    }
    void show_box(QMessageBox::Icon icon, const QString& title, const QString& text) override
    {
        boxes.append({icon, title, text});
    }
    bool open_in_file_manager(const QString& folder_path) override
    {
        opened << folder_path;
        return open_works;
    }
};

// The company is made anew for each test. Pages are locals of the test body, so they are destroyed
// before the fixture's company is.
class BackupPageTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        company = std::make_unique<BackupCompany>();
        // One voucher gives the restore tests a row to change after the backup and to count
        // afterwards.
        company->pay(100.0);
    }
    // Managers made here share the company's path and slug, so a second one reads the history that
    // the first one logged. The default actor may do everything; the permission test passes its
    // own.
    std::shared_ptr<backup::BackupManager> manager(Actor actor = Actor::books_owner())
    {
        return std::make_shared<backup::BackupManager>(company->db.path(), company->db.slug(), std::move(actor));
    }
    // Without a manager the page gets a fresh one acting as the books' owner. Tests that also call
    // the manager themselves pass it in, so that page and test work on the same object.
    std::unique_ptr<AnsweredBackupPage> page(std::shared_ptr<backup::BackupManager> mgr = {})
    {
        auto p = std::make_unique<AnsweredBackupPage>(CompanySession(company->db, company->company_id),
                                                      mgr ? mgr : manager());
        p->resize(1000, 700);
        return p;
    }
    // Clicks "Backup Now" (or runs `start`) and waits for the run's end.
    static void run_backup(AnsweredBackupPage& p, const std::function<void()>& start)
    {
        // The spy is attached before start() so that no signal is missed. ASSERT_TRUE returns from
        // this helper alone: after 60 seconds without a signal the test is marked failed, but its
        // body goes on.
        QSignalSpy ended(&p, &BackupRestorePage::backupRunEnded);
        start();
        ASSERT_TRUE(ended.wait(60000));
    }
    // Replaces the whole log with one list under the company's slug, oldest entry first. Call it
    // before page(), because the tests read the table as soon as the page is built.
    void write_log(const QJsonArray& entries)
    {
        write_text(env.data_dir() + "/backup_log.json",
                   QJsonDocument(QJsonObject{{company->db.slug(), entries}}).toJson());
    }

    std::unique_ptr<BackupCompany> company;
};

QString cell(const QTableView* t, int row, int col) { return cell_text(t, row, col); }

// Row actions are looked up by this text, so it has to match the label the page gives its button.
const QString OPEN_FOLDER = QStringLiteral("Open Folder");

// Asks whether the row's action is enabled without triggering it, so p->opened stays as it was.
bool may_open_folder(const RecordTable* t, int row) { return record_table::row_actions(t)->enabled(row, OPEN_FOLDER); }

} // namespace

TEST(BackupPageSize, SizeTextTakesOneDecimalAboveBytes)
{
    // The unit is chosen before rounding: 1048575 bytes is still below one MB, and 1023.999 KB
    // rounds to "1024.0 KB". MB is the largest unit, so 5 GB reads "5120.0 MB". The cast to qint64
    // comes before the shift because 5 << 30 does not fit in an int.
    const struct {
        qint64 n;
        const char* text;
    } cases[] = {
        {0, "0 B"},           {1023, "1023 B"},         {1024, "1.0 KB"},   {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {qint64(5) << 30, "5120.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt_size(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST_F(BackupPageTest, EmptyHistoryThenABackupNowFillsItWhileButtonsRest)
{
    auto p = page();
    EXPECT_EQ(p->parts().table->row_count(), 0);
    EXPECT_EQ(p->parts().table->column_count(), 5);
    EXPECT_EQ(p->parts().table->model()->headerData(0, Qt::Horizontal).toString(), "Date & Time");
    EXPECT_EQ(p->parts().last_label->text(), "Never");

    // The checks inside the lambda run before run_backup starts waiting, so no event has yet told
    // the page that the copy ended. That is what makes the disabled buttons and the "Creating
    // backup" text certain to be seen.
    run_backup(*p, [&] {
        p->parts().backup_button->click();
        // A double click starts one backup only; nothing can start meanwhile.
        p->parts().backup_button->click();
        EXPECT_FALSE(p->parts().backup_button->isEnabled());
        EXPECT_FALSE(p->parts().saveas_button->isEnabled());
        EXPECT_FALSE(p->parts().restore_button->isEnabled());
        EXPECT_EQ(p->parts().status_label->text(), QString::fromUtf8("Creating backup\u2026"));
    });
    EXPECT_TRUE(p->parts().backup_button->isEnabled());
    EXPECT_TRUE(p->parts().restore_button->isEnabled());
    // An assertion rather than an expectation, since the lines below read cells of row 0.
    ASSERT_EQ(p->parts().table->row_count(), 1);
    const QString file = cell(p->parts().table, 0, 1);
    EXPECT_TRUE(file.startsWith("green_park_") && file.endsWith(".db")) << file.toStdString();
    EXPECT_EQ(p->parts().status_label->text(), "Saved: " + file);
    EXPECT_NE(p->parts().last_label->text(), "Never");
    EXPECT_EQ(cell(p->parts().table, 0, 3), QDir::toNativeSeparators(env.data_dir() + "/backups"));
    // The whole file name shows, and the columns span the table.
    p->show();
    // Column widths and the viewport's size are settled only when the show and layout events have
    // been handled.
    QApplication::processEvents();
    EXPECT_GT(p->parts().table->columnWidth(1), p->parts().table->fontMetrics().horizontalAdvance(file));
    EXPECT_EQ(p->parts().table->horizontalHeader()->length(), p->parts().table->viewport()->width());
    EXPECT_TRUE(p->boxes.isEmpty());
    // The log was written on this thread once the copy reported.
    EXPECT_EQ(backup::BackupManager(company->db.path(), company->db.slug()).list_backups().size(), 1);

    EXPECT_TRUE(record_table::press_row_action(p->parts().table, 0, OPEN_FOLDER));
    EXPECT_EQ(p->opened, QStringList{QDir::toNativeSeparators(env.data_dir() + "/backups")});
    // The button still counts as pressed when the file manager cannot be started; the failure
    // shows up as a box instead.
    p->open_works = false;
    EXPECT_TRUE(record_table::press_row_action(p->parts().table, 0, OPEN_FOLDER));
    ASSERT_EQ(p->boxes.size(), 1);
    EXPECT_EQ(p->boxes.front().title, "Cannot Open Folder");
}

TEST_F(BackupPageTest, HistoryShowsMissingFilesAndRawStamps)
{
    const QString kept = env.path("kept/green_park_20250305_140712.db");
    // The file holds one byte while its log entry says 1536. The table shows "1.5 KB" (1536 /
    // 1024), so the size is taken from the log and the disk only decides whether the file is
    // missing.
    write_text(kept, "x");
    write_log(QJsonArray{
        QJsonObject{{"timestamp", "2025-03-05T14:07:12.250000"}, {"path", QDir::toNativeSeparators(kept)}, {"size_bytes", 1536}},
        QJsonObject{{"timestamp", "yesterday-ish"}, {"path", "/gone/green_park_old.db"}, {"size_bytes", 10}},
    });
    // The entry logged last becomes row 0. Its stamp cannot be parsed, so the cell shows it
    // unchanged and the last-backup label says "Unknown" rather than falling back to the older
    // entry's date.
    auto p = page();
    ASSERT_EQ(p->parts().table->row_count(), 2);
    // Newest first, whatever the sort column shows later.
    EXPECT_EQ(cell(p->parts().table, 0, 0), "yesterday-ish");
    EXPECT_EQ(cell(p->parts().table, 0, 1), "green_park_old.db");
    EXPECT_EQ(cell(p->parts().table, 0, 3), "(file missing)");
    EXPECT_FALSE(may_open_folder(p->parts().table, 0));
    EXPECT_FALSE(record_table::press_row_action(p->parts().table, 0, OPEN_FOLDER));
    EXPECT_TRUE(p->opened.isEmpty());
    EXPECT_EQ(cell(p->parts().table, 1, 0), "05 Mar 2025  14:07");
    EXPECT_EQ(cell(p->parts().table, 1, 2), "1.5 KB");
    EXPECT_EQ(cell(p->parts().table, 1, 3), QDir::toNativeSeparators(env.path("kept")));
    EXPECT_TRUE(may_open_folder(p->parts().table, 1));
    EXPECT_EQ(p->parts().last_label->text(), "Unknown");
}

TEST_F(BackupPageTest, HistorySortsByStampAndSizeNotByTheirText)
{
    // The values are picked so that sorting by the shown text would fail: "05 Mar 2025" comes
    // before "31 Dec 2024" as text, and "1.5 MB" (1572864 bytes) before "2.0 KB" and "900 B".
    write_log(QJsonArray{
        QJsonObject{{"timestamp", "2025-03-05T14:07:12.250000"}, {"path", "/gone/b.db"}, {"size_bytes", 2048}},
        QJsonObject{{"timestamp", "2025-02-28T09:00:00"}, {"path", "/gone/c.db"}, {"size_bytes", 1572864}},
        QJsonObject{{"timestamp", "2024-12-31T23:59:00"}, {"path", "/gone/a.db"}, {"size_bytes", 900}},
    });
    auto p = page();
    const struct {
        int column;
        QStringList shown;
    } cases[] = {
        {0, {"31 Dec 2024  23:59", "28 Feb 2025  09:00", "05 Mar 2025  14:07"}},
        {2, {"900 B", "2.0 KB", "1.5 MB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        p->parts().table->sortByColumn(c.column, Qt::AscendingOrder);
        QStringList shown;
        for (int row = 0; row < p->parts().table->row_count(); ++row)
            shown << cell(p->parts().table, row, c.column);
        EXPECT_EQ(shown, c.shown);
    }
}

// A long history is a view over the sets, no widget per row; each row's
// button opens its own set's folder, whatever the order.
TEST_F(BackupPageTest, ALongHistoryMakesNoWidgetPerRowAndEachButtonKeepsItsSet)
{
    // The baseline is a page with no history, since the log is not written yet. The temporary page
    // is gone by the end of this statement.
    const qsizetype widgets_alone = page()->findChildren<QWidget*>().size();
    const QString kept = env.path("kept/green_park_199.db");
    write_text(kept, "x");
    QJsonArray entries;
    // The minutes wrap at 60 to stay valid, so entries 0, 60, 120 and 180 share a stamp. Sizes
    // grow with i, which makes entry 199, at 199000 bytes, the largest and the only one whose file
    // exists.
    for (int i = 0; i < 200; ++i)
        entries.append(QJsonObject{{"timestamp", QStringLiteral("2025-01-01T10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))},
                                   {"path", i == 199 ? QDir::toNativeSeparators(kept)
                                                     : QStringLiteral("/gone/green_park_%1.db").arg(i)},
                                   {"size_bytes", 1000 * i}});
    write_log(entries);
    auto p = page();
    ASSERT_EQ(p->parts().table->row_count(), 200);
    EXPECT_EQ(p->findChildren<QWidget*>().size(), widgets_alone);

    // Descending size puts entry 199 in row 0 and entry 198, whose file is missing, in row 1. The
    // action must follow the sorted row to its own entry for both checks to hold.
    p->parts().table->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(cell(p->parts().table, 0, 1), "green_park_199.db");
    EXPECT_FALSE(may_open_folder(p->parts().table, 1));
    EXPECT_TRUE(record_table::press_row_action(p->parts().table, 0, OPEN_FOLDER));
    EXPECT_EQ(p->opened, QStringList{QDir::toNativeSeparators(env.path("kept"))});
}

TEST_F(BackupPageTest, BackupToAChosenFolder)
{
    const struct {
        const char* name;
        QString folder;
        bool saved;
    } cases[] = {
        {"chooser cancelled", QString(), false},
        {"folder that cannot be written", env.path("a_file") + "/inside", false},
        {"usable folder", env.path("usb stick"), true},
    };
    // A regular file takes the place of the parent folder, so "a_file/inside" cannot be created.
    // It has to exist before the loop reaches that case.
    write_text(env.path("a_file"), "not a folder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = page();
        p->folder = c.folder;
        // A cancelled chooser starts no run and sends no backupRunEnded, so run_backup would wait
        // out its full minute here.
        if (c.folder.isEmpty()) {
            p->parts().saveas_button->click();
            EXPECT_EQ(p->parts().status_label->text(), QString());
            EXPECT_FALSE(p->backup_running());
            continue;
        }
        run_backup(*p, [&] { p->parts().saveas_button->click(); });
        EXPECT_TRUE(p->parts().backup_button->isEnabled());
        if (c.saved) {
            EXPECT_TRUE(p->parts().status_label->text().startsWith("Saved: green_park_"));
            EXPECT_EQ(QDir(c.folder).entryList({"*.db"}).size(), 1);
            EXPECT_TRUE(p->boxes.isEmpty());
        } else {
            // A failed run clears the "Creating backup" text and reports once, in a critical box.
            // The buttons are enabled again either way.
            EXPECT_EQ(p->parts().status_label->text(), QString());
            ASSERT_EQ(p->boxes.size(), 1);
            EXPECT_EQ(p->boxes.front().icon, QMessageBox::Critical);
            EXPECT_EQ(p->boxes.front().title, "Backup Failed");
            EXPECT_FALSE(p->boxes.front().text.isEmpty());
        }
    }
}

TEST_F(BackupPageTest, RestoreAsksRefusesOrReplacesAndReopens)
{
    auto mgr = manager();
    // The backup is taken before the narration is changed, so a restore that worked leaves no
    // voucher reading 'changed'.
    const QString good = mgr->create_backup();
    company->db.execute("UPDATE vouchers SET narration = 'changed'");
    company->db.commit();
    // The good set comes last because its close hook really closes the company's database, and the
    // reopen hook only counts.
    const struct {
        const char* name;
        QString file;
        bool confirm;
        const char* title; // nullptr: no box
        const char* text_has;
        bool reopened;
    } cases[] = {
        {"dialog cancelled", QString(), true, nullptr, "", false},
        {"not confirmed", good, false, nullptr, "", false},
        {"missing file", env.path("gone.db"), true, "Restore Failed", "Backup not found: ", false},
        {"good set", good, true, "Restore Complete", "\n\nThe company will now be reopened.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = page(mgr);
        int closes = 0;
        int reopens = 0;
        p->set_restore_hooks([&] { ++closes; company->db.close_all(); }, [&] { ++reopens; });
        p->restore_file = c.file;
        p->confirm = c.confirm;
        const QString last = p->parts().last_label->text();
        QSignalSpy ended(p.get(), &BackupRestorePage::restoreRunEnded);
        p->parts().restore_button->click();
        // Cases with a title are waited for, including the missing file, which also ends with
        // restoreRunEnded. The others send nothing to wait for, so drain_events gives a stray box
        // or hook the chance to appear before the checks.
        if (c.title) {
            ASSERT_EVENTUALLY(ended.count() == 1);
            EXPECT_EVENTUALLY(!p->boxes.empty());
        }
        drain_events();
        if (!c.title) {
            EXPECT_TRUE(p->boxes.isEmpty());
        } else {
            ASSERT_EQ(p->boxes.size(), 1);
            EXPECT_EQ(p->boxes.front().title, c.title);
            EXPECT_TRUE(p->boxes.front().text.contains(QString::fromUtf8(c.text_has))) << p->boxes.front().text.toStdString();
        }
        EXPECT_EQ(reopens, c.reopened ? 1 : 0);
        // The missing file is refused before the company is closed, so neither hook runs for it.
        EXPECT_EQ(closes, c.reopened ? 1 : 0);
        // A restore leaves the history and the label as they were.
        EXPECT_EQ(p->parts().table->row_count(), 1);
        EXPECT_EQ(p->parts().last_label->text(), last);
    }
    EXPECT_EQ(voucher_count(company->db.path(), "narration = 'changed'"), 0);
    // The page says where a restore's safety copies go, and how many stay.
    EXPECT_EQ(page(mgr)->parts().safety_label->text(),
              QStringLiteral("Before each restore a safety copy of the company is made in %1; the newest 3 are kept "
                             "and older ones are removed.")
                  .arg(QDir::toNativeSeparators(env.data_dir() + "/backups/pre_restore")));
}

TEST_F(BackupPageTest, RestoreRunsOnAWorkerWhileThePageShowsItIsBusy)
{
    auto mgr = manager();
    const QString good = mgr->create_backup();
    company->db.execute("UPDATE vouchers SET narration = 'changed'");
    company->db.commit();
    auto p = page(mgr);
    QStringList hooks_ran;
    // Each hook records the thread it runs on: the copying is the worker's, but closing and
    // reopening the company must happen on the GUI thread.
    const auto on_gui_thread = [] { return QThread::currentThread() == qApp->thread() ? "GUI" : "worker"; };
    p->set_restore_hooks(
        [&] {
            hooks_ran << QStringLiteral("close on %1, buttons %2")
                             .arg(on_gui_thread(), p->parts().restore_button->isEnabled() ? "on" : "off");
            company->db.close_all();
        },
        [&] { hooks_ran << QStringLiteral("reopen on %1").arg(on_gui_thread()); });
    p->restore_file = good;
    QSignalSpy ended(p.get(), &BackupRestorePage::restoreRunEnded);
    p->parts().restore_button->click();

    // The click came back at once: the window is not held up.
    EXPECT_TRUE(p->boxes.isEmpty());
    // The close hook needs the event loop, which has not run since the click.
    EXPECT_TRUE(hooks_ran.isEmpty());
    EXPECT_TRUE(p->backup_running());
    EXPECT_EQ(p->parts().status_label->text(), QString::fromUtf8("Restoring\u2026"));
    for (QPushButton* b : {p->parts().backup_button, p->parts().saveas_button, p->parts().restore_button})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // A second click meanwhile starts nothing.
    p->parts().restore_button->click();
    // A click on a disabled button does nothing, so the methods are also called directly to check
    // that the page itself refuses a second run. The single entry in confirmed below shows that it
    // did not even ask again.
    p->do_restore();
    p->do_backup();

    ASSERT_EVENTUALLY(ended.count() == 1);
    EXPECT_EVENTUALLY_EQ(hooks_ran, QStringList({"close on GUI, buttons off", "reopen on GUI"}));
    ASSERT_EQ(p->boxes.size(), 1);
    EXPECT_EQ(p->boxes.front().title, "Restore Complete");
    EXPECT_EQ(p->confirmed.size(), 1);
    // The company stays closed until the window reopens it.
    EXPECT_FALSE(p->parts().restore_button->isEnabled());
    EXPECT_EQ(voucher_count(company->db.path(), "narration = 'changed'"), 0);
}

TEST_F(BackupPageTest, PageThatGoesDuringARestoreLeavesTheCompanyAndNoFilesBehind)
{
    auto mgr = manager();
    const QString good = mgr->create_backup();
    company->db.execute("UPDATE vouchers SET narration = 'changed'");
    company->db.commit();
    const QString live_dir = QFileInfo(company->db.path()).absolutePath();
    const QString safety_dir = mgr->locations().safety_dir();
    int closes = 0;
    {
        auto p = page(mgr);
        p->set_restore_hooks([&] { ++closes; }, [] {});
        p->restore_file = good;
        p->parts().restore_button->click();
        EXPECT_TRUE(p->backup_running());
    }
    // Neither the working copy beside the live file nor the safety folder may remain. The clean-up
    // happens on the worker's side, hence the polling.
    EXPECT_EVENTUALLY(QDir(live_dir).entryList({"*.restore-*"}).isEmpty() && !QFileInfo::exists(safety_dir));
    EXPECT_EQ(closes, 0);
    // The live file still holds the later change, so it was not replaced.
    EXPECT_EQ(voucher_count(company->db.path(), "narration = 'changed'"), 1);
}

TEST_F(BackupPageTest, ButtonsFollowWhatTheUserMay)
{
    // With edit_accounts alone both backup buttons work but restore does not; the case that adds
    // edit_settings has all three.
    const struct {
        const char* name;
        QSet<QString> permissions;
        bool backup;
        bool restore;
    } cases[] = {
        {"keeper", {"edit_accounts"}, true, false},
        {"administrator", {"edit_accounts", "edit_settings"}, true, true},
        {"auditor", {"view_reports"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Actor a;
        a.user_id = 5;
        a.permissions = c.permissions;
        auto p = page(manager(a));
        EXPECT_EQ(p->parts().backup_button->isEnabled(), c.backup);
        EXPECT_EQ(p->parts().saveas_button->isEnabled(), c.backup);
        EXPECT_EQ(p->parts().restore_button->isEnabled(), c.restore);
    }
}

TEST_F(BackupPageTest, PageThatGoesFirstLeavesTheCopyToFinish)
{
    // Big enough that the copy is still running when the page goes.
    {
        Transaction tx(company->db);
        // 3000 rows of 2000 characters add about 6 MB to the database.
        for (int i = 0; i < 3000; ++i)
            tx.execute("INSERT INTO audit_log (company_id, action, table_name, record_id, new_data) VALUES (1, 'X', 't', ?, ?)",
                       {i, QString(2000, QLatin1Char('z'))});
        tx.commit();
    }
    // Watches the manager without keeping it alive. The page and mgr both go at the end of the
    // block below, so any reference left after that belongs to the running copy.
    std::weak_ptr<backup::BackupManager> watch;
    {
        auto mgr = manager();
        watch = mgr;
        auto p = page(mgr);
        p->parts().backup_button->click();
        EXPECT_TRUE(p->backup_running());
    }
    // Nothing dangles: the manager is let go once the worker is done with it.
    EXPECT_EVENTUALLY(watch.expired());
}
