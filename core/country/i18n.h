#pragma once
// Amounts as text: digit grouping, separators and currency sign of a display
// locale. Indian amounts group in lakhs and crores ("12,34,567.89"), every
// other locale in thousands ("1,234,567.89"). Only the display locale is
// kept, until the preferences or the active country change.

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace i18n {

struct LocaleFormat {
    std::u16string_view code;
    // Read from the right; the last width repeats for all further groups.
    std::span<const int> group_widths;
    std::u16string_view group_separator;
    std::u16string_view decimal_separator;
    std::u16string_view currency_symbol;
};

inline constexpr int INDIAN_GROUPS[] = {3, 2};
inline constexpr int THOUSANDS[] = {3};

inline constexpr std::array<LocaleFormat, 6> LOCALE_FORMATS = {{
    {u"IN", INDIAN_GROUPS, u",", u".", u"\u20B9"},
    {u"US", THOUSANDS, u",", u".", u"$"},
    {u"GB", THOUSANDS, u",", u".", u"\u00A3"},
    {u"EU", THOUSANDS, u".", u",", u"\u20AC"},
    {u"SG", THOUSANDS, u",", u".", u"S$"},
    {u"AE", THOUSANDS, u",", u".", u"\u062F.\u0625"},
}};

inline constexpr const char* DEFAULT_LOCALE = "IN";
inline constexpr const char* DISPLAY_LOCALE_KEY = "display_locale";

// The row for a code (exact, upper case), or nullptr.
const LocaleFormat* find_locale_format(const QString& code);

// The active locale code, always a key of the table: the "display_locale"
// preference when it names one, else the active country's locale, else "IN".
QString display_locale();

// Symbol of locale's row (display_locale() when locale is empty).
QString currency_symbol(const QString& locale = QString());

// Two decimals with the locale's grouping and separators, no symbol, "-" in
// front of negative values. Throws std::invalid_argument for NaN or infinity.
QString format_amount(double value, const QString& locale = QString());

// Symbol, one blank, then format_amount. A given symbol (even empty) replaces
// the locale's.
QString format_currency(double value, const QString& locale = QString(),
                        std::optional<QString> symbol = std::nullopt);

} // namespace i18n
