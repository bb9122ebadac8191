#pragma once
// Who is acting, for services that check permissions themselves (so a write
// refused on screen is refused below it too). The engine knows nothing of
// society roles; the society's signed-in user is turned into one of these.

#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

class Database;

struct Actor {
    qint64 user_id = 0;
    // Recorded as created_by / approved_by.
    QString name;
    QSet<QString> permissions;
    // The program's own work (seeding, sign-in bookkeeping, the automatic
    // sync): it holds every permission and says so by name.
    bool is_system = false;
    // The owner of books kept without society users: may do everything.
    bool is_owner = false;

    bool can(const QString& permission) const
    {
        return is_system || is_owner || permissions.contains(permission);
    }

    // A named actor for work the program does on its own, never for a user's action.
    static Actor for_system(const QString& what);
    // The person keeping the books when the engine runs on its own; user_id 0
    // leaves the audit rows without a user.
    static Actor books_owner(qint64 user_id = 0);
};

// Throws UserError("You do not have permission to <what>.") unless the actor
// holds the permission. Nobody known (nullopt, or an actor without
// permissions) may do nothing: callers say who acts, never leave it out.
void require_permission(const std::optional<Actor>& actor, const QString& permission, const QString& what);
void require_permission(const Actor& actor, const QString& permission, const QString& what);

// What a books table's user column (created_by, reviewed_by_user_id,
// reconciled_by_user_id, ...) records for `actor`. Those columns reference
// the engine's own `users` table, while the society's signed-in users live in
// a table of their own: the column holds the actor's id only when it names a
// row of `users`, else null, so no product's user fails the reference check.
// The audit rows reference no table and keep the actor's id: they name the
// author in either product.
QVariant engine_user_ref(const Database& db, const Actor& actor);

// The copy of a service that acts for `actor`: each service's acting_for
// hands its own actor member here.
template <class Service, class Held>
Service acting_copy(Service copy, Held Service::*held, const Actor& actor)
{
    copy.*held = actor;
    return copy;
}
