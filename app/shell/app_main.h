#pragma once
// The society program's start-up: the application object with its runtime
// error hook, the start-up and runtime logs, and the sequence from the splash
// screen through the society picker and sign-in to the main window.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

class AuthSession;
class MainWindow;
struct CompanyContext;

// Every exception that escapes an event handler or slot (also inside the
// modal loops of dialogs) is written to the runtime log and shown, and the
// program carries on.
class RwaApplication : public QApplication {
    Q_OBJECT
public:
    RwaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

namespace app_main {

inline constexpr char STARTUP_LOG[] = "rwatarsk_startup.log";
inline constexpr char RUNTIME_LOG[] = "rwatarsk_runtime.log";
inline constexpr char ORGANISATION[] = "Pelmora";
inline constexpr char RUNTIME_BOX_TITLE[] = "RWA Qelvo \u2014 something went wrong";
inline constexpr char RUNTIME_BOX_TAIL[] = "The app stayed open. Details were saved to the log so this can be fixed.";
inline constexpr char STARTUP_BOX_TITLE[] = "RWA Qelvo \u2014 startup failed";
inline constexpr char STARTUP_HEADLINE[] = "RWA Qelvo failed to launch.";

// 72 "=" characters: the first line of every log entry.
QString separator();

// The folder of both logs: "AccTarsk" in APPDATA when it is set and not
// empty, else in the home folder; created. Throws UserError when it cannot be.
QString log_dir();
// Where a log actually goes: the file in log_dir(), or in "AccTarsk" under
// the temporary folder when the first cannot be created; empty when neither
// can (the entry then goes to the standard error stream).
QString log_path(const QString& file_name);

// Appends one entry (separator, body, one more line break) in one write. The
// body is cleared of secrets first. Returns the file written, or empty when
// the entry could only go to the standard error stream.
QString append_log_entry(const QString& file_name, const QString& body);

// Masks the values that follow password, token, secret, key and similar
// words, so a log never carries a credential that an error message quoted.
QString redact_secrets(const QString& text);

// The failure's trace as the logs hold it: where it was thrown (outermost
// call first), the dispatch it escaped from when there is one, then its type
// and message. Ends with a line break.
QString failure_trace(const std::exception_ptr& e, const QString& context = {});
// The failure's own message ("" for one without any).
QString failure_message(const std::exception_ptr& e);

// How the two error boxes are shown: (title, text). Tests replace it so that
// nothing blocks; pass an empty function to restore the message box.
using ErrorBox = std::function<void(const QString& title, const QString& text)>;
void set_error_box(ErrorBox box);

// The runtime hook for one failure: logs it to the runtime log and shows the
// box (unless a box of the hook is already open), never throws.
void report_runtime_failure(const std::exception_ptr& e, const QString& context = {});
// QApplication::notify of `app` with the runtime hook around it.
bool notify_guarded(QApplication* app, QObject* receiver, QEvent* event);
// A terminate handler that logs the failure that ends the program (a thread
// that let an exception escape) before aborting. Idempotent.
void install_runtime_hook();

// A failure that ended start-up: appended to the start-up log and shown in
// the start-up box. Never throws.
void report_startup_failure(const std::exception_ptr& e);

// The society main window for the signed-in user, built (not yet shown).
MainWindow* open_main_window(CompanyContext company, const AuthSession& session);

// Start-up from the application identity on, with an application object in
// place: theme, splash, society picker, sign-in, window, event loop. Returns
// the exit code; failures leave it.
int run_startup();

} // namespace app_main

// The whole program: brand, application object, runtime hook, start-up and
// the event loop. A failure that ends start-up goes to the start-up log and
// box and gives 1; a cancel in the picker or the sign-in gives 0.
int run_society_app(int argc, char** argv);
