#include "core/platform/config.h"

#include "core/platform/user_prefs.h"

#include <QJsonValue>

namespace config {
namespace {

QString stored_text(const char* key, const char* fallback)
{
    const QJsonValue v = prefs().get(QString::fromLatin1(key));
    // A hand-edited file may hold a non-text value; it reads as the default.
    return v.isString() ? v.toString() : QString::fromLatin1(fallback);
}

const LabelStyle& style_or_natural(const QString& name)
{
    for (const LabelStyle& s : STYLES)
        if (name == QLatin1String(s.name))
            return s;
    return STYLES[0];
}

} // namespace

void set_label_style(const QString& style)
{
    for (const LabelStyle& s : STYLES) {
        if (style == QLatin1String(s.name)) {
            prefs().set(QString::fromLatin1(LABEL_STYLE_KEY), style);
            return;
        }
    }
}

QString current_style() { return stored_text(LABEL_STYLE_KEY, DEFAULT_STYLE); }

QString get_dr_label(bool short_form)
{
    const LabelStyle& s = style_or_natural(current_style());
    return QString::fromUtf8(short_form ? s.dr_short : s.dr_label);
}

QString get_cr_label(bool short_form)
{
    const LabelStyle& s = style_or_natural(current_style());
    return QString::fromUtf8(short_form ? s.cr_short : s.cr_label);
}

void set_theme_mode(const QString& mode)
{
    const QString value = mode.isEmpty() ? QString::fromLatin1(DEFAULT_THEME_MODE) : mode.toLower();
    for (const char* valid : VALID_THEME_MODES) {
        if (value == QLatin1String(valid)) {
            prefs().set(QString::fromLatin1(THEME_MODE_KEY), value);
            return;
        }
    }
}

QString current_theme_mode() { return stored_text(THEME_MODE_KEY, DEFAULT_THEME_MODE); }

} // namespace config
