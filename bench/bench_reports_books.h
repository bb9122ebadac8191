#pragma once
// The reports benchmarks' company: N vouchers posted through the voucher
// engine over two financial years from 1 April 2024 (receipts, payments,
// GST sales and purchases, journals in turn), 2,000 flats in state 07 and 20
// suppliers, every other one in state 27 (other counts when asked). The
// vouchers' dates go round the two years again and again, or, `by_month`, rise
// day by day as real books grow.

#include "bench/bench_books.h"
#include "core/books/voucher_engine.h"

#include <QDate>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

// Returns the company's id.
inline qint64 build_reports_books(const Database& db, int n, int flat_count = 2000, int supplier_count = 20,
                                  bool by_month = false)
{
    const qint64 company = new_company(db);
    AccountTree tree(db, company);
    QVector<qint64> flats, suppliers;
    LedgerFields local;
    local.state_code = QStringLiteral("07");
    for (int i = 0; i < flat_count; ++i)
        flats << tree.add_ledger(QStringLiteral("Flat %1").arg(i + 1, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("Sundry Debtors"), local);
    LedgerFields outside;
    outside.state_code = QStringLiteral("27");
    for (int i = 0; i < supplier_count; ++i)
        suppliers << tree.add_ledger(QStringLiteral("Supplier %1").arg(i + 1), QStringLiteral("Sundry Creditors"),
                                     i % 2 ? local : outside);
    const qint64 sales = tree.add_ledger(QStringLiteral("Maintenance Charges"), QStringLiteral("Sales Accounts"));
    const qint64 purchase = tree.add_ledger(QStringLiteral("Repairs & Upkeep"), QStringLiteral("Purchase Accounts"));
    const qint64 bank = ledger_id(db, company, "Bank OD Account");
    const qint64 cash = ledger_id(db, company, "Cash");
    const qint64 rent = ledger_id(db, company, "Rent");
    const qint64 salary = ledger_id(db, company, "Salary");

    VoucherEngine e(db, company, Actor::books_owner());
    const QDate first(2024, 4, 1);
    Transaction tx(db);
    for (int i = 0; i < n; ++i) {
        const QString date = first.addDays(by_month ? int(qint64(i) * 730 / n) : i % 730).toString(Qt::ISODate);
        const double amount = 500.0 + (i % 97) * 12.5;
        const qint64 flat = flats[(i / 5) % flats.size()];
        switch (i % 5) {
        case 0:
            e.post(e.build_receipt(date, flat, bank, amount, QStringLiteral("Dues")));
            break;
        case 1:
            e.post(e.build_payment(date, i % 2 ? rent : salary, i % 3 ? bank : cash, amount));
            break;
        case 2:
            e.post(e.build_sales(date, flat, sales, amount, 18.0, {}, QStringLiteral("INV-%1").arg(i)));
            break;
        case 3:
            e.post(e.build_purchase(date, suppliers[i % suppliers.size()], purchase, amount, 12.0));
            break;
        default: {
            VoucherLine d;
            d.ledger_id = rent;
            d.dr_amount = amount;
            VoucherLine cr;
            cr.ledger_id = salary;
            cr.cr_amount = amount;
            e.post(e.build_journal(date, {d, cr}, QStringLiteral("Reclass")));
        }
        }
    }
    tx.commit();
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return company;
}

// Runs `build` in a child process, so the books the parent then times are
// those of a file opened afresh, as after a restart, and its peak memory is
// that of the reports alone. False (said on stderr) when the child failed.
template <class Build>
bool build_in_child(Build build)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            build();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(1);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "building the books failed\n");
        return false;
    }
    return true;
}
