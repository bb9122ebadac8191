// The main window's start-up prompts, one box at a time: the setup wizard,
// the backup reminder and the update check, with the backups they lead to.
#include "ui/shell/main_window.h"

#include "core/backup/backup_manager.h"
#include "core/books/companies.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "ui/setup_wizard/wizard_frame.h"
#include "ui/shell/startup_prompts.h"
#include "ui/shell/update_check.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScopeGuard>
#include <QTimer>

namespace {

QString prompt_key(const char* name) { return QString::fromLatin1(name); }

} // namespace

void MainWindow::arm_startup_timers()
{
    const bool start = starts_startup_timers();
    const auto arm = [this, start](const char* name, int delay_ms, std::function<void()> fn) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setSingleShot(true);
        t->setInterval(delay_ms);
        connect(t, &QTimer::timeout, this, std::move(fn));
        if (start)
            t->start();
    };
    arm(startup_prompts::BACKUP_REMINDER_TIMER, startup_prompts::BACKUP_REMINDER_DELAY_MS,
        [this] { check_backup_reminder(); });
    arm(startup_prompts::SETUP_WIZARD_TIMER, startup_prompts::SETUP_WIZARD_DELAY_MS, [this] { maybe_setup_wizard(); });
    arm(startup_prompts::UPDATE_CHECK_TIMER, startup_prompts::UPDATE_CHECK_DELAY_MS, [this] { check_updates(false); });
}

QTimer* MainWindow::startup_timer(const char* name) const
{
    return findChild<QTimer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}


// ---------------------------------------------------------------------------
// Start-up prompts

QDialog* MainWindow::make_setup_wizard(const QString& company_slug)
{
    return SetupWizard::create<SetupWizard>(session(), company_slug, this);
}

std::optional<QString> MainWindow::last_backup_timestamp()
{
    const std::shared_ptr<backup::BackupManager> mgr = backup_manager();
    if (!mgr)
        return std::nullopt;
    return mgr->last_backup_timestamp();
}

std::shared_ptr<backup::BackupManager> MainWindow::backup_manager()
{
    if (!backup_manager_) {
        try {
            backup_manager_ = std::make_shared<backup::BackupManager>(company_.db.path(), company_.db.slug(), acting_user());
        } catch (const std::exception& e) {
            qInfo().noquote() << "no backup manager:" << error_text(e);
        }
    }
    return backup_manager_;
}

void MainWindow::close_company_for_restore()
{
    const QStringList busy = company_switch_.stop_workers();
    if (!busy.isEmpty())
        throw UserError(QStringLiteral("The backup cannot be restored while %1 is still running. Wait for it to "
                                       "finish, then try again. Nothing was changed.")
                            .arg(busy.join(QStringLiteral(", "))));
    // The store window holds the store file open; the restore replaces it.
    if (store_window_)
        delete store_window_.data();
    company_.db.close_all();
}

void MainWindow::reopen_after_restore()
{
    try {
        // A handle of its own: nothing of this window's connections goes along.
        CompanyContext next(Database::at_path(company_.db.path()), company_.company_id);
        switch_company(std::move(next));
    } catch (const std::exception& e) {
        // The company is closed already: a window left open on it could
        // only fail, so it closes once the user has read why.
        show_warning(QStringLiteral("Reopen Company"), error_text(e));
        close();
    }
}

void MainWindow::check_updates(bool manual) { update_check().start(manual); }

void MainWindow::set_update_button(QPushButton* button) { update_check().set_button(button); }

UpdateCheck& MainWindow::update_check()
{
    if (!update_check_) {
        update_check_ = new UpdateCheck(this);
        // The update box is a start-up box like the others: one at a time.
        update_check_->set_deferral([this](std::function<void()> fn) {
            when_no_prompt([this, fn = std::move(fn)] { show_prompt(fn); });
        });
    }
    return *update_check_;
}

namespace {

// Tells the window once when a modal box it waits for is hidden or gone.
class BoxClosedWatch : public QObject {
public:
    BoxClosedWatch(QWidget* box, std::function<void()> closed) : QObject(box), closed_(std::move(closed))
    {
        box->installEventFilter(this);
    }
    ~BoxClosedWatch() override { tell(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            tell();
        }
        return false;
    }

private:
    void tell()
    {
        if (!closed_)
            return;
        const auto closed = std::move(closed_);
        closed_ = nullptr;
        closed();
    }
    std::function<void()> closed_;
};

} // namespace

void MainWindow::when_no_prompt(std::function<void()> fn)
{
    // A box of the user's own (a run's outcome, a dialog they opened) is not
    // covered by a start-up box: it waits until that box has gone.
    QWidget* other = prompt_open() ? nullptr : QApplication::activeModalWidget();
    if (other && !foreign_box_) {
        foreign_box_ = other;
        new BoxClosedWatch(other, [self = QPointer<MainWindow>(this)] {
            if (!self)
                return;
            self->foreign_box_.clear();
            self->run_waiting_prompts();
        });
    }
    if (prompt_open() || foreign_box_)
        waiting_prompts_.push_back(std::move(fn));
    else
        fn();
}

void MainWindow::release_prompts()
{
    if (prompt_holds_ > 0 && --prompt_holds_ == 0 && !prompt_open_)
        run_waiting_prompts();
}

void MainWindow::show_prompt(const std::function<void()>& show)
{
    // A box opened from inside the open one belongs to it.
    const bool outermost = !prompt_open_;
    prompt_open_ = true;
    const auto closed = qScopeGuard([this, outermost] {
        if (!outermost)
            return;
        prompt_open_ = false;
        run_waiting_prompts();
    });
    show();
}

void MainWindow::run_waiting_prompts()
{
    // On the next turn of the loop, once the closed box has gone; each waiting
    // prompt runs in turn, and one that opens a box holds the rest until it
    // closes (its own close runs them on).
    QTimer::singleShot(0, this, [this] {
        while (!prompt_open() && !foreign_box_ && !waiting_prompts_.empty()) {
            std::function<void()> next = std::move(waiting_prompts_.front());
            waiting_prompts_.erase(waiting_prompts_.begin());
            next();
        }
    });
}

void MainWindow::build_extra_settings_cards(QVBoxLayout* /*layout*/) {}

void MainWindow::maybe_setup_wizard()
{
    if (!has_setup_wizard())
        return;
    try {
        if (startup_prompts::setup_wizard_due(prefs().get(prompt_key(startup_prompts::SETUP_WIZARD_DONE_KEY)),
                                              prefs().get(prompt_key(startup_prompts::SETUP_WIZARD_PENDING_KEY)),
                                              company_.db.slug()))
            when_no_prompt([this] { open_setup_wizard(); });
    } catch (const std::exception& e) {
        qInfo().noquote() << "setup wizard check skipped:" << error_text(e);
    }
}

void MainWindow::open_setup_wizard()
{
    if (!can(prompt_key(permissions::EDIT_SETTINGS)))
        return;
    try {
        std::unique_ptr<QDialog> wizard(make_setup_wizard(company_.db.slug()));
        if (!wizard) {
            qInfo() << "no setup wizard in this build";
            return;
        }
        // Boxes due meanwhile wait for the wizard, then show in order.
        show_prompt([this, &wizard] {
            wizard_open_ = true;
            const auto reopen = qScopeGuard([this] { wizard_open_ = false; });
            wizard->exec();
        });
        wizard.reset();
        // The wizard may have changed the theme and the navigation mode.
        reskin_chrome();
        apply_nav_mode();
    } catch (const std::exception& e) {
        qWarning().noquote() << "setup wizard error:\n" + error_text(e);
    }
}

bool MainWindow::offers_setup_wizard() const
{
    return has_setup_wizard() && can(prompt_key(permissions::EDIT_SETTINGS));
}

void MainWindow::check_backup_reminder()
{
    if (prompt_open() || QApplication::activeModalWidget()) {
        // One waiting check is enough.
        if (!reminder_waiting_) {
            reminder_waiting_ = true;
            when_no_prompt([this] {
                reminder_waiting_ = false;
                check_backup_reminder();
            });
        }
        return;
    }
    const std::optional<QString> last = last_backup_timestamp();
    // Nobody is asked to do what they may not.
    if (!last || !can(prompt_key(permissions::EDIT_ACCOUNTS)))
        return;
    const int threshold = startup_prompts::reminder_threshold_days(
        prefs().get(prompt_key(startup_prompts::BACKUP_REMINDER_DAYS_KEY)));
    // The manager's clock, so the reminder and the page agree on "today".
    const QDate today = backup_manager_ ? backup_manager_->now().date() : date_format::local_today();
    std::optional<QDate> made;
    try {
        made = companies::created_on(company_.db, company_.company_id);
    } catch (const std::exception& e) {
        qInfo().noquote() << "company's creation day not read:" << error_text(e);
    }
    if (startup_prompts::backup_reminder_due(*last, threshold, today, made))
        show_backup_reminder(startup_prompts::days_since_backup(*last, today));
}

void MainWindow::show_backup_reminder(int days_since_backup)
{
    bool back_up = false;
    show_prompt([&] {
        back_up = ask_yes_no(prompt_key(startup_prompts::BACKUP_REMINDER_TITLE),
                             startup_prompts::backup_reminder_text(days_since_backup));
    });
    if (back_up)
        show_label(prompt_key(engine_pages::BACKUP_RESTORE));
}
