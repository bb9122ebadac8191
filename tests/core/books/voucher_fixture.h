/*
 * Sets up the books that posting tests run against and gives them short ways to write to those
 * books and read them back. SetUp opens the database, creates a company with its default chart,
 * then stores ledger ids in the fields that tests use in their voucher lines. A test builds a
 * draft from dr, cr and draft, posts it through an engine bound to that company, and checks the
 * tables with scalar or count. The order in SetUp matters: the database comes first, then the
 * company id, which id_of falls back to.
 */
#pragma once
// A seeded company for the posting-core tests: the default chart plus a few
// parties and trading ledgers, and helpers to read what posting wrote.

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/books/voucher_engine.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable failure output for texts and lists of texts.
#include "tests/support/qstring_print.h"

class VoucherFixture : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Set before the company is made, so the chart is seeded with India as the active country.
        country::set_active(QStringLiteral("IN"));
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("books.db"))));
        company = new_company(QStringLiteral("Green Park CHS"));
        AccountTree tree(*db, company);
        // The parties cover three cases: state 07, which is also new_company's default, another
        // state (27), and no state passed at all (debtor2, creditor2).
        LedgerFields in_state;
        in_state.state_code = QStringLiteral("07");
        debtor = tree.add_ledger(QStringLiteral("Flat A-101"), QStringLiteral("Sundry Debtors"), in_state);
        debtor2 = tree.add_ledger(QStringLiteral("Flat B-202"), QStringLiteral("Sundry Debtors"));
        LedgerFields other_state;
        other_state.state_code = QStringLiteral("27");
        outstation = tree.add_ledger(QStringLiteral("Acme Mumbai"), QStringLiteral("Sundry Debtors"), other_state);
        creditor = tree.add_ledger(QStringLiteral("Power Co"), QStringLiteral("Sundry Creditors"), in_state);
        creditor2 = tree.add_ledger(QStringLiteral("Lift Services"), QStringLiteral("Sundry Creditors"));
        sales = tree.add_ledger(QStringLiteral("Maintenance Charges"), QStringLiteral("Sales Accounts"));
        purchase = tree.add_ledger(QStringLiteral("Repairs Purchase"), QStringLiteral("Purchase Accounts"));
        // These ledgers are not added here: they must come from the default chart under exactly
        // these names.
        cash = id_of(QStringLiteral("Cash"));
        bank = id_of(QStringLiteral("Bank OD Account"));
        rent = id_of(QStringLiteral("Rent"));
        salary = id_of(QStringLiteral("Salary"));
        tds_payable = id_of(QStringLiteral("TDS Payable"));
    }

    // A company row with the default chart.
    qint64 new_company(const QString& name, const QString& state = QStringLiteral("07"),
                       const QString& fy_start = QStringLiteral("04-01"))
    {
        // The company row is committed before seeding starts, so a failure in seed_defaults would
        // leave the row in place.
        Transaction tx(*db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO companies (name, state_code, fy_start) VALUES (?, ?, ?)"),
                                     {name, state, fy_start})
                              .lastrowid();
        tx.commit();
        AccountTree(*db, id).seed_defaults();
        return id;
    }

    // Zero for `in_company` means the fixture's own company. An unknown name records a test
    // failure but does not stop the test, and the id returned is then 0.
    qint64 id_of(const QString& ledger, qint64 in_company = 0) const
    {
        const QVariant v = db->execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                                       {in_company ? in_company : company, ledger})
                               .scalar();
        EXPECT_FALSE(v.isNull()) << ledger.toStdString();
        return v.toLongLong();
    }

    // The books' owner acts; `user` is the id their audit rows carry.
    std::unique_ptr<VoucherEngine> engine(qint64 user = 0) const
    {
        return std::make_unique<VoucherEngine>(*db, company, Actor::books_owner(user));
    }
    // The books of the company (or of `in_company`) acting for `who`.
    CompanySession session_for(const Actor& who, qint64 in_company = 0) const
    {
        return CompanySession(*db, in_company ? in_company : company).acting_for(who);
    }

    QVariant scalar(const QString& sql, const QVariantList& params = {}) const
    {
        return db->execute(sql, params).scalar();
    }
    // Reads any whole number, not just a COUNT. A null result turns into 0, so it can't be told
    // apart from a stored 0.
    qint64 count(const QString& sql, const QVariantList& params = {}) const { return scalar(sql, params).toLongLong(); }
    void exec(const QString& sql, const QVariantList& params = {}) const
    {
        Transaction tx(*db);
        tx.execute(sql, params);
        // Without the commit, the change would be rolled back when `tx` goes out of scope.
        tx.commit();
    }

    static VoucherLine dr(qint64 ledger, double amount) { return dr_line(ledger, amount); }
    static VoucherLine cr(qint64 ledger, double amount) { return cr_line(ledger, amount); }
    // Sets only the type, date and lines, and does not check that debits equal credits, so tests
    // can also build unbalanced drafts.
    static VoucherDraft draft(const QString& type, const QString& date, QVector<VoucherLine> lines)
    {
        VoucherDraft d;
        d.voucher_type = type;
        d.voucher_date = date;
        d.lines = std::move(lines);
        return d;
    }

    std::unique_ptr<Database> db;
    qint64 company = 0;
    qint64 debtor = 0, debtor2 = 0, outstation = 0, creditor = 0, creditor2 = 0, sales = 0, purchase = 0;
    qint64 cash = 0, bank = 0, rent = 0, salary = 0, tds_payable = 0;
};


// The messages of a VoucherValidationError thrown by `f` (empty when none).
inline QStringList validation_errors_of(const std::function<void()>& f)
{
    try {
        // Any other exception passes through to the test, so it is not mistaken for an empty list
        // of messages.
        f();
    } catch (const VoucherValidationError& e) {
        return e.errors();
    }
    return {};
}
