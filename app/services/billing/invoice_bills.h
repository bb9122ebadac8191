#pragma once
// How far tax invoices billed directly have been paid. Such an invoice is paid
// through its sales voucher's bill in the flat's bill-wise references: a
// receipt set against the bill, or an advance the billing run set off against
// it. Its own paid_amount stays 0 (that column is a demand's).

#include "core/platform/database.h"

#include <QHash>

#include <optional>

enum class BillPaid { NOTHING, PART, FULL };

class InvoiceBills {
public:
    // The bills of every voucher of the company, read at once.
    static InvoiceBills of_company(const Database& db, qint64 company_id);
    // The bills of one voucher.
    static InvoiceBills of_voucher(const Database& db, qint64 company_id, qint64 voucher_id);

    // How far the bills of the sales voucher have been settled; empty when
    // the voucher opened no bill.
    std::optional<BillPaid> paid(qint64 voucher_id) const;

private:
    struct Bills {
        qint64 billed = 0;       // cents
        qint64 pending = 0;      // cents
        qint64 most_pending = 0; // cents, of the bill that asks most
    };
    static InvoiceBills read(const Database& db, const QString& where, const QVariantList& args);

    QHash<qint64, Bills> bills_;
};
