#pragma once
// A company file in write-ahead mode for the backup tests: its chart, a few
// payments, and the look of its files on disk.

#include "bench/bench_books.h"
#include "core/books/voucher_engine.h"
#include "core/platform/company_slug.h"
#include "core/platform/database.h"
#include "core/store/models.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>
#include <sqlite3.h>

struct BackupCompany {
    Database db;
    qint64 company_id = 0;

    explicit BackupCompany(const QString& slug = QStringLiteral("green_park"))
        : db(slug), company_id(new_company(db))
    {
    }
    // A company that exists already.
    BackupCompany(Database existing, qint64 id) : db(std::move(existing)), company_id(id) {}

    // Posts a rent payment from the bank; returns its voucher id.
    qint64 pay(double amount, const QString& narration = QStringLiteral("Rent"), const Database* through = nullptr)
    {
        const Database& d = through ? *through : db;
        VoucherEngine e(d, company_id, Actor::books_owner());
        return e.post(e.build_payment(QStringLiteral("2025-05-10"), ledger_id(d, company_id, "Rent"),
                                      ledger_id(d, company_id, "Bank OD Account"), amount, narration))
            .voucher_id;
    }

    QString folder() const { return QFileInfo(db.path()).absolutePath(); }
    QString documents_dir() const { return folder() + QStringLiteral("/documents/") + db.slug(); }
    QString store_path() const { return folder() + QLatin1Char('/') + db.slug() + QStringLiteral("_store.db"); }
    // Adds a category to the company's store file (made when missing) through
    // the store's own handle, which it closes again.
    void stock_store(const QString& category) const
    {
        store::StoreDB s(store_path());
        s.execute(QStringLiteral("INSERT INTO store_categories (name) VALUES (?)"), {category});
        s.close();
    }
};

// The store categories of a store file, oldest first, read through a handle
// of its own.
inline QStringList store_categories_of(const QString& path)
{
    QStringList out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT name FROM store_categories ORDER BY id", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

// Vouchers in a database file, read through a handle of its own (read-write
// without create: a file in write-ahead mode needs its shared memory).
inline qint64 voucher_count(const QString& path, const QString& where = QString())
{
    sqlite3* h = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = ("SELECT count(*) FROM vouchers" + (where.isEmpty() ? QString() : " WHERE " + where)).toUtf8();
        if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

// A file's bytes as a digest; "" for a missing file.
inline QByteArray digest_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Every file below a folder (relative path -> digest); for a company file,
// the file and its write-ahead log (the shared memory changes with readers).
inline QMap<QString, QByteArray> tree_digest(const QString& root)
{
    QMap<QString, QByteArray> out;
    if (QFileInfo(root).isFile() || !QFileInfo::exists(root)) {
        for (const QString& f : QStringList{root, root + QStringLiteral("-wal")})
            if (QFileInfo::exists(f))
                out.insert(QFileInfo(f).fileName(), digest_of(f));
        return out;
    }
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(QDir(root).relativeFilePath(p), digest_of(p));
    }
    return out;
}

inline void write_text(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
