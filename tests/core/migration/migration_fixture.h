#pragma once
// A fresh company with the default chart and no vouchers, the migrator on it,
// and helpers to build payloads and read back what a migration wrote.

#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/migration/migrator.h"
#include "core/platform/database.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>

class MigrationFixture : public TempEnvTest {
protected:
    void SetUp() override
    {
        country::set_active(QStringLiteral("IN"));
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("books.db"))));
        company = add_company(*db, QStringLiteral("Green Park CHS"));
        AccountTree(*db, company).seed_defaults();
    }

    migration::Migrator migrator() const { return migration::Migrator(CompanySession(*db, company)); }

    // Someone holding "edit_accounts" (and nothing else), audited as user 7.
    static Actor accountant()
    {
        return Actor{7, QStringLiteral("accountant"), {QStringLiteral("edit_accounts")}};
    }

    static migration::VoucherLineSpec line(const QString& ledger, double amount, const QString& side)
    {
        return migration::VoucherLineSpec{.ledger_name = ledger, .amount = amount, .dr_cr = side};
    }

    // A voucher of two lines: `dr` debited, `cr` credited with the same amount.
    static migration::VoucherSpec voucher(const QString& type, const QString& number, const QString& date,
                                          const QString& dr, const QString& cr, double amount,
                                          const QString& fy = {})
    {
        migration::VoucherSpec v{.voucher_type = type, .voucher_number = number, .date = date, .fy = fy};
        v.lines = {line(dr, amount, QStringLiteral("Dr")), line(cr, amount, QStringLiteral("Cr"))};
        return v;
    }

    static migration::MigrationPayload payload(const QString& type = QStringLiteral("EXCEL_COA"))
    {
        return migration::MigrationPayload{.source_type = type, .source_label = QStringLiteral("Test source"),
                                           .file_name = QStringLiteral("chart.xlsx"), .file_hash = QStringLiteral("abc")};
    }

    // `n` journals of Rent against Cash over ten days, numbered 1 to n: a
    // payload large enough for the import's bulk road.
    static migration::MigrationPayload bulk_payload(int n)
    {
        migration::MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
        for (int i = 1; i <= n; ++i)
            p.vouchers << voucher(QStringLiteral("JOURNAL"), QString::number(i),
                                  QStringLiteral("2024-04-%1").arg(1 + i % 10, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("Rent"), QStringLiteral("Cash"), 10.0 + i);
        return p;
    }

    // The definitions of the indexes on the vouchers and their lines.
    QStringList voucher_indexes() const
    {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT name || ': ' || COALESCE(sql, '') FROM sqlite_master "
                                                       "WHERE type = 'index' AND tbl_name IN ('vouchers', "
                                                       "'voucher_lines') ORDER BY name"))
                                .rows())
            out << r[0].toString();
        return out;
    }

    QVariant scalar(const QString& sql, const QVariantList& params = {}) const { return db->execute(sql, params).scalar(); }
    qint64 count(const QString& sql, const QVariantList& params = {}) const { return scalar(sql, params).toLongLong(); }
    void exec(const QString& sql, const QVariantList& params = {}) const
    {
        Transaction tx(*db);
        tx.execute(sql, params);
        tx.commit();
    }
    qint64 runs() const { return count(QStringLiteral("SELECT COUNT(*) FROM migration_runs")); }
    Row run(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM migration_runs WHERE id = ?"), {id}).fetchone();
    }
    // The company's ledger of that name, with its group's name.
    std::optional<Row> ledger(const QString& name) const
    {
        return db
            ->execute(QStringLiteral("SELECT l.*, g.name AS group_name FROM ledgers l JOIN account_groups g ON "
                                     "g.id = l.group_id WHERE l.company_id = ? AND l.name = ?"),
                      {company, name})
            .fetchone();
    }

    std::unique_ptr<Database> db;
    qint64 company = 0;
};
