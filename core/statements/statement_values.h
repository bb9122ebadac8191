#pragma once
// The date and amount readers of statement import, shared by the statement
// files, OFX downloads and the bank feed.

#include <QString>

#include <optional>

namespace statements {

// ISO "YYYY-MM-DD" from a cell or label text: the whole text, else its first
// line, else that line's first token, each tried against the statement date
// formats, day first (03/04/2024 is 3 April). None when nothing reads.
std::optional<QString> parse_date(const QString& raw);

// The number in an amount text. Currency marks (Rs., Rs, INR, ₹, $) go
// first, then commas and everything but digits, points and signs; a point
// before the first digit is dropped, so "Rs.2,500.75" and "Amt. 500" read
// right. Only a leading minus makes it negative: Dr, Cr and parentheses are
// ignored here (see parse_marked_amount). None when no number is left.
std::optional<double> parse_amount(const QString& raw);

// As parse_amount, but a trailing Dr or Cr word or enclosing parentheses
// decide the sign: Dr and parentheses negative, Cr positive. For cells that
// print a signed figure with a marker: a single amount column, a running
// balance, a summary block.
std::optional<double> parse_marked_amount(const QString& raw);

} // namespace statements
