#include "core/formats/xlsx_reader.h"

#include "core/formats/zip_package.h"

#include <QHash>

#include <optional>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace formats {
namespace {

// The UTF-16 length of UTF-8 text, counted without decoding it: one unit a
// character, two for one past the Basic Multilingual Plane.
qint64 xlsx_utf16_units(const char* utf8)
{
    qint64 units = 0;
    for (const char* p = utf8; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return units;
}

// An escape takes seven units for the one it stands for, so a stored text up
// to seven times the cap may still fit once decoded.
constexpr qint64 ESCAPE_UNITS = 7;

// Stored text decoded; none, and nothing decoded past what could fit, when
// it is longer than `max_chars`.
std::optional<QString> stored_text(const QByteArray& utf8, qint64 units, qint64 max_chars)
{
    if (units > max_chars * ESCAPE_UNITS)
        return std::nullopt;
    QString out = decode_xml_escapes(QString::fromUtf8(utf8));
    if (out.size() > max_chars)
        return std::nullopt;
    return out;
}

// Text of a shared or inline string: its <t>, or every run's <t>.
std::optional<QString> text_of(const pugi::xml_node& node, qint64 max_chars)
{
    qint64 units = 0;
    for (pugi::xml_node t : node.children("t"))
        units += xlsx_utf16_units(t.text().get());
    for (pugi::xml_node r : node.children("r"))
        units += xlsx_utf16_units(r.child("t").text().get());
    if (units > max_chars * ESCAPE_UNITS)
        return std::nullopt;
    QByteArray raw;
    for (pugi::xml_node t : node.children("t"))
        raw += t.text().get();
    for (pugi::xml_node r : node.children("r"))
        raw += r.child("t").text().get();
    return stored_text(raw, units, max_chars);
}

// A stored number as the writing programs put it ("-12.5", "1.5E-05"),
// read straight from its bytes; none for any other text (blanks, a plus
// sign, "inf"), which the caller reads the slow way with the same result.
std::optional<double> xlsx_plain_number(const char* text)
{
    const char* p = text;
    if (*p == '-')
        ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == digits)
        return std::nullopt;
    if (*p == '.') {
        const char* fraction = ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (p == fraction)
            return std::nullopt;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        const char* exponent = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (p == exponent)
            return std::nullopt;
    }
    if (*p || p - text > 40)
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text, p, value);
    if (ec != std::errc() || end != p || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// An ISO 8601 date, date and time, or time of day (on the serial epoch's
// day), in UTC: a time without a zone is the sheet's own clock, kept as it
// stands.
std::optional<QDateTime> iso_cell_time(const QString& stored, const QDateTime& epoch)
{
    if (const QDate day = QDate::fromString(stored, Qt::ISODate); day.isValid())
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    QDateTime at = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (at.isValid()) {
        if (at.timeSpec() == Qt::LocalTime)
            at.setTimeSpec(Qt::UTC);
        return at.toUTC();
    }
    if (const QTime time = QTime::fromString(stored, Qt::ISODateWithMs); time.isValid())
        return QDateTime(epoch.date(), time, Qt::UTC);
    return std::nullopt;
}

} // namespace

QDateTime serial_epoch(bool date1904)
{
    return QDateTime(date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

QString decode_xml_escapes(const QString& stored)
{
    qsizetype at = stored.indexOf(QLatin1String("_x"));
    if (at < 0)
        return stored;
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9' ? u - '0' : u >= 'a' && u <= 'f' ? u - 'a' + 10 : u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
    };
    QString out;
    out.reserve(stored.size());
    qsizetype from = 0;
    while (at >= 0) {
        char16_t unit = 0;
        bool escape = at + 6 < stored.size() && stored[at + 6] == u'_';
        for (qsizetype k = at + 2; escape && k < at + 6; ++k) {
            const int d = hex(stored[k]);
            escape = d >= 0;
            unit = char16_t(unit * 16 + d);
        }
        if (escape) {
            out += QStringView(stored).sliced(from, at - from);
            out += QChar(unit);
            from = at + 7;
        }
        at = stored.indexOf(QLatin1String("_x"), escape ? at + 7 : at + 1);
    }
    out += QStringView(stored).sliced(from);
    return out;
}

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

XlsxWorkbook::XlsxWorkbook(const QString& path, const ReadFor& reader)
    : reader_(reader), zip_(std::make_unique<ZipPackage>(path, reader, workbook_namespaces())),
      budget_(reader.what, QStringLiteral("sheet"), reader.max_cell_chars)
{
    // The workbook is where the package's relationships say, which is not
    // always xl/workbook.xml; its parts are where its own say.
    const QString book_part = zip_->main_part(QStringLiteral("xl/workbook.xml"));
    const pugi::xml_document book = zip_->xml(book_part);
    const pugi::xml_node root = book.child("workbook");
    date1904_ = root.child("workbookPr").attribute("date1904").as_bool();
    const QHash<QString, ZipPackage::Relationship> rels = zip_->relationships_of(book_part, true);
    const auto part_of_type = [&](const char* type, const char* usual) -> QString {
        for (const ZipPackage::Relationship& r : rels)
            if (r.type.endsWith(QLatin1String(type)))
                return r.target;
        return book_part.left(book_part.lastIndexOf(u'/') + 1) + QLatin1String(usual);
    };
    for (pugi::xml_node s : root.child("sheets").children("sheet")) {
        const auto rel = rels.constFind(QString::fromUtf8(s.attribute("r:id").value()));
        if (rel == rels.constEnd() || rel->target.isEmpty() || rel->type.endsWith(QLatin1String("/chartsheet")))
            continue;
        names_.append(QString::fromUtf8(s.attribute("name").value()));
        parts_.append(rel->target);
    }

    const pugi::xml_document sst = zip_->xml(part_of_type("/sharedStrings", "sharedStrings.xml"), false);
    // A string over the cap is refused by the first cell that shows it, so
    // the refusal can name the row.
    for (pugi::xml_node si : sst.child("sst").children("si")) {
        std::optional<QString> text = text_of(si, reader_.max_cell_chars);
        if (!text)
            too_long_.insert(int(shared_.size()));
        shared_.append(text.value_or(QString()));
    }

    const pugi::xml_document styles = zip_->xml(part_of_type("/styles", "styles.xml"), false);
    const pugi::xml_node ss = styles.child("styleSheet");
    QHash<int, QString> codes;
    for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
        codes.insert(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
    for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
        const int id = xf.attribute("numFmtId").as_int();
        date_style_.append(date_parts_of_format(id, codes.value(id)) != DateParts::None);
    }
}

XlsxWorkbook::~XlsxWorkbook() = default;

SheetRows XlsxWorkbook::read_sheet(int index)
{
    const pugi::xml_document sheet = zip_->xml(parts_.at(index));
    SheetRowsKept rows(budget_);
    const QDateTime epoch = serial_epoch(date1904_);
    int last_number = 0;
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
        int number = row.attribute("r").as_int(last_number + 1);
        if (number <= last_number)
            number = last_number + 1;
        last_number = number;
        SheetRow cells;
        bool valued = false;
        const auto refuse_long = [&] {
            budget_.take_text(reader_.max_cell_chars + 1, QStringLiteral("Row %1 of sheet %2").arg(number).arg(names_.at(index)));
        };
        int next_col = 0;
        for (pugi::xml_node c : row.children("c")) {
            const char* ref = c.attribute("r").value();
            const int col = *ref ? column_of(ref) : next_col;
            next_col = col + 1;
            const char* type = c.attribute("t").value();
            const pugi::xml_node v = c.child("v"); // the stored value; <f> is never read
            SheetCell cell;
            if (std::strcmp(type, "inlineStr") == 0) {
                std::optional<QString> text = text_of(c.child("is"), reader_.max_cell_chars);
                if (!text)
                    refuse_long();
                cell.kind = CellKind::Text;
                cell.text = *text;
            } else if (!v) {
                // no stored value
            } else if (std::strcmp(type, "s") == 0) {
                const int i = v.text().as_int(-1);
                if (too_long_.contains(i))
                    refuse_long();
                cell.kind = CellKind::Text;
                cell.text = (i >= 0 && i < shared_.size()) ? shared_[i] : QString();
            } else if (std::strcmp(type, "str") == 0 || std::strcmp(type, "e") == 0) {
                const char* raw = v.text().get();
                std::optional<QString> text = stored_text(QByteArray(raw), xlsx_utf16_units(raw), reader_.max_cell_chars);
                if (!text)
                    refuse_long();
                cell.kind = CellKind::Text;
                cell.text = *text;
            } else if (std::strcmp(type, "b") == 0) {
                cell.kind = CellKind::Logical;
                cell.number = v.text().as_int() != 0 ? 1.0 : 0.0;
            } else if (std::strcmp(type, "d") == 0) {
                // A date stored as ISO 8601 text, as strict Open XML keeps
                // dates; text that is no such date is kept as it is.
                const QString stored = QString::fromUtf8(v.text().get()).trimmed();
                if (const std::optional<QDateTime> when = iso_cell_time(stored, epoch)) {
                    cell.kind = CellKind::DateTime;
                    cell.when = *when;
                    cell.number = double(epoch.msecsTo(*when)) / 86400000.0;
                } else if (!stored.isEmpty()) {
                    if (stored.size() > reader_.max_cell_chars)
                        refuse_long();
                    cell.kind = CellKind::Text;
                    cell.text = stored;
                }
            } else {
                bool ok = false;
                QString stored;
                double d = 0;
                if (const std::optional<double> plain = xlsx_plain_number(v.text().get())) {
                    ok = true;
                    d = *plain;
                } else {
                    stored = QString::fromUtf8(v.text().get()).trimmed();
                    d = stored.toDouble(&ok);
                }
                const int style = c.attribute("s").as_int(0);
                if (!ok || !std::isfinite(d)) {
                    // Kept as the text it is ("1e400", "0x10"), so it is
                    // refused, and named, where it lands as an amount.
                    if (stored.size() > reader_.max_cell_chars)
                        refuse_long();
                    if (!stored.isEmpty()) {
                        cell.kind = CellKind::Text;
                        cell.text = stored;
                    }
                } else if (style >= 0 && style < date_style_.size() && date_style_[style] && std::abs(d) < MAX_SERIAL_DAY) {
                    cell.kind = CellKind::DateTime;
                    cell.number = d;
                    cell.when = epoch.addMSecs(qint64(std::llround(d * 86400000.0)));
                } else {
                    cell.kind = CellKind::Number;
                    cell.number = d;
                }
            }
            // An empty cell takes no room however it is styled: a sheet is as
            // wide as its cells with a value (a bank's sheet formatted to XFD).
            if (cell.kind == CellKind::Empty) {
                budget_.take_empty_cell();
                continue;
            }
            budget_.take_cell(col);
            cell_at(cells, col, budget_) = std::move(cell);
            valued = true;
        }
        // A row whose cells hold no value is as good as left out.
        if (valued)
            rows.keep(number, std::move(cells));
    }
    return rows.take();
}

} // namespace formats
