// One session hands every service the same chart and engine; acting for a
// user gives an engine that checks that user.

#include "core/books/company_session.h"
#include "tests/core/books/voucher_fixture.h"

class CompanySessionTest : public VoucherFixture {};

TEST_F(CompanySessionTest, CopiesShareTheBooksAndActingForAUserChecksThatUser)
{
    const CompanySession owner(*db, company);
    ASSERT_TRUE(owner.tree && owner.engine);
    EXPECT_TRUE(owner.actor.is_owner);

    const CompanySession copy = owner;
    EXPECT_EQ(copy.tree.get(), owner.tree.get());
    EXPECT_EQ(copy.engine.get(), owner.engine.get());

    Actor clerk;
    clerk.user_id = 7;
    clerk.name = QStringLiteral("clerk");
    clerk.permissions = {QStringLiteral("view_reports")};
    const CompanySession as_clerk = owner.acting_for(clerk);
    EXPECT_EQ(as_clerk.tree.get(), owner.tree.get());
    EXPECT_NE(as_clerk.engine.get(), owner.engine.get());
    EXPECT_EQ(as_clerk.actor.name, clerk.name);
    EXPECT_EQ(as_clerk.engine->actor.name, clerk.name);
    const QString edit = QStringLiteral("edit_accounts");
    EXPECT_FALSE(as_clerk.engine->actor.can(edit));
    EXPECT_TRUE(owner.engine->actor.can(edit));

    // Back to the owner: the same engine serves again.
    EXPECT_TRUE(as_clerk.acting_for(Actor::books_owner()).engine->actor.is_owner);
}
