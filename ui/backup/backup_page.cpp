/*
 * Builds the backup page and runs backups and restores as background jobs, one at a time. A backup
 * goes from start_backup to a BackupThread, whose signals lead to on_backup_done, where the
 * finished set is logged, or to on_backup_error. A restore is prepared by a worker and completed
 * in on_restore_prepared on the page's thread. running_ blocks a second job and, through
 * set_running, switches the buttons, while history_ holds the rows that the table's folder action
 * looks up. The hooks from set_restore_hooks have to be set before a restore if the company is to
 * be closed and reopened.
 */
#include "ui/backup/backup_page.h"

#include "core/backup/sqlite_copy.h"
#include "core/platform/errors.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table_actions.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Turns an ISO stamp into display text and returns unreadable text unchanged. If the full text
// does not parse, it is cut to 23 characters, which is a date and time with milliseconds:
// "2024-03-05T14:07:09.123456" becomes "2024-03-05T14:07:09.123" and shows as "05 Mar 2024
// 14:07". The C locale keeps month names English on every system.
QString shown_time(const QString& timestamp)
{
    QDateTime dt = QDateTime::fromString(timestamp.trimmed(), Qt::ISODateWithMs);
    if (!dt.isValid() && timestamp.size() > 23)
        dt = QDateTime::fromString(timestamp.trimmed().left(23), Qt::ISODateWithMs);
    return dt.isValid() ? QLocale::c().toString(dt, QStringLiteral("dd MMM yyyy  HH:mm")) : timestamp;
}


} // namespace

// Uses steps of 1024 and one decimal above bytes: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1048576 gives "1.0 MB". MB is the largest unit, so 5 GB reads "5120.0 MB".
QString fmt_size(qint64 n)
{
    if (n < 1024)
        return QStringLiteral("%1 B").arg(n);
    if (n < 1048576)
        return QStringLiteral("%1 KB").arg(double(n) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(n) / 1048576.0, 0, 'f', 1);
}

// ---------------------------------------------------------------- worker

BackupThread::BackupThread(std::shared_ptr<const backup::BackupManager> mgr, QString dest_dir)
    : mgr_(std::move(mgr)), dest_dir_(std::move(dest_dir))
{
}

// Runs on the worker thread and reports only through signals. A finished copy sends backupDone, an
// error sends backupFailed and a cancelled copy sends neither.
void BackupThread::run()
{
    try {
        // The token has to be set before the thread starts; start_backup does that. An empty
        // dest_dir_ stands for the default folder.
        const backup::BackupSet set = mgr_->make_copy(dest_dir_, token_);
        Q_EMIT backupDone(set);
    } catch (const backup::CopyCancelled&) {
        // Nobody waits for a cancelled copy; it left nothing behind.
    } catch (const std::exception& e) {
        Q_EMIT backupFailed(error_text(e));
    }
    // Sent after a cancelled copy too, so the end of the job can be noticed without a result
    // signal.
    Q_EMIT over();
}

// ---------------------------------------------------------------- page

BackupRestorePage::BackupRestorePage(const CompanySession& session, std::shared_ptr<backup::BackupManager> mgr,
                                     QWidget* parent)
    : ScreenPage(parent), mgr_(std::move(mgr)), company_id_(session.company_id)
{
    // build reads the manager for its labels and buttons, so mgr_ must already be set and must not
    // be null.
    build();
}

// Either hook may be empty. Without a reopen hook, a finished restore simply gives the buttons
// back.
void BackupRestorePage::set_restore_hooks(std::function<void()> close_company, std::function<void()> reopen_company)
{
    close_company_ = std::move(close_company);
    reopen_company_ = std::move(reopen_company);
}

QString BackupRestorePage::primary_btn_css()
{
    return QStringLiteral("QPushButton { background-color: %1; color: #000; border: none; border-radius: 6px;"
                          " padding: 0px 16px; font-size: 12px; font-weight: bold; }"
                          " QPushButton:hover { background-color: %2; }"
                          " QPushButton:disabled { background-color: %3; color: #555; }")
        .arg(theme::at("accent"), theme::at("accent_hover"), theme::at("text_dim"));
}

// hover holds declarations only, as the braces are added here. All values go in through one arg
// call, which fills the places in a single pass, so a percent sign inside hover is not taken for
// another placeholder.
QString BackupRestorePage::outline_btn_css(const char* text_key, const char* border_key, const QString& hover)
{
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 6px;"
                          " padding: 0px 16px; font-size: 12px; }"
                          " QPushButton:hover { %3 }"
                          " QPushButton:disabled { color: %4; border-color: %4; }")
        .arg(theme::at(text_key), theme::at(border_key), hover, theme::at("text_dim"));
}

QString BackupRestorePage::secondary_btn_css()
{
    return outline_btn_css("text_secondary", "border", QStringLiteral("border-color: %1; color: %1;").arg(theme::at("accent")));
}

QString BackupRestorePage::danger_btn_css()
{
    return outline_btn_css("danger", "danger", QStringLiteral("background-color: %1;").arg(theme::at("danger_dim")));
}

QString BackupRestorePage::link_btn_css()
{
    return QStringLiteral("QPushButton { background: transparent; border: none; color: %1; font-size: 11px;"
                          " text-decoration: underline; padding: 0px 4px; min-width: 0px; }"
                          " QPushButton:hover { color: %2; }"
                          " QPushButton:disabled { color: %3; }")
        .arg(theme::at("accent"), theme::at("accent_hover"), theme::at("text_dim"));
}

// Called once, from the constructor. Widgets are created without a parent and get one, and with it
// an owner, when their layout is attached to the page. The two calls at the end need the buttons
// and the table, so they have to stay last.
void BackupRestorePage::build()
{
    QVBoxLayout* root = page_parts::titled_column(this, QStringLiteral("Backup & Restore"),
                                                  QStringLiteral("Keep your data safe. Backups are stored locally."),
                                                  QMargins(32, 24, 32, 24), 20);

    QVBoxLayout* card_layout = page_parts::card_column(root, QMargins(20, 16, 20, 16), 12);

    auto* last_row = new QHBoxLayout;
    last_row->addWidget(new QLabel(QStringLiteral("Last backup:")));
    ui_.last_label = new QLabel(mgr_->last_backup_display());
    ui_.last_label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::at("accent")));
    last_row->addWidget(ui_.last_label);
    last_row->addStretch();
    card_layout->addLayout(last_row);

    auto* status_row = new QHBoxLayout;
    ui_.status_label = new QLabel;
    // Status text includes file names; plain text keeps characters such as "<" from being read as
    // markup.
    ui_.status_label->setTextFormat(Qt::PlainText);
    ui_.status_label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme::at("text_dim")));
    status_row->addWidget(ui_.status_label, 1);
    card_layout->addLayout(status_row);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Adds each button to the row as it is made, so the order of the calls is the order on screen.
    const auto button = [&](const QString& text, const QString& css) {
        auto* b = new QPushButton(text);
        b->setFixedHeight(34);
        b->setStyleSheet(css);
        buttons->addWidget(b);
        return b;
    };
    ui_.backup_button = button(QStringLiteral("  \U0001F4BE  Backup Now"), primary_btn_css());
    ui_.saveas_button = button(QStringLiteral("  \U0001F4C2  Backup to\u2026"), secondary_btn_css());
    ui_.restore_button = button(QStringLiteral("  \u21A9  Restore from file\u2026"), danger_btn_css());
    buttons->addStretch();
    card_layout->addLayout(buttons);

    // The count comes from the constant, so this sentence changes along with it.
    ui_.safety_label = new QLabel(QStringLiteral("Before each restore a safety copy of the company is made in %1; the "
                                                 "newest %2 are kept and older ones are removed.")
                                      .arg(QDir::toNativeSeparators(mgr_->locations().safety_dir()))
                                      .arg(backup::SAFETY_COPIES_KEPT));
    ui_.safety_label->setTextFormat(Qt::PlainText);
    ui_.safety_label->setWordWrap(true);
    ui_.safety_label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme::at("text_dim")));
    card_layout->addWidget(ui_.safety_label);
    connect(ui_.backup_button, &QPushButton::clicked, this, &BackupRestorePage::do_backup);
    connect(ui_.saveas_button, &QPushButton::clicked, this, &BackupRestorePage::do_backup_saveas);
    connect(ui_.restore_button, &QPushButton::clicked, this, &BackupRestorePage::do_restore);

    auto* caption = new QLabel(QStringLiteral("Backup History"));
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: bold;").arg(theme::at("text_secondary")));
    root->addWidget(caption);

    ui_.table = new RecordTable({QStringLiteral("Date & Time"), QStringLiteral("File"), QStringLiteral("Size"),
                              QStringLiteral("Location"), QString()});
    // This call sets the mode of every column, so the Stretch for column 3 has to come after it.
    // The last column's own stretching is turned off so that it does not compete for the space.
    ui_.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui_.table->horizontalHeader()->setStretchLastSection(false);
    // Size a little wider than its text needs with the application's cell padding.
    const int widths[] = {160, 220, 96, 300, 110};
    // The 300 for column 3 is only a starting width, as Stretch takes over below.
    for (int i = 0; i < 5; ++i)
        ui_.table->setColumnWidth(i, widths[i]);
    // The folder takes the room left, so the table spans the page.
    ui_.table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    ui_.table->verticalHeader()->setVisible(false);
    ui_.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.table->setAlternatingRowColors(true);
    ui_.table->setWordWrap(false);
    ui_.table->setStyleSheet(QStringLiteral("QTableView { background-color: %1; alternate-background-color: %2;"
                                         " gridline-color: %3; color: %4; border: none; }"
                                         " QHeaderView::section { background-color: %2; color: %5; padding: 6px;"
                                         " border: none; font-size: 11px; }")
                              .arg(theme::at("bg_card"), theme::at("bg_input"), theme::at("border"), theme::at("text_primary"), theme::at("text_secondary")));
    // The set's folder, for a set whose file is still there.
    new record_table::RowActions(
        ui_.table, 4,
        {{QStringLiteral("Open Folder"), {},
          [this](int i, const QPoint&) {
              // i is used as an index into history_, which must therefore hold the same rows as
              // the table was last given. The folder is copied out because open_folder may show a
              // box, and a refresh during that box would replace history_.
              const QString folder = history_.at(i).folder;
              open_folder(folder);
          },
          [this](int i) { return history_.at(i).exists; }}},
        link_btn_css(), 4, 24);
    root->addWidget(ui_.table, 1);

    // Sets the buttons from what the manager allows, before any job has run.
    set_running(false);
    refresh_table();
}

void BackupRestorePage::refresh()
{
    ui_.last_label->setText(mgr_->last_backup_display());
    refresh_table();
}

// Rebuilds the table from the manager's list and looks on disk for each entry. An entry whose file
// is gone stays listed, but its location reads "(file missing)" and its folder action is not
// offered.
void BackupRestorePage::refresh_table()
{
    QVector<HistoryRow> rows;
    for (const backup::BackupEntry& e : mgr_->list_backups()) {
        const QFileInfo file(e.path);
        // isFile also turns down a folder that has the recorded name.
        rows.append({e, file.fileName(), QDir::toNativeSeparators(file.absolutePath()),
                     !e.path.isEmpty() && file.isFile()});
    }
    // Replaced before the table is filled, so row actions evaluated during filling already see the
    // new rows.
    history_ = rows;
    // Stamp and size sort by value; the cells show them for reading.
    ui_.table->show_rows(
        record_table::RowsOf<HistoryRow>(rows)
            .date_shown([](const HistoryRow& r) { return r.entry.timestamp; },
                        [](const HistoryRow& r) { return shown_time(r.entry.timestamp); })
            .text([](const HistoryRow& r) { return r.file_name; })
            .number([](const HistoryRow& r) { return double(r.entry.size_bytes); },
                    [](const HistoryRow& r) { return fmt_size(r.entry.size_bytes); })
            .text([](const HistoryRow& r) { return r.exists ? r.folder : QStringLiteral("(file missing)"); }));
    // A set is known by its whole file name (stamp and "_2" included).
    ui_.table->resizeColumnToContents(1);
    table_utils::make_sortable(ui_.table);
}

void BackupRestorePage::set_status(const QString& msg) { ui_.status_label->setText(msg); }

// A button is enabled only when no job runs and the manager permits its action. The permissions
// are asked for again on each call, so a change in them shows at the next one.
void BackupRestorePage::set_running(bool running)
{
    running_ = running;
    ui_.backup_button->setEnabled(!running && mgr_->can_backup());
    ui_.saveas_button->setEnabled(!running && mgr_->can_backup());
    ui_.restore_button->setEnabled(!running && mgr_->can_restore());
}

// The empty string selects the default folder.
void BackupRestorePage::do_backup() { start_backup(QString()); }

void BackupRestorePage::do_backup_saveas()
{
    if (running_)
        return;
    const QString dir = choose_folder();
    // A cancelled dialog gives an empty string. It must stop here, because start_backup would take
    // it as the default folder and make a copy nobody asked for.
    if (dir.isEmpty())
        return;
    start_backup(dir);
}

void BackupRestorePage::start_backup(const QString& dest_dir)
{
    // One run at a time: the buttons are off while one runs.
    if (running_ || !mgr_->can_backup())
        return;
    set_running(true);
    set_status(QString::fromUtf8("Creating backup\u2026"));
    // Worked out now and captured by value, since dest_dir is a reference that may no longer be
    // valid when the result arrives.
    const bool default_folder = dest_dir.isEmpty();
    auto* worker = new BackupThread(mgr_, dest_dir);
    // Placing the worker does not start it. The token and the handlers below are attached first,
    // so that no signal can be sent before someone listens; job_.start() comes last.
    job_ = JobRunner::of(this)->place(worker, QStringLiteral("the backup"), &BackupThread::run, &BackupThread::over);
    worker->set_cancel_token(job_.token());
    JobRunner::deliver(job_, worker, &BackupThread::backupDone, this,
                       [this, default_folder](const backup::BackupSet& set) { on_backup_done(set, default_folder); });
    JobRunner::deliver(job_, worker, &BackupThread::backupFailed, this,
                       [this](const QString& msg) { on_backup_error(msg); });
    // Covers an end without a result, such as a cancelled copy, where running_ is still true.
    // After a result the handlers have already cleared it.
    JobRunner::when_over(job_, this, [this] {
        if (running_)
            set_running(false);
        Q_EMIT backupRunEnded();
    });
    job_.start();
}

// The copy exists by now but still has to be logged. If record throws, the user is told that the
// backup failed, and label and table are read again to show what the manager holds.
void BackupRestorePage::on_backup_done(const backup::BackupSet& set, bool default_folder)
{
    set_running(false);
    try {
        // The log is changed on this thread only.
        mgr_->record(set, default_folder);
    } catch (const std::exception& e) {
        set_status(QString());
        refresh();
        show_box(QMessageBox::Critical, QStringLiteral("Backup Failed"), error_text(e));
        return;
    }
    ui_.last_label->setText(mgr_->last_backup_display());
    // Shows the name without its folder: "/data/copies/firm_1.db" gives "Saved: firm_1.db".
    set_status(QStringLiteral("Saved: ") + QFileInfo(set.db_file).fileName());
    refresh_table();
}

void BackupRestorePage::on_backup_error(const QString& msg)
{
    // Buttons and status are reset before the box, because show_box does not return until the user
    // closes it.
    set_running(false);
    set_status(QString());
    show_box(QMessageBox::Critical, QStringLiteral("Backup Failed"), msg);
}

// Leaving either dialog without agreeing changes nothing, as the page is marked as running only
// after the confirmation.
void BackupRestorePage::do_restore()
{
    if (running_ || !mgr_->can_restore())
        return;
    const QString path = choose_restore_file();
    if (path.isEmpty() || !confirm_restore(path))
        return;
    set_running(true);
    set_status(QString::fromUtf8("Restoring\u2026"));
    // Checks, safety copy and the new files take seconds on a large company:
    // a worker does them; closing, the swap and the reopen stay on this thread.
    std::shared_ptr<const backup::BackupManager> mgr = mgr_;
    // The worker's function captures the manager and the path by value and not the page. Its
    // shared pointer keeps the manager alive while it runs, and const limits it to calls that do
    // not change the manager.
    job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the restore"),
        [mgr, path](const CancelToken& token) { return mgr->prepare_restore(path, token); },
        [this](JobOutcome<backup::PreparedRestore> outcome) { on_restore_prepared(outcome); });
    JobRunner::when_over(job_, this, [this] {
        // After a successful restore the buttons stay off until the queued reopen. Without the
        // reopening_ test, the end of the job would enable them while the company is closed.
        if (running_ && !reopening_)
            set_running(false);
        Q_EMIT restoreRunEnded();
    });
}

// Completes the restore once the preparation is over. The reopen is queued with a zero delay on
// the window, so it runs after this function has returned and is dropped if the window is
// destroyed first.
void BackupRestorePage::on_restore_prepared(JobOutcome<backup::PreparedRestore>& outcome)
{
    QString safety;
    try {
        // Throwing here sends a failed preparation through the same handler as a failure in
        // complete_restore.
        if (!outcome.ok())
            throw UserError(outcome.error);
        backup::RestoreHooks hooks;
        // Only closing is passed on. The reopen hook is held back so that the user sees the result
        // first.
        hooks.close_company = close_company_;
        safety = mgr_->complete_restore(*outcome.value, company_id_, hooks);
    } catch (const std::exception& e) {
        set_running(false);
        set_status(QString());
        show_box(QMessageBox::Critical, QStringLiteral("Restore Failed"), error_text(e));
        return;
    }
    // The company is closed: nothing more starts here before the reopen.
    reopening_ = bool(reopen_company_);
    set_status(QString());
    // The box runs an event loop in which the job's end handler may be called, so reopening_ has
    // to be set before it opens.
    show_box(QMessageBox::Information, QStringLiteral("Restore Complete"),
             QStringLiteral("Database restored successfully.\n\nSafety copy saved to:\n") + QDir::toNativeSeparators(safety)
                 + QStringLiteral("\n\nThe company will now be reopened."));
    // The reopen replaces the window this page lives in: after this call.
    if (reopen_company_)
        QTimer::singleShot(0, parentWidget() ? window() : static_cast<QWidget*>(this), reopen_company_);
}

// Tells the user when the desktop refuses the request and names the folder, so it can be opened by
// hand.
void BackupRestorePage::open_folder(const QString& folder)
{
    if (!open_in_file_manager(folder))
        show_box(QMessageBox::Warning, QStringLiteral("Cannot Open Folder"),
                 QStringLiteral("The folder %1 could not be opened.").arg(folder));
}

// Returns an empty string when the user cancels; do_backup_saveas relies on that.
QString BackupRestorePage::choose_folder()
{
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select Backup Destination"), QDir::homePath());
}

QString BackupRestorePage::choose_restore_file()
{
    // Backups made here are where the user looks first.
    const QString backups = mgr_->locations().default_dir();
    // Starts in the home folder when the default backup folder does not exist. The second filter
    // lets any file be picked, so the name says nothing about the content, which is left to the
    // preparation step.
    return QFileDialog::getOpenFileName(this, QStringLiteral("Select Backup File"),
                                        QFileInfo(backups).isDir() ? backups : QDir::homePath(),
                                        QStringLiteral("SQLite Database (*.db);;All Files (*)"));
}

// Returns true only for an explicit Yes. No is the default button, so pressing Enter straight away
// leaves the database as it is.
bool BackupRestorePage::confirm_restore(const QString& path)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm Restore"),
                    QStringLiteral("This will replace the current database with:\n") + path
                        + QStringLiteral("\n\nA safety copy of the current database will be made first.\n\n"
                                         "The company will be closed and reopened after the restore.\n\nContinue?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Blocks until the box is closed. Messages may contain paths and error text, so plain text is
// forced instead of letting Qt detect markup.
void BackupRestorePage::show_box(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool BackupRestorePage::open_in_file_manager(const QString& folder)
{
    // fromLocalFile builds a proper file URL, so a "#" or a space in the folder name stays part of
    // the path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
