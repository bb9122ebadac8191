#pragma once
// Shared pieces of the main-window tests: a company to open and the windows
// still alive.

#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "core/platform/company_slug.h"
#include "core/platform/user_prefs.h"
#include "ui/shell/main_window.h"
#include "ui/shell/startup_prompts.h"
#include "tests/support/test_env.h"
#include "ui/shell/nav_launcher.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QImage>

// A company of that name in its own file (slug from the name), with the
// default chart when asked.
inline CompanyContext new_company_context(const QString& name, bool with_chart)
{
    const Database db(slug_from_name(name));
    Transaction tx(db);
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO companies (name) VALUES (?)"), {name}).lastrowid();
    tx.commit();
    if (with_chart)
        AccountTree(db, id).seed_defaults();
    return CompanyContext(db, id);
}

// Dates the company's row `days` back: a company never backed up is
// reminded of it only once it is as old as the reminder's threshold.
inline void age_company(const Database& db, qint64 company_id, int days = 30)
{
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE companies SET created_at = datetime('now', ?) WHERE id = ?"),
               {QStringLiteral("-%1 days").arg(days), company_id});
    tx.commit();
}

// Keeps the start-up prompts (first-run wizard, backup reminder) from opening
// a modal box on their timers: a test slowed past their delay would wait on
// it for ever.
inline void keep_startup_prompts_away()
{
    prefs().set(QString::fromLatin1(startup_prompts::SETUP_WIZARD_DONE_KEY), true);
    prefs().set(QString::fromLatin1(startup_prompts::BACKUP_REMINDER_DAYS_KEY), 0); // "Don't remind me"
}

// Main windows not yet deleted, once pending deletions have run.
inline QList<MainWindow*> live_main_windows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<MainWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* mw = qobject_cast<MainWindow*>(w))
            out << mw;
    }
    return out;
}

// Light mode and no application stylesheet at the start and the end of each
// test; the windows a test leaves are deleted.
class MainWindowTestBase : public TempEnvTest {
protected:
    void SetUp() override
    {
        theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
    }
    void TearDown() override
    {
        for (MainWindow* w : live_main_windows())
            delete w;
        theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
    }
};

// The window grabbed with its launcher open, and the colour the launcher's
// panel shows beside its body, near the bottom left.
struct LauncherShot {
    NavLauncher* launcher = nullptr;
    QImage image;
    QColor panel;
};
inline LauncherShot grab_open_launcher(MainWindow& w)
{
    w.open_launcher();
    QApplication::processEvents();
    LauncherShot out;
    out.launcher = dynamic_cast<NavLauncher*>(w.ensure_launcher());
    out.image = w.grab().toImage();
    if (out.launcher) {
        const QRect panel = out.launcher->panel()->geometry();
        out.panel = out.image.pixelColor(out.launcher->mapTo(&w, QPoint(panel.left() + 10, panel.bottom() - 30)));
    }
    return out;
}
