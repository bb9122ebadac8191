/*
 * Turns an HTML page into one sheet of text cells per table. The bytes are decoded first, then
 * HtmlPageReader scans the text once and sends tags, character references and plain text to the
 * innermost open table. Open tables form a stack, so a nested table is read as a table of its own
 * and the outer cell goes on after it. Missing end tags are tolerated, since opening a row or cell
 * closes the one before and the end of the page closes the rest.
 */
#include "core/formats/html_table_reader.h"

#include "core/platform/import_limits.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace formats {
namespace {

// The no-break space is left out on purpose of collapsing: text() writes each one as a space
// instead of merging the run.
bool html_blank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// HTML's own named references that bank pages use; any other is kept as written.
const QHash<QString, char16_t>& html_named_references()
{
    // Keys stand without '&' and ';', and case counts: "&NBSP;" is not found and stays as written.
    static const QHash<QString, char16_t> names{
        {"amp", u'&'},       {"lt", u'<'},        {"gt", u'>'},        {"quot", u'"'},      {"apos", u'\''},
        {"nbsp", 0x00A0},    {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},   {"rsquo", 0x2019},
        {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"hellip", 0x2026},  {"bull", 0x2022},    {"middot", 0x00B7},
        {"copy", 0x00A9},    {"reg", 0x00AE},     {"trade", 0x2122},   {"euro", 0x20AC},    {"pound", 0x00A3},
        {"yen", 0x00A5},     {"cent", 0x00A2},    {"sect", 0x00A7},    {"deg", 0x00B0},     {"plusmn", 0x00B1},
        {"times", 0x00D7},   {"divide", 0x00F7},  {"laquo", 0x00AB},   {"raquo", 0x00BB},   {"shy", 0x00AD},
    };
    return names;
}

// A character reference at `at` ('&'): what it stands for and where the text
// goes on; none when it is not one (the '&' is then text).
struct HtmlReference {
    // A string, not one QChar, because a code above U+FFFF takes two UTF-16 units.
    QString text;
    qsizetype end = 0;
};

std::optional<HtmlReference> html_reference(const QString& s, qsizetype at)
{
    const qsizetype semi = s.indexOf(u';', at + 1);
    // A far semicolon belongs to the text, not to a reference. In "A & B; C" it is near enough,
    // but " B" is no known name, so the '&' stays text.
    if (semi < 0 || semi - at > 12)
        return std::nullopt;
    const QStringView body = QStringView(s).sliced(at + 1, semi - at - 1);
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        bool ok = false;
        // "&#x20AC;" is read in base 16 as 8364, the euro sign. With no digits, as in "&#;", the
        // conversion fails and the '&' stays text.
        const uint code = body.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok)
            return std::nullopt;
        QString text;
        // The code is taken as a Windows-1252 byte: "&#150;" is 0x96, an en dash, not a control
        // character.
        if (code >= 0x80 && code <= 0x9F)
            text = decode_windows_1252(QByteArray(1, char(code))); // as browsers read these
        else if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            text = QChar(QChar::ReplacementCharacter);
        else
            text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        return HtmlReference{text, semi + 1};
    }
    const auto it = html_named_references().constFind(body.toString());
    if (it == html_named_references().constEnd())
        return std::nullopt;
    return HtmlReference{QString(QChar(*it)), semi + 1};
}

// One table as it is read: its rows so far and the row and cell open in it.
struct HtmlTableState {
    // Fixed when the table opens, so an outer table comes before those nested in it although it
    // closes later.
    int slot = 0; // its place among the page's tables
    SheetRows rows;
    SheetRow row;
    bool in_row = false;
    bool in_cell = false;
    QString cell;
    // Blanks seen but not yet written; they become one space once more text follows in the same
    // line.
    bool pending_blank = false;
    // The next grid column to fill, while cell_col is where the open cell began.
    int col = 0;
    int cell_col = 0;
    int cell_span = 1;
    int cell_rows = 1;
    std::vector<int> covered;   // rows below still covered by a cell above, per column
    std::vector<bool> skipping; // columns this row leaves to a cell above
};

class HtmlPageReader {
public:
    explicit HtmlPageReader(const ReadFor& reader) : reader_(reader), budget_(reader.what, QStringLiteral("page"), reader.max_cell_chars) {}

    QVector<SheetRows> read(const QString& s)
    {
        // Just a pointer to the caller's string, which must live until read returns.
        s_ = &s;
        qsizetype i = 0;
        const qsizetype n = s.size();
        while (i < n) {
            const QChar c = s[i];
            if (c == u'<') {
                // Each branch of markup returns a position beyond i, so the scan always moves on.
                i = markup(i);
            } else if (c == u'&') {
                if (const std::optional<HtmlReference> ref = html_reference(s, i)) {
                    text(ref->text);
                    i = ref->end;
                } else {
                    text(QStringView(s).sliced(i, 1));
                    ++i;
                }
            } else {
                qsizetype j = i + 1;
                while (j < n && s[j] != u'<' && s[j] != u'&')
                    ++j;
                text(QStringView(s).sliced(i, j - i));
                i = j;
            }
        }
        // Tables the page never closed still deliver their rows, innermost first.
        while (!open_.empty())
            close_table();
        return std::move(done_);
    }

private:
    // Markup at i ('<'); returns where the text goes on.
    qsizetype markup(qsizetype i)
    {
        const QString& s = *s_;
        const qsizetype n = s.size();
        if (QStringView(s).sliced(i).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = s.indexOf(QLatin1String("-->"), i + 4);
            return end < 0 ? n : end + 3;
        }
        if (i + 1 < n && (s[i + 1] == u'!' || s[i + 1] == u'?')) {
            const qsizetype end = s.indexOf(u'>', i);
            return end < 0 ? n : end + 1;
        }
        const bool closing = i + 1 < n && s[i + 1] == u'/';
        qsizetype j = i + (closing ? 2 : 1);
        const qsizetype name_from = j;
        while (j < n && (s[j].isLetterOrNumber()))
            ++j;
        // The '<' in "a < b" has no name after it and is kept as text.
        if (j == name_from) {
            text(QStringView(s).sliced(i, 1)); // a '<' that begins no tag
            return i + 1;
        }
        const QString name = s.sliced(name_from, j - name_from).toLower();
        // Attributes up to the tag's end; a quoted value may hold '>'.
        const qsizetype attrs_from = j;
        QChar quote;
        // Stops at a '>' outside quotes or at the end of the page: in <td title="a>b" colspan=2>
        // the first '>' is part of the value.
        while (j < n && (quote.isNull() ? s[j] != u'>' : true)) {
            if (!quote.isNull()) {
                if (s[j] == quote)
                    quote = QChar();
            } else if (s[j] == u'"' || s[j] == u'\'') {
                quote = s[j];
            }
            ++j;
        }
        const QStringView attrs = QStringView(s).sliced(attrs_from, j - attrs_from);
        const qsizetype after = std::min(j + 1, n);
        if (closing)
            end_tag(name);
        else
            start_tag(name, attrs);
        if (!closing && (name == u"script" || name == u"style" || name == u"title" || name == u"textarea")) {
            // Their content is not the page's text.
            const qsizetype end = s.indexOf(QString(QStringLiteral("</") + name), after, Qt::CaseInsensitive);
            // Goes on at the closing tag itself, which is then read as an ordinary end tag.
            return end < 0 ? n : end;
        }
        return after;
    }

    static int span_of(QStringView attrs, const char* which, int most)
    {
        // The name must follow a blank or the start, so data-colspan does not match. Nine digits
        // at most fit an int.
        static const QRegularExpression colspan(QStringLiteral(R"((?:^|\s)colspan\s*=\s*["']?\s*(\d{1,9}))"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression rowspan(QStringLiteral(R"((?:^|\s)rowspan\s*=\s*["']?\s*(\d{1,9}))"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = (qstrcmp(which, "colspan") == 0 ? colspan : rowspan).match(attrs.toString());
        // Zero becomes 1 and a huge value becomes `most`, so a span is at least one column or row
        // and bounded.
        return m.hasMatch() ? std::clamp(m.capturedView(1).toInt(), 1, most) : 1;
    }

    void start_tag(const QString& name, QStringView attrs)
    {
        if (name == u"table") {
            // Charged per table, so a page of many empty tables uses up the budget too.
            budget_.take_room(1);
            HtmlTableState t;
            t.slot = int(done_.size());
            done_.append(SheetRows());
            // May move the stack's elements, so no reference to an open table may be kept across
            // it.
            open_.push_back(std::move(t));
            return;
        }
        if (open_.empty())
            return;
        HtmlTableState& t = open_.back();
        if (name == u"tr") {
            // A row without its end tag ends where the next begins; with no row open this does
            // nothing.
            close_row(t);
            open_row(t);
        } else if (name == u"td" || name == u"th") {
            // A cell outside a row opens one itself, so pages that leave out the row tag keep
            // their cells.
            if (!t.in_row)
                open_row(t);
            close_cell(t);
            // Columns held by a rowspan above are passed over, so this cell lands under its own
            // heading.
            while (t.col < int(t.skipping.size()) && t.skipping[size_t(t.col)])
                ++t.col;
            t.in_cell = true;
            t.cell.clear();
            t.pending_blank = false;
            t.cell_col = t.col;
            t.cell_span = span_of(attrs, "colspan", import_limits::MAX_COLUMNS);
            t.cell_rows = span_of(attrs, "rowspan", import_limits::MAX_ROWS);
        } else if (name == u"br") {
            line_break(t);
        }
    }

    void end_tag(const QString& name)
    {
        if (open_.empty())
            return;
        HtmlTableState& t = open_.back();
        if (name == u"table")
            close_table();
        else if (name == u"tr")
            close_row(t);
        else if (name == u"td" || name == u"th")
            close_cell(t);
        else if (name == u"p" || name == u"div" || name == u"li")
            line_break(t);
    }

    void line_break(HtmlTableState& t)
    {
        // Breaks in a row count once and none opens a cell: "A<br><br>B" gives A and B on two
        // lines. One left at the end is trimmed when the cell closes.
        if (t.in_cell && !t.cell.isEmpty() && !t.cell.endsWith(u'\n'))
            t.cell += u'\n';
        // A blank before the break must not turn into a space at the start of the next line.
        t.pending_blank = false;
    }

    void text(QStringView part)
    {
        // Text between cells, such as the indentation of the markup, is dropped.
        if (open_.empty() || !open_.back().in_cell)
            return;
        HtmlTableState& t = open_.back();
        // A cell's text arrives in pieces, and the pending blank carries over between them: "A
        // &amp; B" comes as "A ", "&" and " B" and gives "A & B".
        for (const QChar c : part) {
            if (html_blank(c)) {
                t.pending_blank = true;
                continue;
            }
            if (t.pending_blank && !t.cell.isEmpty() && !t.cell.endsWith(u'\n'))
                t.cell += u' ';
            t.pending_blank = false;
            t.cell += c == QChar(0x00A0) ? QChar(u' ') : c;
        }
        if (t.cell.size() > reader_.max_cell_chars)
            budget_.take_text(t.cell.size(), QStringLiteral("Row %1 of table %2").arg(t.rows.size() + 1).arg(t.slot + 1));
    }

    void open_row(HtmlTableState& t)
    {
        t.in_row = true;
        t.row.clear();
        t.col = 0;
        // A cell above that spans this row keeps its columns.
        t.skipping.assign(t.covered.size(), false);
        // Each new row uses up one of the rows a cell above still covers. A rowspan of 3 leaves 2:
        // the next two rows skip the column and the third has it free.
        for (size_t k = 0; k < t.covered.size(); ++k)
            if (t.covered[k] > 0) {
                t.skipping[k] = true;
                --t.covered[k];
            }
    }

    void close_cell(HtmlTableState& t)
    {
        if (!t.in_cell)
            return;
        t.in_cell = false;
        // Also removes spaces made from no-break spaces, so a cell holding just &nbsp; counts as
        // empty.
        const QString value = t.cell.trimmed();
        budget_.take_cell(t.cell_col, QStringLiteral("Row %1 of table %2").arg(t.rows.size() + 1).arg(t.slot + 1));
        // An empty cell is not stored but still takes its columns below. The text of a spanning
        // cell stands in its first column alone.
        if (!value.isEmpty()) {
            SheetCell& cell = cell_at(t.row, t.cell_col, budget_);
            cell.kind = CellKind::Text;
            cell.text = value;
        }
        const size_t end = size_t(t.cell_col) + size_t(t.cell_span);
        if (t.covered.size() < end)
            t.covered.resize(end, 0);
        // The larger count wins, so a wide cell running over a column held from above does not
        // shorten that hold.
        for (size_t k = size_t(t.cell_col); k < end; ++k)
            t.covered[k] = std::max(t.covered[k], t.cell_rows - 1);
        t.col = int(end);
    }

    void close_row(HtmlTableState& t)
    {
        // Before the row is stored, or a cell without its end tag would be lost.
        close_cell(t);
        if (!t.in_row)
            return;
        t.in_row = false;
        budget_.take_row(t.rows.size() + 1);
        budget_.take_room(1);
        t.rows.append(std::move(t.row));
        t.row.clear();
    }

    void close_table()
    {
        HtmlTableState& t = open_.back();
        close_row(t);
        SheetRows rows = std::move(t.rows);
        // Only blank rows at the end go; those above keep their place, so later rows keep their
        // numbers.
        while (!rows.isEmpty() && rows.last().isEmpty())
            rows.removeLast();
        done_[t.slot] = std::move(rows);
        // Last, because t refers to the element removed here.
        open_.pop_back();
    }

    const ReadFor& reader_;
    import_limits::SheetBudget budget_;
    const QString* s_ = nullptr;
    std::vector<HtmlTableState> open_;
    QVector<SheetRows> done_;
};

} // namespace

// Picks the encoding by the strongest sign first: a byte order mark, then the charset named in a
// meta tag, then valid UTF-8, and Windows-1252 when that fails.
QString decode_html_page(const QByteArray& bytes)
{
    const bool little = bytes.startsWith("\xFF\xFE");
    if (little || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decode(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decode(QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decode_utf8_or_latin1(bytes.mid(3));
    static const QRegularExpression charset(QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?\s*([A-Za-z0-9._:-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 gives one character per byte, so the tag can be searched for before the encoding is
    // known. Only the first 4096 bytes are looked at.
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(bytes.left(4096)));
    const QString named = m.hasMatch() ? m.captured(1).toLower() : QString();
    // A page that claims UTF-8 is not taken at its word; it goes to the UTF-8 attempt below, which
    // has a fallback.
    if (!named.isEmpty() && named != u"utf-8" && named != u"utf8") {
        QStringDecoder decode(named.toLatin1().constData(), QStringDecoder::Flag::Stateless);
        // An unknown charset, or one the bytes do not fit, is ignored and the guesses below
        // decide.
        if (decode.isValid()) {
            QString text = decode(bytes);
            if (!decode.hasError())
                return text;
        }
    }
    std::optional<QString> utf8 = decode_utf8(bytes);
    return utf8 ? *utf8 : decode_windows_1252(bytes);
}

HtmlWorkbook::HtmlWorkbook(const QString& path, const ReadFor& reader)
{
    const QString page = decode_html_page(read_capped_file(path, reader, import_limits::MAX_FILE_BYTES));
    tables_ = HtmlPageReader(reader).read(page);
    // Numbered from 1 in order of opening, the same numbers the reader's refusals use.
    for (qsizetype i = 0; i < tables_.size(); ++i)
        names_.append(QStringLiteral("Table %1").arg(i + 1));
}

} // namespace formats
