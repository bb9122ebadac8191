#pragma once
// Every test runs with its own data and configuration folders.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Points ACCTARSK_DATA_DIR and ACCTARSK_CONFIG_DIR at fresh temporary folders
// and resets the program-wide caches that depend on them.
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    QString data_dir() const;
    QString config_dir() const;
    QString path(const QString& relative) const;
    // Writes `bytes` to path(relative) and returns that path.
    QString write_file(const QString& relative, const QByteArray& bytes) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

class TempEnvTest : public ::testing::Test {
protected:
    TempEnv env;
};

// Sets the process's local time zone (a POSIX TZ text such as "IST-5:30")
// for its lifetime, then puts the old one back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray saved_;
    bool had_;
};

// Expected screen text with the display currency symbol in place of each "¤"
// (the generic currency sign, written "\u00A4"): in_currency("Total \u00A4 5.00").
QString in_currency(const QString& text);

class Database;
// Inserts a company row and returns its id.
qint64 add_company(const Database& db, const QString& name);

// The sentence of the UserError that f throws; a test failure when it throws
// nothing or something else.
QString user_error_of(const std::function<void()>& f);

// Column names of a table, in table order.
QStringList table_columns(const Database& db, const QString& table);

// Resets program-wide caches (preferences, country profile) to what the
// current folders say.
void reset_global_state();
