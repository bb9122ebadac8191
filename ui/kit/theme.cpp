/*
 * Keeps the active colours in one long-lived map and refills it from a light or a dark base map
 * when the mode changes. The base maps are built from one constant table on first use and stay
 * writable. The live map is a separate copy, so a colour written into a base map reaches the
 * screens only with the next set_theme_mode. Status, voucher and plain key lookups read the live
 * map at call time, so a text built earlier keeps its old colours until it is built again.
 */
#include "ui/kit/theme.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace theme {
namespace {

// One row gives a key its value in both modes, so the two palettes cannot differ in their keys.
// The array size below must match the rows: a size too small does not compile, while one too large
// leaves rows of null pointers, which would become an entry with an empty key.
struct Entry {
    const char* key;
    const char* light;
    const char* dark;
};

// Several keys repeat another's value on purpose: each stays its own key so a
// product layer can change one and not the other.
constexpr std::array<Entry, 48> kEntries = {{
    {"mode", "light", "dark"},
    {"bg_sidebar", "#FFFFFF", "#0F1424"},
    {"bg_main", "#F1F4F9", "#0B0F1A"},
    {"bg_card", "#FFFFFF", "#161C2E"},
    {"bg_card_2", "#F8FAFC", "#1B2238"},
    {"bg_input", "#F8FAFC", "#0F1424"},
    {"bg_hover", "#EEF2F7", "#1B2238"},
    {"bg_selected", "#E0F2EF", "#1B3938"},
    {"bg_dialog", "#FFFFFF", "#161C2E"},
    {"accent", "#0EA5A5", "#2DD4C3"},
    {"accent_hover", "#0FB7B7", "#45E3D2"},
    {"accent_dim", "#E0F2EF", "#1B3938"},
    {"accent_soft", "#E0F4F3", "#0F2A29"},
    {"good", "#057A55", "#4ADE80"},
    {"warn", "#B45309", "#FBBF24"},
    {"bad", "#C83A3A", "#F87171"},
    {"info", "#1849A9", "#60A5FA"},
    {"good_bg", "#D9F5E6", "#1A3A24"},
    {"warn_bg", "#FDEBD0", "#3A2B0E"},
    {"bad_bg", "#FBE1E1", "#3A1A1A"},
    {"info_bg", "#D8E5FC", "#1A2A3F"},
    {"good_soft", "#EAF7EF", "#142A1B"},
    {"warn_soft", "#FCF1DC", "#2A2010"},
    {"bad_soft", "#FCEAEA", "#2A1515"},
    {"success", "#057A55", "#4ADE80"},
    {"warning", "#B45309", "#FBBF24"},
    {"danger", "#C83A3A", "#F87171"},
    {"danger_dim", "#FBE1E1", "#3A1A1A"},
    {"text_primary", "#0F172A", "#E6ECF8"},
    {"text_secondary", "#5A6B8B", "#8895B8"},
    {"text_dim", "#94A3B8", "#5C6789"},
    // A disabled button's text, as faint in dark as in light, and its face:
    // in dark a card's, as the page's darker ground made it look like a field.
    {"text_disabled", "#94A3B8", "#434C6B"},
    {"bg_disabled", "#F1F4F9", "#161C2E"},
    {"text_accent", "#0EA5A5", "#2DD4C3"},
    {"border", "#E5E9F1", "#232A44"},
    {"border_2", "#D8DDE6", "#2E3654"},
    {"border_focus", "#0EA5A5", "#2DD4C3"},
    {"border_error", "#C83A3A", "#F87171"},
    {"btn_primary_text", "#FFFFFF", "#06241F"},
    {"shadow", "rgba(15, 23, 42, 0.06)", "rgba(0, 0, 0, 0.30)"},
    {"payment", "#C83A3A", "#F87171"},
    {"receipt", "#057A55", "#4ADE80"},
    {"contra", "#0EA5A5", "#2DD4C3"},
    {"journal", "#B45309", "#FBBF24"},
    {"sales", "#1849A9", "#60A5FA"},
    {"purchase", "#6622CC", "#C084FC"},
    {"debit_note", "#C83A3A", "#F87171"},
    {"credit_note", "#057A55", "#4ADE80"},
}};

Palette build(bool dark)
{
    Palette p;
    p.reserve(int(kEntries.size()));
    for (const Entry& e : kEntries)
        p.insert(QString::fromLatin1(e.key), QString::fromLatin1(dark ? e.dark : e.light));
    return p;
}

// Starts as a copy of the light base map, in step with mode_word's starting value, so lookups work
// before any set_theme_mode.
Palette& live()
{
    static Palette p = THEME_LIGHT();
    return p;
}

QString& mode_word()
{
    static QString m = QStringLiteral("light");
    return m;
}

struct StatusGroup {
    std::array<const char*, 5> words;
    const char* fg;
    const char* bg;
};

// Tested in this order; the first group holding the word wins.
constexpr std::array<StatusGroup, 4> kStatusGroups = {{
    {{"good", "ok", "paid", "success", "clear"}, "good", "good_bg"},
    {{"warn", "warning", "due", nullptr, nullptr}, "warn", "warn_bg"},
    {{"bad", "danger", "error", "overdue", "fail"}, "bad", "bad_bg"},
    {{"info", "draft", nullptr, nullptr, nullptr}, "info", "info_bg"},
}};

constexpr std::array<std::pair<const char*, const char*>, 8> kVoucherKeys = {{
    {"PAYMENT", "payment"},
    {"RECEIPT", "receipt"},
    {"CONTRA", "contra"},
    {"JOURNAL", "journal"},
    {"SALES", "sales"},
    {"PURCHASE", "purchase"},
    {"DEBIT_NOTE", "debit_note"},
    {"CREDIT_NOTE", "credit_note"},
}};

} // namespace

const QStringList& palette_keys()
{
    // Taken from the table and not from a palette, because a QHash keeps no order of its own.
    static const QStringList keys = [] {
        QStringList k;
        for (const Entry& e : kEntries)
            k << QString::fromLatin1(e.key);
        return k;
    }();
    return keys;
}

Palette& THEME_LIGHT()
{
    static Palette p = build(false);
    return p;
}

Palette& THEME_DARK()
{
    static Palette p = build(true);
    return p;
}

const Palette& THEME() { return live(); }

QString at(const QString& key)
{
    // constFind leaves the map as it is; operator[] on this mutable map would insert an empty
    // entry for a mistyped key.
    const auto it = live().constFind(key);
    if (it == live().cend())
        throw std::out_of_range("theme key not found: " + key.toStdString());
    return *it;
}

void set_theme_mode(const QString& mode)
{
    // Case is folded but spaces count: "DARK" gives dark, while " dark" fails the test below and
    // gives light.
    QString m = mode.isEmpty() ? QStringLiteral("light") : mode.toLower();
    if (m != QLatin1String("light") && m != QLatin1String("dark"))
        m = QStringLiteral("light");
    mode_word() = m;
    // Refill in place: holders of a reference to THEME see the new palette.
    Palette& t = live();
    // Only the map object survives this: references and iterators to single values inside it are
    // invalid afterwards. Clearing first also drops keys that the chosen base map does not have.
    t.clear();
    const Palette& src = m == QLatin1String("dark") ? THEME_DARK() : THEME_LIGHT();
    for (auto it = src.cbegin(); it != src.cend(); ++it)
        t.insert(it.key(), it.value());
}

QString get_theme_mode() { return mode_word(); }

bool is_dark() { return mode_word() == QLatin1String("dark"); }

// Matches whole words without regard to case, so "Overdue" gives the bad pair. Colours are read
// with value(), so a key missing from the live map yields an empty text here, where at() would
// throw.
std::pair<QString, QString> status_colours(const QString& kind)
{
    const QString word = kind.toLower();
    for (const StatusGroup& g : kStatusGroups) {
        for (const char* w : g.words) {
            // The null test skips the unused slots of the shorter groups. Without it an empty kind
            // would equal a null slot and come out as a warning instead of neutral.
            if (w && word == QLatin1String(w))
                return {THEME().value(QLatin1String(g.fg)), THEME().value(QLatin1String(g.bg))};
        }
    }
    return {THEME().value(QStringLiteral("text_secondary")), THEME().value(QStringLiteral("bg_hover"))};
}

// Two steps: the type code gives a palette key, then at() gives that key's current colour. The
// code must match exactly, so "Sales" is not found though "SALES" is.
QString VoucherColourMap::operator[](const QString& voucher_type) const
{
    for (const auto& [type, key] : kVoucherKeys) {
        if (voucher_type == QLatin1String(type))
            return at(QLatin1String(key));
    }
    throw std::out_of_range("unknown voucher type: " + voucher_type.toStdString());
}

// Gives no value in both cases where operator[] throws: an unknown type, and a known type whose
// key is missing from the live map.
std::optional<QString> VoucherColourMap::get(const QString& voucher_type) const
{
    try {
        return (*this)[voucher_type];
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

QString VoucherColourMap::get(const QString& voucher_type, const QString& fallback) const
{
    return get(voucher_type).value_or(fallback);
}

// Any alpha the colour text itself carries is dropped in favour of the argument, which is clamped.
// For example "#0EA5A5" with 51 gives "rgba(14, 165, 165, 51)", and an alpha of 300 is written as
// 255.
QString tint(const QString& colour_text, int alpha)
{
    const QColor c = QColor::fromString(colour_text.trimmed());
    // QColor does not read rgba() texts, so the palette's shadow value, or a text already tinted,
    // passes through as it came, outer spaces included.
    if (!c.isValid())
        return colour_text;
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(std::clamp(alpha, 0, 255));
}

QString tint(const QString& colour_text, const QString& alpha_hex)
{
    bool ok = false;
    // Read as base 16, so "33" becomes 51. Text that is not a hex number falls back to 255, fully
    // opaque.
    const int alpha = alpha_hex.trimmed().toInt(&ok, 16);
    return tint(colour_text, ok ? alpha : 255);
}

} // namespace theme
