#include "core/migration/strict_xml.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// XML's white space; a NUL byte counts with it, as it did when these were
// looked up in a C string. Asked once a byte of every tag name.
constexpr bool strict_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
constexpr bool strict_xml_name_end(char c) { return strict_xml_blank(c) || c == '/' || c == '>'; }

// Where the first byte of a stretch of the document stands.
struct StrictXmlPlace {
    qsizetype line = 1;
    qsizetype column = 1;

    // The place just past `n` bytes from here.
    StrictXmlPlace after(const char* p, qsizetype n) const
    {
        StrictXmlPlace out = *this;
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == '\n') {
                ++out.line;
                out.column = 1;
            } else if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) {
                ++out.column; // columns count characters, not bytes
            }
        }
        return out;
    }
};

// "<what> (line L, column C)" for the byte at `at` of a stretch that starts at `base`.
QString strict_xml_where(const char* p, qsizetype n, qsizetype at, const QString& what, StrictXmlPlace base = {})
{
    at = std::clamp<qsizetype>(at, 0, n);
    const StrictXmlPlace place = base.after(p, at);
    return QStringLiteral("%1 (line %2, column %3)").arg(what).arg(place.line).arg(place.column);
}

QString strict_xml_where(const QByteArray& text, qsizetype at, const QString& what)
{
    return strict_xml_where(text.constData(), text.size(), at, what);
}

[[noreturn]] void strict_xml_fail(const QByteArray& text, qsizetype at, const QString& what)
{
    throw StrictXmlError(strict_xml_where(text, at, what));
}

bool strict_xml_char_allowed(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

QString strict_xml_code_point(char32_t c) { return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper(); }

// Turns the document into UTF-8, as its byte-order mark or declaration says.
QByteArray strict_xml_to_utf8(QByteArray bytes)
{
    const auto starts = [&](const char* prefix, int n) { return bytes.size() >= n && std::memcmp(bytes.constData(), prefix, size_t(n)) == 0; };
    auto from_utf16 = [&](QStringConverter::Encoding enc, int skip) {
        QStringDecoder decode(enc, QStringConverter::Flag::Stateless);
        const QString s = decode(QByteArrayView(bytes).sliced(skip));
        if (decode.hasError() || (bytes.size() - skip) % 2 != 0)
            throw StrictXmlError(QStringLiteral("The document is not valid UTF-16."));
        return s.toUtf8();
    };
    if (starts("\xEF\xBB\xBF", 3))
        return bytes.remove(0, 3);
    if (starts("\xFF\xFE", 2))
        return from_utf16(QStringConverter::Utf16LE, 2);
    if (starts("\xFE\xFF", 2))
        return from_utf16(QStringConverter::Utf16BE, 2);
    if (starts("<\0?\0", 4))
        return from_utf16(QStringConverter::Utf16LE, 0);
    if (starts("\0<\0?", 4))
        return from_utf16(QStringConverter::Utf16BE, 0);
    if (!starts("<?xml", 5))
        return bytes;
    const qsizetype end = bytes.indexOf("?>");
    static const QRegularExpression encoding_re(QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    const QRegularExpressionMatch m =
        encoding_re.match(QString::fromLatin1(bytes.left(end < 0 ? std::min<qsizetype>(bytes.size(), 200) : end)));
    const QString name = m.hasMatch() ? m.captured(1).toLower() : QString();
    if (name.isEmpty() || name == QLatin1String("utf-8") || name == QLatin1String("utf8") || name == QLatin1String("us-ascii")
        || name == QLatin1String("ascii"))
        return bytes;
    if (name.startsWith(QLatin1String("utf-16")) || name.startsWith(QLatin1String("utf-32")))
        throw StrictXmlError(QStringLiteral("The document names the encoding %1 but its bytes are not in it.").arg(m.captured(1)));
    QStringDecoder decode(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decode.isValid())
        throw StrictXmlError(QStringLiteral("The character encoding %1 is not supported.").arg(m.captured(1)));
    const QString s = decode(bytes);
    if (decode.hasError())
        throw StrictXmlError(QStringLiteral("The document is not valid %1.").arg(m.captured(1)));
    return s.toUtf8();
}

// Checks the UTF-8 text byte by byte for what pugixml lets through. It
// reads a whole document, or one as it arrives: a stretch at a time, each
// construct (a character, a reference, a tag, a comment...) once it is
// whole, the rest left for the next stretch.
class StrictXmlScanner {
public:
    // What a reader of a document as it arrives is told of its tags, with
    // their places in the stretch.
    class Tags {
    public:
        virtual ~Tags() = default;
        // A start tag [from, to); `empty` for one that closes itself.
        virtual void start(qsizetype from, qsizetype to, QByteArrayView name, bool empty) = 0;
        // An end tag [from, to), its name at `name_at`.
        virtual void end(qsizetype from, qsizetype name_at, qsizetype to, QByteArrayView name) = 0;
        // A tag broken off by a '<' at `to`.
        virtual void broken(qsizetype from, qsizetype to) = 0;
    };

    // A whole document.
    explicit StrictXmlScanner(const QByteArray& text) { stretch(text.constData(), text.size(), true, {}); }
    // A document as it arrives; see stretch().
    explicit StrictXmlScanner(Tags* tags) : tags_(tags) {}

    // The text to read now: [p, p + n), the document's last when `last`,
    // its first byte at `base` and at `offset` bytes into the document.
    void stretch(const char* p, qsizetype n, bool last, StrictXmlPlace base, qsizetype offset = 0)
    {
        p_ = p;
        n_ = n;
        last_ = last;
        base_ = base;
        offset_ = offset;
    }

    // Reads the stretch from `i` on; returns where the first construct that
    // is not whole yet begins (the end, once the stretch is the last).
    qsizetype run(qsizetype i = 0)
    {
        while (i < n_) {
            const qsizetype from = i;
            try {
                i = construct(i);
            } catch (const NeedMore&) {
                return from;
            }
        }
        return n_;
    }

    bool had_root() const { return had_root_; }

    // The control character references met, [from, to) in the document.
    const std::vector<std::pair<qsizetype, qsizetype>>& dropped() const { return dropped_; }
    // Forgets those that end before `offset`.
    void forget_dropped_before(qsizetype offset)
    {
        dropped_.erase(std::remove_if(dropped_.begin(), dropped_.end(), [&](const auto& r) { return r.second <= offset; }),
                       dropped_.end());
    }

private:
    // Thrown where a construct runs past the stretch before the last.
    struct NeedMore {};

    [[noreturn]] void fail(qsizetype at, const QString& what) const
    {
        throw StrictXmlError(strict_xml_where(p_, n_, at, what, base_));
    }

    qsizetype construct(qsizetype i)
    {
        const auto b = static_cast<unsigned char>(p_[i]);
        if (b == '<')
            return markup(i);
        if (b == '&' && depth_ == 0)
            fail(i, QStringLiteral("Text outside the root element"));
        if (b == '&')
            return reference(i);
        if (b == ']' && at(i, "]]>"))
            fail(i, QStringLiteral("']]>' in text"));
        if (depth_ == 0 && b != ' ' && b != '\t' && b != '\n' && b != '\r')
            fail(i, QStringLiteral("Text outside the root element"));
        return character(i);
    }

    // Past the stretch: more is to come, unless this was the last.
    void past_end() const
    {
        if (!last_)
            throw NeedMore{};
    }

    bool at(qsizetype i, const char* s) const
    {
        const auto len = qsizetype(std::strlen(s));
        if (i + len > n_) {
            // What there is begins it: the rest may come.
            if (!last_ && std::memcmp(p_ + i, s, size_t(n_ - i)) == 0)
                throw NeedMore{};
            return false;
        }
        return std::memcmp(p_ + i, s, size_t(len)) == 0;
    }

    // One character at i, checked; returns where the next begins.
    qsizetype character(qsizetype i) const
    {
        const auto b = static_cast<unsigned char>(p_[i]);
        if (b < 0x80) {
            if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD)
                fail(i, QStringLiteral("A character XML does not allow (%1)").arg(strict_xml_code_point(b)));
            return i + 1;
        }
        int len = 0;
        char32_t c = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            c = b & 0x07;
        } else {
            fail(i, QStringLiteral("Bytes that are not UTF-8 text"));
        }
        if (i + len > n_) {
            past_end();
            fail(i, QStringLiteral("Bytes that are not UTF-8 text"));
        }
        for (int k = 1; k < len; ++k) {
            const auto cb = static_cast<unsigned char>(p_[i + k]);
            if ((cb & 0xC0) != 0x80)
                fail(i, QStringLiteral("Bytes that are not UTF-8 text"));
            c = (c << 6) | (cb & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            fail(i, QStringLiteral("Bytes that are not UTF-8 text"));
        if (!strict_xml_char_allowed(c))
            fail(i, QStringLiteral("A character XML does not allow (%1)").arg(strict_xml_code_point(c)));
        return i + len;
    }

    // Characters from i up to the terminator `end`; returns where it ends.
    qsizetype until(qsizetype i, const char* end, const QString& unterminated, qsizetype start) const
    {
        while (i < n_ && !at(i, end))
            i = character(i);
        if (i >= n_) {
            past_end();
            fail(start, unterminated);
        }
        return i;
    }

    qsizetype markup(qsizetype i)
    {
        if (at(i, "<!--")) {
            const qsizetype j = until(i + 4, "--", QStringLiteral("A comment that does not end"), i);
            if (!at(j, "-->"))
                fail(j, QStringLiteral("'--' inside a comment"));
            return j + 3;
        }
        if (at(i, "<![CDATA[")) {
            if (depth_ == 0)
                fail(i, QStringLiteral("Text outside the root element"));
            return until(i + 9, "]]>", QStringLiteral("A CDATA section that does not end"), i) + 3;
        }
        if (at(i, "<!DOCTYPE"))
            throw StrictXmlDocTypeError(
                strict_xml_where(p_, n_, i, QStringLiteral("A document type declaration, which is not accepted"), base_));
        if (at(i, "<!"))
            fail(i, QStringLiteral("Markup XML does not allow here"));
        if (at(i, "<?"))
            return until(i + 2, "?>", QStringLiteral("A processing instruction that does not end"), i) + 2;
        // A start or end tag: attribute values may hold references but no '<'.
        const bool end_tag = at(i, "</");
        if (!end_tag && depth_ == 0 && had_root_)
            fail(i, QStringLiteral("A second root element"));
        // The control character references of an unfinished tag are met
        // again when it is read whole.
        const size_t dropped_before = dropped_.size();
        try {
            qsizetype j = i + 1;
            while (j < n_ && p_[j] != '>') {
                const char q = p_[j];
                if (q == '<') {
                    if (tags_)
                        tags_->broken(i, j);
                    return j; // pugixml names the broken tag
                }
                if (q != '"' && q != '\'') {
                    j = character(j);
                    continue;
                }
                ++j;
                while (j < n_ && p_[j] != q) {
                    if (p_[j] == '<')
                        fail(j, QStringLiteral("'<' in an attribute value"));
                    j = p_[j] == '&' ? reference(j) : character(j);
                }
                if (j < n_)
                    ++j;
            }
            if (j >= n_)
                past_end();
            const bool empty = j < n_ && p_[j - 1] == '/';
            const qsizetype to = std::min(j + 1, n_);
            if (end_tag) {
                depth_ = std::max(0, depth_ - 1);
            } else {
                if (j < n_ && !empty)
                    ++depth_;
                had_root_ = true;
            }
            if (tags_)
                tell(i, to, end_tag, empty);
            return to;
        } catch (const NeedMore&) {
            dropped_.resize(dropped_before);
            throw;
        }
    }

    // A whole tag, to the reader of a document as it arrives.
    void tell(qsizetype from, qsizetype to, bool end_tag, bool empty)
    {
        const qsizetype name_at = from + (end_tag ? 2 : 1);
        qsizetype name_end = name_at;
        while (name_end < to && !strict_xml_name_end(p_[name_end]))
            ++name_end;
        const QByteArrayView name(p_ + name_at, name_end - name_at);
        if (end_tag)
            tags_->end(from, name_at, to, name);
        else
            tags_->start(from, to, name, empty);
    }

    // A reference at i ('&'): one of the five predefined entities or a
    // character reference to a character XML allows.
    qsizetype reference(qsizetype i)
    {
        qsizetype j = i + 1;
        if (j >= n_)
            past_end();
        if (j < n_ && p_[j] == '#') {
            if (j + 1 >= n_)
                past_end();
            const bool hex = j + 1 < n_ && p_[j + 1] == 'x';
            j += hex ? 2 : 1;
            const qsizetype digits_from = j;
            char32_t value = 0;
            while (j < n_ && j - digits_from < 9) {
                const char d = p_[j];
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0)
                    break;
                value = value * (hex ? 16 : 10) + char32_t(v);
                ++j;
            }
            if (j >= n_)
                past_end();
            if (j == digits_from || j >= n_ || p_[j] != ';')
                fail(i, QStringLiteral("A character reference that is not well-formed"));
            if (value >= 0x1 && value < 0x20 && !strict_xml_char_allowed(value)) {
                dropped_.push_back({offset_ + i, offset_ + j + 1});
                return j + 1;
            }
            if (!strict_xml_char_allowed(value))
                fail(i, QStringLiteral("A reference to a character XML does not allow (%1)")
                            .arg(QString::fromLatin1(p_ + i, j + 1 - i)));
            return j + 1;
        }
        const auto name_char = [](char c, bool first) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'
                || (!first && ((c >= '0' && c <= '9') || c == '.' || c == '-'));
        };
        while (j < n_ && j - i < 64 && name_char(p_[j], j == i + 1))
            ++j;
        if (j >= n_)
            past_end();
        if (j == i + 1 || j >= n_ || p_[j] != ';')
            fail(i, QStringLiteral("An '&' that does not begin a reference"));
        const QByteArray name(p_ + i + 1, j - i - 1);
        if (name != "lt" && name != "gt" && name != "amp" && name != "quot" && name != "apos")
            fail(i, QStringLiteral("A reference to the undeclared entity '%1'").arg(QString::fromLatin1(name)));
        return j + 1;
    }

    Tags* tags_ = nullptr;
    const char* p_ = nullptr;
    qsizetype n_ = 0;
    bool last_ = true;
    StrictXmlPlace base_;
    qsizetype offset_ = 0;
    int depth_ = 0; // open elements
    bool had_root_ = false;
    std::vector<std::pair<qsizetype, qsizetype>> dropped_;
};

// The text without the ranges given, in order.
QByteArray strict_xml_without(const QByteArray& text, const std::vector<std::pair<qsizetype, qsizetype>>& ranges)
{
    if (ranges.empty())
        return text;
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const auto& [start, end] : ranges) {
        out.append(text.constData() + from, start - from);
        from = end;
    }
    out.append(text.constData() + from, text.size() - from);
    return out;
}

// What pugixml accepts but XML does not, once the tree stands: an attribute
// given twice.
template <class Fail>
void strict_xml_check_tree(const pugi::xml_document& doc, Fail&& fail)
{
    strict_xml::for_each_at_any_depth(doc, nullptr, [&](pugi::xml_node n) {
        if (!n.first_attribute() || !n.first_attribute().next_attribute())
            return;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                if (std::strcmp(a.name(), b.name()) == 0)
                    fail(qsizetype(n.offset_debug()),
                         QStringLiteral("The attribute %1 given twice").arg(QString::fromUtf8(a.name())));
    });
}

// How every document of ours is parsed. White space alone inside an element
// is its text; white space between elements is not kept (it would double the
// tree of a large reply).
constexpr unsigned STRICT_XML_PARSE = pugi::parse_default | pugi::parse_ws_pcdata_single;

} // namespace

StrictXmlDocument::StrictXmlDocument(QByteArray bytes) : utf8_(strict_xml_to_utf8(std::move(bytes)))
{
    StrictXmlScanner scanner(utf8_);
    scanner.run();
    utf8_ = strict_xml_without(utf8_, scanner.dropped());
    const pugi::xml_parse_result res =
        doc_.load_buffer_inplace(utf8_.data(), size_t(utf8_.size()), STRICT_XML_PARSE, pugi::encoding_utf8);
    if (!res)
        strict_xml_fail(utf8_, res.offset, QString::fromUtf8(res.description()));
    strict_xml_check_tree(doc_, [&](qsizetype at, const QString& what) { strict_xml_fail(utf8_, at, what); });
}


// ------------------------------------------------------------- the stream

struct StrictXmlStream::State final : StrictXmlScanner::Tags {
    // Bytes read and held by no open piece are let go once there are this
    // many of them, or they are half of what is held.
    static constexpr qsizetype LET_GO_AT = 64 * 1024;
    // The longest start before the encoding must be known.
    static constexpr qsizetype DECLARATION_LOOK = 200;

    State(QByteArray t, Each e) : tag(std::move(t)), each(std::move(e)) {}

    QByteArray tag;
    Each each;
    StrictXmlScanner scanner{this};

    // The encoding, settled from the first bytes.
    bool settled = false;
    QByteArray head;
    std::optional<QStringDecoder> decoder; // none: the bytes are UTF-8 already
    QString encoding_shown;                // the name errors give
    bool utf16 = false;
    qint64 utf16_bytes = 0;

    // The UTF-8 text held: from `offset` bytes into the document, whose
    // first byte stands at `place`; read up to `scanned`.
    QByteArray text;
    qsizetype offset = 0;
    StrictXmlPlace place;
    qsizetype scanned = 0;

    std::vector<QByteArray> open; // names of the open elements
    qsizetype piece_from = -1;    // in `text`, while a piece is open
    size_t piece_depth = 0;
    QByteArray root;

    [[noreturn]] void fail(qsizetype at, const QString& what) const
    {
        throw StrictXmlError(strict_xml_where(text.constData(), text.size(), at, what, place));
    }

    // The held text [from, to) without the control character references.
    QByteArray without_dropped(qsizetype from, qsizetype to) const
    {
        std::vector<std::pair<qsizetype, qsizetype>> inside;
        for (const auto& [a, b] : scanner.dropped())
            if (a >= offset + from && b <= offset + to)
                inside.push_back({a - offset - from, b - offset - from});
        return strict_xml_without(text.mid(from, to - from), inside);
    }

    // Text that begins at `from`, read in place as a document of its own:
    // the tree points into `bytes`.
    void parse(qsizetype from, QByteArray& bytes, pugi::xml_document& doc) const
    {
        const pugi::xml_parse_result res =
            doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), STRICT_XML_PARSE, pugi::encoding_utf8);
        if (!res)
            fail(from + qsizetype(res.offset), QString::fromUtf8(res.description()));
        strict_xml_check_tree(doc, [&](qsizetype at, const QString& what) { fail(from + at, what); });
    }

    // A tag outside the pieces, read by itself as the whole document's tree
    // would read it.
    void check_tag(qsizetype from, qsizetype to, bool empty) const
    {
        QByteArray bytes = without_dropped(from, to);
        if (!empty && bytes.endsWith('>'))
            bytes.insert(bytes.size() - 1, '/');
        pugi::xml_document doc;
        parse(from, bytes, doc);
    }

    void piece(qsizetype from, qsizetype to) const
    {
        pugi::xml_document doc;
        QByteArray bytes = without_dropped(from, to);
        parse(from, bytes, doc);
        each(doc.document_element());
    }

    void start(qsizetype from, qsizetype to, QByteArrayView name, bool empty) override
    {
        if (open.empty() && root.isNull())
            root = name.toByteArray();
        if (piece_from < 0 && name == QByteArrayView(tag)) {
            if (empty) {
                piece(from, to);
                return;
            }
            piece_from = from;
            piece_depth = open.size();
        } else if (piece_from < 0) {
            check_tag(from, to, empty);
        }
        if (!empty)
            open.push_back(name.toByteArray());
    }

    void end(qsizetype from, qsizetype name_at, qsizetype to, QByteArrayView name) override
    {
        if (open.empty() || QByteArrayView(open.back()) != name)
            fail(name_at, QStringLiteral("Start-end tags mismatch"));
        if (piece_from < 0) {
            for (qsizetype k = name_at + name.size(); k + 1 < to; ++k)
                if (!strict_xml_blank(text[k]))
                    fail(k, QStringLiteral("Error parsing end element tag"));
            if (to <= from || text[to - 1] != '>')
                fail(to, QStringLiteral("Error parsing end element tag"));
        }
        open.pop_back();
        if (piece_from >= 0 && open.size() == piece_depth) {
            const qsizetype began = std::exchange(piece_from, -1);
            piece(began, to);
        }
    }

    void broken(qsizetype from, qsizetype to) override
    {
        if (piece_from < 0)
            check_tag(from, to, true);
    }

    // The encoding from the first bytes, as StrictXmlDocument settles it;
    // false while too few have come.
    bool settle(bool last)
    {
        const auto starts = [&](const char* prefix, int n) {
            return head.size() >= n && std::memcmp(head.constData(), prefix, size_t(n)) == 0;
        };
        const auto could_be = [&](const char* prefix, int n) {
            return head.size() < n && std::memcmp(head.constData(), prefix, size_t(head.size())) == 0;
        };
        if (!last
            && (could_be("\xEF\xBB\xBF", 3) || could_be("\xFF\xFE", 2) || could_be("\xFE\xFF", 2) || could_be("<\0?\0", 4)
                || could_be("\0<\0?", 4) || could_be("<?xml", 5)))
            return false;
        const auto from_utf16 = [&](QStringConverter::Encoding enc, int skip) {
            decoder.emplace(enc);
            encoding_shown = QStringLiteral("UTF-16");
            utf16 = true;
            head.remove(0, skip);
        };
        if (starts("\xEF\xBB\xBF", 3)) {
            head.remove(0, 3);
        } else if (starts("\xFF\xFE", 2)) {
            from_utf16(QStringConverter::Utf16LE, 2);
        } else if (starts("\xFE\xFF", 2)) {
            from_utf16(QStringConverter::Utf16BE, 2);
        } else if (starts("<\0?\0", 4)) {
            from_utf16(QStringConverter::Utf16LE, 0);
        } else if (starts("\0<\0?", 4)) {
            from_utf16(QStringConverter::Utf16BE, 0);
        } else if (starts("<?xml", 5)) {
            const qsizetype end = head.indexOf("?>");
            if (end < 0 && head.size() < DECLARATION_LOOK && !last)
                return false;
            static const QRegularExpression encoding_re(
                QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
            const QRegularExpressionMatch m = encoding_re.match(
                QString::fromLatin1(head.left(end < 0 ? std::min<qsizetype>(head.size(), DECLARATION_LOOK) : end)));
            const QString name = m.hasMatch() ? m.captured(1).toLower() : QString();
            if (!(name.isEmpty() || name == QLatin1String("utf-8") || name == QLatin1String("utf8")
                  || name == QLatin1String("us-ascii") || name == QLatin1String("ascii"))) {
                if (name.startsWith(QLatin1String("utf-16")) || name.startsWith(QLatin1String("utf-32")))
                    throw StrictXmlError(
                        QStringLiteral("The document names the encoding %1 but its bytes are not in it.").arg(m.captured(1)));
                decoder.emplace(name.toLatin1().constData());
                if (!decoder->isValid())
                    throw StrictXmlError(QStringLiteral("The character encoding %1 is not supported.").arg(m.captured(1)));
                encoding_shown = m.captured(1);
            }
        }
        settled = true;
        const QByteArray first = std::exchange(head, {});
        take(first);
        return true;
    }

    // Bytes in the document's encoding, turned into UTF-8 and held.
    void take(QByteArrayView bytes)
    {
        if (!decoder) {
            text.append(bytes.data(), bytes.size());
            return;
        }
        utf16_bytes += bytes.size();
        const QString part = (*decoder)(bytes);
        if (decoder->hasError())
            throw StrictXmlError(QStringLiteral("The document is not valid %1.").arg(encoding_shown));
        text += part.toUtf8();
    }

    void read(bool last)
    {
        scanner.stretch(text.constData(), text.size(), last, place, offset);
        scanned = scanner.run(scanned);
        // What is read, and no open piece holds, is let go.
        const qsizetype keep_from = piece_from >= 0 ? piece_from : scanned;
        if (keep_from > 0 && (keep_from >= LET_GO_AT || keep_from * 2 >= text.size())) {
            place = place.after(text.constData(), keep_from);
            offset += keep_from;
            text.remove(0, keep_from);
            scanned -= keep_from;
            if (piece_from >= 0)
                piece_from -= keep_from;
            scanner.forget_dropped_before(offset);
        }
    }
};

StrictXmlStream::StrictXmlStream(QByteArray tag, Each each) : d_(std::make_unique<State>(std::move(tag), std::move(each)))
{
}

StrictXmlStream::~StrictXmlStream() = default;

void StrictXmlStream::feed(QByteArrayView bytes)
{
    if (!d_->settled) {
        d_->head.append(bytes.data(), bytes.size());
        if (!d_->settle(false))
            return;
    } else {
        d_->take(bytes);
    }
    d_->read(false);
}

void StrictXmlStream::finish()
{
    if (!d_->settled)
        d_->settle(true);
    if (d_->utf16 && d_->utf16_bytes % 2 != 0)
        throw StrictXmlError(QStringLiteral("The document is not valid UTF-16."));
    d_->read(true);
    if (!d_->scanner.had_root())
        d_->fail(d_->text.size(), QStringLiteral("No document element found"));
    if (!d_->open.empty())
        d_->fail(d_->text.size(), QStringLiteral("Start-end tags mismatch"));
}

QByteArray StrictXmlStream::root_name() const { return d_->root; }

namespace strict_xml {

bool has_text(pugi::xml_node el)
{
    const pugi::xml_node c = el.first_child();
    return c && (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata);
}

QString text_of(pugi::xml_node el)
{
    QByteArray out;
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            break;
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    }
    return QString::fromUtf8(out);
}

namespace {

pugi::xml_node strict_xml_child_path(pugi::xml_node el, const QList<QByteArray>& steps, qsizetype k)
{
    for (pugi::xml_node c = el.child(steps[k].constData()); c; c = c.next_sibling(steps[k].constData())) {
        if (k + 1 == steps.size())
            return c;
        if (pugi::xml_node found = strict_xml_child_path(c, steps, k + 1))
            return found;
    }
    return {};
}

} // namespace

pugi::xml_node find_first(pugi::xml_node el, const char* path)
{
    if (!el)
        return {};
    QByteArray p(path);
    const bool anywhere = p.startsWith(".//");
    if (anywhere)
        p = p.mid(3);
    const QList<QByteArray> steps = p.split('/');
    if (!anywhere)
        return strict_xml_child_path(el, steps, 0);
    pugi::xml_node found;
    const QList<QByteArray> rest = steps.mid(1);
    walk_elements(el, steps.first().constData(), [&](pugi::xml_node n) {
        found = rest.isEmpty() ? n : strict_xml_child_path(n, rest, 0);
        return !found;
    });
    return found;
}

} // namespace strict_xml
