#pragma once
// What a society screen finds on its window: the signed-in user and the
// company. The society main window implements SessionHost. Screens are handed
// their acting user explicitly; the lookup through ancestors remains for
// what the window shares, and it fails closed: no host, nothing allowed.

#include "app/services/users/auth.h"
#include "core/platform/database.h"

#include <optional>

class QWidget;

class SessionHost {
public:
    virtual ~SessionHost() = default;
    // The signed-in user; null when nobody is signed in.
    virtual const AuthSession* auth_session() const = 0;
    virtual std::optional<Database> host_database() const = 0;
    virtual qint64 host_company_id() const = 0;
};

// The first SessionHost among w and its ancestors; null when there is none.
SessionHost* session_host_of(const QWidget* w);
// The signed-in user of w's host; null when there is none.
const AuthSession* session_of(const QWidget* w);

// Whether the user of w's host may do `permission`. Outside any host, or
// with nobody signed in, nothing is allowed.
bool page_can(const QWidget* w, const QString& permission);

// The signed-in user of w's host as services take it; outside a host, or with
// nobody signed in, an actor that may do nothing.
Actor actor_of(const QWidget* w);

// The service acting for `actor`: its writes check the permission too, so a
// write refused on screen is refused below it.
template <class Service>
Service acting(const Actor& actor, const Service& service)
{
    return service.acting_for(actor);
}

// The service acting for w's user as the lookup finds it (nobody outside a host).
template <class Service>
Service acting(const QWidget* w, const Service& service)
{
    return service.acting_for(actor_of(w));
}

// The refusal sentence for a permission: "You do not have permission to
// change flats." ("do this" for a name without its own phrase).
QString permission_refusal(const QString& permission);

// Whether `actor` may do `permission`; when not, shows "You do not have
// permission to …" in a warning box over `over` and returns false. Handlers
// call it first.
bool require_permission(QWidget* over, const Actor& actor, const QString& permission);
// The same for w's user as the lookup finds it (nobody outside a host).
bool require_permission(QWidget* w, const QString& permission);
