// The document parser on files made here (PDFs drawn with QPdfWriter,
// workbooks from libxlsxwriter and xls_fixture, Word documents zipped by
// hand, pictures from QImage) and the vision model on the LLM stand-in;
// requests are parsed, never compared as text.

#include "ai/document_parser.h"
#include "core/platform/ai_routing.h"
#include "core/platform/import_limits.h"
#include "core/platform/user_prefs.h"
#include "tests/support/llm_standin.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/xlsx_fixture.h"
#include "tests/support/zip_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

#include <thread>

namespace {

using pdf_fixture::PdfPage;
using pdf_fixture::statement_grid;

// Starts with a line break because it is appended straight after the extension in the error. A
// name without an extension gives "Unsupported file type: ", then this on its own line.
const QString SUPPORTED_LINE = QStringLiteral("\nSupported: PDF, Excel, CSV, JPG, PNG, Word, TXT");
// Expected in a page's own error, not in the result's: a scan that nothing can read still parses
// as a document.
const QString SCANNED_PAGE = QStringLiteral(
    "Scanned page — Tesseract not installed and AI routing not configured. Open Settings → AI Routing to enable AI "
    "parsing.");

// What the vision request carried.
struct SentPicture {
    QString mime;
    // Measured on the decoded picture, so it shows what the model would really see. It stays 0 by
    // 0 when the bytes don't decode.
    QSize size;
    QString prompt;
    QString model;
    int max_tokens = 0;
};

// Unpacks one recorded request into the values the tests compare. The checks are EXPECT because
// ASSERT can't be used in a function that returns a value. Missing JSON keys read as empty values,
// so a malformed body fails the checks instead of stopping the helper.
SentPicture sent_picture(const HttpStandinRequest& r)
{
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    EXPECT_EQ(messages.size(), 1);
    const QJsonObject message = messages.at(0).toObject();
    EXPECT_EQ(message.value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    const QJsonArray content = message.value(QStringLiteral("content")).toArray();
    EXPECT_EQ(content.size(), 2);
    // The order matters: the picture is the first content block and the prompt the second, and
    // swapping them fails here.
    const QJsonObject image = content.at(0).toObject();
    EXPECT_EQ(image.value(QStringLiteral("type")).toString(), QStringLiteral("image"));
    const QJsonObject source = image.value(QStringLiteral("source")).toObject();
    EXPECT_EQ(source.value(QStringLiteral("type")).toString(), QStringLiteral("base64"));
    SentPicture out;
    out.mime = source.value(QStringLiteral("media_type")).toString();
    const QByteArray bytes = QByteArray::fromBase64(source.value(QStringLiteral("data")).toString().toLatin1());
    // The decoder is picked from the declared media type, so anything other than image/png is read
    // with the JPEG hint.
    const QImage picture = QImage::fromData(bytes, out.mime == QLatin1String("image/png") ? "PNG" : "JPEG");
    out.size = picture.size();
    EXPECT_EQ(content.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("text"));
    out.prompt = content.at(1).toObject().value(QStringLiteral("text")).toString();
    out.model = body.value(QStringLiteral("model")).toString();
    out.max_tokens = body.value(QStringLiteral("max_tokens")).toInt();
    return out;
}

} // namespace

class DocumentParserTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Replies queued and requests recorded earlier would otherwise count in this test, and
        // several tests check the exact number of requests.
        llm.clear();
        routing().reload();
        lock_routing();
    }
    // No own key stored: every feature's route is locked.
    static void lock_routing() { prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok")); }
    static void use_service() { prefs().set(QStringLiteral("ai_mode"), QStringLiteral("wallet")); }

    QString write(const QString& name, const QByteArray& bytes) const { return env.write_file(name, bytes); }
    QString write_pdf(const QString& name, const QVector<PdfPage>& pages) const
    {
        const QString path = env.path(name);
        pdf_fixture::write(path, pages);
        return path;
    }
    // The encoding is chosen by `format` and not by the name, so a test can put PNG data under a
    // .jpg name and see which of the two the parser follows.
    QString write_picture(const QString& name, const QImage& image, const char* format) const
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
        return write(name, bytes);
    }

    LlmStandin& llm = process_llm_standin();
};

// The type comes from the last suffix, whatever its case: "archive.tar.GZ" is reported as ".gz",
// and ".hidden" counts as having no extension. A result has a file type only once a route was
// chosen, so a missing or unsupported file leaves it empty, while a file that fails inside its
// route keeps it.
TEST_F(DocumentParserTest, TheExtensionChoosesTheRoute)
{
    // A folder passes the existence check and has a known extension, so the failure has to come
    // from the PDF route itself.
    QDir().mkpath(env.path(QStringLiteral("folder.pdf")));
    struct Case {
        QString name;
        QByteArray bytes; // written unless the name is a folder or missing
        QString file_type;
        QString error; // a prefix of it when it ends with "…"
    };
    const Case cases[] = {
        {QStringLiteral("missing.pdf"), {}, {}, QStringLiteral("File not found: ") + env.path(QStringLiteral("missing.pdf"))},
        {QStringLiteral("notes"), "x", {}, QStringLiteral("Unsupported file type: ") + SUPPORTED_LINE},
        {QStringLiteral(".hidden"), "x", {}, QStringLiteral("Unsupported file type: ") + SUPPORTED_LINE},
        {QStringLiteral("old.doc"), "x", {}, QStringLiteral("Unsupported file type: .doc") + SUPPORTED_LINE},
        {QStringLiteral("archive.tar.GZ"), "x", {}, QStringLiteral("Unsupported file type: .gz") + SUPPORTED_LINE},
        {QStringLiteral("DATA.CSV"), "a,b", QStringLiteral("csv"), {}},
        {QStringLiteral("Notes.Txt"), "a", QStringLiteral("text"), {}},
        {QStringLiteral("folder.pdf"), {}, QStringLiteral("pdf"), QStringLiteral("PDF error: …")},
        {QStringLiteral("fake.xlsx"), "no zip", QStringLiteral("excel"), QStringLiteral("Excel error: …")},
        {QStringLiteral("fake.docx"), "no zip", QStringLiteral("word"), QStringLiteral("Word error: …")},
    };
    const ai::DocumentParser parser;
    for (const Case& c : cases) {
        const QString path = env.path(c.name);
        // Empty bytes mean "don't write": missing.pdf must stay missing, and folder.pdf is already
        // a folder.
        if (!c.bytes.isEmpty())
            write(c.name, c.bytes);
        const ai::ExtractionResult r = parser.parse(path);
        EXPECT_EQ(r.file_type, c.file_type) << c.name.toStdString();
        // The "…" is cut off before the prefix is compared. It still counts in the length check,
        // so at least two characters of detail must follow the prefix.
        if (c.error.endsWith(u'…')) {
            EXPECT_TRUE(r.error.startsWith(c.error.chopped(1))) << r.error.toStdString();
            EXPECT_GT(r.error.size(), c.error.size()) << r.error.toStdString();
        } else {
            EXPECT_EQ(r.error, c.error) << c.name.toStdString();
        }
        // Success means nothing more than an empty error, and this ties the two together for every
        // row.
        EXPECT_EQ(r.success(), c.error.isEmpty()) << c.name.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(r.pages.isEmpty()) << c.name.toStdString();
        }
    }
}

TEST_F(DocumentParserTest, AFileOverTheSizeCapFailsThroughItsRoute)
{
    const qint64 mb = 1024 * 1024;
    const std::tuple<const char*, const char*, qint64> cases[] = {
        {"big.pdf", "PDF error: ", import_limits::MAX_PDF_BYTES},    {"big.xlsx", "Excel error: ", import_limits::MAX_FILE_BYTES},
        {"big.xls", "Excel error: ", import_limits::MAX_FILE_BYTES}, {"big.csv", "CSV error: ", import_limits::MAX_FILE_BYTES},
        {"big.txt", "Text error: ", import_limits::MAX_FILE_BYTES},  {"big.docx", "Word error: ", import_limits::MAX_FILE_BYTES},
        {"big.png", "Image error: ", import_limits::MAX_FILE_BYTES},
    };
    // The key keeps the picture case from ending in the "not configured" error, and makes the
    // final check for no requests meaningful: a call would have been possible.
    const ai::DocumentParser parser(QStringLiteral("sk-parser"));
    for (const auto& [name, prefix, cap] : cases) {
        const QString path = env.path(QString::fromLatin1(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the cap is the smallest size that must be refused.
        ASSERT_TRUE(f.resize(cap + 1)); // sparse: nothing is written
        f.close();
        const ai::ExtractionResult r = parser.parse(path);
        // The message names the cap in whole megabytes, not the size of the file, and each route
        // puts its own prefix before the same sentence.
        EXPECT_EQ(r.error, QString::fromLatin1(prefix)
                               + QStringLiteral("The file is larger than %1 MB, too large for a document to read.").arg(cap / mb))
            << name;
        EXPECT_TRUE(r.pages.isEmpty()) << name;
    }
    EXPECT_TRUE(llm.requests().isEmpty());
}

// Covers the choice made for each page. Pages 1 and 3 have enough text and stay local; pages 2 and
// 4 are thin and go to the model. A failed call spoils only its own page, so the document still
// succeeds.
TEST_F(DocumentParserTest, PdfPagesOfTextStayLocalAndThinPagesGoToTheModel)
{
    use_service();
    // These sit on either side of the limit: 50 characters is still thin, 51 is enough to stay
    // local.
    const QString fifty(50, u'x'), fifty_one(51, u'y');
    const QString path = write_pdf(QStringLiteral("mixed.pdf"), {PdfPage{{"Statement of account"}, {statement_grid()}},
                                                                 PdfPage{{fifty}, {}}, PdfPage{{fifty_one}, {}},
                                                                 PdfPage{}});
    // The first thin page's call fails, the second one's is read.
    llm.reply(500, R"({"error":"boom"})");
    // Replies are used in the order they are queued, so this one answers page 4, after the 500 has
    // answered page 2.
    llm.reply_text(QStringLiteral("  read by the model \n"));
    const ai::ExtractionResult r = ai::DocumentParser().parse(path);
    ASSERT_TRUE(r.success()) << r.error.toStdString();
    EXPECT_EQ(r.file_type, QStringLiteral("pdf"));
    EXPECT_EQ(r.total_pages, 4);
    ASSERT_EQ(r.pages.size(), 4);
    // The grid's cells appear twice: first as plain lines of the page's text, then as table rows
    // joined with " | ".
    const QString first = QStringLiteral("Statement of account\nDate Narration Amount\n01-04-2024 Opening balance 1,000.00\n"
                                         "02-04-2024 Rent for April 25,000.00\nDate | Narration | Amount\n"
                                         "01-04-2024 | Opening balance | 1,000.00\n02-04-2024 | Rent for April | 25,000.00");
    EXPECT_EQ(r.pages[0].text, first);
    EXPECT_EQ(r.pages[0].method, QStringLiteral("pdf_text"));
    EXPECT_FALSE(r.pages[0].used_claude);
    // Exactly 50 characters is thin; its own text is dropped.
    EXPECT_EQ(r.pages[1].page_num, 2);
    EXPECT_TRUE(r.pages[1].text.isEmpty());
    EXPECT_TRUE(r.pages[1].method.isEmpty());
    EXPECT_TRUE(r.pages[1].used_claude);
    EXPECT_FALSE(r.pages[1].error.isEmpty());
    EXPECT_EQ(r.pages[2].text, fifty_one);
    EXPECT_EQ(r.pages[2].method, QStringLiteral("pdf_text"));
    // The reply is kept exactly as it came, with its spaces and its line break.
    EXPECT_EQ(r.pages[3].text, QStringLiteral("  read by the model \n"));
    EXPECT_EQ(r.pages[3].method, QStringLiteral("claude_vision"));
    EXPECT_TRUE(r.pages[3].used_claude);
    EXPECT_TRUE(r.pages[3].error.isEmpty());
    EXPECT_EQ(r.local_pages, 2);
    // The failed page 2 counts as a model page as well, because the count follows used_claude and
    // not whether text came back.
    EXPECT_EQ(r.claude_pages, 2);
    // Pages without text are left out of the join, so page 2 adds no blank line between the first
    // and third pages.
    EXPECT_EQ(r.full_text(), first + u'\n' + fifty_one + QStringLiteral("\n  read by the model \n"));
    // 2 × 0.10 + 2 × 5.00 = 10.20, with the failed call included in the price.
    EXPECT_EQ(r.cost_summary(),
              QStringLiteral("2 local pages @ Rs.0.10 = Rs.0.20 | 2 AI pages @ Rs.5.00 = Rs.10.00 | Total: Rs.10.20"));

    // Each thin page went out once, through the routing, as a 150 dpi JPEG.
    const QList<HttpStandinRequest> sent = llm.requests();
    ASSERT_EQ(sent.size(), 2);
    for (const HttpStandinRequest& request : sent) {
        EXPECT_EQ(request.path, llm.proxy_url().mid(llm.origin().size()));
        const SentPicture picture = sent_picture(request);
        EXPECT_EQ(picture.mime, QStringLiteral("image/jpeg"));
        // A page of 595 by 842 points at 150 dpi comes to 1239 by 1754 pixels in integer
        // arithmetic. The tolerance of 1 allows for rounding up instead of down.
        EXPECT_NEAR(picture.size.width(), 595 * 150 / 72, 1);
        EXPECT_NEAR(picture.size.height(), 842 * 150 / 72, 1);
        EXPECT_EQ(picture.prompt, QString::fromLatin1(ai::DocumentParser::VISION_PROMPT));
        EXPECT_EQ(picture.model, QStringLiteral("claude-sonnet-4-6"));
        EXPECT_EQ(picture.max_tokens, 4096);
    }
}

TEST_F(DocumentParserTest, ScannedPdfWithoutAModelIsReadAsEmptyPages)
{
    const QString path = write_pdf(QStringLiteral("scan.pdf"), {PdfPage{}, PdfPage{{"short"}, {}}, PdfPage{}});
    const ai::ExtractionResult r = ai::DocumentParser().parse(path);
    // Errors on single pages don't fail the document, even when every page has one.
    EXPECT_TRUE(r.success());
    // Unread pages count as local when no model was called, so the summary never bills them as AI
    // pages.
    EXPECT_EQ(r.local_pages, 3);
    EXPECT_EQ(r.claude_pages, 0);
    ASSERT_EQ(r.pages.size(), 3);
    for (const ai::PageResult& p : r.pages) {
        EXPECT_EQ(p.error, SCANNED_PAGE);
        EXPECT_FALSE(p.used_claude);
        // The word "short" is not kept on page 2: thin text is dropped here too, not used as a
        // fallback.
        EXPECT_TRUE(p.text.isEmpty());
    }
    EXPECT_TRUE(r.full_text().isEmpty());
    EXPECT_TRUE(llm.requests().isEmpty());
}

// A thin page holding a picture that would decode past the pixel cap is
// refused before it is drawn, for the text layer or for the model.
TEST_F(DocumentParserTest, APdfPageOfPicturesOverThePixelCapIsRefusedBeforeItIsDrawn)
{
    use_service();
    // 64 million pixels, yet only about 8 MB here at one bit per pixel. What is refused is the
    // pixel count, not the size of the file.
    QImage scan(8000, 8000, QImage::Format_Mono);
    scan.fill(1);
    // Page 1 is long enough to stay local, so the result shows both a page that was read and the
    // refusal of page 2.
    const QString path = write_pdf(QStringLiteral("scan.pdf"), {PdfPage{{"Page 1 of a statement with text enough to be read locally"}, {}}, PdfPage{{}, {}, {{scan}}}});
    llm.reply_text(QStringLiteral("read by the model"));
    const ai::ExtractionResult r = ai::DocumentParser().parse(path);
    EXPECT_FALSE(r.success());
    EXPECT_EQ(r.error, QStringLiteral("PDF error: Page 2 shows pictures of more than %1 million pixels, too large for a "
                                      "document to read.")
                           .arg(import_limits::MAX_IMAGE_PIXELS / 1000000));
    // The refusal ends the parse but keeps the page read before it.
    ASSERT_EQ(r.pages.size(), 1);
    // A reply was queued and the route is open, so an empty list means that the parser stopped
    // before calling the model.
    EXPECT_TRUE(llm.requests().isEmpty());
}

TEST_F(DocumentParserTest, OnlyTheFirstHundredPagesAreRead)
{
    QVector<PdfPage> pages;
    for (int i = 1; i <= 150; ++i)
        pages.append(PdfPage{{QStringLiteral("Page %1 of a long statement with enough text to stay local").arg(i)}, {}});
    const ai::ExtractionResult r = ai::DocumentParser().parse(write_pdf(QStringLiteral("long.pdf"), pages));
    ASSERT_TRUE(r.success()) << r.error.toStdString();
    // The total is the document's real length, so a caller can tell that 50 of the 150 pages were
    // not read.
    EXPECT_EQ(r.total_pages, 150);
    ASSERT_EQ(r.pages.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(r.pages[i].page_num, i + 1);
    EXPECT_TRUE(r.pages[99].text.startsWith(QStringLiteral("Page 100 ")));
    EXPECT_EQ(r.local_pages, 100);
}

// Pages are read in order and the parse stops at the first one that can't be loaded. The result
// then carries an error together with the pages already read, so callers must not take a failed
// result to be empty.
TEST_F(DocumentParserTest, PagesReadBeforeAFailureStay)
{
    QVector<PdfPage> pages;
    // The text is 52 characters long, just over the limit of 50. Shortening it would make these
    // pages thin, and their text would be dropped.
    for (int i = 1; i <= 8; ++i)
        pages.append(PdfPage{{QStringLiteral("Page %1 of a statement with enough text to stay local").arg(i)}, {}});
    const QString path = write_pdf(QStringLiteral("broken.pdf"), pages);
    // The page tree's last entry names an object the file does not hold
    // (same length, so every offset stays right).
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype kids = bytes.indexOf("/Kids");
    ASSERT_GT(kids, 0);
    // Starts just inside the array, whose entries have the form "12 0 R".
    qsizetype at = bytes.indexOf('[', kids) + 1;
    // Each step moves past one " R", so after seven of them `at` stands right behind the seventh
    // entry.
    for (int n = 0; n < 7; ++n)
        at = bytes.indexOf(" R", at) + 2;
    while (!std::isdigit(static_cast<unsigned char>(bytes[at])))
        ++at;
    // Only the digits of the object number are replaced, for example 23 becomes 99. The loop ends
    // at the space before the generation number.
    while (std::isdigit(static_cast<unsigned char>(bytes[at])))
        bytes[at++] = '9';
    // readAll() left the position at the end, so without this the changed bytes would be appended
    // instead of replacing the old ones.
    f.seek(0);
    f.write(bytes);
    // Closing flushes the write, so the parser opens the changed file.
    f.close();

    const ai::ExtractionResult r = ai::DocumentParser().parse(path);
    EXPECT_FALSE(r.success());
    EXPECT_EQ(r.error, QStringLiteral("PDF error: This file can't be read as a PDF: page 8 can't be read."));
    ASSERT_EQ(r.pages.size(), 7);
    EXPECT_TRUE(r.full_text().startsWith(QStringLiteral("Page 1 ")));
    EXPECT_TRUE(r.pages[6].text.startsWith(QStringLiteral("Page 7 ")));
    // The page count includes the page that couldn't be read.
    EXPECT_EQ(r.total_pages, 8);
}

// One sheet is read per call and becomes the only page, while total_pages counts the sheets of the
// workbook. A sheet without cells is a success with empty text.
TEST_F(DocumentParserTest, WorkbookSheetsAreChosenAndRenderedAsTheyAreStored)
{
    const QString path = xlsx_fixture::write_sample(env.path(QStringLiteral("book.xlsx")));

    // Rows as wide as the sheet; the empty third row left out.
    const QString FIRST_SHEET =
        QStringLiteral(" |  | Head |  |  | \n1500 | 1500.5 | 2024-04-01 09:30:00 | 0 | True | 3000\n |  | x |  |  | ");
    // Negative numbers count from the end: with three sheets, -1 is the third and -3 the first. A
    // number past the end, such as 7, falls back to the last sheet.
    const std::pair<int, QString> cases[] = {
        {0, FIRST_SHEET},
        {1, QString()},
        {2, QStringLiteral("third")},
        {7, QStringLiteral("third")},
        {-1, QStringLiteral("third")},
        {-3, FIRST_SHEET},
    };
    const ai::DocumentParser parser;
    for (const auto& [sheet, text] : cases) {
        const ai::ExtractionResult r = parser.parse(path, sheet);
        ASSERT_TRUE(r.success()) << sheet << r.error.toStdString();
        EXPECT_EQ(r.total_pages, 3) << sheet;
        ASSERT_EQ(r.pages.size(), 1) << sheet;
        EXPECT_EQ(r.pages[0].text, text) << sheet;
        EXPECT_EQ(r.pages[0].method, QStringLiteral("excel"));
        EXPECT_EQ(r.full_text(), text) << sheet;
        EXPECT_EQ(r.local_pages, 1);
    }
    // The fallback works in one direction only: going back past the first sheet is an error.
    EXPECT_EQ(parser.parse(path, -4).error, QStringLiteral("Excel error: The workbook has no sheet -4."));

    using xls_fixture::Cell;
    // The old format renders like the new one. The empty first cell keeps its separator, 1500.0
    // loses its decimals, and the serial 45383 marked as a date becomes 2024-04-01 with its time.
    const QString xls = write(QStringLiteral("legacy.XLS"),
                              xls_fixture::build({{"Only", {{0, 1, std::string("Head")}, {1, 0, 1500.0}, {1, 1, 45383.0, true}}}}));
    const ai::ExtractionResult legacy = parser.parse(xls);
    ASSERT_TRUE(legacy.success()) << legacy.error.toStdString();
    EXPECT_EQ(legacy.file_type, QStringLiteral("excel"));
    EXPECT_EQ(legacy.full_text(), QStringLiteral(" | Head\n1500 | 2024-04-01 00:00:00"));
}

TEST_F(DocumentParserTest, CsvAndTextFilesReadAsTheyAre)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text; // the page's text, or the error when `failed`
        bool failed = false;
    };
    // Bytes that aren't valid UTF-8 make the whole file Latin-1, one character per byte: in
    // latin1.txt a single \xFF turns the byte order mark and the "é" into separate characters. In
    // valid UTF-8 the mark stays as U+FEFF. CSV keeps blank lines and line breaks inside quotes,
    // and text files end up with "\n" for every kind of line break. Some byte strings are split in
    // two because a hex escape would swallow a following "a" or "c".
    const Case cases[] = {
        {"quoted.csv", "a,\"b\nc\"\n\nd,\"e \"\"q\"\"\"", QStringLiteral("a | b\nc\n\nd | e \"q\"")},
        {"latin1.csv", "caf\xE9,\x80", QStringLiteral("caf\u00E9 | \u0080")},
        {"bom.csv", "\xEF\xBB\xBF" "a,b\r\n", QStringLiteral("\uFEFFa | b")},
        {"open.csv", "a,\"b", QStringLiteral("CSV error: The quote opened on line 1 is never closed, so the rest of the "
                                             "file would be read as one field."),
         true},
        {"lines.txt", "one\r\ntwo\rthree\n", QStringLiteral("one\ntwo\nthree\n")},
        {"latin1.txt", "\xEF\xBB\xBF" "caf\xC3\xA9 \xFF", QStringLiteral("\u00EF\u00BB\u00BF" "caf\u00C3\u00A9 \u00FF")},
        {"utf8.txt", "\xEF\xBB\xBF" "caf\xC3\xA9", QStringLiteral("\uFEFF" "caf\u00E9")},
    };
    const ai::DocumentParser parser;
    for (const Case& c : cases) {
        const ai::ExtractionResult r = parser.parse(write(QString::fromLatin1(c.name), c.bytes));
        if (c.failed) {
            EXPECT_EQ(r.error, c.text) << c.name;
            EXPECT_TRUE(r.pages.isEmpty()) << c.name;
            continue;
        }
        ASSERT_TRUE(r.success()) << c.name << r.error.toStdString();
        EXPECT_EQ(r.total_pages, 1);
        ASSERT_EQ(r.pages.size(), 1);
        EXPECT_EQ(r.pages[0].text, c.text) << c.name;
        EXPECT_EQ(r.pages[0].method, QString::fromLatin1(c.name).endsWith(QLatin1String(".csv")) ? QStringLiteral("csv")
                                                                                              : QStringLiteral("text"));
    }
}

TEST_F(DocumentParserTest, WordParagraphsComeBeforeTheTables)
{
    // xml:space="preserve" marks the spaces as content; the expected text keeps the one after
    // "Before".
    auto p = [](const std::string& text) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>"; };
    auto cell = [](const std::string& text) { return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>"; };
    // The second row has two empty cells and still gives a line, " | ", so the columns stay
    // aligned.
    const std::string table = "<w:tbl><w:tr>" + cell("a") + cell("b") + "</w:tr><w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>";
    // The table stands between the two paragraphs here but comes last in the result, and the
    // paragraph holding only spaces is dropped.
    const std::string document = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                                 + p("Before ") + p("   ") + table + p("After") + "</w:body></w:document>";
    // The archive holds just this one part, so the parser must not depend on the other parts of a
    // Word file.
    const QString path = zip_fixture::write(env.path(QStringLiteral("letter.docx")), {{"word/document.xml", document}});
    const ai::ExtractionResult r = ai::DocumentParser().parse(path);
    ASSERT_TRUE(r.success()) << r.error.toStdString();
    EXPECT_EQ(r.full_text(), QStringLiteral("Before \nAfter\na | b\n | "));
    EXPECT_EQ(r.pages[0].method, QStringLiteral("word"));
}

// A document shaped as a word processor writes it (runs split by spelling
// marks, bookmarks, properties, compatibility namespaces, the other parts).
TEST_F(DocumentParserTest, AWordProcessorsInvoiceReadsAsItsText)
{
    const ai::ExtractionResult r =
        ai::DocumentParser().parse(QStringLiteral(ACCT_SOURCE_DIR "/tests/fixtures/documents/invoice.docx"));
    ASSERT_TRUE(r.success()) << r.error.toStdString();
    // The empty quantity in the last row keeps its place between two separators, so the amount
    // stays in the third column.
    EXPECT_EQ(r.full_text(), QStringLiteral("Sharma Office Supplies\nInvoice No: SOS/2025/0412\n"
                                            "Total (incl. GST 18%): 2,360.00\nItem | Qty | Amount\n"
                                            "Stationery | 10 | 2,000.00\nGST 18% |  | 360.00"));
}

TEST_F(DocumentParserTest, PicturesAreScaledToFitAndSentInTheirFilesFormat)
{
    // Has no alpha channel, because a picture with transparency can't be sent under a .jpg or
    // .jpeg name.
    QImage opaque(10, 10, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    struct Case {
        QString name;
        QSize size;
        const char* format;
        QSize sent;
        QString mime;
    };
    // Width 4000 is halved to 2000 with the proportions kept, 2000 goes unchanged, and 1500 is not
    // enlarged. The media type follows the file's extension and not its content: square.jpeg holds
    // PNG data and is still sent as JPEG.
    const Case cases[] = {
        {QStringLiteral("wide.png"), {4000, 1000}, "PNG", {2000, 500}, QStringLiteral("image/png")},
        {QStringLiteral("photo.JPG"), {2000, 1200}, "JPEG", {2000, 1200}, QStringLiteral("image/jpeg")},
        {QStringLiteral("square.jpeg"), {1500, 1500}, "PNG", {1500, 1500}, QStringLiteral("image/jpeg")},
    };
    // The parser's own key reads pictures though the routing is locked.
    const ai::DocumentParser parser(QStringLiteral("sk-parser"));
    for (const Case& c : cases) {
        // Clearing for each case makes the request at index 0 belong to the picture being checked.
        llm.clear();
        llm.reply_text(QStringLiteral("  Total 2,360.00 \n"));
        const ai::ExtractionResult r = parser.parse(write_picture(c.name, opaque.scaled(c.size), c.format));
        ASSERT_TRUE(r.success()) << c.name.toStdString() << r.error.toStdString();
        EXPECT_EQ(r.file_type, QStringLiteral("image"));
        EXPECT_EQ(r.total_pages, 1);
        EXPECT_EQ(r.claude_pages, 1);
        EXPECT_EQ(r.local_pages, 0);
        ASSERT_EQ(r.pages.size(), 1);
        EXPECT_EQ(r.pages[0].text, QStringLiteral("  Total 2,360.00 \n"));
        EXPECT_EQ(r.pages[0].method, QStringLiteral("claude_vision"));
        EXPECT_TRUE(r.pages[0].used_claude);
        ASSERT_EQ(llm.requests().size(), 1);
        const HttpStandinRequest sent = llm.requests().at(0);
        // With the parser's own key the call goes to the Messages API path with that key in the
        // header, not through the proxy.
        EXPECT_EQ(sent.path, QStringLiteral("/v1/messages"));
        EXPECT_EQ(sent.headers.value(QStringLiteral("x-api-key")), QStringLiteral("sk-parser"));
        const SentPicture picture = sent_picture(sent);
        EXPECT_EQ(picture.mime, c.mime) << c.name.toStdString();
        EXPECT_EQ(picture.size, c.sent) << c.name.toStdString();
    }
}

// The failures in the table all happen before any request, and none of them leaves a page or a
// count. A locked route gives its own message without the "Image error: " prefix.
TEST_F(DocumentParserTest, PictureFailuresLeaveNoPage)
{
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // A bitmap header claiming 10000 x 10000 pixels, under a .png name.
    QByteArray huge("BM");
    // Bitmap headers are little-endian, so the lowest byte goes first: 10000, or 0x2710, is
    // written as 10 27 00 00.
    auto u32 = [&huge](quint32 v) { for (int i = 0; i < 4; ++i) huge.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&huge](quint16 v) { huge.append(char(v & 0xFF)).append(char(v >> 8)); };
    // The header promises 10000 × 10000 pixels at 24 bits, about 300 MB, while only 64 bytes
    // follow. The exact message can therefore only come from the size in the header, before any
    // pixels are decoded.
    u32(54 + 64); u32(0); u32(54); u32(40); u32(10000); u32(10000); u16(1); u16(24); u32(0); u32(0); u32(2835); u32(2835); u32(0); u32(0);
    huge.append(QByteArray(64, '\0'));

    struct Case {
        QString path;
        QString error;
        // False builds the parser without a key, which leaves it with the locked routing from
        // SetUp.
        bool key = true;
    };
    const Case cases[] = {
        {write_picture(QStringLiteral("clear.jpg"), clear, "PNG"),
         QStringLiteral("Image error: A picture with transparency can't be encoded as JPEG.")},
        {write(QStringLiteral("huge.png"), huge),
         QStringLiteral("Image error: The picture is 10000 by 10000 pixels, more than the %1 million pixels allowed for a "
                        "document to read.")
             .arg(import_limits::MAX_IMAGE_PIXELS / 1000000)},
        {write(QStringLiteral("junk.png"), "not a picture"), QStringLiteral("Image error: …")},
        {write_picture(QStringLiteral("locked.png"), clear, "PNG"),
         QStringLiteral("AI routing not configured.\nOpen Settings → AI Routing to paste your Anthropic key"), false},
    };
    for (const Case& c : cases) {
        llm.clear();
        const ai::ExtractionResult r = ai::DocumentParser(c.key ? QStringLiteral("sk-parser") : QString()).parse(c.path);
        if (c.error.endsWith(u'…'))
            EXPECT_TRUE(r.error.startsWith(c.error.chopped(1)) && r.error.size() > c.error.size()) << r.error.toStdString();
        else
            EXPECT_EQ(r.error, c.error) << c.path.toStdString();
        EXPECT_TRUE(r.pages.isEmpty());
        EXPECT_EQ(r.total_pages, 0);
        EXPECT_EQ(r.claude_pages, 0);
        EXPECT_TRUE(llm.requests().isEmpty()) << c.path.toStdString();
    }

    // A reply without text is an image error too, after the one request.
    llm.clear();
    // A 200 status alone is not enough: the reply is well formed but has no content block to take
    // text from.
    llm.reply(200, R"({"content":[]})");
    QImage opaque(20, 20, QImage::Format_RGB32);
    opaque.fill(Qt::gray);
    const ai::ExtractionResult r =
        ai::DocumentParser(QStringLiteral("sk-parser")).parse(write_picture(QStringLiteral("ok.png"), opaque, "PNG"));
    EXPECT_EQ(r.error, QStringLiteral("Image error: The AI reply contained no text."));
    EXPECT_EQ(llm.requests().size(), 1);
}

// Either source is enough by itself: a key given to the parser, or a route that the preferences or
// a stored key have opened.
TEST_F(DocumentParserTest, TheModelIsAvailableWithAKeyOrAnOpenRoute)
{
    EXPECT_FALSE(ai::DocumentParser().ai_available());
    EXPECT_TRUE(ai::DocumentParser(QStringLiteral("sk-given")).ai_available());
    use_service();
    EXPECT_TRUE(ai::DocumentParser().ai_available());
    // Locks the route again first, so that the last check passes because of the stored key and not
    // because of the service mode.
    lock_routing();
    routing().set_own_key(QStringLiteral("sk-stored"));
    EXPECT_TRUE(ai::DocumentParser().ai_available());
}

TEST(ExtractionResultCosts, SummaryCountsLocalAndModelPages)
{
    // A kind of page with a count of zero is left out of the summary, but the total is always
    // there. For 3 local and 2 AI pages: 0.30 + 10.00 = 10.30.
    const std::tuple<int, int, QString> cases[] = {
        {0, 0, QStringLiteral("Total: Rs.0.00")},
        {1, 0, QStringLiteral("1 local pages @ Rs.0.10 = Rs.0.10 | Total: Rs.0.10")},
        {0, 1, QStringLiteral("1 AI pages @ Rs.5.00 = Rs.5.00 | Total: Rs.5.00")},
        {3, 2, QStringLiteral("3 local pages @ Rs.0.10 = Rs.0.30 | 2 AI pages @ Rs.5.00 = Rs.10.00 | Total: Rs.10.30")},
    };
    for (const auto& [local, model, text] : cases) {
        ai::ExtractionResult r;
        r.local_pages = local;
        r.claude_pages = model;
        EXPECT_EQ(r.cost_summary(), text);
    }
}

// Each worker uses its own parser on the same file, so whatever the parsers share underneath must
// stand concurrent use.
TEST_F(DocumentParserTest, SeveralWorkersParsePdfsAtOnce)
{
    const QString path = write_pdf(QStringLiteral("shared.pdf"), {PdfPage{{"Statement of account"}, {statement_grid()}},
                                                                  PdfPage{{"Second page"}, {statement_grid()}}});
    // Read on one thread first, as the text that every worker has to match.
    const QString expected = ai::DocumentParser().parse(path).full_text();
    ASSERT_FALSE(expected.isEmpty());
    constexpr int WORKERS = 4;
    // Sized before the threads start. Each worker writes only its own slot and the list never
    // grows, so no lock is needed.
    QStringList got(WORKERS);
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w)
        workers.emplace_back([&, w] {
            for (int round = 0; round < 3; ++round)
                got[w] = ai::DocumentParser().parse(path).full_text();
        });
    // The slots may be read only after every thread is joined, and destroying a std::thread that
    // is still joinable would end the program.
    for (std::thread& t : workers)
        t.join();
    for (int w = 0; w < WORKERS; ++w)
        EXPECT_EQ(got[w], expected) << w;
}
