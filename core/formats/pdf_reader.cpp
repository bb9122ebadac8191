#include "core/formats/pdf_reader.h"

#include "core/formats/pdf_interpreter.h"
#include "core/formats/pdf_page_stream.h"
#include "core/formats/pdf_tables.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <poppler-qt6.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>
#include <system_error>
#include <thread>

namespace formats {
namespace {

// The words grouped into lines: a word whose middle lies within the height
// of the line above joins it; each line read left to right, its words joined
// by a blank, the lines by line feeds.
QString text_of(QVector<const PdfWord*> words)
{
    std::sort(words.begin(), words.end(),
              [](const PdfWord* a, const PdfWord* b) { return a->box.center().y() < b->box.center().y(); });
    QString out;
    qsizetype size = 0;
    for (const PdfWord* w : words)
        size += w->text.size() + 1;
    out.reserve(size);
    double bottom = 0;
    for (auto line = words.begin(); line != words.end();) {
        // The line's words: those after its first whose middles lie above
        // the lowest bottom so far.
        auto end = line + 1;
        bottom = (*line)->box.bottom();
        while (end != words.end() && !((*end)->box.center().y() > bottom)) {
            bottom = std::max(bottom, (*end)->box.bottom());
            ++end;
        }
        std::stable_sort(line, end, [](const PdfWord* a, const PdfWord* b) { return a->box.left() < b->box.left(); });
        if (line != words.begin())
            out += u'\n';
        for (auto w = line; w != end; ++w) {
            if (w != line)
                out += u' ';
            out += (*w)->text;
        }
        line = end;
    }
    return out;
}

} // namespace

std::mutex& pdf_library_mutex()
{
    static std::mutex m;
    return m;
}

namespace {
thread_local quint64 pdf_reader_page_runs = 0;
} // namespace

quint64 pdf_page_runs_on_this_thread() { return pdf_reader_page_runs; }

void count_pdf_page_run() { ++pdf_reader_page_runs; }

namespace {

const QString PAGES_HELPER_NAME = QStringLiteral("acctarsk-pdf-pages");

std::mutex& pages_helper_mutex()
{
    static std::mutex m;
    return m;
}

std::optional<QString>& pages_helper_set()
{
    static std::optional<QString> program;
    return program;
}

QString running_program_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// The cores this process may run on (a CI runner's affinity, not the machine's).
int usable_cores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

} // namespace

QString pdf_pages_helper()
{
    {
        std::lock_guard lock(pages_helper_mutex());
        if (pages_helper_set())
            return *pages_helper_set();
    }
    const QString beside = running_program_dir() + u'/' + PAGES_HELPER_NAME;
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef ACCT_PDF_PAGES_HELPER
    // Test and bench programs are built in folders of their own.
    const QString built = QStringLiteral(ACCT_PDF_PAGES_HELPER);
    if (QFileInfo(built).isExecutable())
        return built;
#endif
    return {};
}

void set_pdf_pages_helper(const std::optional<QString>& program)
{
    std::lock_guard lock(pages_helper_mutex());
    pages_helper_set() = program;
}

PdfDocument::PdfDocument(const QString& path, const ReadFor& reader) : reader_(reader), path_(path)
{
    if (QFileInfo(path).isDir())
        refuse(reader_, QStringLiteral("it is a folder."));
    check_file_size(path, reader_, import_limits::MAX_PDF_BYTES);
    file_size_ = QFileInfo(path).size();
    std::lock_guard lock(pdf_library_mutex());
    // The library's complaints about damaged files are not ours to print;
    // the refusal below says what matters.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    Q_UNUSED(quiet);
    doc_ = Poppler::Document::load(path);
    if (!doc_)
        refuse(reader_, QStringLiteral("it is not a readable PDF."));
    if (doc_->isLocked()) {
        doc_.reset();
        refuse(reader_, QStringLiteral("it is protected by a password."));
    }
    pages_ = doc_->numPages();
    interpreter_ = std::make_unique<PdfInterpreter>(path);
    if (!interpreter_->ok()) {
        interpreter_.reset();
        doc_.reset();
        refuse(reader_, QStringLiteral("it is not a readable PDF."));
    }
    pictures_checked_.assign(std::size_t(std::max(pages_, 0)), false);
}

PdfDocument::~PdfDocument()
{
    std::lock_guard lock(pdf_library_mutex());
    interpreter_.reset();
    doc_.reset();
}

qint64 PdfDocument::picture_pixels(int index) const
{
    std::lock_guard lock(pdf_library_mutex());
    return interpreter_->pixels(index, import_limits::MAX_IMAGE_PIXELS);
}

void PdfDocument::require_pictures_within_cap(int index) const
{
    if (index < 0 || index >= pages_ || pictures_checked_[std::size_t(index)])
        return;
    if (interpreter_->pixels(index, import_limits::MAX_IMAGE_PIXELS) > import_limits::MAX_IMAGE_PIXELS)
        throw UserError(QStringLiteral("Page %1 shows pictures of more than %2 million pixels, too large for %3.")
                            .arg(index + 1)
                            .arg(import_limits::MAX_IMAGE_PIXELS / 1000000)
                            .arg(reader_.what));
    pictures_checked_[std::size_t(index)] = true;
}

void PdfDocument::require_at_most(int pages) const
{
    if (pages_ > pages)
        throw UserError(QStringLiteral("The PDF has more than %1 pages, too many for %2.").arg(pages).arg(reader_.what));
}

QImage PdfDocument::draw(const Poppler::Page& page, int index, double dpi, QVector<PdfWord>* words,
                         std::optional<PaintedPage>* painted) const
{
    const QSizeF points = page.pageSizeF();
    const double pixels = (points.width() * dpi / 72.0) * (points.height() * dpi / 72.0);
    if (!(pixels <= double(import_limits::MAX_IMAGE_PIXELS)))
        throw UserError(QStringLiteral("Page %1 would be a picture of more than %2 million pixels, too large for %3.")
                            .arg(index + 1)
                            .arg(import_limits::MAX_IMAGE_PIXELS / 1000000)
                            .arg(reader_.what));
    require_pictures_within_cap(index);
    // With the words, the lines and boxes the page paints, beside the words
    // of the library's text list, from one run where the page's drawing
    // allows it; else the words and the page drawn from one run where that
    // gives what the library's text list and drawing give; else from both.
    std::optional<PdfPageRun> run;
    if (words && painted && dpi == 72.0)
        run = interpreter_->read_with_rules(index);
    if (run && run->painted) {
        *words = std::move(run->words);
        *painted = std::move(run->painted);
        return {};
    }
    if (words && !run)
        run = interpreter_->read_and_draw(index, dpi);
    QImage image;
    if (run) {
        *words = std::move(run->words);
        image = std::move(run->image);
    } else if (words) {
        count_pdf_page_run();
        for (const std::unique_ptr<Poppler::TextBox>& box : page.textList())
            words->append({box->text(), box->boundingBox()});
    }
    if (!run || image.isNull()) {
        doc_->setRenderHint(Poppler::Document::Antialiasing, false);
        doc_->setRenderHint(Poppler::Document::TextAntialiasing, false);
        count_pdf_page_run();
        image = page.renderToImage(dpi, dpi);
    }
    if (image.isNull())
        refuse(reader_, QStringLiteral("page %1 can't be drawn.").arg(index + 1));
    return image;
}

QImage PdfDocument::render(int index, double dpi) const
{
    QImage image;
    {
        std::lock_guard lock(pdf_library_mutex());
        const std::unique_ptr<Poppler::Page> page = doc_->page(index);
        if (!page)
            refuse(reader_, QStringLiteral("page %1 can't be read.").arg(index + 1));
        image = draw(*page, index, dpi);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

PdfDocument::PageInk PdfDocument::ink_of(int index) const
{
    PageInk ink;
    ink.index = index;
    std::lock_guard lock(pdf_library_mutex());
    const std::unique_ptr<Poppler::Page> page = doc_->page(index);
    if (!page)
        refuse(reader_, QStringLiteral("page %1 can't be read.").arg(index + 1));
    // One pixel a point is enough to find the lines a table is ruled with;
    // a page too large for that is drawn smaller.
    const QSizeF points = page->pageSizeF();
    const double pixels = points.width() * points.height();
    if (pixels > double(import_limits::MAX_IMAGE_PIXELS))
        ink.dpi = 72.0 * std::sqrt(double(import_limits::MAX_IMAGE_PIXELS) / pixels) * 0.99;
    ink.picture = draw(*page, index, ink.dpi, &ink.words, &ink.painted);
    return ink;
}

PdfPageText PdfDocument::text_from(PageInk ink) const
{
    const int index = ink.index;
    PdfPageText out;
    out.words = std::move(ink.words);
    const PageRules rules = ink.painted ? find_rules(*ink.painted, 1.0) : find_rules(ink.picture, 72.0 / ink.dpi);
    ink.painted.reset();
    ink.picture = QImage();

    QVector<const PdfWord*> all;
    for (const PdfWord& w : out.words)
        all.append(&w);
    out.text = text_of(all);
    // The words by the height of their middles, so a cell looks only at the
    // words level with it; those it holds keep the page's order.
    QVector<QPointF> middles;
    QVector<int> by_height;
    for (int i = 0; i < out.words.size(); ++i) {
        middles.append(out.words[i].box.center());
        by_height.append(i);
    }
    std::sort(by_height.begin(), by_height.end(), [&](int a, int b) { return middles[a].y() < middles[b].y(); });
    QVector<int> held;
    for (const RuledTable& table : ruled_tables(rules)) {
        TextTable rows;
        for (const QVector<QRectF>& row : table) {
            QStringList cells;
            for (const QRectF& cell : row) {
                QVector<const PdfWord*> inside;
                if (!cell.isNull()) {
                    const double low = std::min(cell.top(), cell.bottom()) - 1;
                    const double high = std::max(cell.top(), cell.bottom()) + 1;
                    held.clear();
                    for (auto it = std::lower_bound(by_height.cbegin(), by_height.cend(), low,
                                                    [&](int i, double y) { return middles[i].y() < y; });
                         it != by_height.cend() && middles[*it].y() <= high; ++it)
                        if (cell.contains(middles[*it]))
                            held.append(*it);
                    std::sort(held.begin(), held.end());
                    for (const int i : held)
                        inside.append(&out.words[i]);
                }
                QString text = text_of(inside);
                if (text.size() > reader_.max_cell_chars)
                    import_limits::check_cell_text(text.size(), reader_.max_cell_chars,
                                                   QStringLiteral("Row %1 of table %2 on page %3")
                                                       .arg(rows.size() + 1)
                                                       .arg(out.tables.size() + 1)
                                                       .arg(index + 1),
                                                   reader_.what);
                cells.append(std::move(text));
            }
            rows.append(cells);
        }
        out.tables.append(rows);
    }
    return out;
}

PdfPageText PdfDocument::read_page(int index) const { return text_from(ink_of(index)); }

void PdfDocument::read_pages(int count, const std::function<void(int, PdfPageText&&)>& each) const
{
    read_pages_here(read_pages_in_helpers(count, each), count, each);
}

void PdfDocument::read_pages_here(int first, int end, const std::function<void(int, PdfPageText&&)>& each) const
{
    // The page before, being finished on a thread of its own.
    std::future<PdfPageText> finishing;
    int finishing_index = -1;
    const auto hand_over = [&] {
        if (finishing.valid())
            each(finishing_index, finishing.get());
    };
    for (int i = first; i < end; ++i) {
        PageInk ink;
        try {
            ink = ink_of(i);
        } catch (...) {
            hand_over(); // the page before first, and its refusal before this one's
            throw;
        }
        hand_over();
        finishing = std::async(std::launch::async | std::launch::deferred,
                               [this, ink = std::move(ink)]() mutable { return text_from(std::move(ink)); });
        finishing_index = i;
    }
    hand_over();
}

namespace {

// One helper's pages as they arrive, each page (or the refusal that ended
// its range) filed under its index until it is handed over.
struct HelperShare {
    int first = 0;
    int end = 0;
    std::vector<std::optional<page_stream::Record>> arrived;
    bool over = false; // nothing more comes: its range was sent, or it failed
};

// How long a helper's reader waits for its output before it looks whether
// the reading was stopped; only the time a stop takes hangs on it.
constexpr int STOP_LOOK_MS = 20;

} // namespace

int PdfDocument::read_pages_in_helpers(int count, const std::function<void(int, PdfPageText&&)>& each) const
{
    // Two at the least, even on one core: each start costs a few pages' time.
    const int helpers = std::min({HELPERS, std::max(2, usable_cores()), count / PAGES_A_HELPER});
    if (helpers < 2 || count > pages_)
        return 0;
    const QString program = pdf_pages_helper();
    if (program.isEmpty())
        return 0;

    std::mutex m;
    std::condition_variable changed;
    bool stopped = false;
    std::vector<HelperShare> shares(static_cast<std::size_t>(helpers));
    for (int h = 0; h < helpers; ++h) {
        HelperShare& share = shares[std::size_t(h)];
        share.first = int(qint64(count) * h / helpers);
        share.end = int(qint64(count) * (h + 1) / helpers);
        share.arrived.resize(std::size_t(share.end - share.first));
    }
    const QByteArray reader = page_stream::reader_frame(reader_);

    // A helper's process, started, read and ended on a thread of its own
    // (QProcess belongs to the thread that made it).
    const auto run = [&](HelperShare& share) {
        const auto is_stopped = [&] {
            std::lock_guard lock(m);
            return stopped;
        };
        const auto finished = qScopeGuard([&] {
            {
                std::lock_guard lock(m);
                share.over = true;
            }
            changed.notify_all();
        });
        try {
            QProcess child;
            child.setProgram(program);
            child.setArguments({path_, QString::number(share.first), QString::number(share.end - share.first),
                                QString::number(pages_)});
            child.setStandardErrorFile(QProcess::nullDevice());
            // However its share ends, the child is gone (and reaped) before it.
            const auto reaped = qScopeGuard([&] {
                if (child.state() != QProcess::NotRunning) {
                    child.kill();
                    child.waitForFinished(-1);
                }
            });
            child.start();
            if (!child.waitForStarted(-1))
                return;
            child.write(reader);
            child.closeWriteChannel();
            QByteArray bytes;
            qsizetype at = 0;
            bool headed = false, whole = false;
            int next = share.first;
            while (!whole && !is_stopped()) {
                const bool ready = child.waitForReadyRead(STOP_LOOK_MS);
                // Gone: what it wrote before it ended is all there is.
                const bool gone = !ready && child.state() == QProcess::NotRunning;
                bytes.append(child.readAllStandardOutput());
                while (!whole) {
                    std::optional<page_stream::Record> r = page_stream::take_record(bytes, at);
                    if (!r)
                        break;
                    if (!headed) {
                        // A file changed since it was opened here is not read there.
                        if (r->kind != page_stream::Kind::head || r->pages != pages_ || r->file_size != file_size_)
                            return;
                        headed = true;
                        continue;
                    }
                    if (r->kind == page_stream::Kind::end) {
                        if (next != share.end)
                            return;
                        whole = true;
                        break;
                    }
                    if ((r->kind != page_stream::Kind::page && r->kind != page_stream::Kind::refusal) || r->index != next
                        || next >= share.end)
                        return;
                    // Nothing of its range comes after a refusal.
                    whole = r->kind == page_stream::Kind::refusal;
                    {
                        std::lock_guard lock(m);
                        share.arrived[std::size_t(next - share.first)] = std::move(r);
                    }
                    changed.notify_all();
                    ++next;
                }
                bytes.remove(0, at);
                at = 0;
                if (gone && !whole)
                    return; // ended before its range was sent
            }
            // Sent whole: it ends on its own, unless the reading stops first.
            while (whole && child.state() != QProcess::NotRunning && !is_stopped())
                child.waitForFinished(STOP_LOOK_MS);
        } catch (...) {
            // Broken output, or no memory for it: the pages not yet handed
            // over are read here.
        }
    };

    int handed = 0;
    std::vector<std::thread> threads;
    // However the reading ends, every helper is stopped and reaped first.
    const auto stop = qScopeGuard([&] {
        {
            std::lock_guard lock(m);
            stopped = true;
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
    });
    for (HelperShare& share : shares) {
        try {
            threads.emplace_back(run, std::ref(share));
        } catch (const std::system_error&) {
            share.over = true; // no thread: its pages are read here
        }
    }
    for (HelperShare& share : shares) {
        while (handed < share.end) {
            std::unique_lock lock(m);
            std::optional<page_stream::Record>& slot = share.arrived[std::size_t(handed - share.first)];
            changed.wait(lock, [&] { return slot.has_value() || share.over; });
            if (!slot)
                return handed;
            page_stream::Record r = std::move(*slot);
            slot.reset();
            lock.unlock();
            if (r.kind == page_stream::Kind::refusal)
                throw UserError(r.refusal);
            each(handed, std::move(r.page));
            ++handed;
        }
    }
    return handed;
}

} // namespace formats
