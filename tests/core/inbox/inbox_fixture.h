#pragma once
// A company file with a user, and its document inbox, for the inbox tests.

#include "core/inbox/doc_inbox.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

inline qint64 add_inbox_user(const Database& db, qint64 company_id, const QString& name)
{
    Transaction tx(db);
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO users(company_id, username, password) VALUES (?, ?, 'x')"),
                                 {company_id, name})
                          .lastrowid();
    tx.commit();
    return id;
}

// A clerk who may work the books (and so the inbox), or one who may not.
inline Actor inbox_clerk(qint64 user_id, bool may_edit = true)
{
    Actor a;
    a.user_id = user_id;
    a.name = QStringLiteral("clerk");
    if (may_edit)
        a.permissions.insert(QStringLiteral("edit_accounts"));
    return a;
}

// Writes a file whose last change lies `age_seconds` in the past.
inline QString write_aged(const QString& path, const QByteArray& bytes, int age_seconds = 60)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.flush(); // or the close would stamp the file again
    f.setFileTime(QDateTime::currentDateTime().addSecs(-age_seconds), QFileDevice::FileModificationTime);
    return path;
}

// The mode bits of a file that let anyone but its owner in; none for a file
// kept as the company file is.
inline QFileDevice::Permissions others_may(const QString& path)
{
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFile::permissions(path) & others;
}

inline QStringList file_names_in(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class InboxTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        company = add_company(db, QStringLiteral("Green Park"));
        user = add_inbox_user(db, company, QStringLiteral("meera"));
    }

    inbox::DocInbox make_inbox(bool may_edit = true) const
    {
        return inbox::DocInbox(db, company, inbox_clerk(user, may_edit));
    }

    Database db{QStringLiteral("green_park")};
    qint64 company = 0;
    qint64 user = 0;
};
