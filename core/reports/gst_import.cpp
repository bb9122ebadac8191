/*
 * Reads a GSTR-2B statement from a workbook or a CSV file into invoice rows. Both kinds of file
 * are first brought to the same rows of variants, so finding the header and reading the cells is
 * written once. The header row is found by its words rather than its place, and the columns it
 * yields are used for every row after it. Rows without a GSTIN or invoice number are passed over,
 * while a value that cannot be held throws and ends the whole import.
 */
#include "core/reports/gst_import.h"

#include "core/formats/csv_reader.h"
#include "core/formats/workbook.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/number_reader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace gst_import {
namespace {

const QString WHAT = QStringLiteral("a GSTR-2B statement");

const QString HEADER_MISSING = QStringLiteral(
    "Couldn't find a GSTR-2B header row. The file needs columns for GSTIN, Invoice Number and Taxable Value "
    "(the portal's B2B sheet).");

const formats::ReadFor READ_FOR{WHAT, QStringLiteral("a GSTR-2B workbook")};

// The first sheet named like the portal's B2B sheet, else the first sheet.
int b2b_sheet(const QStringList& names)
{
    if (names.isEmpty())
        formats::refuse(READ_FOR, QStringLiteral("it has no worksheet."));
    for (int i = 0; i < names.size(); ++i)
        if (names[i].toLower().contains(QLatin1String("b2b")))
            return i;
    return 0;
}

// An empty cell stays in the row as an invalid variant: dropping it would shift the later cells
// under the wrong headings. Logical cells go on as numbers.
QVector<QVariantList> as_variants(const formats::SheetRows& rows)
{
    QVector<QVariantList> out;
    out.reserve(rows.size());
    for (const formats::SheetRow& row : rows) {
        QVariantList cells;
        cells.reserve(row.size());
        for (const formats::SheetCell& c : row) {
            switch (c.kind) {
            case formats::CellKind::Empty:
                cells.append(QVariant());
                break;
            case formats::CellKind::Text:
                cells.append(c.text);
                break;
            case formats::CellKind::Number:
            case formats::CellKind::Logical:
                cells.append(c.number);
                break;
            case formats::CellKind::DateTime:
                cells.append(c.when);
                break;
            }
        }
        out.append(cells);
    }
    return out;
}

QVector<QVariantList> read_workbook(const QString& path)
{
    const formats::OpenedWorkbook opened = formats::open_workbook(path, READ_FOR);
    return as_variants(opened.book->read_sheet(b2b_sheet(opened.book->sheet_names())));
}

QVector<QVariantList> read_csv(const QString& path)
{
    // The size cap applies while reading, before the text is decoded and parsed.
    std::optional<QString> text = formats::decode_utf8(formats::read_capped_file(path, READ_FOR, MAX_FILE_BYTES));
    if (!text)
        throw UserError(QStringLiteral("The file is not UTF-8 text, so it can't be read as a GSTR-2B CSV export."));
    // A byte order mark would otherwise become part of the first field.
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    QVector<QVariantList> rows;
    for (const QStringList& record : formats::parse_csv(*text, READ_FOR)) {
        QVariantList cells;
        for (const QString& field : record)
            cells.append(field);
        rows.append(cells);
    }
    return rows;
}

// ---- rows to invoices ----

bool is_blank(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // A numeric 0 counts as blank, so a workbook row with 0 for its GSTIN or invoice number is
    // skipped. The text "0", as a CSV gives it, does not.
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() == 0.0;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    return false;
}

QString cell_text(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // An invoice number stored as the number 1001.0 must read "1001". Below 1e15 a whole
        // double converts to qint64 exactly, and the bound keeps infinity away from the cast.
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// Header text: trimmed, lower case, empty for a blank or zero cell.
QString h(const QVariant& v) { return is_blank(v) ? QString() : cell_text(v).trimmed().toLower(); }

[[noreturn]] void refuse_row(int number, const QString& why)
{
    throw UserError(QStringLiteral("Row %1 of the statement can't be taken: %2").arg(number).arg(why));
}

// An amount cell: text that is no number counts as nothing, but a number the
// books cannot hold refuses the row.
double num(const QVariant& v, const QString& field, int row_number)
{
    if (!v.isValid() || v.isNull())
        return 0.0;
    const QString t = cell_text(v).trimmed();
    if (t.isEmpty())
        return 0.0;
    // The shared reader knows the return's rupee sign and grouping commas.
    std::optional<double> d = number_reader::read_number(t);
    if (!d) {
        // A NaN or infinity word names a number the books cannot hold.
        bool ok = false;
        const double word = t.toDouble(&ok);
        if (!ok || std::isfinite(word))
            return 0.0;
        d = word;
    }
    // An empty sentence means the amount is in range.
    const QString wrong = amount_range_sentence(*d, field);
    if (!wrong.isEmpty())
        refuse_row(row_number, wrong);
    return round2(*d);
}

// A text cell, refused when it holds a NUL or is longer than `max_chars`.
QString text_field(const QVariant& v, const QString& field, int max_chars, int row_number)
{
    // Trimming comes first, so surrounding spaces do not count towards the length.
    const QString t = cell_text(v).trimmed();
    if (t.contains(QChar(0)))
        refuse_row(row_number, QStringLiteral("%1 holds a NUL character.").arg(field));
    if (t.size() > max_chars)
        refuse_row(row_number,
                   QStringLiteral("%1 is %2 characters long, more than the %3 it may have.").arg(field).arg(t.size()).arg(max_chars));
    return t;
}

// Maps each field to the first column whose heading fits it. A field already found is not
// replaced, so a later column with a similar heading cannot take it over.
QHash<QString, int> build_colmap(const QVariantList& header)
{
    QHash<QString, int> map;
    auto take = [&map](const char* field, int i, bool when) {
        const QString f = QString::fromLatin1(field);
        if (when && !map.contains(f)) {
            map.insert(f, i);
            return true;
        }
        return false;
    };
    for (int i = 0; i < header.size(); ++i) {
        const QString t = h(header[i]);
        if (t.isEmpty())
            continue;
        const bool invoice = t.contains(QLatin1String("invoice"));
        // The chain stops at the first field that takes the column, so a column serves one field
        // at most and the order of the tests matters. "Invoice Date" goes to the date before the
        // number test is tried, and "State/UT Tax" fails each test down to the last.
        take("gstin", i, t.contains(QLatin1String("gstin")))
            || take("invoice_date", i, invoice && t.contains(QLatin1String("date")))
            || take("invoice_no", i,
                    invoice && (t.contains(QLatin1String("number")) || t.contains(QLatin1String("no")))
                        && !t.contains(QLatin1String("value")))
            || take("taxable", i, t.contains(QLatin1String("taxable")))
            || take("igst", i, t.contains(QLatin1String("integrated")))
            || take("cgst", i, t.contains(QLatin1String("central")))
            || take("sgst", i,
                    (t.contains(QLatin1String("state")) || t.contains(QLatin1String("ut tax")))
                        && t.contains(QLatin1String("tax")));
    }
    return map;
}

} // namespace

QVector<QVariantList> read_rows(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    // The extension is compared in lower case, so "B2B.XLSX" is a workbook; any other extension,
    // or none, is read as CSV.
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    if (ext == QLatin1String(".xlsx") || ext == QLatin1String(".xlsm") || ext == QLatin1String(".xls"))
        return read_workbook(path);
    return read_csv(path);
}

QVector<Gstr2bRow> parse_gstr2b(const QString& path)
{
    const QVector<QVariantList> rows = read_rows(path);
    int header = -1;
    QHash<QString, int> map;
    // The map is built afresh for each row, so the three required headings must stand in the same
    // row. The map of the row that ends the search is the one used below.
    for (int i = 0; i < std::min<int>(HEADER_SEARCH_ROWS, rows.size()); ++i) {
        map = build_colmap(rows[i]);
        if (map.contains(QStringLiteral("gstin")) && map.contains(QStringLiteral("invoice_no"))
            && map.contains(QStringLiteral("taxable"))) {
            header = i;
            break;
        }
    }
    if (header < 0)
        throw UserError(HEADER_MISSING);

    // A column the header lacks and a row too short to reach it both give an invalid variant, so a
    // missing date becomes empty text and a missing tax 0.0.
    auto cell = [&map](const QVariantList& r, const char* key) -> QVariant {
        const int i = map.value(QString::fromLatin1(key), -1);
        return i >= 0 && i < r.size() ? r[i] : QVariant();
    };
    QVector<Gstr2bRow> out;
    for (int i = header + 1; i < rows.size(); ++i) {
        const QVariantList& r = rows[i];
        const QVariant gstin = cell(r, "gstin");
        const QVariant inv = cell(r, "invoice_no");
        // The last test passes over a heading row repeated among the data, whose GSTIN cell holds
        // the word itself.
        if (is_blank(gstin) || is_blank(inv) || h(gstin).contains(QLatin1String("gstin")))
            continue;
        // Refusals count rows from 1, the rows above the header included: index 7 is reported as
        // row 8.
        const int number = i + 1;
        Gstr2bRow row;
        // Upper case gives a GSTIN one spelling, however the file wrote it.
        row.gstin = text_field(gstin, QStringLiteral("The GSTIN"), GSTIN_LENGTH, number).toUpper();
        row.invoice_no = text_field(inv, QStringLiteral("The invoice number"), MAX_TEXT_CHARS, number);
        row.invoice_date = text_field(cell(r, "invoice_date"), QStringLiteral("The invoice date"), MAX_TEXT_CHARS, number);
        row.taxable = num(cell(r, "taxable"), QStringLiteral("The taxable value"), number);
        row.igst = num(cell(r, "igst"), QStringLiteral("The integrated tax"), number);
        row.cgst = num(cell(r, "cgst"), QStringLiteral("The central tax"), number);
        row.sgst = num(cell(r, "sgst"), QStringLiteral("The state/UT tax"), number);
        out.append(std::move(row));
    }
    return out;
}

} // namespace gst_import
