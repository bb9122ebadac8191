#pragma once
// The one reader of numbers written outside the program: statement cells,
// migration sources, tax-portal sheets, model replies. A figure is read whole
// (a sign, grouping commas, a decimal point, an exponent) or not at all;
// characters are never deleted to make a number appear, so "12 34", "0x10"
// and "1e308x" are no numbers while "1.5E05" is 150000.

#include <QString>

#include <optional>

namespace number_reader {

// What may stand around the figure besides a leading sign, currency marks
// and blanks. A reader that does not allow a mark refuses text carrying it.
struct Marks {
    bool side_word = false;      // a trailing Dr or Cr ("1,100.00Dr", "300 cr.")
    bool parentheses = false;    // "(1,500.00)"
    bool trailing_minus = false; // "1,500.00-"
};

struct Figure {
    // The figure with its leading sign only; finite, and 0 for every zero
    // (never -0).
    double value = 0;
    bool parenthesised = false;
    bool trailing_minus = false;
    QString side; // "Dr", "Cr", or empty when no side word followed

    // The value negative when a minus at either end or parentheses say so.
    double signed_value() const;
};

// The figure in `text`, or none when the text is not a number.
//
// Accepted: blanks at both ends; currency marks (Rs., Rs, INR, USD, the rupee
// and dollar signs) before or after the figure; one sign, "+", "-" or the
// minus sign U+2212 (a leading sign, or, when allowed, parentheses or a
// trailing minus: never two of them); digits of any script; an integer part
// plain ("1234567") or grouped by commas in threes ("1,234,567") or in the
// Indian way ("12,34,567"); a decimal point with digits after it, or standing
// last ("500."); an exponent ("1.5E05", "2e3", "1.23E+05").
//
// Refused: empty text, words (NaN, inf, "Amt. 500"), blanks or points inside
// the figure ("12 34", "1.234.56"), commas in any other place ("1,23"),
// hexadecimal, and a figure too large for a double ("1e400").
//
// A point after a written mark is the mark's ("Rs.750", "INR.500"); after
// the rupee sign it is the sign's when three digits or more follow it
// ("\u20B9.750" is 750), and a text where one or two do ("\u20B9.75": 75
// rupees or 75 paise) is refused: see rupees_or_paise.
std::optional<Figure> read_figure(const QString& text, const Marks& marks = {});

// Whether read_figure refuses the text only because it can be rupees or
// paise ("\u20B9.75"), so a reader can say so.
bool rupees_or_paise(const QString& text);

// read_figure's value: a plain signed figure with currency marks and grouping.
std::optional<double> read_number(const QString& text);

// Whether the text holds no attempt at a number at all: nothing but blanks,
// dashes and letters (a "-" or "nil" in an amount column, a "DR" marker).
// NaN and infinity words are attempts, and so is any digit.
bool holds_no_figure(const QString& text);

} // namespace number_reader
