// Statement import without a model: one bank statement written as CSV, as
// XLSX, as a legacy .xls and as a ruled PDF (46 rows a page) in two shapes,
// each read through LocalDocumentParser::parse_bank_statement, at 1,000,
// 10,000 and 40,000 lines, so the cost a line shows whether reading grows
// with the file alone.
// Every read is checked against what was written: the lines, and the money
// out and in to the paisa.
//
//   bench_statement_import [RUNS [LINES...]]   (best of RUNS, default 3)
//   STATEMENT_DIR=dir bench_statement_import ...   (the files written to and
//                                                 kept in dir, for a profiler)
//   STATEMENT_FORMATS=csv,pdf,cell.pdf bench_statement_import ...   (those
//                                                 formats only)
//
// The PDF as QPdfWriter writes it: a text object a cell, the font embedded
// as a subset, and every glyph placed by a move of its own ("x 0 Td <g> Tj");
// and the same file with each cell's glyphs shown as one string, as banks'
// generators show a cell ("PDF1"): half the page content, a fifth of the
// text operators.
//
// Targets at 10,000 lines: CSV under 50 ms, XLSX and XLS under 250 ms, PDF under 1.5 s
// (its pages read in up to four helper processes: the CPU time beside the wall
// time counts theirs); peak memory of the process under 300 MB.

#include "bench/bench_gui_child.h"
#include "bench/bench_timing.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/pdf_statement_reader.h"
#include "tests/support/pdf_cell_strings.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/xls_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int ROWS_PER_PAGE = 46;
constexpr int TARGET_LINES = 10000;

// Line n of a statement of `lines`: a payment (whole rupees) or, every
// third line, a receipt (with 50 paise), dated through one year.
struct BenchLine {
    QStringList cells;
    qint64 out_paise = 0;
    qint64 in_paise = 0;
};

BenchLine bench_line(int n, int lines)
{
    const bool deposit = n % 3 == 0;
    const qint64 out_rupees = 1 + qint64(n) * 7 % 9000;
    const qint64 in_rupees = 1 + qint64(n) * 11 % 9000;
    BenchLine l;
    l.cells = {QStringLiteral("%1/%2/2024")
                   .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                   .arg(1 + int(qint64(n) * 12 / lines), 2, 10, QLatin1Char('0')),
               QStringLiteral("NEFT transfer %1 from flat A-%2").arg(n).arg(100 + n % 400),
               QStringLiteral("REF%1").arg(n),
               deposit ? QString() : QStringLiteral("%1.00").arg(out_rupees),
               deposit ? QStringLiteral("%1.50").arg(in_rupees) : QString(),
               QStringLiteral("%1.25").arg(100000 + qint64(n) * 13)};
    if (deposit)
        l.in_paise = in_rupees * 100 + 50;
    else
        l.out_paise = out_rupees * 100;
    return l;
}

const QStringList HEADER = {"Date", "Narration", "Ref No", "Withdrawal", "Deposit", "Balance"};

struct Written {
    int lines = 0;
    qint64 out_paise = 0;
    qint64 in_paise = 0;
};

Written totals_of(int lines)
{
    Written w{lines, 0, 0};
    for (int n = 0; n < lines; ++n) {
        const BenchLine l = bench_line(n, lines);
        w.out_paise += l.out_paise;
        w.in_paise += l.in_paise;
    }
    return w;
}

void write_csv(const QString& path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    f.write("Axis Bank\nAccount No. 9988776655\n");
    f.write(HEADER.join(u',').toUtf8() + '\n');
    for (int n = 0; n < lines; ++n)
        f.write(bench_line(n, lines).cells.join(u',').toUtf8() + '\n');
}

void write_xlsx(const QString& path, int lines)
{
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Statement");
    for (int c = 0; c < HEADER.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), HEADER[c].toUtf8().constData(), nullptr);
    for (int n = 0; n < lines; ++n) {
        const QStringList cells = bench_line(n, lines).cells;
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

// The legacy workbook as a bank's export writes it: the dates as numbers in
// a date format, the texts as shared strings, the money as numbers.
void write_xls(const QString& path, int lines)
{
    std::vector<xls_fixture::Cell> cells;
    cells.reserve(size_t(lines + 1) * 6);
    const auto put = [&cells](int row, int col, const QString& text, bool number) {
        xls_fixture::Cell& cell = cells.emplace_back();
        cell.row = row;
        cell.col = col;
        if (number)
            cell.value = text.toDouble();
        else
            cell.value = text.toStdString();
    };
    const QDate epoch(1899, 12, 30);
    for (int c = 0; c < HEADER.size(); ++c)
        put(0, c, HEADER[c], false);
    for (int n = 0; n < lines; ++n) {
        const QStringList row = bench_line(n, lines).cells;
        put(n + 1, 0, QString::number(epoch.daysTo(QDate::fromString(row[0], QStringLiteral("dd/MM/yyyy")))), true);
        cells.back().date = true;
        for (int c = 1; c < row.size(); ++c)
            if (!row[c].isEmpty())
                put(n + 1, c, row[c], c >= 3);
    }
    QFile f(path);
    const QByteArray bytes = xls_fixture::build({{"Statement", cells}});
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::exit(1);
}

void write_pdf(const QString& path, int lines)
{
    QVector<pdf_fixture::PdfPage> pages;
    for (int from = 0; from < lines; from += ROWS_PER_PAGE) {
        pdf_fixture::RuledGrid grid;
        grid.at = {20, 50};
        grid.widths = {60, 220, 60, 70, 70, 75};
        grid.row_height = 16;
        if (from == 0)
            grid.rows.append(HEADER);
        for (int n = from; n < std::min(lines, from + ROWS_PER_PAGE); ++n)
            grid.rows.append(bench_line(n, lines).cells);
        pages.append({{QStringLiteral("Axis Bank statement, account No. 9988776655")}, {grid}});
    }
    pdf_fixture::write(path, pages);
}

// The QPdfWriter file with each cell's glyphs shown as one string.
void write_pdf_one_string_a_cell(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        std::exit(1);
    const std::optional<QByteArray> out = pdf_fixture::one_string_a_cell(in.readAll());
    QFile f(to);
    if (!out || !f.open(QIODevice::WriteOnly) || f.write(*out) != out->size())
        std::exit(1);
}

QString file_for(const QString& dir, const char* ext, int lines)
{
    return QStringLiteral("%1/statement-%2.%3").arg(dir).arg(lines).arg(QLatin1String(ext));
}

struct Format {
    const char* name;
    const char* ext;
    double target_ms; // at TARGET_LINES
};

// The lines read and their money, to the paisa, against what was written.
bool check_read(const statements::ParseResult& r, const Written& want, const char* name)
{
    qint64 out = 0, in = 0;
    for (const statements::StatementLine& l : r.lines)
        (l.sign == u"DR" ? out : in) += std::llround(l.amount * 100);
    if (r.success && r.lines.size() == want.lines && out == want.out_paise && in == want.in_paise)
        return true;
    std::fprintf(stderr, "%s %d lines: read %lld lines, out %lld paise (wrote %lld), in %lld paise (wrote %lld) %s\n",
                 name, want.lines, static_cast<long long>(r.lines.size()), static_cast<long long>(out),
                 static_cast<long long>(want.out_paise), static_cast<long long>(in),
                 static_cast<long long>(want.in_paise), qPrintable(r.error.value_or(QString())));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {1000, TARGET_LINES, 40000};
    QTemporaryDir tmp;
    const QString dir = qEnvironmentVariableIsSet("STATEMENT_DIR") ? qEnvironmentVariable("STATEMENT_DIR") : tmp.path();
    if (!write_in_gui_child(argc, argv, [&] {
            for (int lines : sizes) {
                if (QFile::exists(file_for(dir, "pdf", lines)))
                    continue;
                write_csv(file_for(dir, "csv", lines), lines);
                write_xlsx(file_for(dir, "xlsx", lines), lines);
                write_xls(file_for(dir, "xls", lines), lines);
                write_pdf(file_for(dir, "pdf", lines), lines);
                write_pdf_one_string_a_cell(file_for(dir, "pdf", lines), file_for(dir, "cell.pdf", lines));
            }
        }))
        return 1;
    QCoreApplication app(argc, argv);
    statements::use_pdf_statement_reader();

    const Format formats[] = {{"CSV", "csv", 50}, {"XLSX", "xlsx", 250}, {"XLS", "xls", 250}, {"PDF", "pdf", 1500}, {"PDF1", "cell.pdf", 1500}};
    std::printf("best of %d; wall ms (cpu ms), then microseconds a line; money checked to the paisa\n", runs);
    std::printf("%-5s", "");
    for (int lines : sizes)
        std::printf(" %28d", lines);
    std::printf("   target at %d\n", TARGET_LINES);
    bool ok = true;
    const QStringList only = qEnvironmentVariable("STATEMENT_FORMATS").split(u',', Qt::SkipEmptyParts);
    for (const Format& f : formats) {
        if (!only.isEmpty() && !only.contains(QLatin1String(f.ext)))
            continue;
        std::printf("%-5s", f.name);
        double at_target = -1;
        for (int lines : sizes) {
            const QString path = file_for(dir, f.ext, lines);
            statements::ParseResult r;
            const Timing t = best_ms(runs, [&] { r = statements::LocalDocumentParser().parse_bank_statement(path); });
            if (!check_read(r, totals_of(lines), f.name))
                return 1;
            std::printf(" %9.1f (%9.1f) %6.2f us", t.wall, t.cpu, t.wall * 1000 / lines);
            if (lines == TARGET_LINES)
                at_target = t.wall;
        }
        const bool over = at_target >= f.target_ms;
        ok &= !over;
        std::printf("   < %.0f ms%s\n", f.target_ms, at_target < 0 ? "" : over ? "  OVER" : "");
        std::fflush(stdout);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb = usage.ru_maxrss / 1024.0;
    std::printf("peak memory %.1f MB (target < 300 MB)%s\n", peak_mb, peak_mb < 300 ? "" : "  OVER");
    return ok && peak_mb < 300 ? 0 : 2;
}
