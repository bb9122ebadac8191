/*
 * Picks the reader for a spreadsheet file from its leading bytes and hands back that reader with
 * the format it settled on. open_workbook first rules out OpenDocument files, then has format_of
 * test the binary signatures, then the markup found by first_element; the suffix decides only when
 * none of these match or the file can't be opened. Each check opens the file for itself and closes
 * it before a reader is given the path.
 */
#include "core/formats/workbook.h"

#include "core/formats/html_table_reader.h"
#include "core/formats/xls_reader.h"
#include "core/formats/xlsx_reader.h"
#include "core/formats/xml_spreadsheet_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace formats {
namespace {

// Enough of a file's start to tell its format: a page may carry a long head.
constexpr qint64 SNIFF_BYTES = 64 * 1024;

// The name of the first element of markup text, past declarations,
// processing instructions and comments; "!doctype html" for an HTML page's
// document type.
QString first_element(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n || text[i] != u'<')
            return {};
        // Comments are tested before other "<!" markup because they may hold '>' themselves and
        // end only at "-->".
        if (QStringView(text).sliced(i).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), i);
            if (end < 0)
                return {};
            i = end + 3;
            continue;
        }
        if (QStringView(text).sliced(i).startsWith(QLatin1String("<!doctype html"), Qt::CaseInsensitive))
            return QStringLiteral("!doctype html");
        if (i + 1 < n && (text[i + 1] == u'?' || text[i + 1] == u'!')) {
            // A document type's internal subset holds '>' of its own.
            qsizetype end = text.indexOf(u'>', i);
            const qsizetype subset = text.indexOf(u'[', i);
            // In `<!DOCTYPE a [<!ENTITY b "c">]>` the first '>' closes the entity, so the search
            // starts again from the ']'.
            if (text[i + 1] == u'!' && subset >= 0 && end > subset)
                end = text.indexOf(u'>', text.indexOf(u']', subset));
            if (end < 0)
                return {};
            i = end + 1;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && !text[j].isSpace() && text[j] != u'>' && text[j] != u'/')
            ++j;
        // The prefix stays on the name: `<ss:Workbook xmlns=...>` gives "ss:Workbook".
        return text.sliced(i + 1, j - i - 1);
    }
    return {};
}

// The media type an OpenDocument file names in its first part, which the
// format has stored uncompressed at the very start of the archive; empty for
// any other file.
QByteArray opendocument_type(const QByteArray& head)
{
    const auto u16_at = [&head](qsizetype at) { return quint16(quint8(head[at]) | (quint8(head[at + 1]) << 8)); };
    // The length test must come first, as the reads after it reach byte 29 and the name ends at
    // 38. The part has to be stored (method 0) under an eight-letter name.
    if (head.size() < 38 || !head.startsWith("PK\x03\x04") || u16_at(8) != 0 || u16_at(26) != 8
        || head.mid(30, 8) != "mimetype")
        return {};
    // The content follows the name and an extra field, whose length stands at 28; with no extra
    // field it starts at 38.
    const qsizetype at = 38 + u16_at(28);
    const qsizetype size = qsizetype(u16_at(18)) | (qsizetype(u16_at(20)) << 16);
    // A writer that streams the part puts its size after it: the type is read to the next header.
    const QByteArray rest = head.mid(at, size > 0 ? size : 100);
    return size > 0 ? rest : rest.left(rest.indexOf("PK"));
}

WorkbookFormat format_of(const QString& path, bool legacy_name)
{
    QFile f(path);
    const WorkbookFormat by_name = legacy_name ? WorkbookFormat::Legacy : WorkbookFormat::OfficeOpenXml;
    if (!f.open(QIODevice::ReadOnly))
        return by_name; // its reader says why
    const QByteArray head = f.read(SNIFF_BYTES);
    // The second signature is the end record that an archive with no entries starts with.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return WorkbookFormat::OfficeOpenXml;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return WorkbookFormat::Legacy;
    QString text;
    const bool little = head.startsWith("\xFF\xFE");
    if (little || head.startsWith("\xFE\xFF")) {
        QStringDecoder decode(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = decode(QByteArrayView(head).sliced(2));
    } else {
        // Latin-1 accepts any byte, so a character cut in two at the end of the head does no harm,
        // and the names looked for are plain ASCII.
        text = QString::fromLatin1(head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head);
    }
    const QString root = first_element(text);
    // Without a prefix indexOf gives -1 and nothing is cut; for "ss:Workbook" it gives 2 and
    // "Workbook" remains.
    const QStringView local = QStringView(root).sliced(root.indexOf(u':') + 1);
    // Has to be tested before HTML: this format has Table elements of its own, which the search
    // for "<table" without regard to case would match.
    if (local == u"Workbook" && text.contains(QLatin1String(XML_SPREADSHEET_NAMESPACE)))
        return WorkbookFormat::XmlSpreadsheet;
    if (root.compare(u"html", Qt::CaseInsensitive) == 0 || root.compare(u"table", Qt::CaseInsensitive) == 0
        || root == u"!doctype html" || text.contains(QLatin1String("<table"), Qt::CaseInsensitive))
        return WorkbookFormat::HtmlTable;
    return by_name;
}

} // namespace

const QStringList& workbook_suffixes()
{
    static const QStringList suffixes{QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xltx"),
                                      QStringLiteral("xltm"), QStringLiteral("xls")};
    return suffixes;
}

// Goes by the last suffix alone, in any case ("a.b.XLSX" passes), and does not look at the
// content.
bool is_workbook_file(const QString& path)
{
    return workbook_suffixes().contains(QFileInfo(path).suffix().toLower());
}

bool is_opendocument_spreadsheet(const QString& path)
{
    QFile f(path);
    // A prefix match, so the spreadsheet template type, which goes on with "-template", counts as
    // well.
    return f.open(QIODevice::ReadOnly)
           && opendocument_type(f.read(512)).startsWith("application/vnd.oasis.opendocument.spreadsheet");
}

OpenedWorkbook open_workbook(const QString& path, const ReadFor& reader)
{
    // Must precede format_of: such a file is a ZIP archive too and would be taken for
    // OfficeOpenXml. refuse throws, so nothing below runs for it.
    if (is_opendocument_spreadsheet(path))
        refuse(reader, QStringLiteral("it is an OpenDocument spreadsheet (.ods, as LibreOffice Calc saves one), which "
                                      "this program does not read. Open it in that program, save it as an Excel "
                                      "workbook (.xlsx), then import that file."));
    const WorkbookFormat format = format_of(path, QFileInfo(path).suffix().toLower() == u"xls");
    switch (format) {
    case WorkbookFormat::OfficeOpenXml:
        return {format, std::make_unique<XlsxWorkbook>(path, reader)};
    case WorkbookFormat::Legacy:
        return {format, std::make_unique<XlsWorkbook>(path, reader)};
    case WorkbookFormat::HtmlTable:
        return {format, std::make_unique<HtmlWorkbook>(path, reader)};
    case WorkbookFormat::XmlSpreadsheet:
        return {format, std::make_unique<XmlSpreadsheetWorkbook>(path, reader)};
    }
    // The cases above return for each format; this line gives a result on the path the compiler
    // still sees after the switch.
    return {format, std::make_unique<XlsxWorkbook>(path, reader)};
}

} // namespace formats
