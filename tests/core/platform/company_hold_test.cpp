// The hold a running program keeps on its company, within one process, and
// what a connection does once its file was replaced from outside.
#include "core/platform/company_hold.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "tests/support/company_files.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <functional>

namespace {

qint64 companies_named(const QString& path, const QString& name)
{
    const Database db = Database::at_path(path);
    const qint64 n = db.execute(QStringLiteral("SELECT COUNT(*) FROM companies WHERE name = ?"), {name}).scalar().toLongLong();
    db.close_all();
    return n;
}

} // namespace

TEST(CompanyHold, OneHoldPerProcessSharedUntilTheLastLetsGo)
{
    TempEnv env;
    const QString path = Database(QStringLiteral("green_park")).path();
    const QString lock = CompanyHold::lock_file_of(path);
    {
        const auto first = CompanyHold::take(path);
        const auto second = CompanyHold::take(QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("./green_park.db")));
        EXPECT_EQ(first, second);
        EXPECT_TRUE(CompanyHold::held_here(path));
        // The file says who holds it, for the sentence a second copy is refused with.
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("pid")).toInteger(), qint64(::getpid()));
        EXPECT_EQ(QFileInfo(lock).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }
    EXPECT_FALSE(CompanyHold::held_here(path));
    EXPECT_FALSE(QFile::exists(lock));
    // Taken again at once, as a company switch back to it does.
    EXPECT_TRUE(CompanyHold::take(path));
}

// A copy that kept its company open while the file was replaced from outside
// (a restore by a program that took no hold, a copy by hand) would write into
// the file that went: it writes nothing, by either road, and says so.
TEST(CompanyHold, AConnectionWhoseFileWasReplacedWritesNothing)
{
    TempEnv env;
    const Database db(QStringLiteral("green_park"));
    const qint64 id = add_company(db, QStringLiteral("Green Park"));
    const QString path = db.path();
    const QString replacement = env.path(QStringLiteral("replacement.db"));
    {
        const Database other = Database::at_path(replacement);
        add_company(other, QStringLiteral("Restored Books"));
        other.close_all();
    }
    db.execute(QStringLiteral("SELECT COUNT(*) FROM companies")); // the connection stays open, as a window's does
    // Swapped as a restore swaps it: the file and its journal files aside, the other one in.
    for (const char* side : {"", "-wal", "-shm"})
        if (QFile::exists(path + QLatin1String(side)))
            ASSERT_TRUE(QFile::rename(path + QLatin1String(side), path + QStringLiteral(".old") + QLatin1String(side)));
    ASSERT_TRUE(QFile::rename(replacement, path));

    const auto refused = [&](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "written into the replaced file";
        } catch (const CompanyFileError& e) {
            EXPECT_EQ(e.kind(), CompanyFileError::Kind::replaced);
            EXPECT_TRUE(e.message().contains(QStringLiteral("was replaced since it was opened here")))
                << e.message().toStdString();
        }
    };
    refused([&] {
        Transaction tx(db);
        tx.execute(QStringLiteral("UPDATE companies SET name = 'Lost' WHERE id = ?"), {id});
        tx.commit();
    });
    refused([&] { db.execute(QStringLiteral("UPDATE companies SET name = 'Lost' WHERE id = ?"), {id}); });
    EXPECT_FALSE(db.connect().in_transaction());
    db.close_all();
    EXPECT_EQ(companies_named(path + QStringLiteral(".old"), QStringLiteral("Lost")), 0);
    EXPECT_EQ(companies_named(path, QStringLiteral("Lost")), 0);

    // Opened again, the handle works on the file as it is now.
    db.execute(QStringLiteral("UPDATE companies SET name = 'Restored Books, kept' WHERE name = 'Restored Books'"));
    db.commit();
    db.close_all();
    EXPECT_EQ(companies_named(path, QStringLiteral("Restored Books, kept")), 1);
}
