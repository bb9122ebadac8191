#include "core/migration/strict_xml.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// "<what> (line L, column C)" for the byte at `at`.
QString strict_xml_where(const QByteArray& text, qsizetype at, const QString& what)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    const char* p = text.constData();
    const qsizetype line_start = [&] {
        for (qsizetype i = at; i > 0; --i)
            if (p[i - 1] == '\n')
                return i;
        return qsizetype(0);
    }();
    const qsizetype line = std::count(p, p + line_start, '\n') + 1;
    // Columns count characters, not bytes.
    qsizetype column = 1;
    for (qsizetype i = line_start; i < at; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            ++column;
    return QStringLiteral("%1 (line %2, column %3)").arg(what).arg(line).arg(column);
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

// Checks the UTF-8 text byte by byte for what pugixml lets through.
class StrictXmlScanner {
public:
    explicit StrictXmlScanner(const QByteArray& text) : text_(text), p_(text.constData()), n_(text.size()) {}

    void run()
    {
        qsizetype i = 0;
        while (i < n_) {
            const auto b = static_cast<unsigned char>(p_[i]);
            if (b == '<')
                i = markup(i);
            else if (b == '&' && depth_ == 0)
                fail(i, QStringLiteral("Text outside the root element"));
            else if (b == '&')
                i = reference(i);
            else if (b == ']' && at(i, "]]>"))
                fail(i, QStringLiteral("']]>' in text"));
            else if (depth_ == 0 && b != ' ' && b != '\t' && b != '\n' && b != '\r')
                fail(i, QStringLiteral("Text outside the root element"));
            else
                i = character(i);
        }
    }

private:
    bool at(qsizetype i, const char* s) const
    {
        const auto len = qsizetype(std::strlen(s));
        return i + len <= n_ && std::memcmp(p_ + i, s, size_t(len)) == 0;
    }

    [[noreturn]] void fail(qsizetype at, const QString& what) const { strict_xml_fail(text_, at, what); }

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
        if (i + len > n_)
            fail(i, QStringLiteral("Bytes that are not UTF-8 text"));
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
        if (i >= n_)
            fail(start, unterminated);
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
                strict_xml_where(text_, i, QStringLiteral("A document type declaration, which is not accepted")));
        if (at(i, "<!"))
            fail(i, QStringLiteral("Markup XML does not allow here"));
        if (at(i, "<?"))
            return until(i + 2, "?>", QStringLiteral("A processing instruction that does not end"), i) + 2;
        // A start or end tag: attribute values may hold references but no '<'.
        const bool end_tag = at(i, "</");
        if (!end_tag && depth_ == 0 && had_root_)
            fail(i, QStringLiteral("A second root element"));
        qsizetype j = i + 1;
        while (j < n_ && p_[j] != '>') {
            const char q = p_[j];
            if (q == '<')
                return j; // pugixml names the broken tag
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
        if (end_tag) {
            depth_ = std::max(0, depth_ - 1);
        } else if (j < n_ && p_[j - 1] != '/') {
            ++depth_;
            had_root_ = true;
        } else {
            had_root_ = true;
        }
        return std::min(j + 1, n_);
    }

    // A reference at i ('&'): one of the five predefined entities or a
    // character reference to a character XML allows.
    qsizetype reference(qsizetype i)
    {
        qsizetype j = i + 1;
        if (j < n_ && p_[j] == '#') {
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
            if (j == digits_from || j >= n_ || p_[j] != ';')
                fail(i, QStringLiteral("A character reference that is not well-formed"));
            if (value >= 0x1 && value < 0x20 && !strict_xml_char_allowed(value)) {
                dropped_.push_back({i, j + 1});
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
        if (j == i + 1 || j >= n_ || p_[j] != ';')
            fail(i, QStringLiteral("An '&' that does not begin a reference"));
        const QByteArray name(p_ + i + 1, j - i - 1);
        if (name != "lt" && name != "gt" && name != "amp" && name != "quot" && name != "apos")
            fail(i, QStringLiteral("A reference to the undeclared entity '%1'").arg(QString::fromLatin1(name)));
        return j + 1;
    }

public:
    // The control character references met, [from, to) in the text.
    const std::vector<std::pair<qsizetype, qsizetype>>& dropped() const { return dropped_; }

private:
    const QByteArray& text_;
    const char* p_;
    qsizetype n_;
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
void strict_xml_check_tree(const pugi::xml_document& doc, const QByteArray& text)
{
    strict_xml::for_each_at_any_depth(doc, nullptr, [&](pugi::xml_node n) {
        if (!n.first_attribute() || !n.first_attribute().next_attribute())
            return;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                if (std::strcmp(a.name(), b.name()) == 0)
                    strict_xml_fail(text, n.offset_debug(),
                                    QStringLiteral("The attribute %1 given twice").arg(QString::fromUtf8(a.name())));
    });
}

} // namespace

StrictXmlDocument::StrictXmlDocument(QByteArray bytes) : utf8_(strict_xml_to_utf8(std::move(bytes)))
{
    StrictXmlScanner scanner(utf8_);
    scanner.run();
    utf8_ = strict_xml_without(utf8_, scanner.dropped());
    // White space alone inside an element is its text; white space between
    // elements is not kept (it would double the tree of a large reply).
    const pugi::xml_parse_result res = doc_.load_buffer_inplace(
        utf8_.data(), size_t(utf8_.size()), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!res)
        strict_xml_fail(utf8_, res.offset, QString::fromUtf8(res.description()));
    strict_xml_check_tree(doc_, utf8_);
}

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
