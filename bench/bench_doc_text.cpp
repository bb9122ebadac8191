// Document text extraction without a model: a 100-page PDF, each page a
// ruled table of 40 rows, read through DocumentParser::parse (every page is
// read locally: its text layer and its ruled table).
//
//   bench_doc_text [RUNS]   (best of RUNS, default 3)
//
// Targets: under 2.5 s for the document (25 ms a page); peak memory of the
// process under 200 MB.

#include "ai/document_parser.h"
#include "bench/bench_gui_child.h"
#include "tests/support/pdf_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Generates a statement PDF in a child process, then parses it repeatedly in this one and prints
// the best time and the peak memory. The split matters because the memory figure covers the whole
// life of the process that asks for it. A failed parse, or a page not read locally, ends with exit
// code 1, while a missed target only prints OVER.
constexpr int PAGES = 100;
// Includes the heading row, so a page carries 39 entries.
constexpr int ROWS = 40;

void write_statement(const QString& path)
{
    QVector<pdf_fixture::PdfPage> pages;
    for (int p = 0; p < PAGES; ++p) {
        pdf_fixture::RuledGrid grid;
        grid.at = {30, 60};
        grid.widths = {70, 250, 80, 80, 80};
        grid.row_height = 18;
        grid.rows.append({"Date", "Narration", "Debit", "Credit", "Balance"});
        for (int r = 1; r < ROWS; ++r) {
            // Numbering runs on across pages, so entries differ. Row 1 of the second page has n =
            // 41: date 14-04-2024, debit 287.00, no credit, balance 100533.25.
            const int n = p * ROWS + r;
            grid.rows.append({QStringLiteral("%1-04-2024").arg(1 + n % 28, 2, 10, QLatin1Char('0')),
                              QStringLiteral("NEFT transfer %1 from flat A-%2").arg(n).arg(100 + n % 400),
                              n % 3 ? QStringLiteral("%1.00").arg(n * 7 % 9000) : QString(),
                              n % 3 ? QString() : QStringLiteral("%1.50").arg(n * 11 % 9000),
                              QStringLiteral("%1.25").arg(100000 + n * 13)});
        }
        pages.append({{QStringLiteral("Statement of account, page %1 of %2").arg(p + 1).arg(PAGES)}, {grid}});
    }
    pdf_fixture::write(path, pages);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    qputenv("ACCTARSK_CONFIG_DIR", (tmp.path() + QStringLiteral("/config")).toUtf8());
    qputenv("ACCTARSK_DATA_DIR", (tmp.path() + QStringLiteral("/data")).toUtf8());
    // With no key in the environment, a run does not depend on the caller's own settings.
    qunsetenv("ANTHROPIC_API_KEY");
    const QString path = tmp.path() + QStringLiteral("/statement.pdf");
    // Must come before the QCoreApplication below: the child builds a QGuiApplication, and a
    // process may hold only one application object.
    if (!write_in_gui_child(argc, argv, [&] { write_statement(path); }))
        return 1;
    QCoreApplication app(argc, argv);
    double best = 1e300;
    ai::ExtractionResult result;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // A new parser for each run, so nothing held in the object carries over.
        result = ai::DocumentParser().parse(path);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (!result.success() || result.local_pages != PAGES || result.claude_pages != 0) {
        std::fprintf(stderr, "reading failed: %s\n", qPrintable(result.error));
        return 1;
    }
    qsizetype rows = 0;
    // Five cells in a row have four separators between them, so 160 separators on a page count as
    // 40 rows.
    for (const ai::PageResult& p : result.pages)
        rows += p.text.count(QStringLiteral(" | ")) / 4;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the division.
    const double peak_mb = usage.ru_maxrss / 1024.0;
    std::printf("%d pages, %lld table rows read: best of %d %.3f s (%.1f ms a page; target < 2.5 s)%s\n", PAGES,
                static_cast<long long>(rows), runs, best, best * 1000 / PAGES, best < 2.5 ? "" : "  OVER");
    std::printf("peak memory %.1f MB (target < 200 MB)%s\n", peak_mb, peak_mb < 200 ? "" : "  OVER");
    return 0;
}
