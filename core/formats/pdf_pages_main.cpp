// acctarsk-pdf-pages FILE FIRST COUNT PAGES
//
// Reads pages FIRST to FIRST + COUNT - 1 of FILE, which the reader that
// started it found to have PAGES pages, as PdfDocument reads pages in its own
// process, and writes them to standard output (core/formats/pdf_page_stream.h):
// the head, each page, then the end; or, for a page refused, the pages before
// it and its refusal. Whom the pages are read for comes on standard input.
// Exits 0 once that is written; 1, having written no refusal or end, when the
// file can't be opened as it was or its output can't be written (the reader
// then reads the pages itself); 2 for arguments it doesn't take.

#include "core/formats/pdf_page_stream.h"
#include "core/formats/pdf_reader.h"
#include "core/platform/errors.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

struct OutputLost {};

bool number_of(const char* text, int& out)
{
    bool ok = false;
    out = QByteArray(text).toInt(&ok);
    return ok && out >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 0, count = 0, pages = 0;
    if (argc != 5 || !number_of(argv[2], first) || !number_of(argv[3], count) || !number_of(argv[4], pages)
        || qint64(first) + count > pages)
        return 2;
    const QString path = QFile::decodeName(argv[1]);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    const std::optional<formats::ReadFor> reader = formats::page_stream::reader_of(in.readAll());
    if (!reader)
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    const auto send = [&](const QByteArray& frame) {
        if (out.write(frame) != frame.size() || !out.flush())
            throw OutputLost{};
    };
    try {
        const formats::PdfDocument pdf(path, *reader);
        send(formats::page_stream::head_frame(pdf.page_count(), QFileInfo(path).size()));
        if (pdf.page_count() != pages)
            return 1;
        int next = first;
        try {
            pdf.read_pages_here(first, first + count, [&](int index, formats::PdfPageText&& page) {
                send(formats::page_stream::page_frame(index, page));
                next = index + 1;
            });
        } catch (const UserError& e) {
            // Refused at the page after the last one sent, as reading them in
            // turn would be.
            send(formats::page_stream::refusal_frame(next, e.message()));
            return 0;
        }
        send(formats::page_stream::end_frame());
        return 0;
    } catch (...) {
        return 1;
    }
}
