#pragma once
// A society table described once: its name, its columns (each with its
// declaration in the file, the declaration older files were given it with,
// and the record member it reads into and is written from), its keys and its
// indexes. The schema script, the columns older files are brought up to date
// with, the select list and the row reader all come from that description.

#include "core/platform/database.h"
#include "core/platform/schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <initializer_list>
#include <optional>
#include <type_traits>
#include <variant>

namespace table_description {

inline QString text_of(const Row& r, QStringView column)
{
    const QVariant& v = r[column];
    return v.isNull() ? QString() : v.toString();
}

inline std::optional<qint64> id_of(const Row& r, QStringView column)
{
    if (r.is_null(column))
        return std::nullopt;
    return r.integer(column);
}

// A column the select list carries but the service reads itself (a reading
// of its own, kept as it was).
struct ReadApart {};
inline constexpr ReadApart READ_APART{};

// The record member a column reads into, the reading chosen by the member's
// type: text (NULL as a null string), an optional id (NULL as none), a whole
// number, an amount (an optional one NULL as none), a flag (set when not
// zero), or an optional text (NULL as none). Empty: the column is neither
// selected nor read.
template <class Record>
using Member = std::variant<std::monostate, ReadApart, QString Record::*, std::optional<qint64> Record::*,
                            qint64 Record::*, int Record::*, double Record::*, std::optional<double> Record::*,
                            bool Record::*, std::optional<QString> Record::*>;

inline void read_value(const Row& r, QStringView column, QString& v) { v = text_of(r, column); }
inline void read_value(const Row& r, QStringView column, std::optional<qint64>& v) { v = id_of(r, column); }
inline void read_value(const Row& r, QStringView column, qint64& v) { v = r.integer(column); }
inline void read_value(const Row& r, QStringView column, int& v) { v = int(r.integer(column)); }
inline void read_value(const Row& r, QStringView column, double& v) { v = r.real(column); }
inline void read_value(const Row& r, QStringView column, std::optional<double>& v)
{
    v = r.is_null(column) ? std::nullopt : std::optional<double>(r.real(column));
}
inline void read_value(const Row& r, QStringView column, bool& v) { v = r.integer(column) != 0; }
inline void read_value(const Row& r, QStringView column, std::optional<QString>& v)
{
    v = r.is_null(column) ? std::nullopt : std::optional<QString>(r.text(column));
}

// The stored value of a member, as its reading above gives it back.
inline QVariant stored_value(const QString& v) { return v.isNull() ? QVariant() : QVariant(v); }
inline QVariant stored_value(bool v) { return int(v); }
template <class T>
QVariant stored_value(const std::optional<T>& v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}
template <class T>
QVariant stored_value(const T& v)
{
    return QVariant::fromValue(v);
}

// One column read into a record member.
template <class Record>
struct ColumnInto {
    QStringView column;
    Member<Record> member;
};

template <class Record>
void read_columns(const Row& r, Record& record, std::initializer_list<ColumnInto<Record>> columns)
{
    for (const ColumnInto<Record>& c : columns)
        std::visit(
            [&](auto member) {
                if constexpr (std::is_member_object_pointer_v<decltype(member)>)
                    read_value(r, c.column, record.*member);
            },
            c.member);
}

// For a column's added_as: older files get it with its CREATE declaration.
inline constexpr const char* AS_CREATED = "";
// For a column's declaration: the CREATE statement never had it, so every
// file, a new one too, gets it from the additive pass.
inline constexpr const char* ONLY_ADDED = nullptr;

// One column of a table as its description gives it.
template <class Record>
struct Column {
    const char* name;
    const char* declaration; // in the CREATE statement, or ONLY_ADDED
    Member<Record> member = {};
    // Older files lacking it get it with this declaration (AS_CREATED: the
    // same); null: every file has had it since the table was made.
    const char* added_as = nullptr;
};

struct TableIndex {
    const char* name;
    const char* columns; // "company_id, active"
    bool unique = false;
};

// What the file holds of a table, whatever record it reads into.
class TableShape {
public:
    // Names and declarations are the descriptions' literals.
    struct ColumnShape {
        const char* name;
        const char* declaration;
        const char* added_as;
        bool selected;
    };

    const QString& name() const { return name_; }
    const QVector<ColumnShape>& columns() const { return columns_; }
    // "CREATE TABLE IF NOT EXISTS name (...)" and its indexes', as the file keeps them.
    QString create_sql() const;
    QStringList index_sql() const;
    // The columns older files may lack, in column order.
    QVector<AdditiveColumn> additive_columns() const;
    // The columns the record is read from, in order, each behind `alias.`
    // when one is given.
    QString select_list(QStringView alias = {}) const;

protected:
    TableShape(const char* name, QVector<ColumnShape> columns, std::initializer_list<const char*> keys,
               std::initializer_list<TableIndex> indexes);

private:
    const char* table_;
    QString name_;
    QVector<ColumnShape> columns_;
    QStringList keys_;
    QVector<TableIndex> indexes_;
};

// A table with no record of its own: its columns are read where they are used.
struct NoRecord {};

template <class Record>
class SocietyTable : public TableShape {
public:
    // A column and the member it reads into.
    struct Field {
        QString column;
        Member<Record> member;
    };

    SocietyTable(const char* name, std::initializer_list<Column<Record>> columns,
                 std::initializer_list<const char*> keys = {}, std::initializer_list<TableIndex> indexes = {})
        : TableShape(name, shapes(columns), keys, indexes)
    {
        for (const Column<Record>& c : columns)
            if (!std::holds_alternative<std::monostate>(c.member) && !std::holds_alternative<ReadApart>(c.member))
                reads_.append({QString::fromLatin1(c.name), c.member});
    }

    // The columns with a member, read from a row of select_list() (and of
    // any other columns `extra` names).
    void read_into(const Row& r, Record& record, std::initializer_list<ColumnInto<Record>> extra = {}) const
    {
        for (const Field& c : reads_)
            std::visit([&](auto member) { read_member(r, c.column, record, member); }, c.member);
        read_columns(r, record, extra);
    }
    Record read(const Row& r, std::initializer_list<ColumnInto<Record>> extra = {}) const
    {
        Record record;
        read_into(r, record, extra);
        return record;
    }
    // The record's members as the columns store them, by column name.
    QVariantMap values_of(const Record& record) const
    {
        QVariantMap out;
        for (const Field& c : reads_)
            std::visit([&](auto member) { write_member(out, c.column, record, member); }, c.member);
        return out;
    }

    // The record field map, in column order.
    const QVector<Field>& fields() const { return reads_; }

private:
    static QVector<ColumnShape> shapes(std::initializer_list<Column<Record>> columns)
    {
        QVector<ColumnShape> out;
        for (const Column<Record>& c : columns)
            out.append({c.name, c.declaration, c.added_as, !std::holds_alternative<std::monostate>(c.member)});
        return out;
    }
    template <class M>
    static void read_member(const Row& r, const QString& column, Record& record, M member)
    {
        if constexpr (std::is_member_object_pointer_v<M>)
            read_value(r, column, record.*member);
    }
    template <class M>
    static void write_member(QVariantMap& out, const QString& column, const Record& record, M member)
    {
        if constexpr (std::is_member_object_pointer_v<M>)
            out.insert(column, stored_value(record.*member));
    }

    QVector<Field> reads_;
};

} // namespace table_description
