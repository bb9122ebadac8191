/*
 * Puts one permission check before a table of actors, from no actor at all to the owner of the
 * books, and compares who passes and what sentence the others are refused with. Each row becomes a
 * test of its own, named after the row. A separate test reads the fields that the two factory
 * functions fill in.
 */
#include "core/platform/actor.h"

#include "core/platform/errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const QString kEdit = QStringLiteral("edit_accounts");

struct ActorCase {
    // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* who;
    std::optional<Actor> actor;
    bool allowed;
};

std::vector<ActorCase> actor_cases()
{
    Actor keeper{4, QStringLiteral("treasurer"), {kEdit}};
    Actor viewer{5, QStringLiteral("auditor"), {QStringLiteral("view_audit")}};
    return {
        {"no_actor_at_all", std::nullopt, false},
        {"nobody", Actor{}, false},
        {"user_without_the_permission", viewer, false},
        {"user_with_the_permission", keeper, true},
        {"the_program_itself", Actor::for_system(QStringLiteral("seeding")), true},
        {"the_books_owner", Actor::books_owner(), true},
    };
}

class ActorPermissions : public ::testing::TestWithParam<ActorCase> {};

} // namespace

// Absence is never permission: only someone named who holds it may write.
TEST_P(ActorPermissions, RequirePermissionPassesOnlyWhoHoldsIt)
{
    const ActorCase& c = GetParam();
    if (c.allowed) {
        EXPECT_NO_THROW(require_permission(c.actor, kEdit, QStringLiteral("post vouchers")));
        return;
    }
    try {
        require_permission(c.actor, kEdit, QStringLiteral("post vouchers"));
        ADD_FAILURE() << c.who << " was let through";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("You do not have permission to post vouchers."));
    }
    // The refusal is asked for again with the Actor itself; the row without an actor has nothing
    // to dereference and stops before this.
    if (c.actor)
        EXPECT_THROW(require_permission(*c.actor, kEdit, QStringLiteral("post vouchers")), UserError);
}

INSTANTIATE_TEST_SUITE_P(Who, ActorPermissions, ::testing::ValuesIn(actor_cases()),
                         [](const ::testing::TestParamInfo<ActorCase>& info) { return std::string(info.param.who); });

TEST(SystemActor, SaysWhatItDoesAndCarriesNoUser)
{
    const Actor sync = Actor::for_system(QStringLiteral("automatic sync"));
    EXPECT_TRUE(sync.is_system);
    EXPECT_TRUE(sync.name.contains(QStringLiteral("automatic sync")));
    // An id of 0 means no user, while the owner below keeps the id it was given.
    EXPECT_EQ(sync.user_id, 0);
    const Actor owner = Actor::books_owner(9);
    EXPECT_FALSE(owner.is_system);
    EXPECT_EQ(owner.user_id, 9);
}
