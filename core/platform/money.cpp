#include "core/platform/money.h"

#include "core/platform/errors.h"

#include <charconv>
#include <cmath>

double round2_exact(double x)
{
    if (!std::isfinite(x))
        return x;
    // std::to_chars converts the exact binary value, ties to even, and does not
    // depend on the C locale (unlike printf/strtod).
    char buf[400];
    const auto out = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    double result = 0.0;
    std::from_chars(buf, out.ptr, result);
    return result;
}

double round2(double x)
{
    const double ax = std::fabs(x);
    // Every double this large is a whole number already.
    if (ax >= 0x1p52)
        return x;
    const double y = x * 100.0;
    // y carries at most half an ulp of error; when its fraction is clearly away
    // from .5 the nearest whole number of hundredths is the same as for the
    // exact product, and k / 100.0 is the double nearest to that decimal.
    if (ax < 0x1p44) {
        const double frac = y - std::floor(y);
        if (std::fabs(frac - 0.5) > std::fabs(y) * 0x1p-50 + 0x1p-1000)
            return std::round(y) / 100.0;
    }
    return round2_exact(x);
}

double round_dp(double x, int places)
{
    if (places == 2)
        return round2(x);
    if (!std::isfinite(x) || std::fabs(x) >= 0x1p52)
        return x;
    char buf[400];
    const auto out = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, places);
    double result = 0.0;
    std::from_chars(buf, out.ptr, result);
    return result;
}

void NeumaierSum::add(double x)
{
    const double t = sum_ + x;
    if (std::fabs(sum_) >= std::fabs(x))
        carry_ += (sum_ - t) + x;
    else
        carry_ += (x - t) + sum_;
    sum_ = t;
}

qint64 to_cents(double x)
{
    return static_cast<qint64>(std::llround(round2(x) * 100.0));
}

bool amounts_equal(double a, double b)
{
    return to_cents(a) == to_cents(b);
}

QString non_finite_sentence(double x, const QString& field)
{
    if (std::isfinite(x))
        return QString();
    const QString what = std::isnan(x) ? QStringLiteral("NaN")
                         : x > 0       ? QStringLiteral("infinity")
                                       : QStringLiteral("minus infinity");
    return QStringLiteral("%1 must be a finite number, not %2.").arg(field, what);
}

void require_finite(double x, const QString& field)
{
    const QString sentence = non_finite_sentence(x, field);
    if (!sentence.isEmpty())
        throw UserError(sentence);
}

QString amount_range_sentence(double x, const QString& field)
{
    const QString sentence = non_finite_sentence(x, field);
    if (!sentence.isEmpty() || std::abs(x) <= MAX_AMOUNT)
        return sentence;
    return QStringLiteral("%1 is larger than the books can hold (at most 13 digits before the decimal point).")
        .arg(field);
}

void require_amount(double x, const QString& field)
{
    const QString sentence = amount_range_sentence(x, field);
    if (!sentence.isEmpty())
        throw UserError(sentence);
}
