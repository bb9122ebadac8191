#pragma once
// Dates written as text outside the program (statement cells, period labels,
// a model's reading of a document) and the one rule by which a column of them
// gets its order: day first or month first, decided for the whole column from
// the dates that can be read one way only, then from the order of the rows,
// then from the company's country; never cell by cell.

#include <QString>
#include <QVector>

#include <optional>

namespace date_order {

enum class Order { DayFirst, MonthFirst };

// What one date text reads as, ISO "YYYY-MM-DD", in each order. The two are
// the same where the text settles its own order (a month name, the year
// first, a day above 12 on one side); one is none where the text reads in one
// order only ("13/04/2024", "04/13/2024", "31/04/2024" month first is none
// too). The whole text is tried, then its first line, then that line's first
// word.
struct Readings {
    QString text; // the text read, trimmed
    std::optional<QString> day_first;
    std::optional<QString> month_first;

    bool reads() const { return day_first || month_first; }
    // Read both ways, as two different dates.
    bool two_ways() const { return day_first && month_first && *day_first != *month_first; }
    std::optional<QString> in(Order order) const { return order == Order::DayFirst ? day_first : month_first; }
};
Readings read(const QString& raw);

// One date on its own, in `preferred` order where it reads that way, else in
// the other.
std::optional<QString> read_date(const QString& raw, Order preferred = Order::DayFirst);

// What settled a column's order.
enum class Basis {
    Cells,    // its dates read one way only, or none reads two ways
    RowOrder, // only one order keeps the rows in date order
    Country,  // nothing in the file: the company's country
    Chosen,   // the user's answer
};

struct ColumnOrder {
    Order order = Order::DayFirst;
    Basis basis = Basis::Cells;
    // The first date of the column that reads two ways; empty when none does.
    Readings example;

    // The order was taken, not read from the file, and it changes dates.
    bool unsettled() const { return basis == Basis::Country && example.two_ways(); }
    bool operator==(const ColumnOrder& o) const
    {
        return order == o.order && basis == o.basis && example.text == o.example.text;
    }
};

// The order of a column of dates in file order. `oldest_first` is what the
// running balance says of the rows' order, when it says anything. Dates that
// read one way only decide by their count; an even count, or none, leaves it
// to the row order and then to `country`.
ColumnOrder decide(const QVector<Readings>& column, std::optional<bool> oldest_first, Order country);

// One statement row as the running balance sees it.
struct BalanceStep {
    double amount = 0; // positive
    std::optional<double> balance;
};
// Whether the rows run oldest first (true) or newest first (false), from
// neighbouring rows whose balances differ by the later row's amount (oldest
// first) or by the earlier row's (newest first); none when they do not tell.
std::optional<bool> oldest_first(const QVector<BalanceStep>& rows);

// The order the company writes dates in: its country's date format
// ("%m/%d/%Y" month first, anything else day first).
Order of_format(const QString& strftime_format);

// "day first" or "month first".
QString order_words(Order order);
// An ISO date as "4 March 2016".
QString long_date(const QString& iso);
// The sentence for the user where dates read two ways and another rule than
// the file's other dates settled them: "Dates were read month first
// ("3/4/2016" as 4 March 2016), as the order of the rows shows." Empty
// otherwise.
QString order_note(const ColumnOrder& order);

} // namespace date_order
