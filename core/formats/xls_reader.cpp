#include "core/formats/xls_reader.h"

#include "core/platform/import_limits.h"
#include "core/platform/xls_grid.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <freexl.h>

#include <cmath>
#include <cstring>

namespace formats {

namespace {

// The records of a BIFF8 workbook stream this reader takes; every other one
// (fonts, styles, column widths, blank cells that carry a format only) is
// passed over.
enum : quint16 {
    BIFF_FORMULA = 0x0006,
    BIFF_EOF = 0x000A,
    BIFF_DATEMODE = 0x0022,
    BIFF_FILEPASS = 0x002F,
    BIFF_CONTINUE = 0x003C,
    BIFF_BOUNDSHEET = 0x0085,
    BIFF_MULRK = 0x00BD,
    BIFF_RSTRING = 0x00D6,
    BIFF_XF = 0x00E0,
    BIFF_SST = 0x00FC,
    BIFF_LABELSST = 0x00FD,
    BIFF_NUMBER = 0x0203,
    BIFF_LABEL = 0x0204,
    BIFF_BOOLERR = 0x0205,
    BIFF_STRING = 0x0207,
    BIFF_RK = 0x027E,
    BIFF_FORMAT = 0x041E,
    BIFF_BOF = 0x0809,
};
constexpr quint16 BIFF8_VERSION = 0x0600;
// The progress is told once this many more bytes of the stream are read.
constexpr qint64 PROGRESS_STEP = 64 * 1024;

quint16 biff_u16(const char* p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
quint32 biff_u32(const char* p) { return quint32(biff_u16(p)) | (quint32(biff_u16(p + 2)) << 16); }
double biff_double(const char* p)
{
    double d = 0;
    std::memcpy(&d, p, 8); // little-endian, as the machines this runs on
    return d;
}

// An RK number: a 30-bit integer or the high half of a double, either
// perhaps a hundred times too large.
double rk_value(quint32 rk)
{
    double d = 0;
    if (rk & 2) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return rk & 1 ? d / 100 : d;
}

// One record and, for the records whose data runs on (shared strings, long
// texts), the CONTINUE records after it, read as one run of bytes in which a
// text that crosses into the next piece takes that piece's first byte as its
// flags again.
class BiffPieces {
public:
    void add(const char* body, qsizetype len) { pieces_.append({body, len}); }

    bool ok() const { return ok_; }
    quint8 u8()
    {
        char b = 0;
        take(&b, 1);
        return quint8(b);
    }
    quint16 u16()
    {
        char b[2] = {};
        take(b, 2);
        return biff_u16(b);
    }
    quint32 u32()
    {
        char b[4] = {};
        take(b, 4);
        return biff_u32(b);
    }
    void skip(qint64 n)
    {
        while (n > 0 && ok_) {
            if (!room()) {
                ok_ = false;
                return;
            }
            const qint64 step = std::min<qint64>(n, pieces_[piece_].second - at_);
            at_ += step;
            n -= step;
        }
    }

    // `count` characters, one byte each (the low byte of UTF-16) or two;
    // more than `keep` of them are passed over and give none.
    std::optional<QString> chars(qint64 count, bool high, qint64 keep)
    {
        QString out;
        const bool kept = count <= keep;
        if (kept)
            out.reserve(qsizetype(count));
        while (count > 0 && ok_) {
            if (at_ >= piece_len()) {
                // A text carried into the next piece says again how wide its characters are.
                if (!next_piece())
                    return std::nullopt;
                high = (u8() & 1) != 0;
            }
            const qint64 width = high ? 2 : 1;
            const qint64 n = std::min<qint64>(count, (piece_len() - at_) / width);
            if (n <= 0) {
                ok_ = false;
                return std::nullopt;
            }
            const char* p = pieces_[piece_].first + at_;
            if (kept)
                out += high ? QString::fromUtf16(reinterpret_cast<const char16_t*>(p), qsizetype(n))
                            : QString::fromLatin1(p, qsizetype(n));
            at_ += n * width;
            count -= n;
        }
        if (!ok_ || !kept)
            return std::nullopt;
        return out;
    }

private:
    qint64 piece_len() const { return piece_ < pieces_.size() ? pieces_[piece_].second : 0; }
    bool next_piece()
    {
        if (piece_ + 1 >= pieces_.size()) {
            ok_ = false;
            return false;
        }
        ++piece_;
        at_ = 0;
        return true;
    }
    // Whether there is a byte to read here or in a piece after this one.
    bool room()
    {
        while (at_ >= piece_len())
            if (!next_piece())
                return false;
        return true;
    }
    void take(char* out, qint64 n)
    {
        for (qint64 i = 0; i < n; ++i) {
            if (!room()) {
                ok_ = false;
                return;
            }
            out[i] = pieces_[piece_].first[at_++];
        }
    }

    QVector<std::pair<const char*, qsizetype>> pieces_;
    qsizetype piece_ = 0;
    qint64 at_ = 0;
    bool ok_ = true;
};

// A text as the format writes one in a record: its length (a byte in short
// texts, two bytes in others), its flags, the extra counts of rich and Asian
// texts, the characters, then the runs and phonetic data passed over. None
// when the record is cut short or the text is longer than `keep`.
std::optional<QString> biff_text(BiffPieces& in, bool short_length, qint64 keep, bool* too_long = nullptr)
{
    const qint64 count = short_length ? in.u8() : in.u16();
    const quint8 flags = in.u8();
    const qint64 runs = (flags & 0x08) ? in.u16() : 0;
    const qint64 phonetic = (flags & 0x04) ? qint64(in.u32()) : 0;
    if (!in.ok())
        return std::nullopt;
    std::optional<QString> text = in.chars(count, (flags & 0x01) != 0, keep);
    if (too_long)
        *too_long = in.ok() && count > keep;
    in.skip(runs * 4 + phonetic);
    return text;
}

// The text of an error value, as the spreadsheet programs show it.
QString biff_error_text(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERROR!");
    }
}

[[noreturn]] void refuse_unreadable(const ReadFor& reader)
{
    // Said the same whether the library or this reader could not follow it.
    refuse(reader, QStringLiteral("it is an .xls workbook written in a way this program can't read. Open it in a "
                                  "spreadsheet program and save it as .xlsx or CSV, then import that file."));
}

} // namespace

// What the workbook's globals say, and the stream its sheets are read from.
struct XlsWorkbook::Biff8 {
    QByteArray stream;
    bool date1904 = false;
    QVector<DateParts> xf_dates; // by cell format, what a number styled so shows
    QStringList shared;
    QSet<int> too_long; // shared strings over the cell text cap
    QVector<qint64> sheet_at;  // where each worksheet's records begin
    qint64 told = 0;           // the progress last told
    import_limits::SheetBudget budget;

    explicit Biff8(const ReadFor& reader) : budget(reader.what, QStringLiteral("sheet"), reader.max_cell_chars) {}

    // The record at `at`: its id and length; false past the end or for a record cut short.
    bool record(qint64 at, quint16& id, quint16& len) const
    {
        if (at < 0 || at + 4 > stream.size())
            return false;
        id = biff_u16(stream.constData() + at);
        len = biff_u16(stream.constData() + at + 2);
        return at + 4 + len <= stream.size();
    }

    // The record at `at` with the CONTINUE records after it; `next` is where
    // the record after them begins.
    BiffPieces pieces(qint64 at, qint64& next) const
    {
        BiffPieces out;
        quint16 id = 0, len = 0;
        record(at, id, len);
        out.add(stream.constData() + at + 4, len);
        next = at + 4 + len;
        while (record(next, id, len) && id == BIFF_CONTINUE) {
            out.add(stream.constData() + next + 4, len);
            next += 4 + len;
        }
        return out;
    }

    void tell(const ReadFor& reader, qint64 at, bool last = false)
    {
        if (!reader.progress || (!last && at - told < PROGRESS_STEP))
            return;
        told = at;
        reader.progress(at, stream.size());
    }
};

XlsWorkbook::XlsWorkbook(const QString& path, const ReadFor& reader) : reader_(reader)
{
    const QByteArray bytes = read_capped_file(path, reader, import_limits::MAX_FILE_BYTES);
    std::optional<XlsStream> stream = xls_workbook_stream(bytes);
    const std::optional<QVector<XlsGrid>> grids = stream ? xls_declared_grids(*stream) : std::nullopt;
    if (!grids) {
        switch (why_no_xls_grids(bytes)) {
        case XlsGridRefusal::encrypted_package:
            refuse(reader_, QStringLiteral("it is a workbook protected by a password. Open it in a spreadsheet "
                                           "program, save it without the password, then import that file."));
        case XlsGridRefusal::protected_workbook:
            refuse(reader_, QStringLiteral("it is an .xls workbook protected by a password. Open it in a spreadsheet "
                                           "program, save it without the password, then import that file."));
        case XlsGridRefusal::not_a_workbook:
            break;
        }
        refuse(reader_, QStringLiteral("it is not a readable .xls workbook."));
    }
    qint64 room = 0;
    for (const XlsGrid& g : *grids)
        room = import_limits::check_grid(g.rows, g.columns, room, reader_.what);

    const QByteArray& s = stream->bytes;
    if (stream->biff8 && s.size() >= 6 && biff_u16(s.constData()) == BIFF_BOF
        && biff_u16(s.constData() + 4) == BIFF8_VERSION) {
        biff8_ = std::make_unique<Biff8>(reader_);
        Biff8& b = *biff8_;
        b.stream = std::move(stream->bytes);
        QHash<int, QString> codes;
        QVector<int> xf_formats;
        quint16 id = 0, len = 0;
        qint64 at = 0;
        for (bool first = true; b.record(at, id, len); first = false) {
            const char* body = b.stream.constData() + at + 4;
            qint64 next = at + 4 + len;
            if (id == BIFF_EOF && !first)
                break;
            if (id == BIFF_DATEMODE && len >= 2) {
                b.date1904 = biff_u16(body) == 1;
            } else if (id == BIFF_XF && len >= 4) {
                xf_formats.append(biff_u16(body + 2));
            } else if (id == BIFF_FORMAT && len >= 2) {
                BiffPieces in = b.pieces(at, next);
                const int number = in.u16();
                if (std::optional<QString> code = biff_text(in, false, import_limits::MAX_CELL_CHARS))
                    codes.insert(number, *code);
            } else if (id == BIFF_BOUNDSHEET && len >= 8) {
                BiffPieces in = b.pieces(at, next);
                const qint64 offset = in.u32();
                in.u8(); // visibility: hidden sheets are read too
                const quint8 kind = in.u8();
                const std::optional<QString> name = biff_text(in, true, import_limits::MAX_CELL_CHARS);
                if (!name)
                    refuse_unreadable(reader_);
                if (kind == 0) { // a worksheet; charts and macro sheets hold no cells
                    names_.append(*name);
                    b.sheet_at.append(offset);
                }
            } else if (id == BIFF_SST && len >= 8) {
                BiffPieces in = b.pieces(at, next);
                in.u32();
                const qint64 unique = in.u32();
                for (qint64 i = 0; i < unique && in.ok(); ++i) {
                    bool too_long = false;
                    std::optional<QString> text = biff_text(in, false, reader_.max_cell_chars, &too_long);
                    if (!in.ok())
                        break; // the strings a cell names past here are missing
                    if (too_long)
                        b.too_long.insert(int(b.shared.size()));
                    b.shared.append(text.value_or(QString()));
                }
            }
            at = next;
        }
        for (const int f : xf_formats)
            b.xf_dates.append(date_parts_of_format(f, codes.value(f)));
        return;
    }

    // Older workbooks through the library.
    const int opened = freexl_open(QFile::encodeName(path).constData(), &xls_);
    if (opened != FREEXL_OK || !xls_) {
        if (xls_)
            freexl_close(xls_);
        xls_ = nullptr;
        // The library reports some records it can't take as success with no
        // workbook, so its code says nothing worth showing.
        refuse_unreadable(reader_);
    }
    unsigned int sheets = 0;
    if (freexl_get_info(xls_, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
        freexl_close(xls_);
        xls_ = nullptr;
        refuse(reader_, QStringLiteral("its sheets can't be listed."));
    }
    for (unsigned short i = 0; i < sheets && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        names_.append(freexl_get_worksheet_name(xls_, i, &name) == FREEXL_OK && name ? QString::fromUtf8(name)
                                                                                     : QString());
    }
}

XlsWorkbook::~XlsWorkbook()
{
    if (xls_)
        freexl_close(xls_);
}

SheetRows XlsWorkbook::read_sheet(int index)
{
    if (!biff8_)
        return read_legacy_sheet(index);
    if (index < 0 || index >= names_.size())
        refuse(reader_, QStringLiteral("its worksheet can't be read."));
    Biff8& b = *biff8_;
    const QString sheet_name = names_.at(index);
    const QDateTime epoch = serial_epoch(b.date1904);
    SheetRows rows;
    qint64 held = 0;
    qsizetype widest = 0;
    const auto where = [&](qint64 r) { return QStringLiteral("Row %1 of sheet %2").arg(r + 1).arg(sheet_name); };
    const auto place = [&](qint64 r, qint64 c, SheetCell cell) {
        if (cell.kind == CellKind::Empty)
            return;
        b.budget.take_cell(c);
        if (r >= rows.size()) {
            b.budget.take_room(r + 1 - rows.size());
            rows.resize(qsizetype(r + 1));
        }
        SheetRow& row = rows[qsizetype(r)];
        if (row.isEmpty())
            b.budget.take_row(++held);
        cell_at(row, c, b.budget) = std::move(cell);
        widest = std::max(widest, row.size());
    };
    const auto text_cell = [&](qint64 r, const QString& text) {
        import_limits::check_cell_text(text.size(), reader_.max_cell_chars, where(r), reader_.what);
        SheetCell cell;
        cell.kind = CellKind::Text;
        cell.text = text;
        return cell;
    };
    const auto number_cell = [&](double d, quint16 xf) {
        SheetCell cell;
        const DateParts parts = xf < b.xf_dates.size() ? b.xf_dates[xf] : DateParts::None;
        if (!std::isfinite(d)) {
            // Kept as text, so it is refused where it lands as an amount.
            cell.kind = CellKind::Text;
            cell.text = QString::number(d);
        } else if (parts == DateParts::None || d < 0 || d >= MAX_SERIAL_DAY) {
            cell.kind = CellKind::Number;
            cell.number = d;
        } else if (parts == DateParts::Time) {
            // A time of day alone is kept as the text it shows.
            cell.kind = CellKind::Text;
            cell.text = QTime(0, 0).addMSecs(int(std::llround((d - std::floor(d)) * 86400000.0) % 86400000))
                            .toString(QStringLiteral("HH:mm:ss"));
        } else {
            // A date without a time shows the day alone, whatever fraction it holds.
            const double serial = parts == DateParts::Date ? std::floor(d) : d;
            cell.kind = CellKind::DateTime;
            cell.number = serial;
            cell.when = epoch.addMSecs(qint64(std::llround(serial * 86400000.0)));
        }
        return cell;
    };

    qint64 at = b.sheet_at.at(index);
    quint16 id = 0, len = 0;
    if (!b.record(at, id, len) || id != BIFF_BOF)
        refuse_unreadable(reader_);
    // A formula's text result comes in the STRING record after it.
    qint64 text_row = -1, text_col = -1;
    int depth = 0;
    // A sheet whose last records are missing ends where the stream does.
    while (b.record(at, id, len)) {
        const char* body = b.stream.constData() + at + 4;
        qint64 next = at + 4 + len;
        if (id == BIFF_BOF) {
            ++depth;
        } else if (id == BIFF_EOF) {
            if (--depth == 0)
                break;
        } else if (depth == 1 && id == BIFF_STRING) {
            if (text_row >= 0) {
                BiffPieces in = b.pieces(at, next);
                bool too_long = false;
                const std::optional<QString> text = biff_text(in, false, reader_.max_cell_chars, &too_long);
                if (too_long)
                    import_limits::check_cell_text(reader_.max_cell_chars + 1, reader_.max_cell_chars,
                                                   where(text_row), reader_.what);
                if (text && !text->isEmpty())
                    place(text_row, text_col, text_cell(text_row, *text));
                text_row = -1;
            }
        } else if (depth == 1 && len >= 6) {
            const qint64 r = biff_u16(body), c = biff_u16(body + 2);
            const quint16 xf = biff_u16(body + 4);
            switch (id) {
            case BIFF_NUMBER:
                if (len >= 14)
                    place(r, c, number_cell(biff_double(body + 6), xf));
                break;
            case BIFF_RK:
                if (len >= 10)
                    place(r, c, number_cell(rk_value(biff_u32(body + 6)), xf));
                break;
            case BIFF_MULRK:
                for (qint64 k = 0; 4 + (k + 1) * 6 <= len - 2; ++k)
                    place(r, c + k, number_cell(rk_value(biff_u32(body + 6 + k * 6)), biff_u16(body + 4 + k * 6)));
                break;
            case BIFF_LABELSST:
                if (len >= 10) {
                    const quint32 i = biff_u32(body + 6);
                    if (b.too_long.contains(int(i)))
                        import_limits::check_cell_text(reader_.max_cell_chars + 1, reader_.max_cell_chars, where(r),
                                                       reader_.what);
                    if (i < quint32(b.shared.size()))
                        place(r, c, text_cell(r, b.shared.at(qsizetype(i))));
                }
                break;
            case BIFF_LABEL:
            case BIFF_RSTRING: {
                BiffPieces in = b.pieces(at, next);
                in.skip(6);
                bool too_long = false;
                const std::optional<QString> text = biff_text(in, false, reader_.max_cell_chars, &too_long);
                if (too_long)
                    import_limits::check_cell_text(reader_.max_cell_chars + 1, reader_.max_cell_chars, where(r),
                                                   reader_.what);
                if (text)
                    place(r, c, text_cell(r, *text));
                break;
            }
            case BIFF_BOOLERR:
                if (len >= 8) {
                    SheetCell cell;
                    if (body[7] == 0) {
                        cell.kind = CellKind::Logical;
                        cell.number = body[6] != 0 ? 1 : 0;
                    } else {
                        cell = text_cell(r, biff_error_text(quint8(body[6])));
                    }
                    place(r, c, std::move(cell));
                }
                break;
            case BIFF_FORMULA:
                if (len >= 14) {
                    // The result last computed: a number, or a marker saying what else.
                    text_row = -1;
                    if (biff_u16(body + 12) != 0xFFFF) {
                        place(r, c, number_cell(biff_double(body + 6), xf));
                    } else if (body[6] == 0) {
                        text_row = r;
                        text_col = c;
                    } else if (body[6] == 1) {
                        SheetCell cell;
                        cell.kind = CellKind::Logical;
                        cell.number = body[8] != 0 ? 1 : 0;
                        place(r, c, std::move(cell));
                    } else if (body[6] == 2) {
                        place(r, c, text_cell(r, biff_error_text(quint8(body[8]))));
                    }
                }
                break;
            default:
                break;
            }
        }
        at = next;
        b.tell(reader_, at);
    }
    b.tell(reader_, index + 1 == names_.size() ? b.stream.size() : at, true);
    // The legacy table is as wide as its widest row: that is what is held.
    import_limits::check_grid(rows.size(), widest, 0, reader_.what);
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

SheetRows XlsWorkbook::read_legacy_sheet(int index)
{
    unsigned int row_count = 0;
    unsigned short col_count = 0;
    if (index < 0 || index >= names_.size() || freexl_select_active_worksheet(xls_, (unsigned short)index) != FREEXL_OK
        || freexl_worksheet_dimensions(xls_, &row_count, &col_count) != FREEXL_OK)
        refuse(reader_, QStringLiteral("its worksheet can't be read."));
    import_limits::check_grid(row_count, col_count, 0, reader_.what);

    const QDateTime epoch = serial_epoch();
    SheetRows rows(static_cast<qsizetype>(row_count));
    for (unsigned int r = 0; r < row_count; ++r) {
        SheetRow& cells = rows[qsizetype(r)];
        for (unsigned short c = 0; c < col_count; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xls_, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL)
                continue;
            SheetCell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.kind = CellKind::Number;
                cell.number = double(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                if (std::isfinite(v.value.double_value)) {
                    cell.kind = CellKind::Number;
                    cell.number = v.value.double_value;
                } else {
                    // Kept as text, so it is refused where it lands as an amount.
                    cell.kind = CellKind::Text;
                    cell.text = QString::number(v.value.double_value);
                }
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.kind = CellKind::Text;
                cell.text = QString::fromUtf8(v.value.text_value);
                import_limits::check_cell_text(cell.text.size(), reader_.max_cell_chars,
                                               QStringLiteral("Row %1 of sheet %2").arg(r + 1).arg(names_.at(index)),
                                               reader_.what);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                // The library gives dates as text; the serial day is worked back from it.
                const QString stamp = QString::fromLatin1(v.value.text_value);
                QDateTime at = v.type == FREEXL_CELL_DATE
                                   ? QDateTime(QDate::fromString(stamp, Qt::ISODate), QTime(0, 0), Qt::UTC)
                                   : QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                at.setTimeSpec(Qt::UTC);
                cell.kind = CellKind::DateTime;
                cell.when = at;
                cell.number = double(epoch.msecsTo(at)) / 86400000.0;
                break;
            }
            case FREEXL_CELL_TIME:
                cell.kind = CellKind::Text;
                cell.text = QString::fromLatin1(v.value.text_value);
                break;
            default:
                continue;
            }
            if (cells.size() <= c)
                cells.resize(c + 1); // as wide as the row's last cell
            cells[c] = cell;
        }
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace formats
