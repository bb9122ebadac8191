/*
 * Reads one file into page texts by picking a route from its extension and running the matching
 * reader. `parse` refuses a missing file or an unlisted extension, then passes one result by
 * reference to a route method, which appends pages, raises the page counters or writes the error.
 * Local formats are flattened to lines with cells joined by " | ", while pictures and thin PDF
 * pages are encoded as base64 images and go through `claude_vision`. Each route catches standard
 * exceptions itself, so a failure ends as a prefixed message in the result, and pages appended
 * before it stay there. The page counters later feed the cost summary.
 */
#include "ai/document_parser.h"

#include "ai/ai_client.h"
#include "core/formats/csv_reader.h"
#include "core/formats/docx_reader.h"
#include "core/formats/image_reader.h"
#include "core/formats/pdf_reader.h"
#include "core/formats/workbook.h"
#include "core/platform/ai_routing.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

namespace ai {
namespace {

const QString WHAT = QStringLiteral("a document to read");

// Pairs the shared description with the kind of file a route expects. The argument has to be
// Latin-1 text, since it is widened byte by byte.
formats::ReadFor read_for(const char* as) { return {WHAT, QString::fromLatin1(as)}; }

// A UserError holds its text as a QString, so that is taken directly; any other exception offers
// only the bytes of `what()`, which are read as UTF-8.
QString message_of(const std::exception& e)
{
    if (const auto* user = dynamic_cast<const UserError*>(&e))
        return user->message();
    return QString::fromUtf8(e.what());
}

// Amounts stay whole paise until they are shown, so sums are exact: 1030 becomes "10.30".
QString rupees(int paise) { return QString::number(paise / 100.0, 'f', 2); }

// A workbook cell in plain form: text as stored, numbers without grouping
// (a whole number without a fraction), date-times in full.
QString cell_text(const formats::SheetCell& c)
{
    switch (c.kind) {
    case formats::CellKind::Empty:
        return {};
    case formats::CellKind::Text:
        return c.text;
    case formats::CellKind::Logical:
        return c.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case formats::CellKind::DateTime:
        return c.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case formats::CellKind::Number:
        // The bound keeps the cast to qint64 exact and in range, infinities included. So 12.0
        // gives "12", while 12.5 and 1e20 take the general form below.
        if (c.number == std::floor(c.number) && std::abs(c.number) < 1e15)
            return QString::number(qint64(c.number));
        return QString::number(c.number, 'g', QLocale::FloatingPointShortest);
    }
    // Reached only by a kind outside the cases above, which then reads like an empty cell.
    return {};
}

QString file_text(const QString& path)
{
    // The CSV and text routes share this step. The import limit is passed to the read itself, so
    // decoding starts only once a read under that cap has succeeded.
    return formats::decode_utf8_or_latin1(
        formats::read_capped_file(path, read_for("a text file"), import_limits::MAX_FILE_BYTES));
}

// Compresses the picture in memory, without a temporary file. A refusal by the encoder becomes a
// UserError with the writer's reason, which the calling method's catch turns into an error text.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw UserError(QStringLiteral("The picture can't be encoded as %1: %2")
                            .arg(QString::fromLatin1(format), writer.errorString()));
    return bytes;
}

// Counts characters rather than UTF-16 units: a low surrogate right after a high one belongs to a
// character already counted. The letter "a" followed by one emoji is three units but counts as 2;
// a lone surrogate counts as one.
int code_points(const QString& s)
{
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s[i].isLowSurrogate() || i == 0 || !s[i - 1].isHighSurrogate())
            ++n;
    return n;
}

} // namespace

QString ExtractionResult::full_text() const
{
    // Pages that failed or held no text are left out entirely, so they leave no blank line between
    // their neighbours.
    QStringList texts;
    for (const PageResult& p : pages)
        if (!p.text.isEmpty())
            texts.append(p.text);
    return texts.join(u'\n');
}

QString ExtractionResult::cost_summary() const
{
    // Three local and two AI pages give "3 local pages @ Rs.0.10 = Rs.0.30 | 2 AI pages @ Rs.5.00
    // = Rs.10.00 | Total: Rs.10.30". The rates in the labels are fixed text, so they have to
    // change together with the factors 10 and 500 in the cost methods.
    QStringList parts;
    if (local_pages != 0)
        parts.append(QStringLiteral("%1 local pages @ Rs.0.10 = Rs.%2").arg(local_pages).arg(rupees(local_cost_paise())));
    if (claude_pages != 0)
        parts.append(QStringLiteral("%1 AI pages @ Rs.5.00 = Rs.%2").arg(claude_pages).arg(rupees(claude_cost_paise())));
    parts.append(QStringLiteral("Total: Rs.") + rupees(total_cost_paise()));
    return parts.join(QStringLiteral(" | "));
}

// The environment key is looked up once, here, so a later change of the variable does not reach
// this parser. The cancel token is only pointed to, never owned, and must outlive the parser.
DocumentParser::DocumentParser(const QString& api_key, const QString& feature, const CancelToken* cancel)
    : api_key_(api_key.isEmpty() ? environment_key() : api_key), feature_(feature), cancel_(cancel)
{
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Each value must also be a key of the route table in `parse`.
const QMap<QString, QString>& DocumentParser::supported()
{
    static const QMap<QString, QString> table = {
        {QStringLiteral(".pdf"), QStringLiteral("pdf")},    {QStringLiteral(".xlsx"), QStringLiteral("excel")},
        {QStringLiteral(".xls"), QStringLiteral("excel")},  {QStringLiteral(".csv"), QStringLiteral("csv")},
        {QStringLiteral(".txt"), QStringLiteral("text")},   {QStringLiteral(".jpg"), QStringLiteral("image")},
        {QStringLiteral(".jpeg"), QStringLiteral("image")}, {QStringLiteral(".png"), QStringLiteral("image")},
        {QStringLiteral(".docx"), QStringLiteral("word")},
    };
    return table;
}

bool DocumentParser::ai_available() const
{
    // A key of its own is enough, and the routing is not consulted at all.
    if (!api_key_.isEmpty())
        return true;
    // A routing that throws counts as no AI, so this question can be asked outside a try block, as
    // `parse_image` and `ocr_page` do.
    try {
        return routing().resolve(feature_) != QLatin1String(ROUTE_LOCKED);
    } catch (...) {
        return false;
    }
}

ExtractionResult DocumentParser::parse(const QString& filepath, int sheet_index) const
{
    ExtractionResult result;
    if (!QFileInfo::exists(filepath)) {
        result.error = QStringLiteral("File not found: ") + filepath;
        return result;
    }
    const QString name = QFileInfo(filepath).fileName();
    // Only the last dot counts, and it may not be the first character: "scan.old.PDF" gives
    // ".pdf", while a file named just ".pdf" has no extension and is refused as unsupported.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot > 0 ? name.mid(dot).toLower() : QString();
    const QString route = supported().value(ext);
    if (route.isEmpty()) {
        result.error = QStringLiteral("Unsupported file type: %1\nSupported: PDF, Excel, CSV, JPG, PNG, Word, TXT").arg(ext);
        return result;
    }
    // Set before the route runs, so a file that fails to read still reports its type.
    result.file_type = route;
    using Route = void (DocumentParser::*)(const QString&, ExtractionResult&, int) const;
    // Maps a route key to the method that reads it. The call below does not check for a missing
    // entry, so a new value in `supported()` needs its entry here as well.
    static const QMap<QString, Route> routes = {
        {QStringLiteral("pdf"), &DocumentParser::parse_pdf},     {QStringLiteral("excel"), &DocumentParser::parse_excel},
        {QStringLiteral("csv"), &DocumentParser::parse_csv},     {QStringLiteral("text"), &DocumentParser::parse_text},
        {QStringLiteral("image"), &DocumentParser::parse_image}, {QStringLiteral("word"), &DocumentParser::parse_word},
    };
    (this->*routes.value(route))(filepath, result, sheet_index);
    return result;
}

void DocumentParser::parse_pdf(const QString& filepath, ExtractionResult& result, int) const
{
    try {
        const formats::PdfDocument pdf(filepath, read_for("a PDF"));
        result.total_pages = pdf.page_count();
        // A longer document is cut without an error: with 250 pages, `total_pages` says 250 while
        // only the first 100 are read. Comparing it with the size of `pages` shows the cut.
        const int pages = std::min(pdf.page_count(), MAX_PDF_PAGES);
        for (int i = 0; i < pages; ++i) {
            // Checked before each page, so a cancelled run stops at the next page. The exception
            // is caught below: the pages read so far stay, but the error makes `success()` false.
            if (cancel_ && cancel_->cancelled())
                throw UserError(QStringLiteral("The reading was cancelled."));
            const formats::PdfPageText page = pdf.read_page(i);
            // Table rows are added before the length is measured, so a page that is mostly tables
            // can pass as readable without the model.
            QString text = page.text;
            for (const formats::TextTable& table : page.tables)
                for (const QStringList& row : table)
                    if (!row.isEmpty())
                        text += u'\n' + row.join(QStringLiteral(" | "));
            // Blanks at the ends do not count: 50 remaining characters still send the page to the
            // model, 51 keep it local. The stored text itself stays untrimmed.
            if (code_points(text.trimmed()) > THIN_PAGE_CHARS) {
                result.pages.append({i + 1, text, QStringLiteral("pdf_text"), false, {}});
                ++result.local_pages;
            } else {
                // The open document is passed on for rendering. A page that fails here carries its
                // own error and the loop goes on, so one bad scan does not fail the whole
                // document.
                PageResult read = ocr_page(pdf, i, i + 1);
                (read.used_claude ? result.claude_pages : result.local_pages) += 1;
                // The counter is chosen from the page before it is moved into the list; after the
                // move it should no longer be read.
                result.pages.append(std::move(read));
            }
        }
    } catch (const std::exception& e) {
        result.error = QStringLiteral("PDF error: ") + message_of(e);
    }
}

void DocumentParser::parse_excel(const QString& filepath, ExtractionResult& result, int sheet_index) const
{
    try {
        // Only the old format matches, since a name ending in ".xlsx" does not end in ".xls".
        const bool legacy = filepath.toLower().endsWith(QLatin1String(".xls"));
        const formats::ReadFor reader = read_for(legacy ? "an .xls workbook" : "an .xlsx workbook");
        const formats::OpenedWorkbook opened = formats::open_workbook(filepath, reader);
        const QStringList names = opened.book->sheet_names();
        const int count = int(names.size());
        if (count == 0)
            throw UserError(QStringLiteral("The workbook has no worksheet."));
        result.total_pages = count;
        // Past the end is the last sheet; a negative index counts back from it.
        int index = std::min(sheet_index, count - 1);
        // With three sheets, 5 becomes 2, -1 becomes 2 and -3 becomes 0, while -4 stays at -1 and
        // is refused below.
        if (index < 0)
            index += count;
        if (index < 0)
            throw UserError(QStringLiteral("The workbook has no sheet %1.").arg(sheet_index));
        const formats::SheetRows rows = opened.book->read_sheet(index);
        // The widest row sets the column count, so shorter rows are padded and a column keeps its
        // position on every line. At width 3 a row holding only "A" still gets both separators.
        qsizetype width = 0;
        for (const formats::SheetRow& row : rows)
            width = std::max(width, row.size());
        QStringList lines;
        for (const formats::SheetRow& row : rows) {
            // Rows without any filled cell are dropped, rows of no cells included, so line numbers
            // in the text need not match row numbers in the sheet.
            if (std::none_of(row.begin(), row.end(),
                             [](const formats::SheetCell& c) { return c.kind != formats::CellKind::Empty; }))
                continue;
            QStringList cells;
            for (qsizetype c = 0; c < width; ++c)
                cells.append(c < row.size() ? cell_text(row[c]) : QString());
            lines.append(cells.join(QStringLiteral(" | ")));
        }
        // One sheet makes one page, numbered 1 whichever sheet was chosen, although `total_pages`
        // counts all worksheets.
        result.pages.append({1, lines.join(u'\n'), QStringLiteral("excel"), false, {}});
        ++result.local_pages;
    } catch (const std::exception& e) {
        result.error = QStringLiteral("Excel error: ") + message_of(e);
    }
}

void DocumentParser::parse_csv(const QString& filepath, ExtractionResult& result, int) const
{
    try {
        const QVector<QStringList> rows = formats::parse_csv(file_text(filepath), read_for("a CSV file"));
        // Unlike the workbook route, rows are neither padded nor skipped here; each parsed row
        // gives one line.
        QStringList lines;
        for (const QStringList& row : rows)
            lines.append(row.join(QStringLiteral(" | ")));
        result.total_pages = 1;
        result.pages.append({1, lines.join(u'\n'), QStringLiteral("csv"), false, {}});
        ++result.local_pages;
    } catch (const std::exception& e) {
        result.error = QStringLiteral("CSV error: ") + message_of(e);
    }
}

void DocumentParser::parse_text(const QString& filepath, ExtractionResult& result, int) const
{
    try {
        QString text = file_text(filepath);
        // Pairs must go first. Replacing lone carriage returns first would turn each "\r\n" into
        // two line feeds and so double the line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        result.total_pages = 1;
        result.pages.append({1, text, QStringLiteral("text"), false, {}});
        ++result.local_pages;
    } catch (const std::exception& e) {
        result.error = QStringLiteral("Text error: ") + message_of(e);
    }
}

void DocumentParser::parse_word(const QString& filepath, ExtractionResult& result, int) const
{
    try {
        const formats::DocxContent doc = formats::read_docx(filepath, read_for("a Word document"));
        QStringList lines;
        for (const QString& p : doc.paragraphs)
            if (!p.trimmed().isEmpty())
                lines.append(p);
        // Tables follow after all the paragraphs, so their place within the document is not kept
        // in the text.
        for (const formats::TextTable& table : doc.tables)
            for (const QStringList& row : table)
                lines.append(row.join(QStringLiteral(" | ")));
        result.total_pages = 1;
        result.pages.append({1, lines.join(u'\n'), QStringLiteral("word"), false, {}});
        ++result.local_pages;
    } catch (const std::exception& e) {
        result.error = QStringLiteral("Word error: ") + message_of(e);
    }
}

void DocumentParser::parse_image(const QString& filepath, ExtractionResult& result, int) const
{
    // Pictures have no local route, so without AI the file is refused before it is even opened.
    if (!ai_available()) {
        result.error = QStringLiteral("AI routing not configured.\nOpen Settings → AI Routing to paste your Anthropic key");
        return;
    }
    try {
        QImage picture = formats::read_image(filepath, read_for("a picture"));
        // Only larger pictures are scaled, because the same call would enlarge small ones. A 4000
        // by 3000 picture becomes 2000 by 1500.
        if (std::max(picture.width(), picture.height()) > MAX_PICTURE_SIDE)
            picture = picture.scaled(MAX_PICTURE_SIDE, MAX_PICTURE_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The encoding follows the file's name, not its content.
        const QString lower = filepath.toLower();
        const bool jpeg = lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"));
        if (jpeg && picture.hasAlphaChannel())
            throw UserError(QStringLiteral("A picture with transparency can't be encoded as JPEG."));
        // The encoding and the media type below hang on the same flag, so what the request
        // declares matches the bytes it carries.
        const QByteArray bytes = encoded(picture, jpeg ? "JPEG" : "PNG");
        const QString text = claude_vision(QString::fromLatin1(bytes.toBase64()),
                                           jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/png"));
        result.total_pages = 1;
        result.pages.append({1, text, QStringLiteral("claude_vision"), true, {}});
        ++result.claude_pages;
    } catch (const std::exception& e) {
        result.error = QStringLiteral("Image error: ") + message_of(e);
    }
}

PageResult DocumentParser::ocr_page(const formats::PdfDocument& pdf, int index, int page_num) const
{
    // The message goes on the page, not on the whole result, and `used_claude` stays false so the
    // page is not charged as an AI page.
    if (!ai_available())
        return {page_num, {}, {}, false,
                QStringLiteral("Scanned page — Tesseract not installed and AI routing not configured. Open Settings → "
                               "AI Routing to enable AI parsing.")};
    try {
        const QByteArray jpeg = encoded(pdf.render(index, PAGE_DPI), "JPEG");
        // The media type is fixed because the page was rendered and encoded as JPEG just above,
        // whatever the PDF holds.
        const QString text = claude_vision(QString::fromLatin1(jpeg.toBase64()), QStringLiteral("image/jpeg"));
        return {page_num, text, QStringLiteral("claude_vision"), true, {}};
    } catch (const std::exception& e) {
        return {page_num, {}, {}, true, message_of(e)};
    }
}

QJsonObject DocumentParser::vision_request(const QString& b64, const QString& mime)
{
    // The picture travels inside the JSON as bare base64, with its type in a field of its own
    // instead of a data URL prefix.
    const QJsonObject image{{QStringLiteral("type"), QStringLiteral("image")},
                            {QStringLiteral("source"), QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                                                                   {QStringLiteral("media_type"), mime},
                                                                   {QStringLiteral("data"), b64}}}};
    const QJsonObject prompt{{QStringLiteral("type"), QStringLiteral("text")},
                             {QStringLiteral("text"), QString::fromLatin1(VISION_PROMPT)}};
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), QJsonArray{image, prompt}}};
    return {{QStringLiteral("model"), QString::fromLatin1(MODEL)},
            {QStringLiteral("max_tokens"), 4096},
            {QStringLiteral("messages"), QJsonArray{message}}};
}

QString DocumentParser::claude_vision(const QString& b64, const QString& mime) const
{
    const QJsonObject payload = vision_request(b64, mime);
    // The parser's own key calls the vendor directly; without one the feature name selects the
    // route. Both ways share the payload, time limit and cancel token, and exceptions are left to
    // the caller's catch.
    const QJsonObject reply = api_key_.isEmpty() ? call_messages(feature_, payload, VISION_TIMEOUT, cancel_)
                                                 : call_direct(api_key_, payload, VISION_TIMEOUT, cancel_);
    return reply_text(reply);
}

} // namespace ai
