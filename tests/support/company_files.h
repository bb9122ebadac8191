#pragma once
// Real company files in trouble: damaged, read-only, locked by someone else.

#include "core/platform/database.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

// Writes `count` bytes of garbage over the file from `offset` on.
inline void write_garbage(const QString& path, qint64 offset, qint64 count)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    QByteArray junk(count, '\0');
    for (qint64 i = 0; i < count; ++i)
        junk[i] = char((i * 131 + 17) % 251);
    ASSERT_EQ(f.write(junk), count);
}

// Rows enough to span many pages, then garbage over some of the last ones:
// pages that neither the listing nor the set-up of a connection reads.
inline void damage_inside(const Database& db, qint64 company_id)
{
    {
        Transaction tx(db);
        for (int i = 0; i < 800; ++i)
            tx.execute(QStringLiteral("INSERT INTO migration_runs(company_id, source_type, file_name, file_hash) "
                                      "VALUES (?, 'CLOUD_CSV', ?, ?)"),
                       {company_id, QStringLiteral("run %1").arg(i), QString(300, QLatin1Char('h'))});
        tx.commit();
    }
    db.close_all();
    write_garbage(db.path(), QFileInfo(db.path()).size() - 12 * 4096, 8 * 4096);
    Database::forget_setup(db.path());
}

inline QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file made read-only for the rest of the scope. Root writes to any file
// whatever its mode, so under root the calling thread also takes the file
// system identity of "nobody" (setfsuid, which drops root's override of file
// modes for this thread only), with the folders above the file opened for
// reading by others while it lasts.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : path_(path)
    {
        hold(path_, 0444);
        // The journal files beside it too: another connection may have left them.
        hold(path_ + QStringLiteral("-wal"), 0444);
        hold(path_ + QStringLiteral("-shm"), 0444);
        if (geteuid() != 0)
            return;
        for (QDir d = QFileInfo(path_).absoluteDir(); !d.isRoot(); d.cdUp()) {
            struct stat st {};
            if (::stat(QFile::encodeName(d.absolutePath()).constData(), &st) == 0 && (st.st_mode & 0005) != 0005)
                hold(d.absolutePath(), (st.st_mode & 07777) | 0005);
        }
        setfsgid(65534);
        setfsuid(65534);
        as_nobody_ = true;
    }
    ~ReadOnlyFile()
    {
        if (as_nobody_) {
            setfsuid(0);
            setfsgid(0);
        }
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it)
            ::chmod(QFile::encodeName(it->first).constData(), it->second);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

private:
    void hold(const QString& path, mode_t mode)
    {
        struct stat st {};
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &st) != 0)
            return;
        saved_.append({path, st.st_mode & 07777});
        ::chmod(native.constData(), mode);
    }

    QString path_;
    QList<std::pair<QString, mode_t>> saved_;
    bool as_nobody_ = false;
};

// Another program in the middle of a write: it holds the file's write lock
// for the rest of the scope.
class ForeignWriteLock {
public:
    explicit ForeignWriteLock(const QString& path)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    }
    ~ForeignWriteLock()
    {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    ForeignWriteLock(const ForeignWriteLock&) = delete;
    ForeignWriteLock& operator=(const ForeignWriteLock&) = delete;

private:
    sqlite3* db_ = nullptr;
};

// A plain SQLite file written by "another program": only what `sql` makes.
inline void write_foreign_file(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// The number a header pragma ("PRAGMA application_id", "PRAGMA
// user_version") answers for a file, read without writing; -1 when unreadable.
inline qint64 header_number_of(const QString& path, const char* pragma)
{
    sqlite3* db = nullptr;
    qint64 id = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            id = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return id;
}

// What the main file alone answers for `sql`, without its write-ahead log:
// what checkpoints have copied into it so far. Read from a copy, so the file
// itself is left be; -1 when unreadable.
inline qint64 count_in_main_file(const QString& path, const char* sql)
{
    const QString copy = path + QStringLiteral(".alone");
    const auto remove_copy = [&] {
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(copy + QLatin1String(side));
    };
    remove_copy();
    qint64 out = -1;
    if (QFile::copy(path, copy)) {
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open(QFile::encodeName(copy).constData(), &db) == SQLITE_OK
            && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    remove_copy();
    return out;
}

inline qint64 application_id_of(const QString& path) { return header_number_of(path, "PRAGMA application_id"); }
inline qint64 format_version_of(const QString& path) { return header_number_of(path, "PRAGMA user_version"); }
