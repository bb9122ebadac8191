#pragma once
// The date and amount readers of statement import, shared by the statement
// files, OFX downloads and the bank feed.

#include <QString>

#include <optional>

namespace statements {

// ISO "YYYY-MM-DD" from a label text standing on its own (a statement
// period): day first where it reads that way (03/04/2024 is 3 April), else
// month first (04/13/2024). None when nothing reads. A column of dates takes
// its order from date_order::decide, never from this.
std::optional<QString> parse_date(const QString& raw);

// The number in an amount text, read whole by the shared number reader:
// currency marks (Rs., Rs, INR, ₹, $), grouping commas and exponents are
// understood ("Rs.2,500.75", "1,23,456.78", "1.5E05"); anything else that is
// no figure ("12 34", "0x10", "NaN", "Amt. 500") gives none. Only a leading
// minus makes it negative: a trailing Dr or Cr and parentheses are allowed
// but ignored here (see parse_marked_amount).
std::optional<double> parse_amount(const QString& raw);

// As parse_amount, but a trailing Dr or Cr word or enclosing parentheses
// decide the sign: Dr and parentheses negative, Cr positive. For cells that
// print a signed figure with a marker: a single amount column, a running
// balance, a summary block.
std::optional<double> parse_marked_amount(const QString& raw);

// A money cell of a statement row: empty (no value, readable) when it holds
// no attempt at a figure (blank, "-", "nil", a lone "DR"); a value; or
// unreadable when it holds something that is not a number ("12 34", "NaN").
struct AmountCell {
    std::optional<double> value;
    bool unreadable = false;
};
AmountCell read_amount_cell(const QString& raw, bool marked);

} // namespace statements
