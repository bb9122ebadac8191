#pragma once
// Who is acting, for services that check permissions themselves (so a write
// refused on screen is refused below it too). The engine knows nothing of
// society roles; the society's signed-in user is turned into one of these.

#include <QSet>
#include <QString>

#include <optional>

struct Actor {
    qint64 user_id = 0;
    // Recorded as created_by / approved_by.
    QString name;
    QSet<QString> permissions;
    // The program's own work (seeding, sign-in bookkeeping, the automatic
    // sync): it holds every permission and says so by name.
    bool is_system = false;

    bool can(const QString& permission) const { return is_system || permissions.contains(permission); }

    // A named actor for work the program does on its own, never for a user's action.
    static Actor for_system(const QString& what);
};

// Throws UserError("You do not have permission to <what>.") unless the actor
// holds the permission. No actor means the engine is used on its own (no
// society users), where nothing is restricted.
void require_permission(const std::optional<Actor>& actor, const QString& permission, const QString& what);
void require_permission(const Actor& actor, const QString& permission, const QString& what);
