/*
 * Reads and writes a company's row in `companies` through bound SQL, and sets up what a new
 * company needs around it. Creating a company inserts the row, then lets fy_manager add its
 * financial years and AccountTree its default chart, all in one transaction. Later edits pass
 * through a fixed list of columns, and a changed year start can rebuild the year rows. The
 * functions keep no state of their own: each works on the database handle and company id it is
 * given.
 */
#include "core/books/companies.h"

#include "core/books/account_tree.h"
#include "core/books/fy.h"
#include "core/books/fy_manager.h"
#include "core/country/country.h"
#include "core/platform/database.h"

#include <stdexcept>

namespace companies {

std::optional<QString> company_name(const Database& db, qint64 company_id)
{
    const std::optional<Row> row =
        db.execute(QStringLiteral("SELECT name FROM companies WHERE id=?"), {company_id}).fetchone();
    return row ? std::optional<QString>(row->text(u"name")) : std::nullopt;
}

std::optional<QDate> created_on(const Database& db, qint64 company_id)
{
    const std::optional<Row> row =
        db.execute(QStringLiteral("SELECT created_at FROM companies WHERE id=?"), {company_id}).fetchone();
    if (!row)
        return std::nullopt;
    // The first ten characters of the stamp are its date part, so "2025-04-01 09:30:00" reads as 1
    // April 2025. Text that is no date gives an invalid QDate, which becomes nullopt below.
    const QDate day = QDate::fromString(row->text(u"created_at").left(10), Qt::ISODate);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

std::optional<qint64> first_company_id(const Database& db)
{
    const QVariant id = db.execute(QStringLiteral("SELECT id FROM companies ORDER BY id LIMIT 1")).scalar();
    return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
}

QString default_fy_start()
{
    return country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX) ? QStringLiteral("01-01")
                                                                                          : fy::DEFAULT;
}

qint64 create_company(const Database& db, const NewCompany& company)
{
    QStringList columns{QStringLiteral("name"), QStringLiteral("fy_start")};
    // Columns and values grow in step: the nth value binds to the nth column, so each addition
    // must append to both lists.
    QVariantList values{company.name, company.fy_start.isEmpty() ? default_fy_start() : company.fy_start};
    for (const auto& [column, value] : {std::pair{"gstin", company.gstin}, std::pair{"state_code", company.state_code},
                                        std::pair{"ein", company.ein}, std::pair{"us_state", company.us_state}}) {
        // An empty field is left out of the INSERT altogether rather than written as empty text,
        // so the column's own default applies.
        if (!value.isEmpty()) {
            columns << QString::fromLatin1(column);
            values << value;
        }
    }
    // The test is for null, not for zero, so a rate of 0 is still stored.
    if (!company.sales_tax_rate.isNull()) {
        columns << QStringLiteral("sales_tax_rate");
        values << company.sales_tax_rate;
    }
    Transaction tx(db);
    // One "?" is made per column: name, fy_start and gstin give "VALUES (?,?,?)".
    const qint64 company_id = tx.execute(QStringLiteral("INSERT INTO companies (") + columns.join(QStringLiteral(", "))
                                             + QStringLiteral(") VALUES (")
                                             + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
                                             + QLatin1Char(')'),
                                         values)
                                  .lastrowid();
    // Must follow the INSERT, because the years are worked out from the fy_start read back from
    // the new row. Its own transaction nests in this one, so a failure in the chart below takes
    // the years and the company row back too.
    fy_manager::ensure_current_and_next(db, company_id);
    AccountTree(db, company_id).seed_defaults();
    // The commit comes before the checkpoint because SQLite cannot checkpoint from inside an open
    // write transaction.
    tx.commit();
    // Everything into the file itself, so the file alone can be moved or copied.
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return company_id;
}

const QStringList& setup_columns()
{
    static const QStringList cols = {QStringLiteral("name"),     QStringLiteral("gstin"),
                                     QStringLiteral("state_code"), QStringLiteral("gst_username"),
                                     QStringLiteral("tan"),      QStringLiteral("pan"),
                                     QStringLiteral("address"),  QStringLiteral("fy_start"),
                                     QStringLiteral("sales_tax_rate"), QStringLiteral("ein"),
                                     QStringLiteral("us_state")};
    return cols;
}

QVariantMap setup_fields(const Database& db, qint64 company_id)
{
    const std::optional<Row> r =
        db.execute(QStringLiteral("SELECT ") + setup_columns().join(QStringLiteral(", "))
                       + QStringLiteral(" FROM companies WHERE id=?"),
                   {company_id})
            .fetchone();
    return r ? r->to_map() : QVariantMap();
}

void update_setup_fields(const Database& db, qint64 company_id, const QList<QPair<QString, QVariant>>& fields)
{
    if (fields.isEmpty())
        return;
    QStringList assignments;
    QVariantList values;
    bool fy_written = false;
    for (const auto& [column, value] : fields) {
        // Column names are joined into the SQL text, since only values can be bound, so nothing
        // outside the list may pass. The loop ends before the transaction opens, which is why a
        // refused column leaves the earlier ones unwritten.
        if (!setup_columns().contains(column))
            throw std::invalid_argument("not a company column the setup writes");
        assignments << column + QStringLiteral("=?");
        values << value;
        if (column == QLatin1String("fy_start"))
            fy_written = true;
    }
    // Bound last, to match the closing "WHERE id=?" after the assignments.
    values << company_id;

    Transaction tx(db);
    // Read before the UPDATE, which overwrites it. Both readings go through company_fy_start, so
    // going from an empty start to "04-01" counts as no change.
    const QString old_fy = fy_manager::company_fy_start(db, company_id);
    tx.execute(QStringLiteral("UPDATE companies SET ") + assignments.join(QStringLiteral(", "))
                   + QStringLiteral(" WHERE id=?"),
               values);
    // No voucher carries a year label yet, so the years follow the new start.
    if (fy_written && fy_manager::company_fy_start(db, company_id) != old_fy && !has_vouchers(db, company_id)) {
        // The old rows have to go first, as the insert only adds rows: after a move from "04-01"
        // to "01-01", a "2025-26" row would otherwise stay beside the new "2025".
        tx.execute(QStringLiteral("DELETE FROM financial_years WHERE company_id=?"), {company_id});
        fy_manager::ensure_current_and_next(db, company_id);
    }
    tx.commit();
}

bool has_vouchers(const Database& db, qint64 company_id)
{
    // The first voucher settles it; counting them all reads the books' years.
    return db.execute(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vouchers WHERE company_id=?)"), {company_id})
               .scalar()
               .toLongLong()
           != 0;
}

} // namespace companies
