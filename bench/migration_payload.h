#pragma once
// The generated migration payload of the migration benchmark: a chart of
// `ledgers` ledgers (parties, expenses, incomes, banks under a few new groups)
// and `vouchers` vouchers of two to four balanced lines over three financial
// years, as a live Tally pull would bring them.

#include "core/migration/payload.h"

#include <QDate>

inline migration::MigrationPayload bench_migration_payload(int ledgers, int vouchers)
{
    using namespace migration;
    MigrationPayload p{.source_type = QStringLiteral("TALLY_HTTP"), .source_label = QStringLiteral("Tally live (Bench)"),
                       .file_name = QStringLiteral("127.0.0.1:9000/Bench")};
    p.groups = {GroupSpec{.name = QStringLiteral("Flat Owners"), .parent_name = QStringLiteral("Sundry Debtors")},
                GroupSpec{.name = QStringLiteral("Vendors"), .parent_name = QStringLiteral("Sundry Creditors")},
                GroupSpec{.name = QStringLiteral("Society Expenses"), .parent_name = QStringLiteral("Indirect Expenses")},
                GroupSpec{.name = QStringLiteral("Society Income"), .nature = QStringLiteral("INCOME")}};
    const QString groups[] = {QStringLiteral("Flat Owners"), QStringLiteral("Vendors"), QStringLiteral("Society Expenses"),
                              QStringLiteral("Society Income"), QStringLiteral("Bank Accounts")};
    QStringList names;
    for (int i = 0; i < ledgers; ++i) {
        const int kind = i % 5;
        const QString name = QStringLiteral("Ledger %1").arg(i + 1);
        names << name;
        // Openings in pairs, so the chart balances.
        p.ledgers << LedgerSpec{.name = name, .group_name = groups[kind], .opening_balance = double(100 + (i / 2) % 50),
                                .opening_type = (i % 2) ? QStringLiteral("Cr") : QStringLiteral("Dr")};
    }
    const QDate first(2022, 4, 1);
    const QString fy_labels[] = {QStringLiteral("2022-23"), QStringLiteral("2023-24"), QStringLiteral("2024-25")};
    const QString types[] = {QStringLiteral("RECEIPT"), QStringLiteral("PAYMENT"), QStringLiteral("JOURNAL"),
                             QStringLiteral("SALES")};
    for (int i = 0; i < vouchers; ++i) {
        const int day = i % 1095; // three years
        const QDate date = first.addDays(day);
        VoucherSpec v{.voucher_type = types[i % 4], .voucher_number = QString::number(i / 3 + 1),
                      .date = date.toString(Qt::ISODate), .fy = fy_labels[std::min(2, day / 365)],
                      .narration = QStringLiteral("Voucher %1").arg(i + 1)};
        const int lines = 2 + i % 3;
        const double amount = 100.0 + (i % 997) * 1.25;
        // One debit split over the other lines (2 to 4 lines in all).
        v.lines << VoucherLineSpec{.ledger_name = names[i % names.size()], .amount = amount, .dr_cr = QStringLiteral("Dr")};
        double left = amount;
        for (int k = 1; k < lines; ++k) {
            const double part = k + 1 == lines ? left : std::floor(amount / (lines - 1) * 100) / 100;
            left -= part;
            v.lines << VoucherLineSpec{.ledger_name = names[(i * 7 + k * 13) % names.size()], .amount = part,
                                       .dr_cr = QStringLiteral("Cr")};
        }
        p.vouchers << v;
    }
    return p;
}
