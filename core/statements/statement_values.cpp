/*
 * Turns cell text into dates and amounts by handing the reading to date_order and number_reader;
 * the functions here choose which markers are accepted and whether these settle the sign.
 */
#include "core/statements/statement_values.h"

#include "core/platform/date_order.h"
#include "core/platform/number_reader.h"

#include <cmath>

namespace statements {

std::optional<QString> parse_date(const QString& raw)
{
    return date_order::read_date(raw, date_order::Order::DayFirst);
}

std::optional<double> parse_amount(const QString& raw)
{
    // Markers are read so a marked cell still reads; only parse_marked_amount
    // lets them decide the sign.
    const auto figure = number_reader::read_figure(raw, {.side_word = true, .parentheses = true});
    return figure ? std::optional<double>(figure->value) : std::nullopt;
}

std::optional<double> parse_marked_amount(const QString& raw)
{
    const auto figure = number_reader::read_figure(raw, {.side_word = true, .parentheses = true});
    if (!figure)
        return std::nullopt;
    // The side word replaces the sign the figure carries: a value of -500 with side Dr stays -500
    // instead of flipping to 500.
    if (!figure->side.isEmpty())
        return figure->side == u"Dr" ? -std::abs(figure->value) : std::abs(figure->value);
    return figure->signed_value();
}

AmountCell read_amount_cell(const QString& raw, bool marked)
{
    // Tested first because a failed parse below is reported as unreadable, while an empty cell
    // must come back readable.
    if (number_reader::holds_no_figure(raw))
        return {};
    AmountCell cell;
    cell.value = marked ? parse_marked_amount(raw) : parse_amount(raw);
    cell.unreadable = !cell.value;
    return cell;
}

} // namespace statements
