#pragma once
// The Ledger Balances list: every active ledger of the company with its
// group and its balance at any date, in the chart's order (nature, group,
// name). The balances come from the totals the file keeps per ledger (a few
// rows a ledger, not its lines), so the list costs the chart, not the books.

#include "core/platform/database.h"

#include <QString>
#include <QVector>

struct LedgerBalanceLine {
    qint64 id = 0;
    QString name;
    QString group;
    double balance = 0.0; // magnitude, unrounded
    QString type;         // "Dr" or "Cr"
};

// As AccountTree::get_all_ledgers() lists them, each with the balance
// AccountTree::get_all_ledger_balances() gives it, to the paisa.
QVector<LedgerBalanceLine> ledger_balance_list(const Database& db, qint64 company_id);
