#include "core/formats/csv_reader.h"

#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

namespace formats {

QVector<QStringList> parse_csv(const QString& text, const ReadFor& reader, QChar separator)
{
    import_limits::SheetBudget budget(reader.what, QStringLiteral("file"), reader.max_cell_chars);
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool in_record = false; // a character or a comma seen since the record began
    bool at_field_start = true;
    qint64 line = 1, row_line = 1, quote_line = 0;
    auto end_field = [&] {
        budget.take_cell(row.size(), QStringLiteral("Line %1").arg(row_line));
        budget.take_room(1);
        row.append(field);
        field.clear();
        at_field_start = true;
    };
    auto end_row = [&] {
        if (in_record)
            end_field();
        budget.take_row(rows.size() + 1);
        rows.append(row);
        row.clear();
        in_record = false;
        at_field_start = true;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                    ++line;
                field += c;
                if (field.size() > reader.max_cell_chars)
                    budget.take_text(field.size(), QStringLiteral("Line %1").arg(quote_line));
            }
        } else if (c == u'"' && at_field_start) {
            quoted = true;
            quote_line = line;
            in_record = true;
            at_field_start = false;
        } else if (c == separator) {
            in_record = true;
            end_field();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            ++line;
            end_row();
            row_line = line;
        } else {
            field += c;
            in_record = true;
            at_field_start = false;
            if (field.size() > reader.max_cell_chars)
                budget.take_text(field.size(), QStringLiteral("Line %1").arg(line));
        }
    }
    if (quoted)
        throw UserError(QStringLiteral("The quote opened on line %1 is never closed, so the rest of the file would "
                                       "be read as one field.")
                            .arg(quote_line));
    if (in_record)
        end_row();
    return rows;
}

} // namespace formats
