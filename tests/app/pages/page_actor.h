#pragma once
// The user a screen under test acts for.

#include "app/pages/common/session_host.h"
#include "tests/app/acting_users.h"

#include <QWidget>

// The signed-in user of the window `parent` sits in; an administrator for a
// screen built on its own, as a test that checks no permission builds it.
inline Actor acting_user_of(const QWidget* parent)
{
    return parent && session_host_of(parent) ? actor_of(parent) : test_admin_actor();
}
