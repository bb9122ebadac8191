/*
 * Totals a voucher draft's lines, decides whether the two sides agree, and offers two text
 * helpers, one to print a double and one to check a date. The totals are worked out from the lines
 * on each call, so there is no stored sum to refresh when a line changes.
 */
#include "core/voucher_types.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

double VoucherDraft::total_dr() const
{
    double sum = 0.0;
    for (const VoucherLine& l : lines)
        sum += l.dr_amount;
    // Rounded once at the end, not line by line; a draft without lines gives 0.
    return round2(sum);
}

double VoucherDraft::total_cr() const
{
    double sum = 0.0;
    for (const VoucherLine& l : lines)
        sum += l.cr_amount;
    return round2(sum);
}

bool VoucherDraft::is_balanced() const
{
    // Compared in whole cents: a one-cent difference is never balanced, however
    // the doubles happen to subtract.
    return to_cents(total_dr()) == to_cents(total_cr());
}

QString decimal_text(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NaN");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Shortest round-trip digits, then laid out fixed for exponents -4..15 and
    // scientific otherwise, the way every common scripting language prints.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto e_pos = sci.find('e');
    // atoi reads the sign as well: "e+05" gives 5, "e-05" gives -5.
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);
    std::string mantissa = sci.substr(0, e_pos);
    // The sign is set aside so that the digits can be counted, and put back at the end; negative
    // zero thus prints as "-0.0".
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // 0.00012 has digits "12" and exponent -4, so three zeros go in between.
            out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
        } else if (int(digits.size()) <= exponent + 1) {
            // 1500 has digits "15" and exponent 3: two zeros are added, giving "1500.0".
            out = digits + std::string(size_t(exponent + 1 - int(digits.size())), '0') + ".0";
        } else {
            // 12.5 has digits "125" and exponent 1, so the point goes after two digits.
            out = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
        }
    } else {
        out = sci.substr(negative ? 1 : 0);
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool is_iso_date(const QString& text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    // Checked by hand because toInt() would also accept a sign, as in "+123".
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    const int y = text.left(4).toInt();
    const int m = text.mid(5, 2).toInt();
    const int d = text.mid(8, 2).toInt();
    // Turns away days the calendar lacks, such as 2023-02-29, and the year 0000.
    return QDate::isValid(y, m, d);
}
