/*
 * Gives tests private folders, a settable time zone and small helpers over the database and error
 * texts. A TempEnv points the environment variables at its new folders, then calls
 * reset_global_state() so that preferences and country profile follow them. Variables and caches
 * belong to the whole process, so the TempEnv made last decides them.
 */
#include "tests/support/test_env.h"

#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/installation_identity.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"

#include <QDir>
#include <QFile>

#include <ctime>

TempEnv::TempEnv() : dir_(std::make_unique<QTemporaryDir>())
{
    QDir(dir_->path()).mkpath(QStringLiteral("data"));
    QDir(dir_->path()).mkpath(QStringLiteral("config"));
    qputenv(paths::DATA_DIR_ENV, data_dir().toUtf8());
    qputenv(paths::CONFIG_DIR_ENV, config_dir().toUtf8());
    // The user's cache (the theme's images) too: a test writes nothing into
    // the home folder of whoever runs it.
    qputenv("XDG_CACHE_HOME", path(QStringLiteral("cache")).toUtf8());
    // The maker's server of every test is on this computer (a closed port
    // unless a stand-in is pointed at first): a window's update check or a
    // start-up heartbeat never leaves it.
    if (!qEnvironmentVariableIsSet(SERVER_URL_ENV))
        qputenv(SERVER_URL_ENV, "http://127.0.0.1:9/api/v1");
    // Must follow the variables: reset earlier, the caches could be filled from the previous
    // folders.
    reset_global_state();
}

TempEnv::~TempEnv() = default;

ScopedTimeZone::ScopedTimeZone(const char* tz) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", tz);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // An unset TZ and an empty one mean different zones, so a variable that was absent is removed,
    // not set to empty text.
    if (had_)
        qputenv("TZ", saved_);
    else
        qunsetenv("TZ");
    // The C library keeps the zone it last parsed; tzset() makes it read the restored variable.
    tzset();
}

QString in_currency(const QString& text)
{
    // replace() changes the string in place, hence the copy.
    QString out = text;
    return out.replace(QChar(0x00A4), money_symbol());
}

QString TempEnv::data_dir() const { return dir_->path() + QStringLiteral("/data"); }
QString TempEnv::config_dir() const { return dir_->path() + QStringLiteral("/config"); }
QString TempEnv::path(const QString& relative) const { return dir_->path() + QLatin1Char('/') + relative; }

void reset_global_state()
{
    prefs().reload();
    country::reset_active();
}

QString TempEnv::write_file(const QString& relative, const QByteArray& bytes) const
{
    const QString p = path(relative);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
    f.write(bytes);
    return p;
}

QStringList table_columns(const Database& db, const QString& table)
{
    QStringList out;
    // SQLite gives one row per column, and none for an unknown table, so that yields an empty
    // list. The name is pasted in unquoted and must be a plain identifier.
    for (const Row& r : db.execute(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')).rows())
        out << r.text(u"name");
    return out;
}

qint64 add_company(const Database& db, const QString& name)
{
    Transaction tx(db);
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO companies(name) VALUES (?)"), {name}).lastrowid();
    tx.commit();
    return id;
}

QString user_error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const UserError& e) {
        return e.message();
    } catch (const std::exception& e) {
        // A non-fatal failure, so the test runs on with an empty text.
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no UserError thrown";
    return {};
}
