/*
 * Pulls the facts of a statement (bank, account number, period, opening and closing balance) out
 * of its plain text, and the two balances also out of its tables. extract_meta_from_text() runs
 * the text detectors one after another; they do not depend on each other, and a fact that is not
 * found stays empty. Bank names take a quicker path than one search per name: the text is cut into
 * words once, and a name's pattern is tried only where its words stand in a row. The name list and
 * the patterns are built on first use and then only read.
 */
#include "core/statements/statement_metadata.h"

#include "core/platform/number_reader.h"
#include "core/statements/statement_values.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <array>
#include <iterator>

namespace statements {

namespace {

// Unicode properties widen \w, \d and \b beyond ASCII, and caseless matching folds beyond it too;
// bank_name_char() has to allow for both.
constexpr auto OPTIONS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Order matters only between names of equal length, where detect_bank_name() keeps the earlier
// one. Words are separated by exactly one space, since bank_names() splits there.
const char* const BANK_NAMES[] = {
    "State Bank of India", "Punjab National Bank", "Bank of Baroda", "Bank of India", "Bank of Maharashtra",
    "Central Bank of India", "Kotak Mahindra Bank", "Standard Chartered", "Deutsche Bank", "South Indian Bank",
    "Karnataka Bank", "Karur Vysya Bank", "Tamilnad Mercantile Bank", "Federal Bank", "Union Bank of India",
    "Indian Bank", "Indian Overseas Bank", "UCO Bank", "IDFC FIRST Bank", "IDFC FIRST", "IDFC", "IDBI Bank", "IDBI",
    "IndusInd Bank", "IndusInd", "Yes Bank", "RBL Bank", "RBL", "DBS Bank", "DBS", "HSBC", "Citibank", "Citi",
    "DCB Bank", "DCB", "HDFC Bank", "HDFC", "ICICI Bank", "ICICI", "Axis Bank", "Axis", "Kotak", "PNB", "SBI", "BOI",
    "BOB"};

struct BankPattern {
    QString name;
    QRegularExpression re;
    QVector<int> words; // the name's words as numbers into BankNames::words; empty: search the whole text
};

struct BankNames {
    QVector<BankPattern> patterns;
    QStringList words; // every word of the names once, lower case
    qsizetype longest = 0;
    // The words by length and first character: words starting with `c` of
    // length `n` at starting[n * 128 + c].
    QHash<int, QVector<int>> starting;
};

// Gives each distinct word one number, so "Bank" is the same number in all names that contain it,
// and compiles one pattern per name.
const BankNames& bank_names()
{
    static const BankNames names = [] {
        BankNames out;
        for (const char* n : BANK_NAMES) {
            const QString name = QString::fromLatin1(n);
            QStringList words = name.split(u' ');
            QVector<int> ids;
            for (const QString& w : words) {
                // Only words of ASCII letters and digits can be found by bank_words_in(). A name
                // with any other character in it gets no word numbers and is searched for in the
                // whole text instead.
                const bool plain = std::all_of(w.begin(), w.end(), [](QChar c) {
                    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
                });
                qsizetype id = out.words.indexOf(w.toLower());
                if (id < 0) {
                    id = out.words.size();
                    out.words.append(w.toLower());
                    out.longest = std::max(out.longest, w.size());
                }
                ids.append(plain ? int(id) : -1);
            }
            if (ids.contains(-1))
                ids.clear();
            for (QString& w : words)
                w = QRegularExpression::escape(w);
            // The lookarounds keep "SBI" from being found inside "SBIN", and \s+ lets a name run
            // over a line break.
            out.patterns.append({name,
                                 QRegularExpression(QStringLiteral("(?<![\\w])") + words.join(QStringLiteral("\\s+"))
                                               + QStringLiteral("(?![\\w])"),
                                                    OPTIONS),
                                 ids});
        }
        // The key joins length and first character: "bank" has length 4 and 'b' is 98, so it is
        // filed under 4 * 128 + 98 = 610.
        for (int w = 0; w < out.words.size(); ++w)
            out.starting[int(out.words[w].size()) * 128 + out.words[w].at(0).unicode()].append(w);
        return out;
    }();
    return names;
}

// The ASCII letter or digit, lower case, that a character of a name word
// may stand for under the patterns' caseless matching (the Kelvin sign for
// k, the long s for s); 0 for any other character.
char16_t bank_name_char(QChar c)
{
    // The underscore maps to itself because \w includes it: "SBI_1" is then one run that equals no
    // name word, just as the pattern's lookahead would refuse it.
    static constexpr auto ascii = [] {
        std::array<char16_t, 128> t{};
        for (char16_t u = 0; u < 128; ++u)
            t[u] = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' ? u
                   : u >= u'A' && u <= u'Z'                                       ? char16_t(u + (u'a' - u'A'))
                                                                                  : 0;
        return t;
    }();
    const char16_t u = c.unicode();
    if (u < 0x80)
        return ascii[u];
    // A character may reach ASCII through only one of these mappings: the long s does so through
    // upper case, the Kelvin sign through lower case. Mapping too many characters does no harm,
    // since the pattern decides in the end.
    for (const char16_t m : {c.toLower().unicode(), c.toUpper().unicode(), c.toTitleCase().unicode(),
                             c.toCaseFolded().unicode()}) {
        if (m >= u'a' && m <= u'z')
            return m;
        if (m >= u'A' && m <= u'Z')
            return char16_t(m + (u'a' - u'A'));
    }
    return 0;
}

// A word of the text that is one of the name words, with its place among
// all the text's words.
struct BankWordAt {
    // Counts all runs, known or not, so a gap shows a foreign word in between: in "Bank of the
    // India" the known words have ordinals 0, 1 and 3.
    qsizetype ordinal;
    qsizetype at;
    int word;
};

// The text's words that are name words. A word here is a run of characters
// bank_name_char() maps; every such character is a word character to the
// patterns, so wherever a pattern matches, its words are such runs, one
// after another: only there can it match, and only there is it tried.
QVector<BankWordAt> bank_words_in(const QString& text, const BankNames& names)
{
    const QStringList& words = names.words;
    char16_t folded[32];
    // Capped by the buffer, so the writes below stay within it. The longest word in the list now
    // is "Maharashtra" with 11 characters; a word above 32 would never be found here.
    const qsizetype longest = std::min<qsizetype>(names.longest, std::size(folded));
    QVector<BankWordAt> out;
    qsizetype ordinal = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (!bank_name_char(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        qsizetype size = 0;
        for (; i < n; ++i) {
            const char16_t f = bank_name_char(text[i]);
            if (!f)
                break;
            // A long run is still counted to its end but no longer stored; its size then rules it
            // out.
            if (size < longest)
                folded[size] = f;
            ++size;
        }
        if (size <= longest) {
            const QStringView seen(folded, size);
            const auto bucket = names.starting.constFind(int(size) * 128 + folded[0]);
            if (bucket != names.starting.constEnd()) {
                for (const int w : *bucket) {
                    if (words[w] == seen) {
                        out.append({ordinal, start, w});
                        break;
                    }
                }
            }
        }
        // Advances for unknown words too, which is what makes the ordinals show gaps.
        ++ordinal;
    }
    return out;
}

bool bank_pattern_matches(const BankPattern& p, const QString& text, const QVector<BankWordAt>& seen)
{
    if (p.words.isEmpty())
        return p.re.match(text).hasMatch();
    for (qsizetype i = 0; i < seen.size(); ++i) {
        if (seen[i].word != p.words[0])
            continue;
        // Checked first, so that the loop below cannot index past the end of `seen`.
        bool in_order = i + p.words.size() <= seen.size();
        for (qsizetype k = 1; in_order && k < p.words.size(); ++k)
            in_order = seen[i + k].word == p.words[k] && seen[i + k].ordinal == seen[i].ordinal + k;
        // Word order alone is not enough: "Axis-Bank" has both words in a row but no white space
        // between them. Matching at an offset in the full text, not in a cut-out piece, lets the
        // lookbehind see the character before the name.
        if (in_order
            && p.re.match(text, seen[i].at, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption)
                   .hasMatch())
            return true;
    }
    return false;
}

// Holds exactly one capture group, so period_texts(), which uses it twice, finds its dates in
// groups 1 and 2. It takes forms such as "01/04/2024", "1 Apr 2024" and "2024-04-01".
const QString DATE = QStringLiteral("(\\d{1,2}[/\\-\\s\\.][A-Za-z0-9]{1,9}[/\\-\\s\\.]\\d{2,4}|\\d{4}-\\d{2}-\\d{2})");

// Group 1 is the figure and group 2 the cr/dr mark, as detect_balance() expects, so `label` must
// contain no capturing group. Without the skipped date, "Opening balance 01/04/2024: 5,000.00"
// would give 01 as the figure.
QRegularExpression balance_re(const QString& label)
{
    // A date printed between the label and the figure ("as on" forms aside) is skipped.
    const QString skipped_date =
        QStringLiteral("(?:(?:\\d{1,2}[/\\-\\s\\.][A-Za-z0-9]{1,9}[/\\-\\s\\.]\\d{2,4}|\\d{4}-\\d{2}-\\d{2})(?!\\d)"
                       "\\s*[:\\-]?\\s*)?");
    return QRegularExpression(label + QStringLiteral("\\s*[:\\-]?\\s*") + skipped_date
                                  + QStringLiteral("(?:rs\\.?|inr|₹)?\\s*(\\d[\\d,]*(?:\\.\\d+)?)\\s*(?:(cr|dr)\\b)?"),
                              OPTIONS);
}

} // namespace

const QRegularExpression& opening_balance_re()
{
    static const QRegularExpression re = balance_re(
        QStringLiteral("(?:opening\\s*(?:balance|bal\\.?)|balance\\s*(?:brought\\s*forward|b/?f)|b/?f\\s*balance)"));
    return re;
}

const QRegularExpression& closing_balance_re()
{
    static const QRegularExpression re = balance_re(
        QStringLiteral("(?:closing\\s*(?:balance|bal\\.?)|balance\\s*(?:carried\\s*forward|c/?f)|c/?f\\s*balance)"));
    return re;
}

// The longest name found wins, so "State Bank of India" is not reported as the "Bank of India"
// inside it. Length is compared first, which spares the search for names that could not win. The
// result is the list's spelling, not the text's.
std::optional<QString> detect_bank_name(const QString& text)
{
    const BankNames& names = bank_names();
    const QVector<BankWordAt> seen = bank_words_in(text, names);
    std::optional<QString> best;
    for (const BankPattern& p : names.patterns) {
        if ((!best || p.name.size() > best->size()) && bank_pattern_matches(p, text, seen))
            best = p.name;
    }
    return best;
}

// Takes the first labelled number: up to 12 mask characters (X, x or *) and then at least 4
// digits, with the mask kept, as in "XXXX1234". "A/c" is label enough by itself, while "account"
// and "acct" need "no", "number", "num" or "#" after them.
std::optional<QString> detect_account_number(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("\\b(?:a/?c\\s*(?:no\\.?|number|num|\\#)?|account\\s*(?:no\\.?|number|num|\\#)|acct\\s*(?:no\\.?|"
                       "number|num|\\#))\\s*[:\\-]?\\s*([Xx*]{0,12}\\d{4,18})"),
        OPTIONS);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).trimmed();
}

// Returns both dates as written, or an empty list: "Period: 01/04/2024 to 31/03/2025" gives
// "01/04/2024" and "31/03/2025".
QStringList period_texts(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("(?:from|period\\s*[:\\-]?|between)\\s*") + DATE
                                           + QStringLiteral("\\s*(?:\\s+to\\s+|\\s*(?:--|–|—)\\s*|\\s+through\\s+|"
                                                            "\\s+till\\s+)\\s*")
                                           + DATE,
                                       OPTIONS);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return {m.captured(1), m.captured(2)};
}

// Both dates are read with the same `order`. Each is converted separately, so one end can be empty
// while the other is set.
std::pair<std::optional<QString>, std::optional<QString>> detect_period(const QString& text, date_order::Order order)
{
    const QStringList dates = period_texts(text);
    if (dates.size() != 2)
        return {};
    return {date_order::read_date(dates[0], order), date_order::read_date(dates[1], order)};
}

// Looks at the first match only, and `re` must have the groups of balance_re(). A "dr" mark in any
// case makes the value negative, so "500.00 Dr" gives -500; "cr" or no mark leaves it positive.
std::optional<double> detect_balance(const QString& text, const QRegularExpression& re)
{
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<double> value = number_reader::read_number(m.captured(1));
    if (!value)
        return std::nullopt;
    return m.captured(2).toLower() == u"dr" ? -*value : *value;
}

StatementFacts extract_meta_from_text(const QString& text)
{
    StatementFacts meta;
    meta.bank_name = detect_bank_name(text);
    meta.account_number = detect_account_number(text);
    std::tie(meta.period_from, meta.period_to) = detect_period(text);
    meta.statement_opening = detect_balance(text, opening_balance_re());
    meta.statement_closing = detect_balance(text, closing_balance_re());
    return meta;
}

// Reads summary tables that print both labels in one row and the amounts beneath them in the same
// columns. The first row below with a readable amount in either column is the answer, so one of
// the pair may be empty; if there is none, the search goes on to later rows and tables.
std::pair<std::optional<double>, std::optional<double>> detect_summary_balances(const QVector<Table>& tables)
{
    const auto column_with = [](const QStringList& row, const QString& label) -> std::optional<int> {
        for (int i = 0; i < row.size(); ++i) {
            if (lower_text_contains(row[i], label))
                return i;
        }
        return std::nullopt;
    };
    const auto value_at = [](const QStringList& row, int column) -> std::optional<double> {
        // Rows can be shorter than their heading row; a missing cell counts as no amount.
        return column < row.size() ? parse_marked_amount(row[column]) : std::nullopt;
    };
    const QString opening = QStringLiteral("opening balance");
    const QString closing = QStringLiteral("closing balance");
    for (const Table& table : tables) {
        for (qsizetype r = 0; r < table.size(); ++r) {
            const auto open = column_with(table[r], opening);
            const auto close = open ? column_with(table[r], closing) : std::nullopt;
            if (!open || !close)
                continue;
            // Looks at no more than three rows: with the labels in row 2, rows 3, 4 and 5. This
            // allows for a blank line or second heading without straying far from the labels.
            for (qsizetype below = r + 1; below < std::min(table.size(), r + 4); ++below) {
                const auto o = value_at(table[below], *open);
                const auto c = value_at(table[below], *close);
                if (o || c)
                    return {o, c};
            }
        }
    }
    return {};
}

} // namespace statements
