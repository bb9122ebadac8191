#pragma once
// Acting users for tests that hand a screen or service its user explicitly.

#include "app/services/users/auth.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"

#include <type_traits>

// A signed-in user holding one role's permissions (admin by default).
inline Actor test_actor(const QString& role = QLatin1String(auth::ROLE_ADMIN), qint64 user_id = 1)
{
    return Actor{user_id, role, auth::role_permissions(role)};
}

inline Actor test_admin_actor()
{
    return test_actor();
}

// The program's own work in a test's set-up: holds every permission, records no user.
inline Actor test_system_actor()
{
    return Actor::for_system(QStringLiteral("test set-up"));
}

// A service told whom it acts for by a setter (the sync service), acting for
// the test's set-up.
template <class Service>
std::remove_reference_t<Service>& acting_for_set_up(Service&& service)
{
    service.act_for(test_system_actor());
    return service;
}

// Someone who may do nothing: what a screen gets when no user is known.
inline Actor test_nobody_actor()
{
    return Actor{};
}

// The books of `company` in `db` as services and screens under test are built
// from, acting for `actor`: nobody unless named, so a service made of it
// refuses every write that checks a permission until told whom it acts for.
inline CompanySession test_session(const Database& db, qint64 company, const Actor& actor = test_nobody_actor())
{
    return CompanySession(db, company, {}, {}, actor);
}
