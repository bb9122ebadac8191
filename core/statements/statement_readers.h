#pragma once
// Statement files into tables of cell texts and plain text, on the shared
// format readers and their caps. Each reader renders cells its own way (a
// workbook's stored value, never its displayed form) and throws UserError
// for a file it cannot read.

#include "core/statements/statement_tables.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace statements {

struct StatementContent {
    QVector<Table> tables;
    QString text;
    // What reading took beyond the plain format, for the user (an encoding
    // guessed, characters left out).
    QStringList notes;
};

// How far a long read has come (`done` of `total`, in the reader's own
// units), told on the reading thread; most readers tell nothing.
using ReadProgress = std::function<void(qint64 done, qint64 total)>;

// One table of every record; the text is the records joined by line feeds,
// their cells by commas. Decoded as a spreadsheet program opens such a file
// (UTF-16 "Unicode text" after its byte order mark, else UTF-8 line by line
// with Windows-1252 for a line that is not), saying so in the notes.
StatementContent read_statement_csv(const QString& path, const ReadProgress& progress = {});
// One table per worksheet, an empty one included; texts joined by a blank
// line. A sheet's rows start at its first used column, each as wide as its
// own last used cell; a legacy .xls workbook's rows are as wide as its
// widest, its numbers written as that format's readers write them (1500.0).
// The file is read as the format it holds (formats::open_workbook): an
// ".xls" that is a web page or an XML Spreadsheet is read as such. A legacy
// workbook tells its progress through its records.
StatementContent read_statement_excel(const QString& path, const ReadProgress& progress = {});
// The body's tables; the text is the body's paragraphs.
StatementContent read_statement_docx(const QString& path, const ReadProgress& progress = {});
// Through the reader installed by use_pdf_statement_reader (the PDF library
// needs Qt Gui, which the back end does not link).
StatementContent read_statement_pdf(const QString& path, const ReadProgress& progress = {});

// The cell text of a worksheet number: whole values as digits, others as the
// shortest text that reads back the same; a legacy workbook adds ".0" to a
// whole value.
QString number_cell_text(double value, bool legacy);

inline constexpr int MAX_STATEMENT_PAGES = 1000;
// One cell or field of a statement (a narration, a reference): far more than
// any bank prints on a line.
inline constexpr qint64 MAX_STATEMENT_CELL_CHARS = 4000;

using PdfStatementReader = std::function<StatementContent(const QString& path)>;
void set_pdf_statement_reader(PdfStatementReader reader);

} // namespace statements
