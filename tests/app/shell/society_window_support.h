#pragma once
// The society window for a signed-in user of a given role, on a fresh
// company file; the windows a test leaves are deleted.

#include "app/services/society/society_books.h"
#include "app/shell/main_window.h"
#include "core/books/voucher_engine.h"
#include "core/platform/app_release.h"
#include "core/platform/user_prefs.h"
#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/shell/startup_prompts.h"

#include <gtest/gtest.h>

#include <functional>

class SignedInWindowTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        keep_startup_prompts_away();
        qputenv(app_release::PRODUCT_ENV, "rwatarsk");
    }
    void TearDown() override
    {
        for (MainWindow* w : live_main_windows())
            delete w;
        qunsetenv(app_release::PRODUCT_ENV);
    }

    // A shown window for a society user of that role, kept where the society
    // keeps its users (the books' own users table stays empty) and posting
    // through an engine acting for them, as the program opens it; `prepare`
    // adds to the company before the window opens.
    RWAMainWindow* window_for(const char* role, const std::function<void(const CompanyContext&)>& prepare = {})
    {
        CompanyContext company = new_company_context(QStringLiteral("Green Park"), true);
        Transaction tx(company.db);
        const qint64 uid = tx.execute(QStringLiteral("INSERT INTO rwa_users (company_id, username, password_hash, role, "
                                                     "full_name) VALUES (?, 'asha', 'x', ?, 'Asha Rao')"),
                                      {company.company_id, QString::fromLatin1(role)})
                               .lastrowid();
        tx.commit();
        if (prepare)
            prepare(company);
        return window_on(company.db, company.company_id,
                         AuthSession(uid, QStringLiteral("asha"), QString::fromLatin1(role), QStringLiteral("Asha Rao")));
    }

    // The shown window of a society user already kept in the company file
    // (a grown society's treasurer).
    RWAMainWindow* window_on(const Database& db, qint64 company_id, const AuthSession& session)
    {
        auto* w = MainWindow::create<RWAMainWindow>(
            CompanyContext(db, company_id, {},
                           std::make_shared<VoucherEngine>(db, company_id, session.actor())),
            session);
        show_and_wait(w);
        return w;
    }

    // For a look at a screen: with ACCTARSK_TEST_SHOTS set, the window at
    // 1366x768 in light and dark, saved there as <name>_light.png and
    // <name>_dark.png; the light theme stays afterwards.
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
};
