// The pages of a long PDF read in helper processes: the same pages, lines
// and refusals as reading them here, every helper ended and reaped however
// the reading ends, and the pages a failing helper leaves read here.

#include "core/formats/pdf_reader.h"
#include "core/platform/errors.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/pdf_statement_reader.h"
#include "tests/support/pdf_cell_strings.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace {

const formats::ReadFor HELPED_READ_FOR{QStringLiteral("a test"), QStringLiteral("a PDF")};
constexpr int LONG_FILE_PAGES = 6 * formats::PdfDocument::PAGES_A_HELPER;

// What a page gives, whole: every word with its box, the text, the tables.
QStringList whole_page(int index, const formats::PdfPageText& page)
{
    QStringList out{QString::number(index), page.text};
    for (const formats::PdfWord& w : page.words)
        out << QStringLiteral("%1 @%2,%3,%4,%5")
                   .arg(w.text)
                   .arg(w.box.x(), 0, 'g', 17)
                   .arg(w.box.y(), 0, 'g', 17)
                   .arg(w.box.width(), 0, 'g', 17)
                   .arg(w.box.height(), 0, 'g', 17);
    for (const formats::TextTable& t : page.tables)
        for (const QStringList& row : t)
            out << row.join(u'|');
    return out;
}

// A statement of `pages` pages, each a ruled table of its own lines (the
// first with the heading row); one page shows a logo too, so is read with
// its drawing, and one, where `blank`, has nothing on it.
QVector<pdf_fixture::PdfPage> statement_pages(int pages, bool blank)
{
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QVector<pdf_fixture::PdfPage> out;
    for (int p = 0; p < pages; ++p) {
        pdf_fixture::RuledGrid grid;
        grid.widths = {80, 160, 80, 80, 90};
        grid.at = {40, 80};
        if (p == 0)
            grid.rows.append({"Date", "Narration", "Debit", "Credit", "Balance"});
        for (int r = 0; r < 10; ++r) {
            const int n = p * 10 + r;
            grid.rows.append({QStringLiteral("%1-04-2024").arg(1 + n % 28, 2, 10, QLatin1Char('0')),
                              QStringLiteral("Maintenance of A-%1").arg(n), QStringLiteral("%1.00").arg(n + 1), "",
                              QStringLiteral("%1.00").arg(1000000 - (n + 1) * (n + 2) / 2)});
        }
        pdf_fixture::PdfPage page{{QStringLiteral("Axis Bank, page %1").arg(p + 1)}, {grid}};
        if (p == 5)
            page.pictures = {{logo, QRectF(400, 20, 60, 40)}};
        if (blank && p == 9)
            page = pdf_fixture::PdfPage{};
        out.append(page);
    }
    return out;
}

// This process's children, running or not yet reaped.
QStringList children_of_this_process()
{
    QStringList out;
    const QByteArray me = QByteArray::number(qint64(::getpid()));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == me)
            out << pid + u' ' + QString::fromLatin1(fields[0]);
    }
    return out;
}

} // namespace

class PdfPagesHelperTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        formats::set_pdf_pages_helper(std::nullopt);
        real_helper = formats::pdf_pages_helper();
        ASSERT_FALSE(real_helper.isEmpty()) << "the build puts the helper where the reader finds it";
    }
    void TearDown() override { formats::set_pdf_pages_helper(std::nullopt); }

    // The file as QPdfWriter writes it, or with each cell one string.
    QString statement_file(const QString& name, const QVector<pdf_fixture::PdfPage>& pages, bool one_string_a_cell) const
    {
        const QString path = env.path(name);
        pdf_fixture::write(path, pages);
        if (!one_string_a_cell)
            return path;
        QFile written(path);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        const std::optional<QByteArray> joined = pdf_fixture::one_string_a_cell(written.readAll());
        EXPECT_TRUE(joined);
        return env.write_file(QStringLiteral("cells-") + name, joined.value_or(QByteArray()));
    }

    // A helper that is a shell script, for one that fails.
    QString script(const QString& name, const QByteArray& body) const
    {
        const QString path = env.write_file(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    // Every page handed over, whole, and the library's runs on this thread
    // meanwhile; `taken` stops the reading where it throws.
    struct Reading {
        QVector<QStringList> pages;
        quint64 runs_here = 0;
        QString refusal;
    };
    static Reading read_all(const formats::PdfDocument& pdf, int first_here = -1)
    {
        Reading r;
        const quint64 before = formats::pdf_page_runs_on_this_thread();
        const auto take = [&](int index, formats::PdfPageText&& page) { r.pages.append(whole_page(index, page)); };
        try {
            if (first_here < 0)
                pdf.read_pages(pdf.page_count(), take);
            else
                pdf.read_pages_here(first_here, pdf.page_count(), take);
        } catch (const UserError& e) {
            r.refusal = e.message();
        }
        r.runs_here = formats::pdf_page_runs_on_this_thread() - before;
        return r;
    }

    QString real_helper;
};

class PdfPagesHelperShapeTest : public PdfPagesHelperTest, public ::testing::WithParamInterface<bool> {};

// A long file's pages come from the helpers exactly as reading them here
// gives them, in page order, and none is read here; the statement made of
// them has the same lines. A short file is read here, without a helper.
TEST_P(PdfPagesHelperShapeTest, HelpersGiveWhatReadingHereGives)
{
    statements::use_pdf_statement_reader();
    const QString long_file = statement_file(QStringLiteral("long.pdf"), statement_pages(LONG_FILE_PAGES, true), GetParam());
    const QString short_file = statement_file(
        QStringLiteral("short.pdf"), statement_pages(2 * formats::PdfDocument::PAGES_A_HELPER - 1, false), GetParam());
    for (const QString& path : {long_file, short_file}) {
        const bool helped = path == long_file;
        const formats::PdfDocument pdf(path, HELPED_READ_FOR);
        const Reading together = read_all(pdf);
        formats::set_pdf_pages_helper(QString());
        const Reading here = read_all(pdf);
        formats::set_pdf_pages_helper(std::nullopt);
        ASSERT_EQ(here.pages.size(), pdf.page_count()) << here.refusal.toStdString();
        EXPECT_EQ(together.pages, here.pages) << path.toStdString();
        EXPECT_GE(here.runs_here, quint64(pdf.page_count()));
        if (helped)
            EXPECT_EQ(together.runs_here, 0u) << path.toStdString();
        else
            EXPECT_GE(together.runs_here, quint64(pdf.page_count())) << path.toStdString();
        EXPECT_TRUE(children_of_this_process().isEmpty()) << children_of_this_process().join(u',').toStdString();
    }

    const statements::ParseResult helped = statements::LocalDocumentParser().parse_bank_statement(long_file);
    formats::set_pdf_pages_helper(QString());
    const statements::ParseResult alone = statements::LocalDocumentParser().parse_bank_statement(long_file);
    ASSERT_TRUE(helped.success) << helped.error.value_or(QString()).toStdString();
    EXPECT_EQ(helped.lines.size(), (LONG_FILE_PAGES - 1) * 10);
    EXPECT_EQ(helped.lines, alone.lines);
}

// A refused page stops the reading with the sentence reading here gives, after
// the same pages were handed over, wherever it falls among the helpers'
// ranges, whichever refusal (a picture too large as the page is read, a cell
// too long as its table is made), and the first of two.
TEST_P(PdfPagesHelperShapeTest, ARefusalIsTheFirstRefusedPagesAfterThePagesBeforeIt)
{
    QImage scan(8000, 8000, QImage::Format_Mono);
    scan.fill(1);
    pdf_fixture::RuledGrid wordy = pdf_fixture::statement_grid();
    wordy.rows.append({"03-04-2024", "A narration far longer than the cap", "1.00"});
    const pdf_fixture::PdfPage too_long{{"Wordy"}, {wordy}};
    const pdf_fixture::PdfPage too_large{{"Scanned"}, {}, {{scan}}};
    const int last = LONG_FILE_PAGES - 1, quarter = LONG_FILE_PAGES / 4;
    const struct {
        const char* name;
        QVector<std::pair<int, pdf_fixture::PdfPage>> refused;
    } cases[] = {
        {"a long cell inside the first range", {{3, too_long}}},
        {"a large picture a quarter in", {{quarter, too_large}}},
        {"a long cell on the last page", {{last, too_long}}},
        {"a large picture, then a long cell in a later range", {{quarter + 1, too_large}, {last - 2, too_long}}},
        {"a long cell, then a large picture in the same range", {{5, too_long}, {6, too_large}}},
    };
    for (const auto& c : cases) {
        QVector<pdf_fixture::PdfPage> pages = statement_pages(LONG_FILE_PAGES, false);
        for (const auto& [at, page] : c.refused)
            pages[at] = page;
        const QString path = statement_file(QStringLiteral("refused.pdf"), pages, GetParam());
        const formats::PdfDocument pdf(path, {HELPED_READ_FOR.what, HELPED_READ_FOR.as, 20});
        const Reading together = read_all(pdf);
        formats::set_pdf_pages_helper(QString());
        const Reading here = read_all(pdf);
        formats::set_pdf_pages_helper(std::nullopt);
        ASSERT_FALSE(here.refusal.isEmpty()) << c.name;
        EXPECT_EQ(here.pages.size(), c.refused.front().first) << c.name;
        EXPECT_EQ(together.refusal.toStdString(), here.refusal.toStdString()) << c.name;
        EXPECT_EQ(together.pages, here.pages) << c.name;
        EXPECT_EQ(together.runs_here, 0u) << c.name << ": the refusal came from a helper";
        EXPECT_TRUE(children_of_this_process().isEmpty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothShapes, PdfPagesHelperShapeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("OneStringACell") : std::string("AGlyphAMove");
                         });

// A throw from what takes the pages (a cancel) ends the reading there, and
// every helper with it, though all but the first would never end on their own.
TEST_F(PdfPagesHelperTest, AThrowFromTheTakerEndsAndReapsEveryHelper)
{
    const formats::PdfDocument pdf(statement_file(QStringLiteral("long.pdf"), statement_pages(LONG_FILE_PAGES, false), false),
                                   HELPED_READ_FOR);
    formats::set_pdf_pages_helper(
        script(QStringLiteral("first-only"), "[ \"$2\" = 0 ] && exec '" + real_helper.toUtf8() + "' \"$@\"\nexec sleep 600"));
    QVector<int> taken;
    EXPECT_THROW(pdf.read_pages(pdf.page_count(),
                                [&](int index, formats::PdfPageText&&) {
                                    taken.append(index);
                                    if (index == 2)
                                        throw std::runtime_error("cancelled");
                                }),
                 std::runtime_error);
    EXPECT_EQ(taken, (QVector<int>{0, 1, 2}));
    EXPECT_TRUE(children_of_this_process().isEmpty()) << children_of_this_process().join(u',').toStdString();
}

// A helper that is missing, dies, or sends what can't be taken for the pages
// asked leaves the pages from the first not yet handed over to be read here:
// the reading is the same, no page is read twice, and no helper is left.
TEST_F(PdfPagesHelperTest, WhatAFailingHelperLeavesIsReadHere)
{
    const formats::PdfDocument pdf(statement_file(QStringLiteral("long.pdf"), statement_pages(LONG_FILE_PAGES, true), false),
                                   HELPED_READ_FOR);
    formats::set_pdf_pages_helper(QString());
    const Reading here = read_all(pdf);
    ASSERT_EQ(here.pages.size(), LONG_FILE_PAGES) << here.refusal.toStdString();
    const QByteArray real = "'" + real_helper.toUtf8() + "'";
    const struct {
        const char* name;
        QString program;
        int first_read_here; // the pages before it come from the helpers
    } cases[] = {
        {"missing", env.path(QStringLiteral("no-such-helper")), 0},
        {"killed at once", script(QStringLiteral("killed"), "kill -KILL $$"), 0},
        {"sends what is no page stream", script(QStringLiteral("garbage"), "printf 'not a page stream'"), 0},
        {"ends after its head", script(QStringLiteral("miscounts"), "exec " + real + " \"$1\" \"$2\" \"$3\" $(($4 + 1))"), 0},
        {"ends two pages into its range", script(QStringLiteral("short"), "exec " + real + " \"$1\" \"$2\" 2 \"$4\""), 2},
        {"sends a page past its range (the first helper)",
         script(QStringLiteral("long"), "[ \"$2\" = 0 ] && exec " + real + " \"$1\" 0 $(($3 + 1)) \"$4\"\nexec " + real + " \"$@\""),
         LONG_FILE_PAGES},
    };
    for (const auto& c : cases) {
        formats::set_pdf_pages_helper(c.program);
        const Reading helped = read_all(pdf);
        EXPECT_TRUE(helped.refusal.isEmpty()) << c.name << ": " << helped.refusal.toStdString();
        EXPECT_EQ(helped.pages, here.pages) << c.name;
        formats::set_pdf_pages_helper(QString());
        EXPECT_EQ(helped.runs_here, read_all(pdf, c.first_read_here).runs_here) << c.name;
        EXPECT_TRUE(children_of_this_process().isEmpty()) << c.name;
    }
}

// A file replaced since it was opened (the same pages, other lines) is read
// from what was opened: what the helpers would read is another file.
TEST_F(PdfPagesHelperTest, AFileReplacedSinceItWasOpenedIsReadAsOpened)
{
    const QString path = statement_file(QStringLiteral("long.pdf"), statement_pages(LONG_FILE_PAGES, false), false);
    const formats::PdfDocument pdf(path, HELPED_READ_FOR);
    formats::set_pdf_pages_helper(QString());
    const Reading opened = read_all(pdf);
    formats::set_pdf_pages_helper(std::nullopt);
    QVector<pdf_fixture::PdfPage> other = statement_pages(LONG_FILE_PAGES, false);
    other[7].lines.append(QStringLiteral("Interest credited"));
    const QString replacement = statement_file(QStringLiteral("other.pdf"), other, false);
    ASSERT_EQ(formats::PdfDocument(replacement, HELPED_READ_FOR).page_count(), pdf.page_count());
    ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    const Reading replaced = read_all(pdf);
    EXPECT_EQ(replaced.pages, opened.pages);
    EXPECT_GT(replaced.runs_here, 0u) << "read here, not by the helpers";
}
