#pragma once
// The "Backup & Restore" screen: a backup into the default folder or a chosen
// one (copied on a worker), the restore of a chosen set after a confirmation
// (prepared on a worker, put in place on the GUI thread),
// and the company's backup history with a door to each set's folder.
//
// The page holds no data of its own: everything goes through the company's
// BackupManager, shared with the main window. A restore closes the company
// and reopens it through the window's hooks.

#include "core/backup/backup_manager.h"
#include "core/books/company_session.h"
#include "core/platform/cancel_token.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"
#include "ui/kit/record_table.h"

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

// The display text of a byte count: "1023 B", "1.5 KB", "5120.0 MB".
QString fmt_size(qint64 n);

// Makes one backup set on a worker thread; the page gets the outcome on the
// GUI thread and logs it there. Holds the manager, so a page that goes first
// leaves it nothing dangling.
class BackupThread : public QObject {
    Q_OBJECT
public:
    BackupThread(std::shared_ptr<const backup::BackupManager> mgr, QString dest_dir = QString());
    void set_cancel_token(const CancelToken& token) { token_ = token; }
    // The thread body: one copy, then backupDone or backupFailed, then over.
    void run();

Q_SIGNALS:
    void backupDone(const backup::BackupSet& set);
    void backupFailed(const QString& message);
    void over();

private:
    std::shared_ptr<const backup::BackupManager> mgr_;
    QString dest_dir_;
    CancelToken token_;
};

class BackupRestorePage : public ScreenPage {
    Q_OBJECT
public:
    // `mgr`: the window's backup manager for the session's company file.
    BackupRestorePage(const CompanySession& session, std::shared_ptr<backup::BackupManager> mgr,
                      QWidget* parent = nullptr);

    // How the page closes the company before a restore (throws UserError to
    // refuse) and reopens it after one; the window sets both.
    void set_restore_hooks(std::function<void()> close_company, std::function<void()> reopen_company);

    void refresh() override;
    bool loads_when_built() const override { return true; }

    void do_backup();
    void do_backup_saveas();
    void do_restore();
    void open_folder(const QString& folder);
    void start_backup(const QString& dest_dir);
    // A backup or a restore is under way.
    bool backup_running() const { return running_; }

    // The page's widgets, for tests to read and press.
    struct Parts {
        QLabel* last_label = nullptr;
        QLabel* status_label = nullptr;
        // Where a restore's safety copies go and how many are kept.
        QLabel* safety_label = nullptr;
        QPushButton* backup_button = nullptr;
        QPushButton* saveas_button = nullptr;
        QPushButton* restore_button = nullptr;
        // The history, "Open Folder" painted in each row (record_table::RowActions).
        RecordTable* table = nullptr;
    };
    const Parts& parts() const { return ui_; }

Q_SIGNALS:
    // A backup run ended and the page took in its outcome (tests wait on it).
    void backupRunEnded();
    // A restore run ended, put in place or not (tests wait on it).
    void restoreRunEnded();

protected:
    // Dialogs, one place each so tests can answer them.
    virtual QString choose_folder();
    virtual QString choose_restore_file();
    virtual bool confirm_restore(const QString& path);
    virtual void show_box(QMessageBox::Icon icon, const QString& title, const QString& text);
    virtual bool open_in_file_manager(const QString& folder);

private:
    void build();
    void refresh_table();
    void set_status(const QString& msg);
    void set_running(bool running);
    void on_backup_done(const backup::BackupSet& set, bool default_folder);
    void on_backup_error(const QString& msg);
    void on_restore_prepared(JobOutcome<backup::PreparedRestore>& outcome);
    static QString primary_btn_css();
    // A transparent button outlined in its text's colour or another, with
    // its own hover rule.
    static QString outline_btn_css(const char* text_key, const char* border_key, const QString& hover);
    static QString secondary_btn_css();
    static QString danger_btn_css();
    static QString link_btn_css();

    // A history row as shown: the set's entry, its file's name, the folder
    // it lies in and whether the file is still there.
    struct HistoryRow {
        backup::BackupEntry entry;
        QString file_name;
        QString folder;
        bool exists = false;
    };

    std::shared_ptr<backup::BackupManager> mgr_;
    qint64 company_id_ = 0;
    QVector<HistoryRow> history_;
    std::function<void()> close_company_;
    std::function<void()> reopen_company_;
    Job job_;
    bool running_ = false;
    // Restored: the buttons stay off until the window reopens the company.
    bool reopening_ = false;

    Parts ui_;
};
