// The version of the society program, as its window, its Settings card, its
// update box and its support bundle show and send it, for a signed-in user.

#include "tests/app/acting_users.h"
#include "tests/app/shell/society_window_support.h"

#include "app/services/portal/cloud_sync.h"
#include "app/services/portal/diagnostics.h"
#include "core/updates/updater.h"
#include "tests/support/eventually.h"
#include "ui/settings/settings_page.h"
#include "ui/shell/update_check.h"

#include <QLabel>
#include <QMessageBox>

class SocietyVersionTest : public SignedInWindowTest {};

// One version text wherever the program shows or sends its version: title,
// sidebar, the Settings Updates card, the update box, the support bundle.
TEST_F(SocietyVersionTest, ReadsTheSameEverywhere)
{
    RWAMainWindow* w = window_for("admin");
    const QString version = QStringLiteral("1.3 (build 40)");
    EXPECT_EQ(app_release::version_text(), version);
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("RWA Qelvo ") + version + QStringLiteral("  \u2014  ")))
        << w->windowTitle().toStdString();
    EXPECT_TRUE(w->version_label()->text().startsWith(QStringLiteral("RWA Qelvo ") + version + QStringLiteral("  |")));
    auto* settings = qobject_cast<SettingsPage*>(w->page_widget(QStringLiteral("Settings")));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->parts().version_label->text(), QStringLiteral("You're on version ") + version + QLatin1Char('.'));

    QString box;
    UpdateCheck::Seams seams;
    seams.check = [](const CancelToken&) -> std::optional<updater::UpdateInfo> {
        updater::UpdateInfo info;
        info.update = true;
        info.current = app_release::current_release();
        info.latest = QStringLiteral("1.4");
        return info;
    };
    seams.ask = [&box](QMessageBox& b) -> QAbstractButton* {
        box = b.text();
        return nullptr;
    };
    w->update_check().set_seams(seams);
    w->check_updates(true);
    ASSERT_EVENTUALLY(!box.isEmpty());
    EXPECT_EQ(box, QStringLiteral("A new version (1.4) is available.\nYou're on ") + version + QLatin1Char('.'));

    CloudSyncService sync(test_session(w->db(), w->company_id()));
    const diagnostics::DiagBundle bundle = diagnostics::build_bundle(sync);
    ASSERT_FALSE(bundle.empty());
    EXPECT_EQ(bundle.front().first, QStringLiteral("app_version"));
    EXPECT_EQ(bundle.front().second.toString(), version);
}

