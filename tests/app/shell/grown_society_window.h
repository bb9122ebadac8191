#pragma once
// The society window of a grown society's treasurer (tests/app/services/
// grown_society.h), signed in as the program signs a society user in.

#include "app/pages/billing/catch_up_dialog.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/services/grown_society.h"
#include "tests/app/shell/society_window_support.h"
#include "tests/support/eventually.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QTableView>

#include <memory>

class GrownSocietyWindowTest : public SignedInWindowTest {
protected:
    // This month's billing, which the window offers at sign-in once it has
    // read what is due (on a worker), is left for later.
    RWAMainWindow* treasurer_window(const GrownSociety& s)
    {
        auto offered = std::make_shared<bool>(false);
        when_modal<CatchUpConfirmDialog>([offered](CatchUpConfirmDialog* d) {
            *offered = true;
            d->reject();
        });
        RWAMainWindow* w =
            window_on(s.db, s.company_id, AuthSession(s.user_id, s.username, s.role, QStringLiteral("Tara Treasurer")));
        EXPECT_EVENTUALLY(*offered);
        return w;
    }
    // The window of the society's treasurer, with automatic billing off so
    // that it asks nothing about this month's billing at start.
    RWAMainWindow* quiet_treasurer_window(const GrownSociety& s)
    {
        s.billing().save_schedule({{QStringLiteral("enabled"), 0}}, s.treasurer);
        return window_on(s.db, s.company_id,
                         AuthSession(s.user_id, s.username, s.role, QStringLiteral("Tara Treasurer")));
    }
    // With ACCTARSK_TEST_SHOTS set, the window at 1366x768 in light and dark, saved there.
    static void shoot(RWAMainWindow* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("ACCTARSK_TEST_SHOTS");
        if (dir.isEmpty())
            return;
        w->resize(1366, 768);
        for (const char* mode : {"light", "dark"}) {
            w->set_theme(QString::fromLatin1(mode));
            QApplication::processEvents();
            w->grab().save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(name), QLatin1String(mode))));
        }
        w->set_theme(QStringLiteral("light"));
    }
    // A column's texts, top to bottom.
    static QStringList column(const QTableView* t, int col)
    {
        QStringList out;
        for (int r = 0; r < t->model()->rowCount(); ++r)
            out << t->model()->index(r, col).data().toString();
        return out;
    }
};
