#pragma once
// Reading the written files back: an .xlsx through libzip + pugixml, a PDF
// through Poppler.

#include <QMap>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

struct XlsxCellRead {
    bool present = false;
    bool is_number = false;
    bool is_formula = false;
    QString text;       // the string, or the number as stored
    double number = 0;
    QString num_format; // empty: General
    bool bold = false;
    double font_size = 0;
    QString font_rgb;   // "FFFFFFFF"
    QString fill_rgb;   // solid fill colour, empty when none
};

struct XlsxSheetRead {
    QMap<QString, XlsxCellRead> cells; // "A1" -> cell
    QMap<int, double> widths;          // 1-based column -> width
    int last_row = 0;

    XlsxCellRead at(const QString& ref) const { return cells.value(ref); }
    // Texts of a row from column A to its last cell ("" for an empty cell).
    QStringList row(int r) const;
};

struct XlsxRead {
    QStringList sheet_names;
    QMap<QString, XlsxSheetRead> sheets;

    const XlsxSheetRead& sheet(const QString& name) const { return sheets.find(name).value(); }
    const XlsxSheetRead& first() const { return sheets.find(sheet_names.value(0)).value(); }
};

// Fails the test (and returns an empty result) when the file is unreadable.
XlsxRead read_xlsx(const QString& path);

struct PdfWord {
    QString text;
    QRectF box; // points
};

struct PdfRead {
    int pages = 0;
    QList<PdfWord> first_page_words;
    QStringList page_texts;
    QSizeF first_page_size; // points
    QString text() const { return page_texts.join(QLatin1Char('\n')); }
    PdfWord word(const QString& text) const
    {
        for (const PdfWord& w : first_page_words)
            if (w.text == text)
                return w;
        return {};
    }
};

PdfRead read_pdf(const QString& path);
