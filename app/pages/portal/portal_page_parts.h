#pragma once
// Pieces shared by the pages that show what the residents' portal holds
// (join link, verification, profile requests).

#include "core/books/company_session.h"
#include "app/pages/common/widgets_fwd.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/users/settings.h"
#include "core/platform/actor.h"
#include "ui/kit/page.h"

#include <QList>
#include <QString>

#include <optional>

namespace portal_ui {

// The live theme's colour for `key`, or `fallback` when it has none.
QString theme_colour(const char* key, const QString& fallback = QString());
// A framed card's own look: the hover background, rounded, padded.
QString card_style();
// A flat "Refresh" button at the bottom right of the page's column.
QPushButton* add_refresh_row(QWidget* page, QVBoxLayout* layout);

} // namespace portal_ui

// A page about the society's standing on the portal: it reads the settings
// and talks through the cloud-sync service as the acting user, and its cards
// take the new background on a light/dark switch.
class PortalPage : public ScreenPage {
    Q_OBJECT
protected:
    // Acts for the session's user.
    PortalPage(const CompanySession& session, QWidget* parent);

    // A framed card in the portal look.
    QFrame* add_card();
    // Sends the diagnostics bundle to support, the button disabled and the
    // cursor busy meanwhile. The support reference ("" when none came), or
    // none after saying in a box why it could not be sent.
    std::optional<QString> send_diagnostics(QPushButton* button);
    // The box after a send: the reference, and what support can now see.
    void say_diagnostics_sent(const QString& ref, const QString& support_sees);
    bool event(QEvent* event) override;

    CompanySession session;
    Database db;
    qint64 company_id;
    SettingsService settings;
    CloudSyncService svc;
    Actor actor_;

private:
    QList<QFrame*> cards_;
};
