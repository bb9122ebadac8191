#include "core/platform/actor.h"

#include "core/platform/database.h"
#include "core/platform/errors.h"

void require_permission(const Actor& actor, const QString& permission, const QString& what)
{
    if (!actor.can(permission))
        throw UserError(QStringLiteral("You do not have permission to %1.").arg(what));
}

void require_permission(const std::optional<Actor>& actor, const QString& permission, const QString& what)
{
    require_permission(actor.value_or(Actor{}), permission, what);
}

Actor Actor::for_system(const QString& what)
{
    Actor a;
    a.name = QStringLiteral("system: ") + what;
    a.is_system = true;
    return a;
}

Actor Actor::books_owner(qint64 user_id)
{
    Actor a;
    a.user_id = user_id;
    a.name = QStringLiteral("owner");
    a.is_owner = true;
    return a;
}

QVariant engine_user_ref(const Database& db, const Actor& actor)
{
    if (actor.user_id <= 0)
        return {};
    const bool known = !db.execute(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {actor.user_id}).scalar().isNull();
    return known ? QVariant(actor.user_id) : QVariant();
}
