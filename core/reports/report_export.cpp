/*
 * Turns plain QVariant rows into the description both writers render, and builds two small texts
 * for headings. table_export pairs each sheet row with the page row of the same index, and
 * table_cell takes the cell's kind from the sheet value's type alone: 5.0 becomes an amount, an
 * integer 5 a count.
 */
#include "core/reports/report_export.h"

#include "core/country/money_text.h"

#include <QMetaType>

namespace report_export {

namespace {

// A sheet value by its type: a fractional number is taken for an amount, a
// whole number for a count, anything else for its text; the page prints
// `page` as text.
Cell table_cell(const QVariant& sheet, const QVariant& page)
{
    Cell c;
    switch (sheet.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        c = Cell::money(sheet.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        c.kind = Cell::Kind::Count;
        c.value = sheet.toDouble();
        break;
    default:
        // An invalid or null value of another type leaves the cell Empty.
        if (!sheet.isNull())
            c = Cell(sheet.toString());
    }
    // Replaces the page half that Cell(QString) filled with the sheet's text. A missing page value
    // gives a null string, which leaves a number to the writer's own form.
    c.text.page = page.toString();
    return c;
}

} // namespace

QString period(const QString& label, const QString& from, const QString& to)
{
    return label + from + QStringLiteral(" to ") + to;
}

QString amount_heading() { return QStringLiteral("Amount (%1)").arg(money_symbol()); }

ReportExport table_export(const QString& title, const QString& subtitle, const QStringList& headings,
                          const QList<QVariantList>& sheet_rows, const QList<QVariantList>& page_rows,
                          const QVector<double>& sheet_widths, bool wide)
{
    Table table;
    for (qsizetype i = 0; i < headings.size(); ++i) {
        Column col{headings.at(i)};
        // A list shorter than the headings gives 0 for the rest, the sheet's own width.
        col.sheet_width = sheet_widths.isEmpty() ? 20.0 : sheet_widths.value(i);
        table.columns << col;
    }
    // Without page rows a double's page text is its plain toString, so 1234.5 prints as "1234.5",
    // not as money text.
    const QList<QVariantList>& printed = page_rows.isEmpty() ? sheet_rows : page_rows;
    for (qsizetype r = 0; r < sheet_rows.size(); ++r) {
        TableRow row;
        const QVariantList& values = sheet_rows.at(r);
        const QVariantList shown = printed.value(r);
        for (qsizetype i = 0; i < values.size(); ++i)
            row.cells << table_cell(values.at(i), shown.value(i));
        table.rows << row;
    }
    ReportExport out;
    out.sheet = title;
    out.subtitle = subtitle.isEmpty() ? title : subtitle;
    out.wide = wide;
    out.tables << table;
    return out;
}

} // namespace report_export
