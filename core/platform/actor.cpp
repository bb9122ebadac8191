#include "core/platform/actor.h"

#include "core/platform/errors.h"

void require_permission(const Actor& actor, const QString& permission, const QString& what)
{
    if (!actor.can(permission))
        throw UserError(QStringLiteral("You do not have permission to %1.").arg(what));
}

void require_permission(const std::optional<Actor>& actor, const QString& permission, const QString& what)
{
    if (actor)
        require_permission(*actor, permission, what);
}

Actor Actor::for_system(const QString& what)
{
    Actor a;
    a.name = QStringLiteral("system: ") + what;
    a.is_system = true;
    return a;
}
