#pragma once
// Acting users for tests that hand a screen or service its user explicitly.

#include "app/services/users/auth.h"
#include "core/platform/actor.h"

// A signed-in user holding one role's permissions (admin by default).
inline Actor test_actor(const QString& role = QLatin1String(auth::ROLE_ADMIN), qint64 user_id = 1)
{
    return Actor{user_id, role, auth::role_permissions(role)};
}

inline Actor test_admin_actor()
{
    return test_actor();
}

// Someone who may do nothing: what a screen gets when no user is known.
inline Actor test_nobody_actor()
{
    return Actor{};
}
