/*
 * Copies text one UTF-16 unit at a time, spelling out the bidirectional controls; each of them is
 * a single unit.
 */
#include "core/platform/outside_text.h"

namespace {

bool is_bidi_control(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString with_bidi_controls_shown(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Padded to four digits: 0x061C gives "<U+061C>".
        if (is_bidi_control(c.unicode()))
            out += QStringLiteral("<U+%1>").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}
