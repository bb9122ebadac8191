/*
 * Stores one voucher mapping per company and vendor in ai_vendor_memory and reads it back. Both
 * directions go through key(), so differences in case or spacing between two documents still reach
 * the same row. The enabled flag is tested before the database is touched.
 */
#include "core/books/vendor_memory.h"

#include <QRegularExpression>

#include <cmath>

namespace vendor_memory {

QString key(const QString& vendor)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = vendor.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("");
    return trimmed.toLower().split(whitespace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

void remember(const Database& db, qint64 company_id, const QString& vendor, const RememberArgs& args, bool enabled)
{
    if (!enabled)
        return;
    const QString k = key(vendor);
    if (k.isEmpty() || args.dr_ledger.isEmpty() || args.cr_ledger.isEmpty())
        return;
    // SQLite stores NaN as NULL, so a rate that is not finite becomes 0 first.
    const double rate = std::isfinite(args.gst_rate) ? args.gst_rate : 0.0;
    Transaction tx(db);
    // The latest mapping overwrites the earlier one, and only hits carries over; COALESCE lets a
    // NULL count restart at 1. The conflict clause needs a unique index on (company_id,
    // vendor_key).
    tx.execute(QStringLiteral("INSERT INTO ai_vendor_memory (company_id, vendor_key, voucher_type, dr_ledger, "
                              "cr_ledger, gst_rate, hits, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, datetime('now')) "
                              "ON CONFLICT(company_id, vendor_key) DO UPDATE SET "
                              "voucher_type = excluded.voucher_type, dr_ledger = excluded.dr_ledger, "
                              "cr_ledger = excluded.cr_ledger, gst_rate = excluded.gst_rate, "
                              "hits = COALESCE(ai_vendor_memory.hits, 0) + 1, updated_at = datetime('now')"),
               {company_id, k, args.voucher_type.isEmpty() ? QStringLiteral("") : args.voucher_type, args.dr_ledger,
                args.cr_ledger, rate});
    tx.commit();
}

std::optional<VendorMapping> recall(const Database& db, qint64 company_id, const QString& vendor, bool enabled)
{
    if (!enabled)
        return std::nullopt;
    const QString k = key(vendor);
    if (k.isEmpty())
        return std::nullopt;
    const std::optional<Row> row = db.execute(QStringLiteral("SELECT voucher_type, dr_ledger, cr_ledger, gst_rate, hits "
                                                             "FROM ai_vendor_memory "
                                                             "WHERE company_id = ? AND vendor_key = ?"),
                                              {company_id, k})
                                       .fetchone();
    if (!row)
        return std::nullopt;
    return VendorMapping{row->text(u"voucher_type"), row->text(u"dr_ledger"), row->text(u"cr_ledger"),
                         row->real(u"gst_rate"), row->integer(u"hits")};
}

} // namespace vendor_memory
