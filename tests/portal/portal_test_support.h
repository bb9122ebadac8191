#pragma once
// A portal stand-in per test and the registration it usually starts with.

#include "tests/support/portal_stand_in.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

class PortalTest : public ::testing::Test {
protected:
    PortalStandIn portal;

    static QJsonObject registration(const QString& slug, const QString& account_key, const QJsonObject& more = {})
    {
        QJsonObject body{{"app_version", "0.1.4"}, {"society_slug", slug}, {"society_name", slug},
                         {"state_code", ""},       {"account_key", account_key}, {"device_id", "0123456789abcdef"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            body[it.key()] = it.value();
        return body;
    }

    // Registers a new slug and returns its sync token.
    QString register_society(const QString& slug, const QString& account_key = QStringLiteral("key"))
    {
        const auto reply = portal.call("POST", "/api/v1/sync/bootstrap", registration(slug, account_key));
        EXPECT_EQ(reply.json()["ok"], true) << reply.body.toStdString();
        return reply.json()["sync_token"].toString();
    }
};
