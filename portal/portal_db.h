#pragma once
// The portal stand-in's own SQLite file, reached through the SQLite C API.
// One connection, shared by the server's worker threads under one lock;
// a transaction holds the lock for its whole length.

#include <QVariant>
#include <QVariantList>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

struct sqlite3;

class PortalDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PortalDb {
public:
    // Opens (creating when missing) the file and its tables; throws PortalDbError.
    explicit PortalDb(const std::string& path);
    ~PortalDb();
    PortalDb(const PortalDb&) = delete;
    PortalDb& operator=(const PortalDb&) = delete;

    // Rows of a statement, each a list of its column values in order.
    QList<QVariantList> query(const char* sql, const QVariantList& params = {});
    // The first column of the first row, or a null QVariant when there is none.
    QVariant value(const char* sql, const QVariantList& params = {});
    // Runs a statement; returns the last inserted row id.
    qint64 exec(const char* sql, const QVariantList& params = {});
    // Runs fn inside one transaction under the lock; rolls back when it throws.
    void transaction(const std::function<void()>& fn);

private:
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
};
