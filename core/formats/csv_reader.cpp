/*
 * Splits separated text into records in one pass over the characters, and works out which
 * separator a file uses. parse_csv keeps the open field and record as local state; its two helpers
 * close them and charge each to a budget that holds the import limits. header_separator runs the
 * same parser on the head of the text with each candidate, so detection and the real read follow
 * the same quoting rules.
 */
#include "core/formats/csv_reader.h"

#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

#include <algorithm>

namespace formats {

QVector<QStringList> parse_csv(const QString& text, const ReadFor& reader, QChar separator, qsizetype max_records)
{
    import_limits::SheetBudget budget(reader.what, QStringLiteral("file"), reader.max_cell_chars);
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // Tells a blank line from a line with one empty field: an empty line gives no fields, while a
    // lone comma gives two empty ones.
    bool in_record = false; // a character or a comma seen since the record began
    bool at_field_start = true;
    // Three line numbers for messages: the current one, the one the record began on and the one
    // the open quote stands on.
    qint64 line = 1, row_line = 1, quote_line = 0;
    const auto where = [](qint64 at) { return QStringLiteral("Line %1").arg(at); };
    auto end_field = [&] {
        // The line is named only in the refusal of a record too wide.
        budget.take_cell(row.size(), row.size() < import_limits::MAX_COLUMNS ? QString() : where(row_line));
        budget.take_room(1);
        row.append(std::move(field));
        // A moved-from string has no promised content, so the next field starts from a fresh one.
        field = QString();
        at_field_start = true;
    };
    // Room for a record a line (quoted line breaks aside), within the cap.
    rows.reserve(max_records >= 0 ? max_records
                                  : std::min<qsizetype>(text.count(u'\n') + 1, import_limits::MAX_ROWS + 1));
    auto end_row = [&] {
        if (in_record)
            end_field();
        budget.take_row(rows.size() + 1);
        const qsizetype width = row.size();
        rows.append(std::move(row));
        row = QStringList();
        // Records of a table tend to be equally wide, so the last width is a good guess for the
        // next.
        row.reserve(width);
        in_record = false;
        at_field_start = true;
    };
    const qsizetype n = text.size();
    const QChar* const chars = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = chars[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote is one quote and the field stays open: """a""" reads as "a" with
                // its quotes.
                if (i + 1 < n && chars[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // CR LF inside quotes counts as one line, at its LF; a CR alone counts by itself.
                if (c == u'\n' || (c == u'\r' && !(i + 1 < n && chars[i + 1] == u'\n')))
                    ++line;
                field += c;
                if (field.size() > reader.max_cell_chars)
                    budget.take_text(field.size(), where(quote_line));
            }
        } else if (c == u'"' && at_field_start) {
            quoted = true;
            quote_line = line;
            in_record = true;
            // Cleared so that text after the closing quote joins the field: "ab"cd gives abcd.
            at_field_start = false;
        } else if (c == separator) {
            in_record = true;
            end_field();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && chars[i + 1] == u'\n')
                ++i;
            ++line;
            end_row();
            row_line = line;
            // Stops before the rest is looked at, so a quote left open further down is not noticed
            // in a partial read.
            if (max_records >= 0 && rows.size() >= max_records)
                return rows;
        } else {
            // The rest of an unquoted field, up to its separator or line end,
            // taken at once (a quote inside it is an ordinary character).
            qsizetype end = i + 1;
            while (end < n && chars[end] != separator && chars[end] != u'\r' && chars[end] != u'\n')
                ++end;
            // Measured before copying, so an oversized field is refused without being built.
            if (field.size() + (end - i) > reader.max_cell_chars)
                budget.take_text(field.size() + (end - i), where(line));
            if (field.isEmpty())
                field = QString(chars + i, end - i);
            else
                field.append(chars + i, end - i);
            in_record = true;
            at_field_start = false;
            // The loop's own step then lands on the separator or line end, which closes the field.
            i = end - 1;
        }
    }
    if (quoted)
        throw UserError(QStringLiteral("The quote opened on line %1 is never closed, so the rest of the file would "
                                       "be read as one field.")
                            .arg(quote_line));
    // The last record may lack a line end. After a final line break nothing is open, and no empty
    // record is added.
    if (in_record)
        end_row();
    return rows;
}

QChar header_separator(const QString& text, const ReadFor& reader,
                       const std::function<bool(const QStringList& record)>& is_header)
{
    constexpr qsizetype HEAD_RECORDS = 30;
    // Order decides when several would do. For "Date;Amount" the comma gives one field, and the
    // semicolon is reached only if is_header refuses that record.
    for (const QChar separator : {QChar(u','), QChar(u';'), QChar(u'\t')}) {
        QVector<QStringList> head;
        try {
            head = parse_csv(text, reader, separator, HEAD_RECORDS);
        } catch (const UserError&) {
            // A wrong separator can break a limit or a quote rule that the right one keeps, so a
            // refusal here just moves on to the next.
            continue; // refused the same way when the file is read
        }
        if (std::any_of(head.cbegin(), head.cend(), is_header))
            return separator;
    }
    return u',';
}

QString separator_note(QChar separator)
{
    if (separator == u';')
        return QStringLiteral("The file separates its fields with semicolons (as a spreadsheet program set to that "
                              "list separator saves it); it was read that way.");
    if (separator == u'\t')
        return QStringLiteral("The file separates its fields with tabs; it was read that way.");
    return {};
}

} // namespace formats
