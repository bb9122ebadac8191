#pragma once
// The records of the flat balances, dues and collection reports. The reports
// themselves are operations of FlatsService (flats_service.h): every figure is
// computed on demand, never stored; what a flat owes comes from
// FlatDuesService (flat_dues.h), its ledger and its open demands. Figures
// are rounded to 2 places (round2) before they are compared or handed out.

#include "core/books/account_tree.h"

#include <QString>
#include <QVector>

// A flat's dues: `balance` is never negative; "Dr" when the flat owes (or is
// exactly settled), "Cr" for an advance no demand or charge takes up.
using FlatBalance = LedgerBalance;

// One flat that owes more than 0.01, with the contacts its bill is chased by.
// Person fields are null when the flat's pointer names nobody; the payer
// fields are never null (empty text when nothing is known).
struct DuesRow {
    qint64 id = 0;
    QString flat_no;
    QString block;
    QString tower;
    QString bill_payer; // as stored: OWNER, TENANT, or empty
    QString owner_name;
    QString owner_phone;
    QString owner_email;
    QString tenant_name;
    QString tenant_phone;
    QString tenant_email;
    double outstanding = 0.0;
    QString payer_name;
    QString payer_phone;
    QString payer_email;
};

// What one flat was billed (debits) and paid (credits) in a period.
struct FlatCollectionRow {
    qint64 flat_id = 0;
    QString flat_no;
    QString owner; // the primary owner's name, or empty text
    double billed = 0.0;
    double received = 0.0;
};

// Credits to flat ledgers in a period by the type of the crediting voucher
// (RECEIPT, JOURNAL, CREDIT_NOTE, ...), not by payment instrument.
struct CollectionModeRow {
    QString mode;
    int count = 0; // distinct vouchers
    double total = 0.0;
};

struct CollectionSummary {
    double total_billed = 0.0;
    double total_received = 0.0;
    double net = 0.0; // billed minus received
    QVector<FlatCollectionRow> by_flat; // largest billed first
    QVector<CollectionModeRow> by_mode; // largest total first
    // The open proforma demands raised up to the period's end, which these
    // figures of the books leave out (FlatDuesService's sentence); empty
    // when none are open.
    QString unbooked_note;
};
