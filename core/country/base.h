#pragma once
// The fixed record of what an installation's country decides: tax system, tax
// report screens, currency, display locale, date pattern and the label of the
// tax-registration number. Pure data; tax logic lives in the voucher engine.

#include <QString>
#include <QStringList>

#include <utility>

namespace country {

inline constexpr const char* TAX_IN_GST = "IN_GST";
inline constexpr const char* TAX_US_SALES_TAX = "US_SALES_TAX";
inline constexpr const char* TAX_NONE = "NONE";

// Shared as const statics and handed out by value or const reference only.
struct CountryProfile {
    // The first five fields are required; the rest have their defaults.
    CountryProfile(QString code, QString name, QString locale_code, QString currency_code, QString currency_symbol,
                   QString date_format = QStringLiteral("%d-%m-%Y"),
                   QString tax_system = QString::fromLatin1(TAX_NONE),
                   QString registration_label = QStringLiteral("Tax Registration No."),
                   bool uses_region_codes = false, QStringList tax_screens = {})
        : code(std::move(code)), name(std::move(name)), locale_code(std::move(locale_code)),
          currency_code(std::move(currency_code)), currency_symbol(std::move(currency_symbol)),
          date_format(std::move(date_format)), tax_system(std::move(tax_system)),
          registration_label(std::move(registration_label)), uses_region_codes(uses_region_codes),
          tax_screens(std::move(tax_screens))
    {
    }

    QString code;            // ISO 3166-1 alpha-2, upper case
    QString name;
    QString locale_code;     // key into i18n's locale table
    QString currency_code;   // ISO 4217
    QString currency_symbol;
    QString date_format;     // strftime notation
    QString tax_system;      // TAX_IN_GST, TAX_US_SALES_TAX or TAX_NONE
    QString registration_label;
    bool uses_region_codes;  // tax depends on sub-national region codes
    QStringList tax_screens; // feature keys of the tax report screens, in order

    bool has_tax() const { return tax_system != QLatin1String(TAX_NONE); }
    bool operator==(const CountryProfile&) const = default;
};

} // namespace country

using country::CountryProfile;
