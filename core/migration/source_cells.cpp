#include "core/migration/source_cells.h"

#include <QRegularExpression>

namespace migration {

namespace {

// Currency marks a figure may carry before or after it.
const QStringList& currency_tokens()
{
    static const QStringList tokens{QStringLiteral("Rs."), QStringLiteral("Rs"), QStringLiteral("INR"),
                                    QStringLiteral("\u20B9"), QStringLiteral("$")};
    return tokens;
}

// Drops currency marks and blanks at both ends.
QString without_currency(QString s)
{
    for (bool changed = true; changed;) {
        changed = false;
        s = s.trimmed();
        for (const QString& t : currency_tokens()) {
            if (s.startsWith(t, Qt::CaseInsensitive)) {
                s.remove(0, t.size());
                changed = true;
            } else if (s.endsWith(t, Qt::CaseInsensitive)) {
                s.chop(t.size());
                changed = true;
            }
        }
    }
    return s;
}

// Digits of any script read at their value.
QString ascii_digits(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        out += (c.isDigit() && c.digitValue() >= 0) ? QChar(u'0' + c.digitValue()) : c;
    return out;
}

bool word_char(QChar c)
{
    return c.isLetterOrNumber();
}

} // namespace

AmountText read_amount_text(const QString& cell)
{
    const QString text = ascii_digits(cell.trimmed());
    if (text.isEmpty())
        return {};
    AmountText out;
    // A Dr/Cr word after the figure names its side.
    static const QRegularExpression side_word(QStringLiteral(R"(^(.*?[^A-Za-z\s]|)\s*(dr|cr)\.?$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString body = text;
    if (const auto m = side_word.match(text); m.hasMatch()) {
        body = m.captured(1);
        out.side = m.captured(2).toLower() == QLatin1String("cr") ? QStringLiteral("Cr") : QStringLiteral("Dr");
    }
    body = without_currency(body);
    bool negative = false;
    if (body.size() >= 2 && body.startsWith(QLatin1Char('(')) && body.endsWith(QLatin1Char(')'))) {
        negative = true;
        body = without_currency(body.mid(1, body.size() - 2));
    }
    if (body.endsWith(QLatin1Char('-'))) {
        if (negative)
            return {0.0, false, {}};
        negative = true;
        body = without_currency(body.chopped(1));
    }
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+'))) {
        if (negative)
            return {0.0, false, {}}; // two signs
        negative = body.startsWith(QLatin1Char('-'));
        body = without_currency(body.mid(1));
    }
    static const QRegularExpression figure(QStringLiteral(R"(^(\d{1,3}(,\d{2,3})+|\d+)(\.\d+)?$|^\.\d+$)"));
    if (!figure.match(body).hasMatch())
        return {0.0, false, {}};
    bool ok = false;
    const double v = body.remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok)
        return {0.0, false, {}};
    out.value = negative ? -v : v;
    return out;
}

QString read_side(const QString& cell)
{
    const QString s = cell.trimmed().toLower();
    static const QStringList credit{QStringLiteral("cr"), QStringLiteral("cr."), QStringLiteral("credit"),
                                    QStringLiteral("c")};
    return credit.contains(s) ? QStringLiteral("Cr") : QStringLiteral("Dr");
}

QString pad_state_code(const QString& code)
{
    const QString t = code.trimmed();
    return (t.size() == 1 && t[0].isDigit()) ? QLatin1Char('0') + t : t;
}

bool holds_words(const QString& text, const QString& option)
{
    if (option.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(option); at >= 0; at = text.indexOf(option, at + 1)) {
        const qsizetype end = at + option.size();
        const bool starts = at == 0 || !word_char(text[at - 1]) || !word_char(option[0]);
        const bool ends = end == text.size() || !word_char(text[end]) || !word_char(option.back());
        if (starts && ends)
            return true;
    }
    return false;
}

HeaderRoles::HeaderRoles(QStringList normalised_headers, QVector<QStringList> roles, QSet<int> excluded)
    : headers_(std::move(normalised_headers)), roles_(std::move(roles)), excluded_(std::move(excluded))
{
}

int HeaderRoles::column(int role) const
{
    const QStringList& options = roles_.at(role);
    for (const QString& option : options)
        for (int i = 0; i < headers_.size(); ++i)
            if (!excluded_.contains(i) && headers_[i] == option)
                return i;
    // A header that is exactly another role's stays that role's.
    QSet<int> taken = excluded_;
    for (int r = 0; r < roles_.size(); ++r)
        if (r != role)
            for (int i = 0; i < headers_.size(); ++i)
                if (roles_[r].contains(headers_[i]))
                    taken.insert(i);
    for (const QString& option : options)
        for (int i = 0; i < headers_.size(); ++i)
            if (!taken.contains(i) && holds_words(headers_[i], option))
                return i;
    return -1;
}

QString rows_note(const QString& head, const QStringList& entries)
{
    QString note = head;
    for (const QString& e : entries.mid(0, 10))
        note += QStringLiteral("\n  ") + e;
    if (entries.size() > 10)
        note += QStringLiteral("\n  ... and %1 more").arg(entries.size() - 10);
    return note;
}

QString unreadable_amounts_note(const QStringList& entries)
{
    return rows_note(QStringLiteral("Could not read the amount of these rows — they were imported as 0.00:"), entries);
}

} // namespace migration
