#pragma once
// The society file of the broadcast screen tests: the register fixture plus
// the test window's signed-in user as a row (so audit entries can name it),
// the broadcast store and a plain statement runner.

#include "app/services/messaging/broadcasts.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/acting_users.h"

class BroadcastFixture : public RegisterPageTest {
protected:
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        exec_sql(QStringLiteral("INSERT INTO rwa_users (id, company_id, username, password_hash) VALUES (1, ?, "
                                "'tester', 'x')"),
                 {cid});
    }
    BroadcastsService store() const { return BroadcastsService(test_session(*db, cid)).acting_for(test_admin_actor()); }
    void exec_sql(const QString& sql, const QVariantList& params = {}) const
    {
        Transaction tx(*db);
        tx.execute(sql, params);
        tx.commit();
    }
};
