/*
 * Answers whether a state code is known and whether a GSTIN is well formed. Both rest on one fixed
 * table of codes: state_name searches it, is_state_code asks state_name, and gstin_problem tests
 * the pattern before it looks up the first two characters.
 */
#include "core/books/gstin.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace gstin {
namespace {

// The codes of the GST registration numbers in use, old Andhra Pradesh (28)
// and Daman and Diu (25) included since registrations made under them stay.
constexpr std::array<std::pair<const char*, const char*>, 39> kStates = {{
    {"01", "Jammu and Kashmir"},
    {"02", "Himachal Pradesh"},
    {"03", "Punjab"},
    {"04", "Chandigarh"},
    {"05", "Uttarakhand"},
    {"06", "Haryana"},
    {"07", "Delhi"},
    {"08", "Rajasthan"},
    {"09", "Uttar Pradesh"},
    {"10", "Bihar"},
    {"11", "Sikkim"},
    {"12", "Arunachal Pradesh"},
    {"13", "Nagaland"},
    {"14", "Manipur"},
    {"15", "Mizoram"},
    {"16", "Tripura"},
    {"17", "Meghalaya"},
    {"18", "Assam"},
    {"19", "West Bengal"},
    {"20", "Jharkhand"},
    {"21", "Odisha"},
    {"22", "Chhattisgarh"},
    {"23", "Madhya Pradesh"},
    {"24", "Gujarat"},
    {"25", "Daman and Diu"},
    {"26", "Dadra and Nagar Haveli and Daman and Diu"},
    {"27", "Maharashtra"},
    {"28", "Andhra Pradesh (before 2014)"},
    {"29", "Karnataka"},
    {"30", "Goa"},
    {"31", "Lakshadweep"},
    {"32", "Kerala"},
    {"33", "Tamil Nadu"},
    {"34", "Puducherry"},
    {"35", "Andaman and Nicobar Islands"},
    {"36", "Telangana"},
    {"37", "Andhra Pradesh"},
    {"38", "Ladakh"},
    {"97", "Other Territory"},
}};

} // namespace

QString state_name(const QString& code)
{
    // Codes are compared as text, so "7" finds nothing where "07" finds Delhi; a caller must pass
    // the two-digit form.
    for (const auto& [c, name] : kStates)
        if (code == QLatin1String(c))
            return QString::fromLatin1(name);
    return {};
}

// Holds because no table entry has an empty name; adding one would make its code count as unknown.
bool is_state_code(const QString& code) { return !state_name(code).isEmpty(); }

QString gstin_problem(const QString& gstin)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{2}[A-Z]{5}[0-9]{4}[A-Z][1-9A-Z]Z[0-9A-Z]$"));
    // Only this copy is upper-cased: lower-case letters pass, and the messages quote the text as
    // it was typed.
    const QString g = gstin.toUpper();
    if (!form.match(g).hasMatch()) {
        return QStringLiteral("\"%1\" is not a GSTIN. A GSTIN has 15 characters: the two-digit state code, the "
                              "society's PAN, one more digit or letter, \"Z\" and a check character (for example "
                              "27AAACG1234F1Z5).")
            .arg(gstin);
    }
    // The pattern has already assured two leading digits here. A number starting with 99 has the
    // right form but is refused at this step, as 99 is not in the table.
    if (!is_state_code(g.left(2)))
        return QStringLiteral("The GSTIN \"%1\" begins with %2, which is no GST state code.").arg(gstin, g.left(2));
    return {};
}

} // namespace gstin
