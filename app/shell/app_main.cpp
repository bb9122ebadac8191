#include "app/shell/app_main.h"

#include "app/pages/common/assets.h"
#include "app/shell/company_dialog.h"
#include "app/shell/main_window.h"
#include "app/shell/opening_work.h"
#include "app/models/rwa_schema.h"
#include "app/pages/users/login_dialog.h"
#include "app/services/society/society_books.h"
#include "app/services/users/auth.h"
#include "app/pages/common/theme.h"
#include "app/shell/throw_trace.h"
#include "app/pages/common/version.h"
#include "core/backup/backup_manager.h"
#include "core/books/account_tree.h"
#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/own_temp_folder.h"
#include "core/platform/paths.h"
#include "core/books/voucher_engine.h"
#include "core/updates/background_calls.h"
#include "core/updates/telemetry.h"
#include "ui/shell/main_window.h"
#include "ui/kit/screen_fit.h"
#include "core/books/companies.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcMain, "app.main")

namespace app_main {
namespace {

std::mutex g_box_mutex;
ErrorBox g_error_box;
// Set while the hook's own box is open: a handler that keeps failing (a
// timer, say) is still logged, but the boxes do not pile up.
std::atomic<bool> g_box_open{false};

void default_error_box(const QString& title, const QString& text)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
        return;
    }
    std::fprintf(stderr, "%s\n%s\n", title.toUtf8().constData(), text.toUtf8().constData());
}

void show_error_box(const QString& title, const QString& text)
{
    ErrorBox box;
    {
        std::lock_guard lock(g_box_mutex);
        box = g_error_box;
    }
    if (box)
        box(title, text);
    else
        default_error_box(title, text);
}

// The folder for the logs under `base`, created; empty when it cannot be.
QString make_folder(const QString& base)
{
    if (base.isEmpty())
        return {};
    const QString dir = QDir(base).filePath(QStringLiteral("AccTarsk"));
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        return {};
    return QDir::cleanPath(dir);
}

QString fallback_dir() { return make_folder(QDir::tempPath()); }

bool append_to(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok;
}

QString event_name(QEvent::Type type)
{
    const QMetaEnum me = QMetaEnum::fromType<QEvent::Type>();
    const char* key = me.valueToKey(int(type));
    return key ? QString::fromLatin1(key) : QString::number(int(type));
}

QString dispatch_context(const QMetaObject* meta, QEvent::Type type)
{
    return QStringLiteral("While delivering the %1 event to a %2.")
        .arg(event_name(type), meta ? QString::fromLatin1(meta->className()) : QStringLiteral("(no receiver)"));
}

void on_terminate()
{
    static std::atomic<bool> once{false};
    if (!once.exchange(true)) {
        try {
            const std::exception_ptr e = std::current_exception();
            const QString body = e ? failure_trace(e, QStringLiteral("The program ended: the failure escaped a thread."))
                                   : QStringLiteral("The program ended without an active exception.\n")
                                         + throw_trace::current_stack();
            append_log_entry(QString::fromLatin1(RUNTIME_LOG), body);
        } catch (...) {
        }
    }
    std::abort();
}

// The company's name for the sign-in dialog; empty when it cannot be read.
QString company_name_of(const Database& db, qint64 company_id)
{
    try {
        return companies::company_name(db, company_id).value_or(QString());
    } catch (const std::exception& e) {
        qCWarning(lcMain).noquote() << "company name not read:" << error_text(e);
        return {};
    }
}

bool is_company_file_failure(const std::exception& e)
{
    if (dynamic_cast<const CompanyFileError*>(&e))
        return true;
    const auto* sql = dynamic_cast<const SqliteError*>(&e);
    return sql && sql->is_file_problem();
}

// The society schema, the company's name and the sign-in on the picked
// society. None when sign-in was cancelled; a failure of the file leaves it.
std::optional<AuthSession> sign_in(const Database& db, qint64 company_id)
{
    try {
        run_opening_work(nullptr, QStringLiteral("Bringing the society's tables up to date\u2026"), db,
                         [&db] { apply_rwa_schema(db); });
    } catch (...) {
        qCCritical(lcMain).noquote() << "apply_rwa_schema (pre-login) failed:\n"
                                            + failure_trace(std::current_exception());
    }
    LoginDialog login(db, company_id, company_name_of(db, company_id));
    if (login.exec() != QDialog::Accepted || !login.session())
        return std::nullopt;
    return login.session();
}

std::unique_ptr<QSplashScreen> make_splash()
{
    const std::optional<QString> path = rwa_assets::logo_path();
    if (!path)
        return nullptr;
    const QPixmap logo(*path);
    if (logo.isNull())
        return nullptr;
    auto splash = std::make_unique<QSplashScreen>(logo.scaledToWidth(480, Qt::SmoothTransformation));
    splash->show();
    splash->showMessage(QStringLiteral("  %1  %2    Loading\u2026")
                            .arg(QString::fromUtf8(rwa_version::PRODUCT_NAME), rwa_version::version_label()),
                        Qt::AlignBottom | Qt::AlignLeft);
    QCoreApplication::processEvents();
    return splash;
}

// Once per run, before the company dialog; start-up never waits for it and
// ignores its failures.
void start_install_heartbeat() { telemetry::send_install_heartbeat(std::nullopt, app_release::version_text()); }

} // namespace

QString separator() { return QString(72, QLatin1Char('=')); }

QString log_dir()
{
    const QString appdata = qEnvironmentVariable("APPDATA");
    const QString base = appdata.isEmpty() ? QDir::homePath() : appdata;
    const QString dir = make_folder(base);
    if (dir.isEmpty())
        throw UserError(QStringLiteral("Cannot create the log folder in %1.").arg(QDir::toNativeSeparators(base)));
    return dir;
}

QString log_path(const QString& file_name)
{
    QString dir;
    try {
        dir = log_dir();
    } catch (const std::exception&) {
        dir = fallback_dir();
    }
    return dir.isEmpty() ? QString() : QDir(dir).filePath(file_name);
}

QString append_log_entry(const QString& file_name, const QString& body)
{
    QString text = separator() + QLatin1Char('\n') + redact_secrets(body);
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();

    const QString first = log_path(file_name);
    if (append_to(first, bytes))
        return first;
    // The usual folder exists but the file cannot be written: try the
    // temporary folder before giving up on files.
    const QString tmp = fallback_dir();
    const QString second = tmp.isEmpty() ? QString() : QDir(tmp).filePath(file_name);
    if (second != first && append_to(second, bytes))
        return second;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    return {};
}

QString redact_secrets(const QString& text)
{
    // A credential word (also inside a name such as smtp_password, and as a
    // quoted JSON key) followed by ":", "=" or " is " and a value, with an
    // optional auth scheme.
    static const QRegularExpression assignment(
        QStringLiteral("(?<![A-Za-z])(pass(?:word|wd|phrase)?|pwd|secret|token|api[_-]?key|access[_-]?key|"
                       "private[_-]?key|authorization|otp|pin)([\"']?\\s*(?:=|:(?!:))\\s*|\\s+is\\s+)"
                       "(?:(?:Bearer|Basic)\\s+)?(\"(?:[^\"\\\\]|\\\\.)*\"|'[^']*'|\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9._~+/=-]{6,}"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The password of scheme://user:password@host.
    static const QRegularExpression url_password(QStringLiteral("(\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s/:@]*:)[^\\s/@]+@"));
    // A PAN (five letters, four digits, a letter) and a full Aadhaar number
    // (twelve digits, first not 0 or 1, in groups of four or not) keep their
    // last four characters, as a masked print-out does.
    static const QRegularExpression pan(QStringLiteral("\\b[A-Z]{5}[0-9]([0-9]{3}[A-Z])\\b"));
    static const QRegularExpression aadhaar(
        QStringLiteral("(?<![0-9])[2-9][0-9]{3}([ -]?)[0-9]{4}\\1([0-9]{4})(?![0-9])"));
    QString out = text;
    out.replace(assignment, QStringLiteral("\\1\\2***"));
    out.replace(bearer, QStringLiteral("\\1 ***"));
    out.replace(url_password, QStringLiteral("\\1***@"));
    out.replace(aadhaar, QStringLiteral("XXXX\\1XXXX\\1\\2"));
    out.replace(pan, QStringLiteral("XXXXXX\\1"));
    return out;
}

QString failure_message(const std::exception_ptr& e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return error_text(ex);
    } catch (...) {
        return QStringLiteral("An unexpected error occurred (%1).").arg(throw_trace::exception_type(e));
    }
}

QString failure_trace(const std::exception_ptr& e, const QString& context)
{
    QString out;
    const QString thrown = throw_trace::thrown_at(e);
    if (!thrown.isEmpty()) {
        out += QStringLiteral("Call stack where it was thrown (most recent call last):\n") + thrown;
    } else {
        const QString here = throw_trace::current_stack(1);
        if (!here.isEmpty())
            out += QStringLiteral("Call stack where it was caught (most recent call last):\n") + here;
    }
    if (!context.isEmpty())
        out += context + QLatin1Char('\n');
    const QString type = throw_trace::exception_type(e);
    out += (type.isEmpty() ? QStringLiteral("exception") : type) + QStringLiteral(": ") + failure_message(e)
           + QLatin1Char('\n');
    return out;
}

void set_error_box(ErrorBox box)
{
    std::lock_guard lock(g_box_mutex);
    g_error_box = std::move(box);
}

void report_runtime_failure(const std::exception_ptr& e, const QString& context)
{
    try {
        append_log_entry(QString::fromLatin1(RUNTIME_LOG), failure_trace(e, context));
    } catch (...) {
    }
    try {
        if (g_box_open.exchange(true))
            return;
        struct Reset {
            ~Reset() { g_box_open = false; }
        } reset;
        show_error_box(QString::fromUtf8(RUNTIME_BOX_TITLE), redact_secrets(failure_message(e)) + QStringLiteral("\n\n")
                                                                 + QString::fromUtf8(RUNTIME_BOX_TAIL));
    } catch (...) {
    }
}

bool notify_guarded(QApplication* app, QObject* receiver, QEvent* event)
{
    // Read now: the receiver may be gone once the failure has unwound.
    const QMetaObject* meta = receiver ? receiver->metaObject() : nullptr;
    const QEvent::Type type = event ? event->type() : QEvent::None;
    try {
        return app->QApplication::notify(receiver, event);
    } catch (...) {
        report_runtime_failure(std::current_exception(), dispatch_context(meta, type));
    }
    return false;
}

void install_runtime_hook()
{
    static std::once_flag once;
    std::call_once(once, [] { std::set_terminate(on_terminate); });
}

void report_startup_failure(const std::exception_ptr& e)
{
    QString message;
    QString written;
    try {
        message = failure_message(e);
        const QString body = QString::fromUtf8(STARTUP_HEADLINE) + QStringLiteral("\n\n") + message
                             + QStringLiteral("\n\n") + failure_trace(e);
        written = append_log_entry(QString::fromLatin1(STARTUP_LOG), body);
    } catch (...) {
    }
    try {
        const QString where =
            written.isEmpty() ? QStringLiteral("the standard error stream") : QDir::toNativeSeparators(written);
        show_error_box(QString::fromUtf8(STARTUP_BOX_TITLE),
                       redact_secrets(message) + QStringLiteral("\n\nDetails written to:\n") + where);
    } catch (...) {
    }
}

MainWindow* open_main_window(CompanyContext company, const AuthSession& session)
{
    return MainWindow::create<RWAMainWindow>(std::move(company), session);
}

int run_startup()
{
    QCoreApplication::setApplicationName(QString::fromUtf8(rwa_version::PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(app_release::version_text());
    QCoreApplication::setOrganizationName(QString::fromLatin1(ORGANISATION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    screen_fit::keep_dialogs_on_screen();
    // Every company file opened from here on carries the society tables, and
    // its books the society's rules.
    society_books::install();

    try {
        rwa_theme::set_theme_mode(config::current_theme_mode());
    } catch (const std::exception& e) {
        qCWarning(lcMain).noquote() << "stored theme not applied:" << error_text(e);
    }
    qApp->setStyleSheet(rwa_theme::get_stylesheet());
    if (const std::optional<QString> icon = rwa_assets::icon_path())
        QApplication::setWindowIcon(QIcon(*icon));

    std::unique_ptr<QSplashScreen> splash = make_splash();
    // Whichever way start-up ends, a heartbeat still in flight is cancelled
    // and awaited before the program's libraries go.
    const auto stop_background_calls = qScopeGuard([] { background_calls::stop_all(); });
    try {
        start_install_heartbeat();
    } catch (...) {
    }

    // What backups and restores cut off by the program's end left goes before
    // any new one: unfinished sets, safety copies past the newest few, and
    // the temporary folders of runs that no longer go on.
    try {
        backup::tidy_backups_at_start(backup::Locations::standard(), paths::companies_dir());
    } catch (const std::exception& e) {
        qCWarning(lcMain).noquote() << "unfinished backups not removed:" << error_text(e);
    }
    remove_left_temp_folders();

    std::optional<Database> db;
    qint64 company_id = 0;
    std::shared_ptr<AccountTree> tree;
    // Held from the picker on, through the sign-in, by the window.
    std::shared_ptr<const CompanyHold> hold;
    std::optional<AuthSession> session;
    // A company file that fails on the way to sign-in (damaged, read-only,
    // locked, another program's) brings the picker back with a sentence.
    while (!session) {
        {
            CompanyDialog picker;
            if (splash) {
                // Once the picker is on screen the splash has done its work.
                QTimer::singleShot(0, &picker, [&splash, &picker] {
                    if (splash)
                        splash->finish(&picker);
                });
            }
            const int result = picker.exec();
            splash.reset();
            if (result != QDialog::Accepted || !picker.selected_db() || !picker.selected_cid())
                return 0;
            db = picker.selected_db();
            company_id = *picker.selected_cid();
            tree = picker.selected_tree();
            hold = picker.selected_hold();
        }
        try {
            session = sign_in(*db, company_id);
            if (!session)
                return 0;
        } catch (const std::exception& e) {
            if (!is_company_file_failure(e))
                throw;
            qCWarning(lcMain).noquote() << "society not opened:" << error_text(e);
            show_error_box(QString::fromUtf8(rwa_version::PRODUCT_NAME) + QStringLiteral(" \u2014 society not opened"),
                           error_text(e));
            db->close_all();
            db.reset();
            tree.reset();
            hold.reset();
        }
    }

    auto engine = std::make_shared<VoucherEngine>(*db, company_id, session->actor());
    QPointer<MainWindow> window = open_main_window(CompanyContext(*db, company_id, tree, engine, hold), *session);
    window->show();
    return exec_main_windows();
}

} // namespace app_main

RwaApplication::RwaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool RwaApplication::notify(QObject* receiver, QEvent* event)
{
    return app_main::notify_guarded(this, receiver, event);
}

int run_society_app(int argc, char** argv)
{
    // QApplication keeps a reference to the count for its whole life.
    static int app_argc = 0;
    app_argc = argc;
    std::unique_ptr<RwaApplication> app;
    try {
        // Engine screens read the brand when they build.
        branding::set_product_name(QString::fromUtf8(rwa_version::PRODUCT_NAME));
        if (!QCoreApplication::instance())
            app = std::make_unique<RwaApplication>(app_argc, argv);
        app_main::install_runtime_hook();
        return app_main::run_startup();
    } catch (...) {
        app_main::report_startup_failure(std::current_exception());
        return 1;
    }
}
