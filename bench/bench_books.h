#pragma once
// What the benchmarks share: a fresh company with the default chart, and a
// ledger's id by name.

#include "core/books/account_tree.h"
#include "core/platform/database.h"

inline qint64 new_company(const Database& db)
{
    Transaction tx(db);
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO companies (name, state_code) VALUES ('Bench CHS', '07')"))
                          .lastrowid();
    tx.commit();
    AccountTree(db, id).seed_defaults();
    return id;
}

inline qint64 ledger_id(const Database& db, qint64 company, const char* name)
{
    return db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                      {company, QString::fromUtf8(name)})
        .scalar()
        .toLongLong();
}

// The benchmark company of a file built earlier (by new_company).
inline qint64 bench_company_id(const Database& db)
{
    return db.execute(QStringLiteral("SELECT id FROM companies WHERE name = 'Bench CHS'")).scalar().toLongLong();
}

inline qint64 voucher_count(const Database& db)
{
    return db.execute(QStringLiteral("SELECT COUNT(*) FROM vouchers")).scalar().toLongLong();
}
