#pragma once
// Print-outs as tests read them: each page's text of a printed PDF, and the
// texts the print-outs made on a worker are made from.

#include "core/formats/pdf_reader.h"
#include "ui/reports/report_base.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

// Each page's text of a PDF file, top to bottom.
inline QStringList pdf_page_texts(const QString& path)
{
    const formats::PdfDocument pdf(path, formats::ReadFor{QStringLiteral("print-out"), QStringLiteral("a PDF")});
    QStringList out;
    for (int i = 0; i < pdf.page_count(); ++i)
        out << pdf.read_page(i).text;
    return out;
}

// While it lives, the text of every print-out made on a worker lands in
// `texts` (on the GUI thread, as events are processed); unless `make_pages`,
// the print-out ends there, its pages unmade (minutes for a long one).
class PrintTexts {
public:
    explicit PrintTexts(bool make_pages)
    {
        report_ui::set_print_text_hook([this, make_pages](const QString& html) {
            QMetaObject::invokeMethod(&receiver_, [this, html] { texts << html; }, Qt::QueuedConnection);
            return make_pages;
        });
    }
    ~PrintTexts() { report_ui::set_print_text_hook({}); }
    PrintTexts(const PrintTexts&) = delete;
    PrintTexts& operator=(const PrintTexts&) = delete;

    QStringList texts;

private:
    QObject receiver_;
};
