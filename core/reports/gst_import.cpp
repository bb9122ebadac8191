#include "core/reports/gst_import.h"

#include "core/country/india.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"
#include "core/platform/money.h"
#include "core/platform/xls_grid.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>

#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace gst_import {
namespace {

const QString WHAT = QStringLiteral("a GSTR-2B statement");

const QString HEADER_MISSING = QStringLiteral(
    "Couldn't find a GSTR-2B header row. The file needs columns for GSTIN, Invoice Number and Taxable Value "
    "(the portal's B2B sheet).");

[[noreturn]] void refuse_workbook(const QString& why)
{
    throw UserError(QStringLiteral("This file can't be read as a GSTR-2B workbook: %1").arg(why));
}

// Opens the file for reading after checking the size cap.
void open_capped(QFile& f)
{
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Couldn't open %1: %2").arg(f.fileName(), f.errorString()));
    if (f.size() > MAX_FILE_BYTES)
        throw UserError(QStringLiteral("The file is larger than %1 MB, too large for a GSTR-2B statement.")
                            .arg(MAX_FILE_BYTES / (1024 * 1024)));
}

QByteArray read_whole_file(const QString& path)
{
    QFile f(path);
    open_capped(f);
    return f.readAll();
}

// ---- workbook ----

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

class Workbook {
public:
    explicit Workbook(const QByteArray& bytes) : bytes_(bytes)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &err);
        if (!src)
            refuse_workbook(QString::fromUtf8(zip_error_strerror(&err)));
        zip_.reset(zip_open_from_source(src, ZIP_RDONLY, &err));
        if (!zip_) {
            zip_source_free(src);
            const QString why = QString::fromUtf8(zip_error_strerror(&err));
            zip_error_fini(&err);
            refuse_workbook(why);
        }
        zip_error_fini(&err);
    }

    // The part's bytes, or nullopt when the archive has no such part.
    std::optional<QByteArray> part(const QString& name) const
    {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_.get(), n.constData(), 0, &st) != 0)
            return std::nullopt;
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(MAX_PART_BYTES))
            refuse_workbook(QStringLiteral("a part of it is too large when unpacked."));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(zip_.get(), n.constData(), 0), zip_fclose);
        if (!f)
            refuse_workbook(QStringLiteral("a part of it is damaged."));
        // Read to the cap, not to the declared size: the header may lie.
        QByteArray out;
        char buf[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
            if (got < 0)
                refuse_workbook(QStringLiteral("a part of it is damaged."));
            if (got == 0)
                break;
            if (out.size() + got > MAX_PART_BYTES)
                refuse_workbook(QStringLiteral("a part of it is too large when unpacked."));
            out.append(buf, int(got));
        }
        return out;
    }

    pugi::xml_document xml(const QString& name, bool required = true) const
    {
        pugi::xml_document doc;
        const std::optional<QByteArray> data = part(name);
        if (!data) {
            if (required)
                refuse_workbook(QStringLiteral("the part %1 is missing.").arg(name));
            return doc;
        }
        // Blanks-only cell texts are kept as the file gives them.
        switch (import_limits::load_untrusted_xml(doc, data->constData(), size_t(data->size()))) {
        case import_limits::XmlVerdict::Ok:
            break;
        case import_limits::XmlVerdict::HasDocumentType:
            refuse_workbook(QStringLiteral("it carries a document type declaration."));
        case import_limits::XmlVerdict::Malformed:
            refuse_workbook(QStringLiteral("the part %1 is not well-formed.").arg(name));
        case import_limits::XmlVerdict::TooLarge:
            refuse_workbook(QStringLiteral("the part %1 would take more than %2 MB of memory to read.")
                                .arg(name)
                                .arg(import_limits::MAX_XML_MEMORY / (1024 * 1024)));
        }
        return doc;
    }

private:
    QByteArray bytes_;
    std::unique_ptr<zip_t, ZipCloser> zip_;
};

QString text_of(const pugi::xml_node& node)
{
    // Text of a shared or inline string: its <t>, or every run's <t>.
    QString out;
    for (pugi::xml_node t : node.children("t"))
        out += QString::fromUtf8(t.text().get());
    for (pugi::xml_node r : node.children("r"))
        out += QString::fromUtf8(r.child("t").text().get());
    return out;
}

bool is_date_format(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
        return true;
    if (code.isEmpty())
        return false;
    QString bare;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u'[') {
            const int end = code.indexOf(u']', i);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\') {
            ++i;
        } else if (!quoted) {
            bare += c.toLower();
        }
    }
    return bare.contains(u'd') || bare.contains(u'y') || bare.contains(u'h') || bare.contains(u's')
           || bare.contains(u'm');
}

// Past the serial day of 9999-12-31 a date-styled number is no date and is
// kept as a number (far enough out, its milliseconds would not fit an integer).
constexpr double MAX_SERIAL_DAY = 2958466.0;

QString resolve_target(const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString t = target;
    while (t.startsWith(QLatin1String("./")))
        t = t.mid(2);
    return QStringLiteral("xl/") + t;
}

QVector<QVariantList> read_workbook(const QString& path)
{
    import_limits::SheetBudget budget(WHAT, QStringLiteral("sheet"));
    const Workbook wb(read_whole_file(path));

    const pugi::xml_document book = wb.xml(QStringLiteral("xl/workbook.xml"));
    const pugi::xml_node root = book.child("workbook");
    const bool date1904 = root.child("workbookPr").attribute("date1904").as_bool();
    QHash<QString, QString> targets;
    const pugi::xml_document rels = wb.xml(QStringLiteral("xl/_rels/workbook.xml.rels"));
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
        targets.insert(QString::fromUtf8(r.attribute("Id").value()), QString::fromUtf8(r.attribute("Target").value()));
    QString sheet_part, first_part;
    for (pugi::xml_node s : root.child("sheets").children("sheet")) {
        const QString target = targets.value(QString::fromUtf8(s.attribute("r:id").value()));
        if (target.isEmpty())
            continue;
        if (first_part.isEmpty())
            first_part = resolve_target(target);
        if (QString::fromUtf8(s.attribute("name").value()).toLower().contains(QLatin1String("b2b"))) {
            sheet_part = resolve_target(target);
            break;
        }
    }
    if (sheet_part.isEmpty())
        sheet_part = first_part;
    if (sheet_part.isEmpty())
        refuse_workbook(QStringLiteral("it has no worksheet."));

    QStringList shared;
    const pugi::xml_document sst = wb.xml(QStringLiteral("xl/sharedStrings.xml"), false);
    for (pugi::xml_node si : sst.child("sst").children("si"))
        shared.append(text_of(si));

    QVector<bool> date_style;
    const pugi::xml_document styles = wb.xml(QStringLiteral("xl/styles.xml"), false);
    {
        const pugi::xml_node ss = styles.child("styleSheet");
        QHash<int, QString> codes;
        for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
            codes.insert(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
        for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
            const int id = xf.attribute("numFmtId").as_int();
            date_style.append(is_date_format(id, codes.value(id)));
        }
    }

    const pugi::xml_document sheet = wb.xml(sheet_part);
    QVector<QVariantList> rows;
    const QDateTime epoch(date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
        int number = row.attribute("r").as_int(rows.size() + 1);
        if (number < rows.size() + 1)
            number = rows.size() + 1;
        budget.take_row(number);
        rows.resize(number); // rows the file leaves out are empty rows
        QVariantList& cells = rows.last();
        for (pugi::xml_node c : row.children("c")) {
            const char* ref = c.attribute("r").value();
            const int col = *ref ? column_of(ref) : int(cells.size());
            budget.take_cell(col);
            if (cells.size() <= col) {
                // A row is only as wide as its last cell: one far cell costs its row, not the sheet.
                budget.take_room(col + 1 - cells.size());
                cells.resize(col + 1);
            }
            const QString type = QString::fromUtf8(c.attribute("t").value());
            const pugi::xml_node v = c.child("v"); // the stored value; <f> is never read
            QVariant value;
            if (type == QLatin1String("inlineStr")) {
                value = text_of(c.child("is"));
            } else if (!v) {
                value = QVariant();
            } else if (type == QLatin1String("s")) {
                const int i = v.text().as_int(-1);
                value = (i >= 0 && i < shared.size()) ? shared[i] : QString();
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                value = QString::fromUtf8(v.text().get());
            } else if (type == QLatin1String("b")) {
                value = v.text().as_int() != 0 ? 1.0 : 0.0;
            } else {
                bool ok = false;
                const double d = QString::fromUtf8(v.text().get()).trimmed().toDouble(&ok);
                const int style = c.attribute("s").as_int(0);
                if (!ok)
                    value = QVariant();
                else if (!std::isfinite(d))
                    value = QString::fromUtf8(v.text().get()).trimmed(); // refused if it lands in an amount
                else if (style >= 0 && style < date_style.size() && date_style[style] && std::abs(d) < MAX_SERIAL_DAY)
                    value = epoch.addMSecs(qint64(std::llround(d * 86400000.0)));
                else
                    value = d;
            }
            cells[col] = value;
        }
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// ---- legacy .xls ----

struct XlsCloser {
    void operator()(const void* h) const { freexl_close(h); }
};

// FreeXL reads from a path and keeps the workbook's cells in memory; the
// size and grid caps are checked first so a huge one is never opened.
QVector<QVariantList> read_legacy_workbook(const QString& path)
{
    // FreeXL sets aside every declared cell of every sheet as it opens the
    // file, so the declared rectangles are checked on the bytes first.
    const std::optional<QVector<XlsGrid>> grids = xls_declared_grids(read_whole_file(path));
    if (!grids)
        refuse_workbook(QStringLiteral("it is not a readable .xls workbook."));
    qint64 room = 0;
    for (const XlsGrid& g : *grids)
        room = import_limits::check_grid(g.rows, g.columns, room, WHAT);
    const void* raw = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &raw);
    std::unique_ptr<const void, XlsCloser> xls(raw);
    if (opened != FREEXL_OK || !raw)
        refuse_workbook(QStringLiteral("it is not a readable .xls workbook (error %1).").arg(opened));

    unsigned int sheets = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        refuse_workbook(QStringLiteral("it has no worksheet."));
    unsigned short chosen = 0;
    for (unsigned short i = 0; i < sheets && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(raw, i, &name) == FREEXL_OK && name
            && QString::fromUtf8(name).toLower().contains(QLatin1String("b2b"))) {
            chosen = i;
            break;
        }
    }
    unsigned int row_count = 0;
    unsigned short col_count = 0;
    if (freexl_select_active_worksheet(raw, chosen) != FREEXL_OK
        || freexl_worksheet_dimensions(raw, &row_count, &col_count) != FREEXL_OK)
        refuse_workbook(QStringLiteral("its worksheet can't be read."));
    import_limits::check_grid(row_count, col_count, 0, WHAT);

    QVector<QVariantList> rows(static_cast<qsizetype>(row_count));
    for (unsigned int r = 0; r < row_count; ++r) {
        QVariantList& cells = rows[int(r)];
        for (unsigned short c = 0; c < col_count; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(raw, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL)
                continue;
            if (cells.size() <= c)
                cells.resize(c + 1); // as wide as the row's last cell
            switch (v.type) {
            case FREEXL_CELL_INT:
                cells[c] = double(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                // A value no amount can be is kept as text, so it is refused where it lands.
                cells[c] = std::isfinite(v.value.double_value) ? QVariant(v.value.double_value)
                                                               : QVariant(QString::number(v.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cells[c] = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_DATE:
                cells[c] = QDateTime(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate),
                                     QTime(0, 0), Qt::UTC);
                break;
            case FREEXL_CELL_DATETIME: {
                QDateTime at = QDateTime::fromString(QString::fromLatin1(v.value.text_value),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                at.setTimeSpec(Qt::UTC); // same spec as the .xlsx reader's dates
                cells[c] = at;
                break;
            }
            case FREEXL_CELL_TIME:
                cells[c] = QString::fromLatin1(v.value.text_value);
                break;
            default:
                break;
            }
        }
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// ---- CSV ----

QVector<QVariantList> read_csv(const QString& path)
{
    const QByteArray bytes = read_whole_file(path);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        throw UserError(QStringLiteral("The file is not UTF-8 text, so it can't be read as a GSTR-2B CSV export."));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    import_limits::SheetBudget budget(WHAT, QStringLiteral("file"));
    QVector<QVariantList> rows;
    QVariantList row;
    QString field;
    bool quoted = false, field_started = false;
    qint64 line = 1, row_line = 1, quote_line = 0;
    auto end_field = [&] {
        budget.take_cell(row.size(), QStringLiteral("Line %1").arg(row_line));
        budget.take_room(1);
        row.append(field);
        field.clear();
        field_started = false;
    };
    auto end_row = [&] {
        end_field();
        budget.take_row(rows.size() + 1);
        rows.append(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'\r' || c == u'\n') {
                field += c;
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    field += text[++i];
                ++line;
            } else if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
            quote_line = line;
            field_started = true;
        } else if (c == u',') {
            end_field();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            ++line;
            end_row();
            row_line = line;
        } else {
            field += c;
            field_started = true;
        }
    }
    if (quoted)
        throw UserError(QStringLiteral("The quote opened on line %1 is never closed, so the rest of the file would "
                                       "be read as one field.")
                            .arg(quote_line));
    if (field_started || !field.isEmpty() || !row.isEmpty())
        end_row();
    return rows;
}

// ---- rows to invoices ----

bool is_blank(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() == 0.0;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    return false;
}

QString cell_text(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// Header text: trimmed, lower case, empty for a blank or zero cell.
QString h(const QVariant& v) { return is_blank(v) ? QString() : cell_text(v).trimmed().toLower(); }

[[noreturn]] void refuse_row(int number, const QString& why)
{
    throw UserError(QStringLiteral("Row %1 of the statement can't be taken: %2").arg(number).arg(why));
}

// An amount cell: text that is no number counts as nothing, but a number the
// books cannot hold refuses the row.
double num(const QVariant& v, const QString& field, int row_number)
{
    if (!v.isValid() || v.isNull())
        return 0.0;
    QString t = cell_text(v).trimmed();
    t.remove(u',');
    t.remove(country::INDIA.currency_symbol); // the return is India's
    t = t.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        return 0.0;
    const QString wrong = amount_range_sentence(d, field);
    if (!wrong.isEmpty())
        refuse_row(row_number, wrong);
    return round2(d);
}

// A text cell, refused when it holds a NUL or is longer than `max_chars`.
QString text_field(const QVariant& v, const QString& field, int max_chars, int row_number)
{
    const QString t = cell_text(v).trimmed();
    if (t.contains(QChar(0)))
        refuse_row(row_number, QStringLiteral("%1 holds a NUL character.").arg(field));
    if (t.size() > max_chars)
        refuse_row(row_number,
                   QStringLiteral("%1 is %2 characters long, more than the %3 it may have.").arg(field).arg(t.size()).arg(max_chars));
    return t;
}

QHash<QString, int> build_colmap(const QVariantList& header)
{
    QHash<QString, int> map;
    auto take = [&map](const char* field, int i, bool when) {
        const QString f = QString::fromLatin1(field);
        if (when && !map.contains(f)) {
            map.insert(f, i);
            return true;
        }
        return false;
    };
    for (int i = 0; i < header.size(); ++i) {
        const QString t = h(header[i]);
        if (t.isEmpty())
            continue;
        const bool invoice = t.contains(QLatin1String("invoice"));
        take("gstin", i, t.contains(QLatin1String("gstin")))
            || take("invoice_date", i, invoice && t.contains(QLatin1String("date")))
            || take("invoice_no", i,
                    invoice && (t.contains(QLatin1String("number")) || t.contains(QLatin1String("no")))
                        && !t.contains(QLatin1String("value")))
            || take("taxable", i, t.contains(QLatin1String("taxable")))
            || take("igst", i, t.contains(QLatin1String("integrated")))
            || take("cgst", i, t.contains(QLatin1String("central")))
            || take("sgst", i,
                    (t.contains(QLatin1String("state")) || t.contains(QLatin1String("ut tax")))
                        && t.contains(QLatin1String("tax")));
    }
    return map;
}

} // namespace

int column_of(const char* ref)
{
    constexpr int max_letters = 3; // "XFD", the widest sheet there is
    int col = 0;
    int letters = 0;
    for (const char* p = ref; *p && std::isalpha(static_cast<unsigned char>(*p)); ++p) {
        if (++letters > max_letters)
            return -1;
        col = col * 26 + (std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
    }
    return col - 1;
}

QVector<QVariantList> read_rows(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    if (ext == QLatin1String(".xlsx") || ext == QLatin1String(".xlsm"))
        return read_workbook(path);
    if (ext == QLatin1String(".xls"))
        return read_legacy_workbook(path);
    return read_csv(path);
}

QVector<Gstr2bRow> parse_gstr2b(const QString& path)
{
    const QVector<QVariantList> rows = read_rows(path);
    int header = -1;
    QHash<QString, int> map;
    for (int i = 0; i < std::min<int>(HEADER_SEARCH_ROWS, rows.size()); ++i) {
        map = build_colmap(rows[i]);
        if (map.contains(QStringLiteral("gstin")) && map.contains(QStringLiteral("invoice_no"))
            && map.contains(QStringLiteral("taxable"))) {
            header = i;
            break;
        }
    }
    if (header < 0)
        throw UserError(HEADER_MISSING);

    auto cell = [&map](const QVariantList& r, const char* key) -> QVariant {
        const int i = map.value(QString::fromLatin1(key), -1);
        return i >= 0 && i < r.size() ? r[i] : QVariant();
    };
    QVector<Gstr2bRow> out;
    for (int i = header + 1; i < rows.size(); ++i) {
        const QVariantList& r = rows[i];
        const QVariant gstin = cell(r, "gstin");
        const QVariant inv = cell(r, "invoice_no");
        if (is_blank(gstin) || is_blank(inv) || h(gstin).contains(QLatin1String("gstin")))
            continue;
        const int number = i + 1;
        Gstr2bRow row;
        row.gstin = text_field(gstin, QStringLiteral("The GSTIN"), GSTIN_LENGTH, number).toUpper();
        row.invoice_no = text_field(inv, QStringLiteral("The invoice number"), MAX_TEXT_CHARS, number);
        row.invoice_date = text_field(cell(r, "invoice_date"), QStringLiteral("The invoice date"), MAX_TEXT_CHARS, number);
        row.taxable = num(cell(r, "taxable"), QStringLiteral("The taxable value"), number);
        row.igst = num(cell(r, "igst"), QStringLiteral("The integrated tax"), number);
        row.cgst = num(cell(r, "cgst"), QStringLiteral("The central tax"), number);
        row.sgst = num(cell(r, "sgst"), QStringLiteral("The state/UT tax"), number);
        out.append(std::move(row));
    }
    return out;
}

} // namespace gst_import
