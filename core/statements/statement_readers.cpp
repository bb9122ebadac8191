/*
 * Turns a statement file into one StatementContent: its tables and a plain text of the same
 * content for the text detectors. Each format has its own entry function, and the spreadsheet and
 * CSV ones build their text by joining the tables they have just read, so the tables must come
 * first. PDF reading is handed to a function registered at run time, held behind a mutex that its
 * setter and its user share.
 */
#include "core/statements/statement_readers.h"

#include "core/formats/csv_reader.h"
#include "core/formats/docx_reader.h"
#include "core/formats/read_source.h"
#include "core/formats/workbook.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <mutex>

namespace statements {

namespace {

formats::ReadFor read_for(const char* as)
{
    return {QStringLiteral("a statement"), QString::fromLatin1(as), MAX_STATEMENT_CELL_CHARS};
}

// Cells are joined without quoting, so "1,500.25" beside "CR" becomes 1,500.25,CR; only the tables
// keep the cell boundaries.
QString joined(const Table& rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& r : rows)
        lines.append(r.join(u','));
    return lines.join(u'\n');
}

QString cell_text(const formats::SheetCell& cell, bool legacy)
{
    switch (cell.kind) {
    case formats::CellKind::Empty: return {};
    case formats::CellKind::Text: return cell.text;
    case formats::CellKind::Number: return number_cell_text(cell.number, legacy);
    case formats::CellKind::Logical:
        // Legacy workbooks give logical cells as digits, others as words.
        if (legacy)
            return cell.number != 0 ? QStringLiteral("1") : QStringLiteral("0");
        return cell.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case formats::CellKind::DateTime:
        // A time alone is a value below one day.
        if (cell.number >= 0 && cell.number < 1)
            return cell.when.toString(QStringLiteral("HH:mm:ss"));
        // A date with no time of day still carries " 00:00:00".
        return cell.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return {};
}

// The used rows of a sheet from its first used column, each row as wide as
// its own last used cell, so a far cell costs its own row only; a legacy
// sheet's rows are as wide as the widest (its library holds the whole grid
// anyway, under the grid cap).
Table sheet_table(const formats::SheetRows& rows, bool legacy)
{
    qsizetype first_row = -1, last_row = -1, first_col = -1, last_col = -1;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].kind == formats::CellKind::Empty)
                continue;
            first_row = first_row < 0 ? r : first_row;
            last_row = r;
            // A later row may start further left than the first used one, so the minimum runs over
            // the whole sheet.
            first_col = first_col < 0 ? c : std::min(first_col, c);
            last_col = std::max(last_col, c);
        }
    }
    Table out;
    // Legacy sheets keep their leading blank rows and columns. With no used cell last_col stays
    // -1, so each row comes out empty.
    if (legacy) {
        first_row = rows.isEmpty() ? -1 : 0;
        last_row = rows.size() - 1;
        first_col = 0;
    }
    if (first_row < 0)
        return out;
    out.reserve(last_row - first_row + 1);
    for (qsizetype r = first_row; r <= last_row; ++r) {
        qsizetype end = legacy ? last_col : rows[r].size() - 1;
        // Trailing empty cells are dropped. With first_col 1 and cells used up to column 3, a row
        // filled only in column 1 gets width 1; a blank row between used ones ends at first_col -
        // 1 and stays as an empty row, keeping the row order.
        while (!legacy && end >= first_col && rows[r][end].kind == formats::CellKind::Empty)
            --end;
        QStringList row;
        row.reserve(std::max<qsizetype>(0, end - first_col + 1));
        // A legacy row shorter than last_col is padded with empty strings.
        for (qsizetype c = first_col; c <= end; ++c)
            row.append(c < rows[r].size() ? cell_text(rows[r][c], legacy) : QString());
        out.append(std::move(row));
    }
    return out;
}

StatementContent read_workbook(const QString& path, const ReadProgress& progress)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    formats::ReadFor reader = read_for(suffix == u"xls"   ? "a statement .xls workbook"
                                       : suffix == u"ods" ? "a statement workbook"
                                                          : "a statement .xlsx workbook");
    reader.progress = progress;
    formats::OpenedWorkbook opened = formats::open_workbook(path, reader);
    const bool legacy = opened.format == formats::WorkbookFormat::Legacy;
    StatementContent out;
    QStringList parts;
    for (int i = 0; i < opened.book->sheet_names().size(); ++i) {
        // An empty sheet still adds its table, so a table's index equals its sheet's index.
        out.tables.append(sheet_table(opened.book->read_sheet(i), legacy));
        parts.append(joined(out.tables.last()));
    }
    out.text = parts.join(QStringLiteral("\n\n"));
    return out;
}

std::mutex& pdf_reader_mutex()
{
    // Built on first use, so a reader can be registered even during static initialisation.
    static std::mutex m;
    return m;
}

PdfStatementReader& pdf_reader()
{
    static PdfStatementReader reader;
    return reader;
}

} // namespace

// Whole numbers below 1e16 are written without an exponent: 1200 gives "1200", or "1200.0" for
// legacy. The finite and size tests come before the cast because qint64 can't hold every double.
// Other values take the shortest text that reads back the same, such as "1250.5".
QString number_cell_text(double value, bool legacy)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e16) {
        const QString digits = QString::number(qint64(value));
        return legacy ? digits + QStringLiteral(".0") : digits;
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

StatementContent read_statement_csv(const QString& path, const ReadProgress&)
{
    const formats::ReadFor reader = read_for("a statement CSV file");
    const formats::TableText decoded =
        formats::decode_table_text(formats::read_capped_file(path, reader, import_limits::MAX_FILE_BYTES));
    StatementContent out;
    out.notes = decoded.notes;
    QChar separator = decoded.separator;
    // Not told by the file: the separator is the one its header row is split by.
    if (separator == u',') {
        // A record counts as the header when it heads either a bank or a ledger table. This must
        // be settled before parse_csv splits the text.
        separator = formats::header_separator(decoded.text, reader, [](const QStringList& record) {
            return heads_table(record, bank_schema()) || heads_table(record, ledger_schema());
        });
        if (const QString note = formats::separator_note(separator); !note.isEmpty())
            out.notes.append(note);
    }
    out.tables.append(formats::parse_csv(decoded.text, reader, separator));
    out.text = joined(out.tables.first());
    return out;
}

StatementContent read_statement_excel(const QString& path, const ReadProgress& progress)
{
    return read_workbook(path, progress);
}

StatementContent read_statement_docx(const QString& path, const ReadProgress&)
{
    formats::DocxContent doc = formats::read_docx(path, read_for("a statement Word document"));
    StatementContent out;
    // The text comes from the paragraphs, not from the tables as for workbooks and CSV.
    out.text = doc.paragraphs.join(u'\n');
    out.tables = std::move(doc.tables);
    return out;
}

StatementContent read_statement_pdf(const QString& path, const ReadProgress&)
{
    // The reader is copied under the lock and run outside it, so a long PDF read doesn't block
    // registration, and replacing the reader doesn't disturb a read under way.
    PdfStatementReader reader;
    {
        const std::lock_guard lock(pdf_reader_mutex());
        reader = pdf_reader();
    }
    if (!reader)
        throw UserError(QStringLiteral("PDF statements can't be read by this part of the program."));
    return reader(path);
}

void set_pdf_statement_reader(PdfStatementReader reader)
{
    const std::lock_guard lock(pdf_reader_mutex());
    pdf_reader() = std::move(reader);
}

} // namespace statements
