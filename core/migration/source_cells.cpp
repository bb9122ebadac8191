/*
 * Turns raw cells and headers into values an import can use, and words the notes about rows that
 * could not be read. The functions that read cells keep no state between calls. HeaderRoles
 * compares headers exactly as given, so they must arrive normalised; it tries equality first and
 * falls back to holds_words. The specific notes only supply a heading, and rows_note does the
 * listing.
 */
#include "core/migration/source_cells.h"

#include "core/platform/number_reader.h"

namespace migration {

namespace {

bool word_char(QChar c)
{
    return c.isLetterOrNumber();
}

} // namespace

AmountText read_amount_text(const QString& cell)
{
    if (cell.trimmed().isEmpty())
        return {};
    const std::optional<number_reader::Figure> figure =
        number_reader::read_figure(cell, {.side_word = true, .parentheses = true, .trailing_minus = true});
    if (!figure)
        return {0.0, false, {}};
    return {figure->signed_value(), true, figure->side};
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
    // Longer codes, blanks and non-digits come back trimmed but otherwise unchanged.
    return (t.size() == 1 && t[0].isDigit()) ? QLatin1Char('0') + t : t;
}

bool holds_words(const QString& text, const QString& option)
{
    // An empty option would be found at position 0, and option[0] below would then read out of
    // range.
    if (option.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(option); at >= 0; at = text.indexOf(option, at + 1)) {
        const qsizetype end = at + option.size();
        // A boundary is needed only where the option's own edge is a letter or digit. "dr" in
        // "address" is found at 1, but 'a' before it makes starts false.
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
    // Option order outranks column order: options {"name", "ledger"} against headers {"ledger",
    // "name"} give column 1, not 0.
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
    // mid() stops at the end of a shorter list, so 13 entries show ten and "... and 3 more", while
    // four show just themselves.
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

QString unknown_sides_note(const QStringList& entries)
{
    return rows_note(QStringLiteral("Could not tell whether these openings are debits or credits — they were imported "
                                    "as 0.00:"),
                     entries);
}

} // namespace migration
