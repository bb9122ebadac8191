#pragma once
// A report's export described once for both writers: its heading, its
// tables with their column headings and widths, and what each cell holds
// (a text, an amount, a count, a rate). The workbook writer and the PDF
// writer (core/exporters) render any description, each in its own way: an
// amount is a formatted number in a sheet and money text on a page, a rate a
// plain number in a sheet and "18.0%" on a page.
//
// A page is narrower than a sheet, so a description may say where the two
// part: a shorter text for the page, a text cut on the page, a column, row
// or table that only one of them shows. Each report's description sits
// beside the report's record (its engine header declares it).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace report_export {

// Which writer shows a column, a row or a table.
enum class Shown { Both, Sheet, Page };

// A text both writers write, or one for the sheet and a shorter one for the
// page.
struct Label {
    QString sheet;
    QString page;

    Label() = default;
    Label(const QString& both) : sheet(both), page(both) {} // NOLINT: most labels are one text
    Label(const char* both) : Label(QString::fromUtf8(both)) {}
    Label(const QString& on_sheet, const QString& on_page) : sheet(on_sheet), page(on_page) {}
};

struct Cell {
    enum class Kind { Empty, Text, Money, Count, Rate, Balance };
    Kind kind = Kind::Empty;
    // A text cell's words; for a number, a page text that stands in for the
    // writer's own (null: the number as the page writes it).
    Label text;
    double value = 0.0;

    Cell() = default;
    Cell(const QString& both) : kind(Kind::Text), text(both) {} // NOLINT: rows read as lists of texts
    Cell(const char* both) : kind(Kind::Text), text(both) {}
    Cell(const Label& label) : kind(Kind::Text), text(label) {}

    // An amount: a number with the amount format in a sheet, fmt_amount text
    // on a page.
    static Cell money(double v) { return number(Kind::Money, v); }
    // The same, left empty at zero.
    static Cell money_or_blank(double v) { return v == 0.0 ? Cell() : money(v); }
    // A balance, debit positive, with its side: a signed number shown
    // "1,034.50 Cr" in a sheet, fmt_balance_amount text on a page.
    static Cell balance(double v) { return number(Kind::Balance, v); }
    // A whole number: a count, a row number, days.
    static Cell count(qint64 v) { return number(Kind::Count, static_cast<double>(v)); }
    // A percentage: a plain number in a sheet, rate_text on a page.
    static Cell rate(double v) { return number(Kind::Rate, v); }

private:
    static Cell number(Kind kind, double v)
    {
        Cell c;
        c.kind = kind;
        c.value = v;
        return c;
    }
};

struct Column {
    Label heading;
    // In characters; 0 leaves the sheet's own width.
    double sheet_width = 0;
    // In centimetres; 0 in every column of a table sizes the page's columns
    // to their texts.
    double page_width = 0;
    // A text cell's first code points on the page; 0: whole (a longer text
    // wraps in its cell).
    int page_cut = 0;
    Shown shown = Shown::Both;
};

struct TableRow {
    // One per column, in column order; fewer leave the rest empty. No
    // cells: an empty row.
    QList<Cell> cells;
    Shown shown = Shown::Both;
};

// A sentence under a table, with the figures it names. A sheet writes the
// sentence in a row of its own and each figure in one below it, its label
// first and its amount, a number, under the table's last column; a page
// writes the sentence, which names them (a figure alone, its label and
// amount).
struct Figure {
    QString label;
    double amount = 0.0;
};
struct Note {
    QString text;
    QList<Figure> figures;

    bool isEmpty() const { return text.isEmpty() && figures.isEmpty(); }
};

struct Table {
    QList<Column> columns;
    QList<TableRow> rows;
    Shown shown = Shown::Both;
    // Under the rows, after an empty row on a sheet.
    QList<Note> notes;

    // In a workbook a table goes on the sheet open before it (the report's
    // own sheet first) after an empty row, unless it names a sheet of its
    // own: then it opens that sheet under the company name and its own
    // subtitle. Names are cut to `sheet_name_limit` code points. The sheet's
    // columns are as wide as the table that opened it says.
    QString sheet;
    int sheet_name_limit = 31;
    QString sheet_subtitle;
    // Rows the sheet writes between its subtitle and the column headings,
    // with an empty row before the headings; the page has none of them.
    QList<TableRow> sheet_lead;

    // On the page: a heading over the table, and space below it.
    QString page_caption;
    double page_gap_after_cm = 0;
};

} // namespace report_export

struct ReportExport {
    // The workbook's first sheet, for the tables that name none.
    QString sheet;
    // Under the company name: of the report's sheet, and of the page.
    report_export::Label subtitle;
    // The page in landscape.
    bool wide = false;
    QList<report_export::Table> tables;
    // Lines under the tables, on the sheet and the page alike, as the page
    // shows them: what the report leaves out, or where its figures do not
    // agree.
    QStringList notes = {};
};

// One row of a plain table: texts, numbers or anything with a text form.
using TableRow = QVariantList;

namespace report_export {

// "<label><from> to <to>".
QString period(const QString& label, const QString& from, const QString& to);

// The heading of an amount column: "Amount (<symbol>)" with the active
// profile's currency symbol.
QString amount_heading();

// Any titled table, the heading `subtitle` or else `title`. Each cell is
// what its sheet value holds: a double an amount, a whole number a count,
// anything else its text; the page prints `page_rows`' texts (the same
// rows when none are given). `sheet_widths` in characters; none gives every
// column 20.
ReportExport table_export(const QString& title, const QString& subtitle, const QStringList& headings,
                          const QList<QVariantList>& sheet_rows, const QList<QVariantList>& page_rows = {},
                          const QVector<double>& sheet_widths = {}, bool wide = false);

} // namespace report_export
