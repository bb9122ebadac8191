/*
 * Turns one table's description into the SQL text its users need: the CREATE TABLE and CREATE
 * INDEX statements, the columns to add to older files, and the column list of a SELECT. The
 * methods only read members filled by the constructor, so they can be called in any order.
 */
#include "app/models/table_description.h"

namespace table_description {

TableShape::TableShape(const char* name, QVector<ColumnShape> columns, std::initializer_list<const char*> keys,
                       std::initializer_list<TableIndex> indexes)
    : table_(name), name_(QString::fromLatin1(name)), columns_(std::move(columns)), indexes_(indexes)
{
    for (const char* k : keys)
        keys_ << QString::fromLatin1(k);
}

// The layout is the file's: SQLite keeps the statement's text from the
// table's name on, so a new file's schema reads as an older one's.
QString TableShape::create_sql() const
{
    QStringList items;
    // A column with a null declaration is left out here and reaches the file through
    // additive_columns() instead.
    for (const ColumnShape& c : columns_)
        if (c.declaration)
            items << QStringLiteral("    ") + QLatin1String(c.name) + QLatin1Char(' ') + QString::fromLatin1(c.declaration);
    for (const QString& k : keys_)
        items << QStringLiteral("    ") + k;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n%2\n)").arg(name_, items.join(QStringLiteral(",\n")));
}

QStringList TableShape::index_sql() const
{
    QStringList out;
    for (const TableIndex& i : indexes_)
        out << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3(%4)")
                   .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), QLatin1String(i.name), name_,
                        QLatin1String(i.columns));
    return out;
}

QVector<AdditiveColumn> TableShape::additive_columns() const
{
    QVector<AdditiveColumn> out;
    // An empty added_as reuses the CREATE declaration, so "TEXT" with "" is added as "TEXT"; a
    // null one keeps the column out of the list.
    for (const ColumnShape& c : columns_)
        if (c.added_as)
            out.append({table_, c.name, *c.added_as ? c.added_as : c.declaration});
    return out;
}

QString TableShape::select_list(QStringView alias) const
{
    QStringList names;
    for (const ColumnShape& c : columns_)
        if (c.selected)
            names << (alias.isEmpty() ? QString::fromLatin1(c.name) : alias.toString() + QLatin1Char('.') + QLatin1String(c.name));
    return names.join(QStringLiteral(", "));
}

} // namespace table_description
