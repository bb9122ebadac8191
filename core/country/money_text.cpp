#include "core/country/money_text.h"

#include "core/country/i18n.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kNoAmount = QStringLiteral("\u2014");

// The display locale; the default one when the preferences cannot be read,
// since showing an amount must never fail.
QString locale_code()
{
    try {
        return i18n::display_locale();
    } catch (...) {
        return QString::fromLatin1(i18n::DEFAULT_LOCALE);
    }
}

bool has_nonzero_digit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
}

QString amount_in(const QString& code, double amount, int decimals)
{
    // Whole units round like the hundredths do: the nearest to the exact
    // binary value, ties to even.
    QString text = i18n::format_amount(decimals <= 0 ? std::nearbyint(amount) : amount, code);
    if (decimals <= 0) {
        const i18n::LocaleFormat* row = i18n::find_locale_format(code);
        const QString point = row ? QString::fromUtf16(row->decimal_separator.data(),
                                                        qsizetype(row->decimal_separator.size()))
                                  : QStringLiteral(".");
        const qsizetype at = text.lastIndexOf(point);
        if (at >= 0)
            text.truncate(at);
    }
    // A negative amount that rounds to nothing shows as nothing.
    if (text.startsWith(u'-') && !has_nonzero_digit(text))
        text.remove(0, 1);
    return text;
}

} // namespace

QString money_symbol() { return i18n::currency_symbol(locale_code()); }

QString fmt_amount(double amount, int decimals)
{
    if (!std::isfinite(amount))
        return kNoAmount;
    return amount_in(locale_code(), amount, decimals);
}

QString fmt_money(double amount, int decimals)
{
    if (!std::isfinite(amount))
        return kNoAmount;
    const QString code = locale_code();
    return i18n::currency_symbol(code) + QLatin1Char(' ') + amount_in(code, amount, decimals);
}

namespace {

// The balance's side after its amount, none when it rounds to nothing.
QString with_side(const QString& amount, double balance)
{
    if (!has_nonzero_digit(amount))
        return amount;
    return amount + (balance < 0 ? QStringLiteral(" Cr") : QStringLiteral(" Dr"));
}

} // namespace

QString fmt_balance(double balance)
{
    if (!std::isfinite(balance))
        return kNoAmount;
    return with_side(fmt_money(std::fabs(balance)), balance);
}

QString fmt_balance_amount(double balance)
{
    if (!std::isfinite(balance))
        return kNoAmount;
    return with_side(fmt_amount(std::fabs(balance)), balance);
}

QString fmt_money_compact(double amount)
{
    if (!std::isfinite(amount))
        return kNoAmount;
    const QString code = locale_code();
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    const double n = std::fabs(std::nearbyint(amount)); // ties to even
    const QString symbol = i18n::currency_symbol(code) + QLatin1Char(' ');
    if (code == QLatin1String("IN")) {
        if (n >= 10000000.0)
            return sign + symbol + QString::number(n / 10000000.0, 'f', 2) + QStringLiteral(" Cr");
        if (n >= 100000.0)
            return sign + symbol + QString::number(n / 100000.0, 'f', 2) + QStringLiteral(" L");
    }
    return sign + symbol + amount_in(code, n, 0);
}

QString template_amount(double amount)
{
    static const QString kThousands = QStringLiteral("US");
    return amount_in(kThousands, std::isfinite(amount) ? amount : 0.0, 2);
}
