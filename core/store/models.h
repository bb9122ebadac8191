#pragma once
// The store's own database file beside the company's: catalogue, suppliers,
// customers, stock movements, purchasing, sales and document numbers.
//
// One connection, opened lazily and used only by the thread that opened it.

#include "core/platform/database.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <thread>

namespace store {

// The whole store file format; every statement only creates what is missing.
extern const char* const STORE_SCHEMA;

// A store file says what it is as the company file does: this mark (PRAGMA
// application_id) and the version of its format (PRAGMA user_version),
// stamped when this program makes the file or first opens an older one.
inline constexpr qint32 STORE_FILE_APPLICATION_ID = 0x41545353; // "ATSS"
inline constexpr int STORE_FILE_SCHEMA_VERSION = 1;

// Why the database open on `h` is no store file this program may work in,
// read without writing to it; empty when it is one (ours, an older one
// without the mark, or a new empty file). The reason completes "... cannot
// be used: ": another program's file, a company file, a store of a newer
// version or with tables of its own.
QString store_file_refusal(sqlite3* h);

class StoreDB {
public:
    explicit StoreDB(QString path);
    ~StoreDB();
    StoreDB(const StoreDB&) = delete;
    StoreDB& operator=(const StoreDB&) = delete;

    // The store file of the company with this slug, in the companies folder.
    static std::unique_ptr<StoreDB> for_company(const QString& slug);

    const QString& path() const { return path_; }
    // Where an unfinished posting leaves its intent (<slug>_store.pending).
    QString pending_path() const;

    // Opens the file on first use: a file that is not a store of ours (see
    // store_file_refusal) is refused with a UserError and left unchanged.
    Connection& connect();
    Cursor execute(const QString& sql, const QVariantList& params = {});
    void commit();
    void rollback();
    // The series' next number, inside the caller's transaction.
    qint64 next_number(const QString& series);
    void close();
    bool is_open() const { return conn_ != nullptr; }

private:
    void require_owner_thread() const;

    QString path_;
    std::unique_ptr<Connection> conn_;
    std::thread::id owner_;
};

// "PO" and 1 -> "PO-00001".
QString document_number(const QString& series, qint64 n);

} // namespace store
