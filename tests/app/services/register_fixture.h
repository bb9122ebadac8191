/*
 * Gives register tests a database file of their own holding two societies, cid and other, both
 * with a seeded chart of accounts. Helpers take a company argument in which 0 means cid, so a test
 * names a society only when it wants another one. Flats and persons go through the real services
 * under an administrator, while insert, exec and post write SQL directly and skip the services'
 * rules. SetUp must have run before any helper is called, since they all rest on db and most on
 * cid.
 */
#pragma once
// Two societies in one company file, each with the default chart, and helpers
// to add flats and persons and to write postings straight into the books.

#include "app/services/society/society_books.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "tests/support/test_env.h"
#include "tests/app/acting_users.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "tests/support/qstring_print.h"


class RegisterFixture : public TempEnvTest {
protected:
    // One side of a posting: the ledger it falls on and its debit and credit amounts.
    struct Line {
        qint64 ledger_id;
        double dr;
        double cr;
    };

    void SetUp() override
    {
        society_books::install();
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("society.db"))));
        cid = new_company(QStringLiteral("Green Park"));
        other = new_company(QStringLiteral("Blue Hills"));
    }

    qint64 new_company(const QString& name, bool with_chart = true) const
    {
        // Without a chart the company is a bare row, for tests that need a society with no
        // ledgers.
        const qint64 id = insert(QStringLiteral("INSERT INTO companies (name) VALUES (?)"), {name});
        if (with_chart)
            AccountTree(*db, id).seed_defaults();
        return id;
    }

    // The books of a society (this one by default), acting for nobody.
    CompanySession session(qint64 company = 0) const { return test_session(*db, company ? company : cid); }

    FlatsService flats(qint64 company = 0) const { return FlatsService(session(company)).acting_for(test_admin_actor()); }
    // As report pages build it: without a chart.
    FlatsService reader(qint64 company = 0) const
    {
        // session() returns a new object on each call, so dropping the tree from this one leaves
        // the other helpers' sessions with theirs.
        CompanySession chartless = session(company);
        chartless.tree.reset();
        return FlatsService(chartless).acting_for(test_admin_actor());
    }
    OwnersService owners(qint64 company = 0) const { return OwnersService(session(company)).acting_for(test_admin_actor()); }

    qint64 add_flat(const QString& no, const FlatFields& f = {}, qint64 company = 0) const
    {
        return flats(company).add_flat(no, f);
    }
    qint64 person(const QString& name, qint64 company = 0, const QString& phone = {}, const QString& email = {}) const
    {
        // Phone and email default to null strings, so a person added by name alone has neither.
        OwnerFields f;
        f.name = name;
        f.primary_phone = phone;
        f.email = email;
        return owners(company).add_owner(f);
    }

    qint64 insert(const QString& sql, const QVariantList& params = {}) const
    {
        Transaction tx(*db);
        // The new row's id is taken from the statement's own result, before the commit ends the
        // transaction.
        const qint64 id = tx.execute(sql, params).lastrowid();
        tx.commit();
        return id;
    }
    void exec(const QString& sql, const QVariantList& params = {}) const { insert(sql, params); }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) const
    {
        return db->execute(sql, params).scalar();
    }
    qint64 count(const QString& sql, const QVariantList& params = {}) const
    {
        return scalar(sql, params).toLongLong();
    }
    // A column of a flat as stored.
    QVariant flat_column(qint64 flat_id, const char* column) const
    {
        return scalar(QStringLiteral("SELECT %1 FROM rwa_flats WHERE id = ?").arg(QLatin1String(column)), {flat_id});
    }
    qint64 ledger_of(qint64 flat_id) const { return flat_column(flat_id, "ledger_id").toLongLong(); }
    QString ledger_name(qint64 ledger_id) const
    {
        return scalar(QStringLiteral("SELECT name FROM ledgers WHERE id = ?"), {ledger_id}).toString();
    }
    // The company is part of the search because both societies are seeded with the same chart and
    // so have ledgers of the same name.
    qint64 ledger_named(const QString& name, qint64 company = 0) const
    {
        return scalar(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                      {company ? company : cid, name})
            .toLongLong();
    }
    // Counts the ledgers of both societies, seeded ones included; compare a count taken before
    // with one taken after.
    qint64 ledger_count() const { return count(QStringLiteral("SELECT COUNT(*) FROM ledgers")); }
    qint64 flat_count() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_flats")); }

    // A voucher written straight into the books, as an import would.
    qint64 post(const QString& type, const QString& date, const QVector<Line>& lines, qint64 company = 0,
                bool cancelled = false)
    {
        // The voucher and its lines share one transaction, so a voucher is not stored without its
        // lines. Debits and credits are not compared here, so the caller must pass lines that
        // balance.
        Transaction tx(*db);
        // Numbers come from one counter for all types and both societies: the first voucher is "1"
        // and the next "2".
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, "
                                                    "voucher_date, is_cancelled) VALUES (?,?,?,?,?)"),
                                     {company ? company : cid, type, QString::number(++voucher_no), date,
                                      int(cancelled)})
                              .lastrowid();
        for (const Line& l : lines)
            tx.execute(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                      "VALUES (?,?,?,?)"),
                       {id, l.ledger_id, l.dr, l.cr});
        tx.commit();
        return id;
    }

    std::unique_ptr<Database> db;
    qint64 cid = 0;
    qint64 other = 0;
    int voucher_no = 0;
};
