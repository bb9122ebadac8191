#pragma once
// A long list read straight from its statement into records: the register's
// lists of every flat and every person are ten thousand rows of twenty-odd
// columns, which as Rows of QVariants cost more than the reading itself.
// Each column's place in the result is found once for the list; a member
// reads as the table's own reader reads it (NULL as a null text, none, 0 or
// false). Texts many rows share (a block, a status) are made once.

#include "app/models/table_description.h"
#include "core/platform/row_reader.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace register_columns {

// The place of a column among the result's; throws std::out_of_range for an
// unknown one, as a row read by name does.
inline int place_of(const QStringList& columns, const QString& name)
{
    const qsizetype at = columns.indexOf(name);
    if (at < 0)
        throw std::out_of_range("no column named " + name.toStdString());
    return int(at);
}

// A text cell as a row read by name gives it: NULL as a null text, an empty
// text as an empty one (a NULL has no bytes at all, an empty text has none
// but is there).
inline QString text_at(const RowReader& r, int column)
{
    const QByteArrayView bytes = r.utf8(column);
    return bytes.data() ? QString::fromUtf8(bytes) : QString();
}

template <class Record>
class RecordColumns {
public:
    // `shared`: the columns whose texts many rows repeat.
    RecordColumns(const table_description::SocietyTable<Record>& table, const QStringList& columns,
                  const QSet<QString>& shared = {})
    {
        for (const auto& field : table.fields())
            places_.append({place_of(columns, field.column), shared.contains(field.column), field.member});
    }

    void read_into(const RowReader& r, Record& record)
    {
        for (const Place& p : places_)
            std::visit([&](auto member) { assign(r, p, record, member); }, p.member);
    }

private:
    struct Place {
        int at;
        bool shared;
        table_description::Member<Record> member;
    };
    template <class M>
    void assign(const RowReader& r, const Place& p, Record& record, M member)
    {
        if constexpr (std::is_member_object_pointer_v<M>)
            record.*member = value_as<std::remove_reference_t<decltype(record.*member)>>(r, p);
    }
    // One look at the cell for a NULL and an empty text both.
    QString text_of(const RowReader& r, const Place& p)
    {
        if (!p.shared)
            return text_at(r, p.at);
        const QByteArrayView bytes = r.utf8(p.at);
        return bytes.data() ? texts_.text(bytes) : QString();
    }
    template <class T>
    T value_as(const RowReader& r, const Place& p)
    {
        if constexpr (std::is_same_v<T, QString>) {
            return text_of(r, p);
        } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
            const QString text = text_of(r, p);
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        } else {
            const bool null = r.is_null(p.at);
            if constexpr (std::is_same_v<T, std::optional<qint64>>)
                return null ? std::nullopt : std::optional<qint64>(r.integer(p.at));
            else if constexpr (std::is_same_v<T, std::optional<double>>)
                return null ? std::nullopt : std::optional<double>(r.real(p.at));
            else if constexpr (std::is_same_v<T, bool>)
                return !null && r.integer(p.at) != 0;
            else if constexpr (std::is_same_v<T, double>)
                return null ? 0.0 : r.real(p.at);
            else
                return null ? T(0) : T(r.integer(p.at));
        }
    }

    QVector<Place> places_;
    SharedTexts texts_;
};

} // namespace register_columns
