#pragma once
// One company file holding two societies, for services that must keep each
// society's rows to itself.

#include "app/services/society/society_books.h"
#include "core/platform/database.h"
#include "tests/support/test_env.h"

#include <memory>

class TwoSocietiesTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        db = std::make_unique<Database>(QStringLiteral("green_park"));
        cid = company(QStringLiteral("Green Park"));
        other = company(QStringLiteral("Blue Hills"));
    }

    qint64 company(const QString& name) const { return add_company(*db, name); }

    std::unique_ptr<Database> db;
    qint64 cid = 0;
    qint64 other = 0;
};
