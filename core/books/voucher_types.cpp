/*
 * Adds up a draft's two sides, compares them in whole cents, and checks the form of voucher dates.
 */
#include "core/books/voucher_types.h"

#include "core/platform/json_text.h"

#include <QDate>

#include <cmath>

double VoucherDraft::total_dr() const
{
    double sum = 0.0;
    for (const VoucherLine& l : lines)
        sum += l.dr_amount;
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

QString decimal_text(double x) { return json_text::float_text(x); }

bool is_iso_date(const QString& text)
{
    // The length is tested first, so the fixed positions read below exist.
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    // toInt alone would accept a sign or spaces, such as "+202" for a year.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    const int y = text.left(4).toInt();
    const int m = text.mid(5, 2).toInt();
    const int d = text.mid(8, 2).toInt();
    // Refuses well-formed dates the calendar lacks, such as "2025-02-30".
    return QDate::isValid(y, m, d);
}
