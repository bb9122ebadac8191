#include "core/formats/pdf_contents.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace formats {
namespace {

// What a byte is to the library's reading of contents: white space, a
// delimiter, or a regular byte (of a name, a number, an operator), some of
// them those numbers are made of.
enum ContentByte : uint8_t { WHITE = 1, DELIMITER = 2, REGULAR = 4, NUMERIC = 8 };

constexpr std::array<uint8_t, 256> content_bytes()
{
    std::array<uint8_t, 256> kind{};
    for (auto& k : kind)
        k = REGULAR;
    for (const unsigned char c : {0, 9, 10, 12, 13, 32})
        kind[c] = WHITE;
    for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        kind[c] = DELIMITER;
    for (const unsigned char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '+', '-'})
        kind[c] = REGULAR | NUMERIC;
    return kind;
}
constexpr std::array<uint8_t, 256> CONTENT_BYTE = content_bytes();

uint8_t byte_kind(unsigned char c) { return CONTENT_BYTE[c]; }

// What the repeated settings are told apart by: the parts of the state an
// operator sets, and those it reads.
enum Setting : uint8_t {
    LINE_WIDTH,
    LINE_CAP,
    LINE_JOIN,
    DASH,
    MITER,
    STROKE_SPACE,
    STROKE_COLOUR,
    FILL_SPACE,
    FILL_COLOUR,
    NAMED_STATE,
    SETTINGS
};

struct ContentOperator {
    uint16_t sets = 0;  // bits of Setting
    uint16_t reads = 0;
};

constexpr uint16_t setting_bit(Setting s) { return uint16_t(1u << s); }

enum class OperatorKind { SETTING, STATE, SAVE, RESTORE, NEUTRAL, UNKNOWN, REFUSED };

// Two bytes as one number, for switching on short operators.
constexpr uint32_t pair_of(char a, char b) { return uint32_t(uint8_t(a)) << 8 | uint8_t(b); }
constexpr uint32_t triple_of(char a, char b, char c) { return pair_of(a, b) << 8 | uint8_t(c); }

OperatorKind kind_of(QByteArrayView op, ContentOperator& setting)
{
    const auto sets = [&](uint16_t s, uint16_t r = 0) {
        setting = {s, r};
        return OperatorKind::SETTING;
    };
    const uint16_t stroke = setting_bit(STROKE_SPACE) | setting_bit(STROKE_COLOUR);
    const uint16_t fill = setting_bit(FILL_SPACE) | setting_bit(FILL_COLOUR);
    switch (op.size()) {
    case 1:
        switch (op[0]) {
        case 'q': return OperatorKind::SAVE;
        case 'Q': return OperatorKind::RESTORE;
        case 'w': return sets(setting_bit(LINE_WIDTH));
        case 'J': return sets(setting_bit(LINE_CAP));
        case 'j': return sets(setting_bit(LINE_JOIN));
        case 'd': return sets(setting_bit(DASH));
        case 'M': return sets(setting_bit(MITER));
        case 'G':
        case 'K': return sets(stroke);
        case 'g':
        case 'k': return sets(fill);
        // Text, paths, painting, clips: they set none of the settings.
        case '\'':
        case '"':
        case 'm':
        case 'l':
        case 'c':
        case 'v':
        case 'y':
        case 'h':
        case 'S':
        case 's':
        case 'f':
        case 'F':
        case 'B':
        case 'b':
        case 'n':
        case 'W': return OperatorKind::NEUTRAL;
        default: return OperatorKind::UNKNOWN;
        }
    case 2:
        switch (pair_of(op[0], op[1])) {
        case pair_of('C', 'S'):
        case pair_of('R', 'G'): return sets(stroke);
        case pair_of('c', 's'):
        case pair_of('r', 'g'): return sets(fill);
        case pair_of('S', 'C'): return sets(setting_bit(STROKE_COLOUR), setting_bit(STROKE_SPACE));
        case pair_of('s', 'c'): return sets(setting_bit(FILL_COLOUR), setting_bit(FILL_SPACE));
        case pair_of('g', 's'): return OperatorKind::STATE;
        case pair_of('B', 'I'):
        case pair_of('I', 'D'):
        case pair_of('E', 'I'): return OperatorKind::REFUSED;
        // Text, paths, painting, clips, the matrix, marked content.
        case pair_of('B', 'T'):
        case pair_of('E', 'T'):
        case pair_of('T', 'f'):
        case pair_of('T', 'm'):
        case pair_of('T', 'd'):
        case pair_of('T', 'D'):
        case pair_of('T', '*'):
        case pair_of('T', 'j'):
        case pair_of('T', 'J'):
        case pair_of('T', 'c'):
        case pair_of('T', 'w'):
        case pair_of('T', 'z'):
        case pair_of('T', 'L'):
        case pair_of('T', 's'):
        case pair_of('T', 'r'):
        case pair_of('r', 'e'):
        case pair_of('f', '*'):
        case pair_of('B', '*'):
        case pair_of('b', '*'):
        case pair_of('W', '*'):
        case pair_of('c', 'm'):
        case pair_of('B', 'X'):
        case pair_of('E', 'X'):
        case pair_of('M', 'P'):
        case pair_of('D', 'P'): return OperatorKind::NEUTRAL;
        default: return OperatorKind::UNKNOWN;
        }
    case 3:
        switch (triple_of(op[0], op[1], op[2])) {
        case triple_of('S', 'C', 'N'): return sets(setting_bit(STROKE_COLOUR), setting_bit(STROKE_SPACE));
        case triple_of('s', 'c', 'n'): return sets(setting_bit(FILL_COLOUR), setting_bit(FILL_SPACE));
        case triple_of('B', 'M', 'C'):
        case triple_of('B', 'D', 'C'):
        case triple_of('E', 'M', 'C'): return OperatorKind::NEUTRAL;
        default: return OperatorKind::UNKNOWN;
        }
    default: return OperatorKind::UNKNOWN;
    }
}

// Whether a token that is no number stands for an object, not an operator.
bool keyword_object(QByteArrayView t)
{
    const auto is = [&](const char* word, qsizetype n) { return t.size() == n && std::memcmp(t.data(), word, size_t(n)) == 0; };
    return is("true", 4) || is("false", 5) || is("null", 4);
}

// The settings in force, each as the run of the operator that last set it
// (0: not known), with those of the saved states.
class SettingsInForce {
public:
    using Runs = std::array<uint32_t, SETTINGS>;

    // Whether running the operator again would change nothing: the run that
    // set what it sets was of the same operator and operands, and nothing it
    // reads was set after it.
    bool repeats(const ContentOperator& op, const std::string& text) const
    {
        const uint32_t run = now_[size_t(__builtin_ctz(op.sets))];
        if (run == 0 || texts_[run] != text)
            return false;
        for (unsigned rest = op.sets; rest; rest &= rest - 1)
            if (now_[size_t(__builtin_ctz(rest))] != run)
                return false;
        for (unsigned read = op.reads; read; read &= read - 1)
            if (now_[size_t(__builtin_ctz(read))] > run)
                return false;
        return true;
    }

    void run(const ContentOperator& op, const std::string& text)
    {
        const uint32_t run = uint32_t(texts_.size());
        texts_.push_back(text);
        for (unsigned rest = op.sets; rest; rest &= rest - 1)
            now_[size_t(__builtin_ctz(rest))] = run;
    }

    void save() { saved_.push_back(now_); }
    void restore()
    {
        if (saved_.empty()) {
            forget();
            return;
        }
        now_ = saved_.back();
        saved_.pop_back();
    }
    // After what may have set anything.
    void forget()
    {
        now_.fill(0);
        for (Runs& r : saved_)
            r.fill(0);
    }

private:
    Runs now_{};
    std::vector<Runs> saved_;
    std::vector<std::string> texts_{std::string()};
};

struct ContentSpan {
    qsizetype from, to;
};

// The end of the token starting at `at` (not white space) within `end`:
// past a name, number, operator, bracket, dictionary bracket, string or hex
// string; null where a string or hex string runs past `end`, or at a brace
// or stray closing bracket.
const unsigned char* token_end(const unsigned char* at, const unsigned char* end)
{
    const uint8_t kind = byte_kind(*at);
    if (kind & REGULAR) {
        do
            ++at;
        while (at < end && (byte_kind(*at) & REGULAR));
        return at;
    }
    switch (*at) {
    case '/':
        do
            ++at;
        while (at < end && (byte_kind(*at) & REGULAR));
        return at;
    case '[':
    case ']': return at + 1;
    case '(': {
        int depth = 0;
        for (; at < end; ++at) {
            if (*at == '\\') {
                ++at;
                if (at == end)
                    return nullptr;
            } else if (*at == '(') {
                ++depth;
            } else if (*at == ')' && --depth == 0) {
                return at + 1;
            }
        }
        return nullptr;
    }
    case '<': {
        if (at + 1 < end && at[1] == '<')
            return at + 2;
        const void* close = std::memchr(at, '>', size_t(end - at));
        return close ? static_cast<const unsigned char*>(close) + 1 : nullptr;
    }
    case '>': return at + 1 < end && at[1] == '>' ? at + 2 : nullptr;
    default: return nullptr;
    }
}

class ContentReader {
public:
    explicit ContentReader(const std::function<bool(QByteArrayView)>& plain_state) : plain_state_(plain_state) {}

    // The ranges of `part` to leave out; false when the part is not read
    // as the library reads it.
    bool read(const QByteArray& part, std::vector<ContentSpan>& left_out)
    {
        const auto* const begin = reinterpret_cast<const unsigned char*>(part.constData());
        const auto* const end = begin + part.size();
        operands_from_ = nullptr;
        operands_before_ = pending_; // operands carried over from the stream before
        for (const unsigned char* at = begin; at < end;) {
            const uint8_t kind = byte_kind(*at);
            if (kind & WHITE) {
                do
                    ++at;
                while (at < end && (byte_kind(*at) & WHITE));
                continue;
            }
            if (kind & REGULAR) {
                // A number, an object named by a word, or an operator.
                const unsigned char* const start = at;
                uint8_t all = NUMERIC;
                do {
                    all &= byte_kind(*at);
                    ++at;
                } while (at < end && (byte_kind(*at) & REGULAR));
                if (kind & NUMERIC) {
                    if (!(all & NUMERIC))
                        return false; // the library splits it where we would not
                    operand(start);
                } else if (keyword_object(QByteArrayView(start, at - start))) {
                    operand(start);
                } else if (!op(begin, start, at, left_out)) {
                    return false;
                }
                continue;
            }
            if (*at == '%') {
                const unsigned char* line = at;
                while (line < end && *line != '\n' && *line != '\r')
                    ++line;
                if (line == end)
                    return false;
                at = line;
                continue;
            }
            const unsigned char* const next = token_end(at, end);
            if (!next)
                return false;
            operand(at);
            at = next;
        }
        pending_ = operands_before_ || operands_from_;
        return true;
    }

private:
    void operand(const unsigned char* at)
    {
        if (!operands_from_)
            operands_from_ = at;
    }

    // The operator's operands and name, each token parted from the next by
    // one blank: what tells two settings apart. False when they hold a
    // string or a comment.
    bool text_of(const unsigned char* from, const unsigned char* op, const unsigned char* op_end)
    {
        text_.clear();
        operand_count_ = 0;
        for (const unsigned char* at = from; at < op;) {
            if (byte_kind(*at) & WHITE) {
                ++at;
                continue;
            }
            if (*at == '%' || *at == '(')
                return false;
            const unsigned char* const next = token_end(at, op);
            if (!next)
                return false;
            text_.append(reinterpret_cast<const char*>(at), size_t(next - at));
            text_ += ' ';
            ++operand_count_;
            at = next;
        }
        text_.append(reinterpret_cast<const char*>(op), size_t(op_end - op));
        return true;
    }

    bool op(const unsigned char* begin, const unsigned char* start, const unsigned char* end,
            std::vector<ContentSpan>& left_out)
    {
        ContentOperator setting;
        const OperatorKind kind = kind_of(QByteArrayView(start, end - start), setting);
        const bool whole = !operands_before_;
        const unsigned char* const from = operands_from_ ? operands_from_ : start;
        switch (kind) {
        case OperatorKind::REFUSED: return false;
        case OperatorKind::SAVE: settings_.save(); break;
        case OperatorKind::RESTORE: settings_.restore(); break;
        case OperatorKind::NEUTRAL: break;
        case OperatorKind::UNKNOWN: settings_.forget(); break;
        case OperatorKind::STATE:
        case OperatorKind::SETTING: {
            // What it sets is not known here when its operands began in the
            // stream before, or hold what is not compared here.
            if (!whole || !text_of(from, start, end)) {
                settings_.forget();
                break;
            }
            if (kind == OperatorKind::STATE) {
                // One name, of a state that sets what no other operator sets.
                const bool named = operand_count_ == 1 && text_[0] == '/';
                const QByteArrayView name = named ? QByteArrayView(text_.data() + 1, qsizetype(text_.size()) - 4)
                                                  : QByteArrayView();
                if (!named || std::memchr(name.data(), '#', size_t(name.size())) || !plain_state_(name)) {
                    settings_.forget();
                    break;
                }
                setting = {setting_bit(NAMED_STATE), 0};
            }
            if (settings_.repeats(setting, text_))
                left_out.push_back({from - begin, end - begin});
            else
                settings_.run(setting, text_);
            break;
        }
        }
        operands_from_ = nullptr;
        operands_before_ = false;
        return true;
    }

    const std::function<bool(QByteArrayView)>& plain_state_;
    SettingsInForce settings_;
    const unsigned char* operands_from_ = nullptr; // the first operand in this stream
    std::string text_;
    int operand_count_ = 0;
    bool operands_before_ = false;
    bool pending_ = false;
};

bool white_byte(char c) { return byte_kind(static_cast<unsigned char>(c)) & WHITE; }

} // namespace

bool drop_repeated_settings(std::vector<QByteArray>& parts, const std::function<bool(QByteArrayView)>& plain_state)
{
    // Where one stream ends and the next begins the library may read a token
    // on across the two; only parts parted by white space are read here.
    for (size_t p = 0; p + 1 < parts.size(); ++p)
        if (!parts[p].isEmpty() && !parts[p + 1].isEmpty() && !white_byte(parts[p].back()) && !white_byte(parts[p + 1].front()))
            return false;
    ContentReader reader(plain_state);
    std::vector<std::vector<ContentSpan>> left_out(parts.size());
    for (size_t p = 0; p < parts.size(); ++p)
        if (!reader.read(parts[p], left_out[p]))
            return false;
    for (size_t p = 0; p < parts.size(); ++p) {
        if (left_out[p].empty())
            continue;
        // Each range left out becomes one blank, so no tokens meet.
        const QByteArray& in = parts[p];
        QByteArray out(in.size(), Qt::Uninitialized);
        char* to = out.data();
        qsizetype at = 0;
        for (const ContentSpan& s : left_out[p]) {
            std::memcpy(to, in.constData() + at, size_t(s.from - at));
            to += s.from - at;
            *to++ = ' ';
            at = s.to;
        }
        std::memcpy(to, in.constData() + at, size_t(in.size() - at));
        to += in.size() - at;
        out.truncate(to - out.constData());
        parts[p] = std::move(out);
    }
    return true;
}

} // namespace formats
