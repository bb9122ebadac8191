// Statement import without a model: one 10,000-line bank statement written as
// CSV, as XLSX and as a ruled PDF (about 220 pages), each read through
// LocalDocumentParser::parse_bank_statement.
//
//   bench_statement_import [RUNS]   (best of RUNS, default 3)
//
// Targets: CSV under 0.3 s, XLSX under 1 s, PDF under 6 s; peak memory of
// the process under 300 MB.

#include "bench/bench_gui_child.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/pdf_statement_reader.h"
#include "tests/support/pdf_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int LINES = 10000;
constexpr int ROWS_PER_PAGE = 46;

QStringList line(int n)
{
    const bool deposit = n % 3 == 0;
    return {QStringLiteral("%1/%2/2024").arg(1 + n % 28, 2, 10, QLatin1Char('0')).arg(1 + n * 12 / LINES, 2, 10, QLatin1Char('0')),
            QStringLiteral("NEFT transfer %1 from flat A-%2").arg(n).arg(100 + n % 400),
            QStringLiteral("REF%1").arg(n),
            deposit ? QString() : QStringLiteral("%1.00").arg(1 + n * 7 % 9000),
            deposit ? QStringLiteral("%1.50").arg(1 + n * 11 % 9000) : QString(),
            QStringLiteral("%1.25").arg(100000 + n * 13)};
}

const QStringList HEADER = {"Date", "Narration", "Ref No", "Withdrawal", "Deposit", "Balance"};

void write_csv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    f.write("Axis Bank\nAccount No. 9988776655\n");
    f.write(HEADER.join(u',').toUtf8() + '\n');
    for (int n = 0; n < LINES; ++n)
        f.write(line(n).join(u',').toUtf8() + '\n');
}

void write_xlsx(const QString& path)
{
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Statement");
    for (int c = 0; c < HEADER.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), HEADER[c].toUtf8().constData(), nullptr);
    for (int n = 0; n < LINES; ++n) {
        const QStringList cells = line(n);
        for (int c = 0; c < cells.size(); ++c) {
            if (c >= 3 && !cells[c].isEmpty())
                worksheet_write_number(ws, lxw_row_t(n + 1), lxw_col_t(c), cells[c].toDouble(), nullptr);
            else if (!cells[c].isEmpty())
                worksheet_write_string(ws, lxw_row_t(n + 1), lxw_col_t(c), cells[c].toUtf8().constData(), nullptr);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        std::exit(1);
}

void write_pdf(const QString& path)
{
    QVector<pdf_fixture::PdfPage> pages;
    for (int from = 0; from < LINES; from += ROWS_PER_PAGE) {
        pdf_fixture::RuledGrid grid;
        grid.at = {20, 50};
        grid.widths = {60, 220, 60, 70, 70, 75};
        grid.row_height = 16;
        if (from == 0)
            grid.rows.append(HEADER);
        for (int n = from; n < std::min(LINES, from + ROWS_PER_PAGE); ++n)
            grid.rows.append(line(n));
        pages.append({{QStringLiteral("Axis Bank statement, account No. 9988776655")}, {grid}});
    }
    pdf_fixture::write(path, pages);
}

bool read(const QString& path, const char* name, double target, int runs)
{
    double best = 1e300;
    statements::ParseResult r;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        r = statements::LocalDocumentParser().parse_bank_statement(path);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (!r.success || r.lines.size() != LINES) {
        std::fprintf(stderr, "%s: %lld lines read (%s)\n", name, static_cast<long long>(r.lines.size()),
                     qPrintable(r.error.value_or(QString())));
        return false;
    }
    std::printf("%-4s %d lines: best of %d %.3f s, %.0f lines/s (target < %.1f s)%s\n", name, LINES, runs, best,
                LINES / best, target, best < target ? "" : "  OVER");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    const QString csv = tmp.path() + QStringLiteral("/statement.csv");
    const QString xlsx = tmp.path() + QStringLiteral("/statement.xlsx");
    const QString pdf = tmp.path() + QStringLiteral("/statement.pdf");
    if (!write_in_gui_child(argc, argv, [&] {
            write_csv(csv);
            write_xlsx(xlsx);
            write_pdf(pdf);
        }))
        return 1;
    QCoreApplication app(argc, argv);
    statements::use_pdf_statement_reader();
    if (!read(csv, "CSV", 0.3, runs) || !read(xlsx, "XLSX", 1.0, runs) || !read(pdf, "PDF", 6.0, runs))
        return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb = usage.ru_maxrss / 1024.0;
    std::printf("peak memory %.1f MB (target < 300 MB)%s\n", peak_mb, peak_mb < 300 ? "" : "  OVER");
    return 0;
}
