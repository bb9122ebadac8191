#pragma once
// PDF files through Poppler: page count, each page's words with their boxes,
// its text in reading order, its ruled tables, and page pictures. Every call
// into the PDF library (open, text, render, close) holds one process-wide
// lock, since several workers read PDFs at once. The pages of a long file are
// read in helper processes (acctarsk-pdf-pages), each of which holds a lock
// of its own.

#include "core/formats/docx_reader.h"
#include "core/formats/pdf_tables.h"
#include "core/formats/read_source.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Poppler {
class Document;
class Page;
}

namespace formats {

class PdfInterpreter;

// The lock every call into the PDF libraries holds.
std::mutex& pdf_library_mutex();

// Runs of a page through the PDF library's interpreter on this thread so
// far (its text list, its drawing, the picture count, the one run that
// gives words and drawing together): what reading a page costs, counted
// where a time would depend on the machine.
quint64 pdf_page_runs_on_this_thread();
// One more run on this thread; for the readers that start one.
void count_pdf_page_run();

// The program that reads pages of a long file in a process of its own: next
// to the running program, else where the build put it; empty when there is
// none, and every file is read in this process.
QString pdf_pages_helper();
// Points the reading of long files at another program (a test's missing or
// failing one); empty for none; std::nullopt finds it again as above.
void set_pdf_pages_helper(const std::optional<QString>& program);

struct PdfWord {
    QString text;
    QRectF box; // in points, from the page's top left
};

struct PdfPageText {
    QVector<PdfWord> words;
    // Lines top to bottom, each line's words left to right joined by a
    // blank, lines by line feeds; empty when the page has no text layer.
    QString text;
    // Every ruled table as rows of cell texts (a cell's lines joined by line
    // feeds; a place no cell starts at, or a cell without words, is empty).
    QVector<TextTable> tables;
};

class PdfDocument {
public:
    // Refuses a file over the size cap, damaged, or locked by a password.
    PdfDocument(const QString& path, const ReadFor& reader);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int page_count() const { return pages_; }
    // Refuses the document when it has more than `pages` pages.
    void require_at_most(int pages) const;

    // A page whose pictures are over the pixel cap is refused, before it
    // is drawn, by both; so is a table cell over the reader's text cap.
    PdfPageText read_page(int index) const;
    // Pages 0 to `count` - 1, each as read_page gives it, handed to `each`
    // in page order on the calling thread; a refusal is the one reading page
    // by page meets first, after the pages before it were handed over, and a
    // throw from `each` stops the reading. A file of enough pages is read by
    // up to HELPERS helper processes at once, over contiguous ranges; when
    // one can't be started, dies or sends what can't be read, the pages from
    // the first not yet handed over are read here, as a short file is.
    void read_pages(int count, const std::function<void(int, PdfPageText&&)>& each) const;
    static constexpr int HELPERS = 4;
    // Pages a helper has to read to be worth its start.
    static constexpr int PAGES_A_HELPER = 8;
    // Pages `first` to `end` - 1 read in this process: while one page's
    // words are put into lines and tables, the next is already read from the
    // library, so the lock is held back to back.
    void read_pages_here(int first, int end, const std::function<void(int, PdfPageText&&)>& each) const;
    // The page drawn at `dpi`, RGB without anti-aliasing; a picture over the
    // pixel cap is refused with a sentence naming it.
    QImage render(int index, double dpi) const;

    // The pixels drawing the page decodes of the pictures it shows, counted
    // without decoding them; the count stops soon after the pixel cap.
    qint64 picture_pixels(int index) const;

private:
    // Hands over pages from helper processes; returns the first page not
    // handed over, from which the rest is read here (0 when no helper ran).
    int read_pages_in_helpers(int count, const std::function<void(int, PdfPageText&&)>& each) const;

    // What a page gives under the lock: its words and what its rules are
    // found in, the boxes its lines and fills paint or else its picture.
    struct PageInk {
        int index = 0;
        QVector<PdfWord> words;
        std::optional<PaintedPage> painted;
        QImage picture;
        double dpi = 72.0;
    };
    PageInk ink_of(int index) const;
    // The rules, lines and tables of a page, worked out without the lock.
    PdfPageText text_from(PageInk ink) const;

    // The page drawn; with `words`, its words too (as Poppler's text list),
    // and then instead of the picture the boxes its lines and fills paint,
    // into `painted`, where the page's drawing allows them: what the rules
    // are found in. The page is open and the lock held.
    QImage draw(const Poppler::Page& page, int index, double dpi, QVector<PdfWord>* words = nullptr,
                std::optional<PaintedPage>* painted = nullptr) const;
    void require_pictures_within_cap(int index) const; // the lock is held

    ReadFor reader_;
    QString path_;
    qint64 file_size_ = 0; // when opened: a helper's copy must be as large
    std::unique_ptr<Poppler::Document> doc_;
    std::unique_ptr<PdfInterpreter> interpreter_;
    mutable std::vector<bool> pictures_checked_;
    int pages_ = 0;
};

} // namespace formats
