#pragma once
// One colour vocabulary for every screen: the light and dark palettes, the
// live map THEME that always holds the active one, status and voucher colours,
// font sizes and the tint helper for inline style texts. GUI thread only.
//
// A mode switch is the caller's job: theme::set_theme_mode, then
// qApp->setStyleSheet(theme::get_stylesheet()), then rebuild whatever copied
// THEME values into a style text of its own. Nothing here is stored or
// announced.

#include "ui/kit/stylesheet.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace theme {

// Key -> colour text ("#RRGGBB"; `shadow` is an rgba() text, `mode` a word).
using Palette = QHash<QString, QString>;

// The palette keys in their documented order (both palettes have exactly these).
const QStringList& palette_keys();

// The two base palettes. Ordinary mutable maps: a product layer may write its
// own colours into them and then call set_theme_mode to bring them into THEME.
Palette& THEME_LIGHT();
Palette& THEME_DARK();

// The live map: one object for the life of the process, emptied and refilled
// in place by set_theme_mode, so a reference taken once stays current.
// Read-only here so that a mistyped key can never insert an empty entry.
const Palette& THEME();

// THEME's value for key; throws std::out_of_range when the key is missing.
QString at(const QString& key);
inline QString at(const char* key) { return at(QString::fromLatin1(key)); }

// "light" or "dark" (any case); anything else, empty included, means light.
// Not trimmed. Always re-copies the palette, also when the mode is unchanged.
void set_theme_mode(const QString& mode = QString());
QString get_theme_mode();
bool is_dark();

// (foreground, background) from THEME for a status word or one of its
// synonyms ("paid", "overdue", "due", "draft", ...); neutral otherwise.
std::pair<QString, QString> status_colours(const QString& kind = QString());

// Named font sizes in px, offered to screens; the theme itself reads none.
struct FontSizes {
    int tiny = 10;
    int small = 11;
    int body = 12;
    int medium = 13;
    int large = 15;
    int title = 20;
    int display = 26;
};
inline constexpr FontSizes FONT{};

// Voucher type code ("PAYMENT", ... exact case) -> current THEME colour.
// Looked up on every call, so it follows mode switches.
class VoucherColourMap {
public:
    // Throws std::out_of_range for a type outside the eight (or a palette key
    // missing from THEME).
    QString operator[](const QString& voucher_type) const;
    std::optional<QString> get(const QString& voucher_type) const;
    QString get(const QString& voucher_type, const QString& fallback) const;
};
inline constexpr VoucherColourMap VOUCHER_COLOURS{};

// A colour text with an alpha, as "rgba(r, g, b, a)" with a in 0..255, for
// inline style texts. Qt reads "#RRGGBBAA" as #AARRGGBB, so a tint is never
// written by appending hex digits. alpha_hex is two hex digits ("33");
// a colour text Qt cannot read comes back unchanged.
QString tint(const QString& colour_text, int alpha);
QString tint(const QString& colour_text, const QString& alpha_hex);

} // namespace theme
