#include "core/country/i18n.h"

#include "core/country/country.h"
#include "core/platform/user_prefs.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace i18n {
namespace {

// The table's texts are literals, so a string over them needs no copy.
QString view(std::u16string_view s)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

const LocaleFormat& default_row() { return *find_locale_format(QString::fromLatin1(DEFAULT_LOCALE)); }

// The locale argument, or display_locale() when it is empty, upper case.
QString selected_code(const QString& locale)
{
    return locale.isEmpty() ? display_locale() : locale.toUpper();
}

const LocaleFormat& row_for(const QString& code)
{
    const LocaleFormat* row = find_locale_format(code);
    return row ? *row : default_row();
}

} // namespace

const LocaleFormat* find_locale_format(const QString& code)
{
    for (const LocaleFormat& f : LOCALE_FORMATS)
        if (QStringView(f.code.data(), qsizetype(f.code.size())) == code)
            return &f;
    return nullptr;
}

QString display_locale()
{
    // Asked for every amount shown: what the preference says is kept per
    // thread until the preferences change, and what the country says until
    // the active profile does.
    struct Kept {
        quint64 prefs_changes = 0;
        bool read = false;
        QString preferred; // a code of the table, or empty
        const country::CountryProfile* profile = nullptr;
        QString from_country;
    };
    thread_local Kept kept;
    UserPrefs& store = prefs();
    const quint64 changes = store.change_count();
    if (!kept.read || kept.prefs_changes != changes) {
        // A stored value that is not text counts as absent.
        const QJsonValue stored = store.get(QString::fromLatin1(DISPLAY_LOCALE_KEY));
        const QString preferred = stored.isString() ? stored.toString().trimmed().toUpper() : QString();
        kept.preferred = find_locale_format(preferred) ? preferred : QString();
        kept.prefs_changes = changes;
        kept.read = true;
    }
    if (!kept.preferred.isEmpty())
        return kept.preferred;
    try {
        const country::CountryProfile& profile = country::active_profile();
        if (kept.profile != &profile) {
            const QString code = profile.locale_code.trimmed().toUpper();
            kept.from_country = find_locale_format(code) ? code : QString();
            kept.profile = &profile;
        }
        if (!kept.from_country.isEmpty())
            return kept.from_country;
    } catch (...) {
        // Formatting never fails because the country could not be found.
    }
    return QString::fromLatin1(DEFAULT_LOCALE);
}

QString currency_symbol(const QString& locale)
{
    return view(row_for(selected_code(locale)).currency_symbol);
}

QString format_amount(double value, const QString& locale)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("format_amount: the amount is not a finite number");
    const LocaleFormat& row = row_for(selected_code(locale));
    const bool negative = value < 0;

    // Fixed notation of the exact binary value, ties to even, independent of
    // the C locale.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 2);
    const std::string_view text(buf, size_t(res.ptr - buf));
    const size_t point = text.find('.');
    const std::string_view digits = text.substr(0, point);
    const std::string_view fraction = text.substr(point + 1);

    // Groups, cut from the right: group k (counted from the right) starts
    // at starts[k] and ends where group k - 1 starts.
    size_t starts[sizeof buf];
    size_t count = 0;
    for (size_t end = digits.size(); end > 0;) {
        const size_t width = size_t(row.group_widths[std::min(count, row.group_widths.size() - 1)]);
        end -= std::min(width, end);
        starts[count++] = end;
    }

    // Built in place: amounts are formatted by the thousand for a table.
    const QStringView group_separator(row.group_separator.data(), qsizetype(row.group_separator.size()));
    QString out;
    out.reserve(qsizetype(text.size() + count * group_separator.size() + 2));
    if (negative)
        out += QLatin1Char('-');
    for (size_t k = count; k-- > 0;) {
        if (k + 1 != count)
            out.append(group_separator);
        const size_t from = starts[k];
        const size_t to = k == 0 ? digits.size() : starts[k - 1];
        out += QLatin1String(digits.data() + from, qsizetype(to - from));
    }
    out.append(QStringView(row.decimal_separator.data(), qsizetype(row.decimal_separator.size())));
    out += QLatin1String(fraction.data(), qsizetype(fraction.size()));
    return out;
}

QString format_currency(double value, const QString& locale, std::optional<QString> symbol)
{
    const QString code = selected_code(locale);
    const QString sign = symbol ? *symbol : currency_symbol(code);
    return sign + QLatin1Char(' ') + format_amount(value, code);
}

} // namespace i18n
