// The engine's own entry point and the event loop every product ends with.
#include "ui/shell/main_window.h"

#include "core/updates/background_calls.h"
#include "ui/kit/screen_fit.h"

#include <QApplication>
#include <QPointer>

#include <memory>

int launch_app(CompanyContext company, int argc, char** argv)
{
    static int app_argc = 1;
    static char app_name[] = "acctarsk";
    static char* fallback_argv[] = {app_name, nullptr};
    std::unique_ptr<QApplication> own;
    if (!qApp) {
        if (argc > 0 && argv) {
            app_argc = argc;
            own = std::make_unique<QApplication>(app_argc, argv);
        } else {
            own = std::make_unique<QApplication>(app_argc, fallback_argv);
        }
    }
    QCoreApplication::setApplicationName(QStringLiteral("AccTarsk"));
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmora"));
    screen_fit::keep_dialogs_on_screen();
    MainWindow* window = MainWindow::create<MainWindow>(std::move(company));
    window->show();
    return exec_main_windows();
}

int exec_main_windows()
{
    const int rc = QApplication::exec();
    // Calls nobody waits for (the update check) end before the windows go.
    background_calls::stop_all();
    // Windows closed on the way out delete themselves here; any left open go too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<MainWindow>> left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* mw = qobject_cast<MainWindow*>(w))
            left << mw;
    }
    for (const QPointer<MainWindow>& mw : left)
        delete mw.data();
    return rc;
}
