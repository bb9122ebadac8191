#include "core/books/voucher_numbering.h"

#include "core/platform/errors.h"
#include "core/books/fy.h"
#include "core/books/voucher_types.h"

#include <QDate>

#include <optional>

const QHash<QString, QString>& VoucherNumberer::PREFIX()
{
    static const QHash<QString, QString> prefixes = {
        {voucher_type::PAYMENT, QStringLiteral("PMT")},     {voucher_type::RECEIPT, QStringLiteral("RCT")},
        {voucher_type::JOURNAL, QStringLiteral("JNL")},     {voucher_type::CONTRA, QStringLiteral("CTR")},
        {voucher_type::SALES, QStringLiteral("SLS")},       {voucher_type::PURCHASE, QStringLiteral("PUR")},
        {voucher_type::DEBIT_NOTE, QStringLiteral("DBN")},  {voucher_type::CREDIT_NOTE, QStringLiteral("CDN")},
    };
    return prefixes;
}

QString VoucherNumberer::prefix_for(const QString& voucher_type)
{
    return PREFIX().value(voucher_type, QStringLiteral("VCH"));
}

VoucherNumberer::VoucherNumberer(Database db, qint64 company_id) : db_(std::move(db)), company_id_(company_id) {}

QString VoucherNumberer::format_number(const QString& prefix, const QString& fy, qint64 count)
{
    return prefix + QLatin1Char('/') + fy + QLatin1Char('/') + QStringLiteral("%1").arg(count, 5, 10, QLatin1Char('0'));
}

QString VoucherNumberer::next_number(const QString& voucher_type, const QString& fy)
{
    // Joins the caller's transaction; a direct caller without one gets its own.
    Connection& conn = db_.connect();
    std::optional<Transaction> own;
    if (!conn.in_transaction())
        own.emplace(conn);
    // The count is raised in the database, inside the write transaction, so
    // two writers can never be handed the same one. One-row statements by
    // rowid keep SQLite from opening a statement journal on every post.
    // (RETURNING would open one too, so the row is read back separately.)
    const auto bump = [&](qint64 id) -> std::optional<std::pair<QString, qint64>> {
        // The key columns guard against a remembered id that a rolled-back
        // row left free and another series has taken since.
        if (conn.execute(QStringLiteral("UPDATE voucher_series SET last_number = last_number + 1 WHERE id = ? "
                                        "AND company_id = ? AND voucher_type = ? AND fy = ?"),
                         {id, company_id_, voucher_type, fy})
                .rowcount()
            == 0)
            return std::nullopt;
        const auto row = conn.execute(QStringLiteral("SELECT prefix, last_number FROM voucher_series WHERE id = ?"), {id})
                             .fetchone();
        return std::pair{row->text(u"prefix"), row->integer(u"last_number")};
    };
    const auto draw = [&]() -> std::pair<QString, qint64> {
        const QString key = voucher_type + QLatin1Char('\n') + fy;
        if (const auto it = series_ids_.constFind(key); it != series_ids_.constEnd()) {
            if (const auto got = bump(*it))
                return *got;
            series_ids_.remove(key); // the row went with a rolled-back transaction
        }
        const auto row = conn.execute(QStringLiteral("SELECT id FROM voucher_series WHERE company_id = ? "
                                                     "AND voucher_type = ? AND fy = ?"),
                                      {company_id_, voucher_type, fy})
                             .fetchone();
        qint64 id = 0;
        if (row) {
            id = row->integer(u"id");
        } else {
            id = conn.execute(QStringLiteral("INSERT INTO voucher_series (company_id, voucher_type, prefix, "
                                             "last_number, fy) VALUES (?, ?, ?, 0, ?)"),
                              {company_id_, voucher_type, prefix_for(voucher_type), fy})
                     .lastrowid();
        }
        series_ids_.insert(key, id);
        const auto got = bump(id);
        if (!got)
            throw UserError(QStringLiteral("The voucher number could not be drawn."));
        return *got;
    };
    for (;;) {
        const auto [prefix, count] = draw();
        const QString number = format_number(prefix, fy, count);
        // Imported books may already hold this number: move past it.
        const bool used = !conn.execute(QStringLiteral("SELECT 1 FROM vouchers WHERE company_id = ? AND voucher_type = ? "
                                                       "AND voucher_number = ?"),
                                        {company_id_, voucher_type, number})
                               .rows()
                               .isEmpty();
        if (!used) {
            if (own)
                own->commit();
            return number;
        }
    }
}

QString VoucherNumberer::get_fy(const QString& d, const QString& fy_start)
{
    if (!is_iso_date(d))
        throw UserError(QStringLiteral("Invalid voucher date: ") + d);
    return fy::fy_for_date(fy_start, QDate::fromString(d, Qt::ISODate));
}
