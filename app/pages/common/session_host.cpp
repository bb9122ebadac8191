/*
 * Finds the signed-in user for a widget and answers permission questions about that user.
 * session_host_of climbs the parents, session_of takes the host's session and actor_of turns it
 * into an Actor; a missing host or session ends in a default Actor, not in an error. The checks
 * use that Actor or one the caller already holds, and phrase_for words the refusal.
 */
#include "app/pages/common/session_host.h"

#include <QHash>
#include <QMessageBox>
#include <QWidget>

namespace {

// What each permission lets a user do, as the refusal sentence names it.
QString phrase_for(const QString& permission)
{
    // Built on the first call and kept. A permission without an entry is still refused as usual;
    // only the sentence turns general: "You do not have permission to do this."
    static const QHash<QString, QString> phrases = {
        {QLatin1String(auth::EDIT_FLATS), QStringLiteral("change flats")},
        {QLatin1String(auth::EDIT_MEMBERS), QStringLiteral("change members")},
        {QLatin1String(auth::EDIT_ACCOUNTS), QStringLiteral("change the accounts")},
        {QLatin1String(auth::EDIT_NOTICES), QStringLiteral("change notices")},
        {QLatin1String(auth::EDIT_POLLS), QStringLiteral("change polls")},
        {QLatin1String(auth::EDIT_COMPLAINTS), QStringLiteral("change complaints")},
        {QLatin1String(auth::EDIT_VISITORS), QStringLiteral("change visitor passes")},
        {QLatin1String(auth::EDIT_BROADCASTS), QStringLiteral("change broadcasts")},
        {QLatin1String(auth::SEND_BROADCASTS), QStringLiteral("send broadcasts")},
        {QLatin1String(auth::EDIT_SETTINGS), QStringLiteral("change the society settings")},
        {QLatin1String(auth::VIEW_AUDIT), QStringLiteral("view the audit log")},
        {QLatin1String(auth::MANAGE_USERS), QStringLiteral("manage users")},
        {QLatin1String(auth::MANAGE_BILLING), QStringLiteral("manage billing")},
        {QLatin1String(auth::EDIT_ASSETS), QStringLiteral("change assets")},
        {QLatin1String(auth::EDIT_VENDORS), QStringLiteral("change vendors")},
        {QLatin1String(auth::EDIT_DOCUMENTS), QStringLiteral("change documents")},
        {QLatin1String(auth::APPROVE_ADJUSTMENTS), QStringLiteral("approve adjustments")},
        {QLatin1String(auth::EDIT_FACILITIES), QStringLiteral("change facilities and bookings")},
    };
    return phrases.value(permission, QStringLiteral("do this"));
}

} // namespace

SessionHost* session_host_of(const QWidget* w)
{
    // parentWidget() also leads from a dialog to the widget it was opened over.
    for (QWidget* cur = const_cast<QWidget*>(w); cur; cur = cur->parentWidget()) {
        // Tests w itself first, and the nearest host wins. SessionHost is no QWidget, so the cast
        // finds objects that derive from both. A null w skips the loop and gives null.
        if (auto* host = dynamic_cast<SessionHost*>(cur))
            return host;
    }
    return nullptr;
}

const AuthSession* session_of(const QWidget* w)
{
    const SessionHost* host = session_host_of(w);
    return host ? host->auth_session() : nullptr;
}

Actor actor_of(const QWidget* w)
{
    const AuthSession* session = session_of(w);
    return session ? session->actor() : Actor{};
}

bool page_can(const QWidget* w, const QString& permission)
{
    return actor_of(w).can(permission);
}

QString permission_refusal(const QString& permission)
{
    return QStringLiteral("You do not have permission to %1.").arg(phrase_for(permission));
}

bool require_permission(QWidget* over, const Actor& actor, const QString& permission)
{
    if (actor.can(permission))
        return true;
    // The box is modal, so false is returned only after the user has closed it.
    QMessageBox::warning(over, QStringLiteral("Not allowed"), permission_refusal(permission));
    return false;
}

bool require_permission(QWidget* w, const QString& permission)
{
    // w serves twice: the user is looked up from it and the box opens over it.
    return require_permission(w, actor_of(w), permission);
}
