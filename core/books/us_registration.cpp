/*
 * Checks what is typed for a US company's EIN and state against a fixed pattern and a fixed set of
 * codes. Each problem function calls its normaliser and turns an empty result into a sentence, so
 * what counts as valid is decided in one place. Blank input yields no sentence, so a caller that
 * needs a value must test for that itself.
 */
#include "core/books/us_registration.h"

#include <QRegularExpression>
#include <QSet>

namespace us_registration {

QString normalised_ein(const QString& ein)
{
    // "123456789" and "12-3456789" both come out as "12-3456789"; "123-456789" does not match and
    // gives an empty string.
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})-?([0-9]{7})$"));
    const QRegularExpressionMatch m = form.match(ein.trimmed());
    return m.hasMatch() ? m.captured(1) + QLatin1Char('-') + m.captured(2) : QString();
}

QString ein_problem(const QString& ein)
{
    if (ein.trimmed().isEmpty() || !normalised_ein(ein).isEmpty())
        return {};
    return QStringLiteral("\"%1\" is not an EIN. An EIN has nine digits, written as 12-3456789.").arg(ein.trimmed());
}

QString normalised_state(const QString& state)
{
    // Built once, on the first call.
    static const QSet<QString> codes = [] {
        QSet<QString> s;
        for (const char* c : {"AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL", "IN",
                              "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV",
                              "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN",
                              "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "DC", "AS", "GU", "MP", "PR", "VI"})
            s.insert(QString::fromLatin1(c));
        return s;
    }();
    const QString code = state.trimmed().toUpper();
    return codes.contains(code) ? code : QString();
}

QString state_problem(const QString& state)
{
    if (state.trimmed().isEmpty() || !normalised_state(state).isEmpty())
        return {};
    return QStringLiteral("\"%1\" is not a US state. Enter its two-letter postal code, for example CA for "
                          "California.")
        .arg(state.trimmed());
}

} // namespace us_registration
