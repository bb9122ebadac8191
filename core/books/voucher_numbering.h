#pragma once
// Voucher numbers PREFIX/FY/NNNNN, one running count per company, voucher type
// and financial year, kept in voucher_series.

#include "core/platform/database.h"

#include <QHash>
#include <QString>

class VoucherNumberer {
public:
    // Voucher type -> prefix; any other type takes "VCH".
    static const QHash<QString, QString>& PREFIX();
    static QString prefix_for(const QString& voucher_type);

    VoucherNumberer(Database db, qint64 company_id);

    // The next number of the type in the financial year `fy` ("2025-26").
    // Runs inside the caller's transaction and never commits it: a
    // rolled-back posting takes its number back (a caller without a
    // transaction gets one of its own). A number some other writer already
    // used for that type (imported books) is skipped, and the counter is left
    // at the number handed out.
    QString next_number(const QString& voucher_type, const QString& fy);

    // The label of the financial year holding the date "YYYY-MM-DD" under
    // `fy_start` ("MM-DD"). Throws UserError for a date that is not ISO.
    static QString get_fy(const QString& d, const QString& fy_start = QStringLiteral("04-01"));

    // "PMT", "2025-26", 7 -> "PMT/2025-26/00007"; no upper limit on digits.
    static QString format_number(const QString& prefix, const QString& fy, qint64 count);

private:
    Database db_;
    qint64 company_id_;
    QHash<QString, qint64> series_ids_; // "type\nfy" -> voucher_series row id
};
