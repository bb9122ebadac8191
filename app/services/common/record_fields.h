#pragma once
// Small readers and checks shared by the society's register services.

#include "app/models/table_description.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/books/voucher_types.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <variant>

namespace record_fields {

using table_description::ColumnInto;
using table_description::id_of;
using table_description::read_columns;
using table_description::text_of;

// A record of this society read from its row: its id and company, then the columns.
template <class Record>
Record record_from(const Row& r, std::initializer_list<ColumnInto<Record>> columns)
{
    Record record;
    record.id = r.integer(u"id");
    record.company_id = r.integer(u"company_id");
    read_columns(r, record, columns);
    return record;
}

// A reader that fills the record it is given, as one that returns a new record.
template <class Record>
auto filled_by(void (*fill)(const Row&, Record&))
{
    return [fill](const Row& r) {
        Record record;
        fill(r, record);
        return record;
    };
}

// The record a lookup by id found, or nothing when no row matched.
template <class Read>
auto record_or_none(const std::optional<Row>& row, Read&& read)
    -> std::optional<std::decay_t<std::invoke_result_t<Read, const Row&>>>
{
    if (!row)
        return std::nullopt;
    return read(*row);
}

// Every row of the query's result, read into records in order.
template <class Read>
auto records_of(Cursor&& result, Read&& read) -> QVector<std::decay_t<std::invoke_result_t<Read, const Row&>>>
{
    QVector<std::decay_t<std::invoke_result_t<Read, const Row&>>> out;
    for (const Row& r : std::move(result).rows())
        out.append(read(r));
    return out;
}

inline QVariant id_value(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }
inline QVariant null_if_empty(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
inline QString empty_if_null(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Trimmed; the refusal when nothing is left.
inline QString required_text(const QString& given, const QString& refusal)
{
    const QString text = given.trimmed();
    if (text.isEmpty())
        throw UserError(refusal);
    return text;
}

// Trimmed; "Title is required." when nothing is left.
inline QString required_title(const QString& given)
{
    return required_text(given, QStringLiteral("Title is required."));
}

// An optional date: "" is not set (NULL), anything else a real ISO date, so
// stored dates compare correctly as text.
inline QVariant optional_date(const QString& given, const QString& refusal)
{
    const QString date = given.trimmed();
    if (date.isEmpty())
        return QVariant();
    if (!is_iso_date(date))
        throw UserError(refusal);
    return date;
}

// "('A', 'B')": the codes as a refusal lists them.
inline QString quoted_list(const QStringList& codes)
{
    QStringList quoted;
    for (const QString& c : codes)
        quoted << QLatin1Char('\'') + c + QLatin1Char('\'');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// "status must be one of ('A', 'B')"
inline QString one_of(const QString& lead, const QStringList& codes)
{
    return lead + QLatin1Char(' ') + quoted_list(codes);
}

// The upper-cased code, or the refusal one_of(lead, codes).
inline QString checked_code(const QString& given, const QStringList& codes, const QString& lead)
{
    const QString code = given.trimmed().toUpper();
    if (!codes.contains(code))
        throw UserError(one_of(lead, codes));
    return code;
}

// The columns an edit sets, in order, with their bound values. Column names
// come from the services' constants only.
struct ColumnSets {
    QStringList sets;
    QVariantList params;
    void set(const char* column, const QVariant& value)
    {
        sets << QLatin1String(column) + QStringLiteral("=?");
        params << value;
    }
    // An optional text column: set when the edit carries it, "" as NULL.
    void text(const char* column, const std::optional<QString>& value)
    {
        if (value)
            set(column, null_if_empty(*value));
    }
    // An optional yes/no column, stored as 1 or 0: set when the edit carries it.
    void flag(const char* column, const std::optional<bool>& value)
    {
        if (value)
            set(column, int(*value));
    }
    bool empty() const { return sets.isEmpty(); }
};

// The columns of a new row, in order, with their bound values. Column names
// come from the services' constants only.
struct ColumnValue {
    const char* column;
    QVariant value;
};
using ColumnValues = QVector<ColumnValue>;

// One INSERT into `table` in its own transaction; the new row's id. check
// runs first in the same transaction (a taken name or a clash refused there).
inline qint64 insert_row(const Database& db, const char* table, const ColumnValues& values,
                         const std::function<void(Transaction&)>& check = {})
{
    QStringList columns;
    QVariantList params;
    for (const ColumnValue& v : values) {
        columns << QLatin1String(v.column);
        params << v.value;
    }
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
    Transaction tx(db);
    if (check)
        check(tx);
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(QLatin1String(table), columns.join(QStringLiteral(", ")), marks),
                                 params)
                          .lastrowid();
    tx.commit();
    return id;
}

// One UPDATE of a row of this society; `gone` when no row matched. check
// runs first in the same transaction (a clash or a taken code refused there).
// An edit that sets nothing writes and checks nothing: 0.
inline int update_row(const Database& db, const char* table, const ColumnSets& c, qint64 id, qint64 company_id,
                      const QString& gone, const std::function<void(Transaction&)>& check = {})
{
    if (c.empty())
        return 0;
    QVariantList params = c.params;
    params << id << company_id;
    Transaction tx(db);
    if (check)
        check(tx);
    const int rows = tx.execute(QStringLiteral("UPDATE %1 SET %2 WHERE id=? AND company_id=?")
                                    .arg(QLatin1String(table), c.sets.join(QStringLiteral(", "))),
                                params)
                         .rowcount();
    if (rows == 0)
        throw UserError(gone);
    tx.commit();
    return rows;
}

// Sets a record's active flag through the service's own update, with its checks.
template <class Service, class Edit, class Result>
void set_active(const Service& service, Result (Service::*update)(qint64, const Edit&) const, qint64 id, bool active)
{
    Edit e;
    e.active = active;
    (service.*update)(id, e);
}

// Rows deleted: 0 for an id of no row of this society. With a child table,
// refused with `refusal` (nothing deleted) while a row of it of this society
// names the record in `child_column`.
inline int delete_row(const Database& db, const char* table, qint64 id, qint64 company_id,
                      const char* child_table = nullptr, const char* child_column = nullptr,
                      const QString& refusal = {})
{
    Transaction tx(db);
    if (child_table
        && tx.execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE company_id=? AND %2=?")
                          .arg(QLatin1String(child_table), QLatin1String(child_column)),
                      {company_id, id})
                   .scalar()
                   .toLongLong()
               > 0)
        throw UserError(refusal);
    const int gone = tx.execute(QStringLiteral("DELETE FROM %1 WHERE id=? AND company_id=?").arg(QLatin1String(table)),
                                {id, company_id})
                         .rowcount();
    tx.commit();
    return gone;
}

} // namespace record_fields
