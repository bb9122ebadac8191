/*
 * Compares the JSON writer's whole output, character for character, with expected text. Most tests
 * fill a table of named cases and hand it to one shared loop, which calls dumps on each value with
 * that row's options. Small helpers build the options that differ from the defaults, so a bare {}
 * in a table means default options. Refusals are tested apart, since they show as a thrown
 * exception and not as text. The tests share no changing state, so their order does not matter.
 */
#include "core/platform/json_text.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTime>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <span>

using json_text::Members;
using json_text::NonFinite;
using json_text::Options;

namespace {

constexpr double kJsonNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kJsonInf = std::numeric_limits<double>::infinity();

// The value is held as a QVariant so that one table can mix strings, numbers, Qt JSON types and
// containers; the writer has to go by the type held inside.
struct Case {
    const char* name;
    QVariant value;
    Options options;
    const char* expected; // UTF-8
};

// EXPECT_EQ does not stop the loop, so one run reports every failing row. The span only views the
// caller's array, which must stay alive during the call.
void check(std::span<const Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(json_text::dumps(c.value, c.options), QString::fromUtf8(c.expected)) << c.name;
}

Options ascii()
{
    Options o;
    o.ascii = true;
    return o;
}

// With the default mode dumps throws on NaN and infinity, so a row that expects text for them has
// to choose a mode here.
Options non_finite(NonFinite mode)
{
    Options o;
    o.non_finite = mode;
    return o;
}

Options whole_as_integers()
{
    Options o;
    o.whole_floats_as_integers = true;
    return o;
}

// The separator defaults to a bare comma because it is written before the line break: ", " would
// leave a space at the end of each line but the last.
Options indented(int indent, const QString& item_separator = QStringLiteral(","))
{
    Options o;
    o.indent = indent;
    o.item_separator = item_separator;
    return o;
}

// Keeps the Members type inside the QVariant, and with it the given key order. A QVariantMap would
// sort the keys.
QVariant object(const Members& m) { return QVariant::fromValue(m); }

// Appends one UTF-16 unit at a time without checking pairs, so the string can hold a NUL and
// surrogates that have no partner.
QString with_chars(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s += QChar(u);
    return s;
}

} // namespace

TEST(JsonText, Strings)
{
    const Case cases[] = {
        {"plain", QStringLiteral("plain"), {}, R"("plain")"},
        {"empty", QString(), {}, R"("")"},
        {"quote, backslash, slash", QStringLiteral("a\"b\\c/d"), {}, R"("a\"b\\c/d")"},
        {"short escapes", QStringLiteral("\b\f\n\r\t"), {}, R"("\b\f\n\r\t")"},
        {"other controls", with_chars({0x00, 0x01, 0x1f, 0x20, 0x7f}), {}, "\"\\u0000\\u0001\\u001f \x7f\""},
        {"non-ASCII as itself", QStringLiteral("Café € 日本 😀"), {}, R"("Café € 日本 😀")"},
        {"lone high surrogate", with_chars({0xd800, u'x'}), {}, R"("\ud800x")"},
        {"lone low surrogate", with_chars({0xdc00}), {}, R"("\udc00")"},
        {"high surrogate at the end", with_chars({u'a', 0xd83d}), {}, R"("a\ud83d")"},
        {"pair in the wrong order", with_chars({0xde00, 0xd83d}), {}, R"("\ude00\ud83d")"},
        {"ascii: everything past ASCII escaped", QStringLiteral("Café € 😀\x7f"), ascii(),
         R"("Caf\u00e9 \u20ac \ud83d\ude00\u007f")"},
        {"ascii: controls and quotes as usual", QStringLiteral("\"\n\x01~"), ascii(), R"("\"\n\u0001~")"},
        {"keys are escaped too", object({{QStringLiteral("k\"é\n"), 1}}), {}, R"({"k\"é\n": 1})"},
        {"ascii keys", object({{QStringLiteral("k\"é"), 1}}), ascii(), R"({"k\"\u00e9": 1})"},
    };
    check(cases);
}

// Doubles get the fewest digits that read back to the same value, and whole ones keep ".0", which
// tells them from integers. Fixed notation runs from 1e-4 to just below 1e16. A float is widened
// first, so 0.1f shows the digits of the double it becomes.
TEST(JsonText, Numbers)
{
    // Whole doubles written as integers can exceed 64 bits: 1e20 is larger than the quint64
    // maximum, so a cast to an integer type could not give its digits. Negative zero loses its
    // sign there.
    const Case cases[] = {
        {"true", true, {}, "true"},
        {"false", false, {}, "false"},
        {"int", 42, {}, "42"},
        {"negative", -7, {}, "-7"},
        {"qint64 min", std::numeric_limits<qint64>::min(), {}, "-9223372036854775808"},
        {"quint64 max", std::numeric_limits<quint64>::max(), {}, "18446744073709551615"},
        {"uint", 4000000000u, {}, "4000000000"},
        {"whole double", 100.0, {}, "100.0"},
        {"zero", 0.0, {}, "0.0"},
        {"negative zero", -0.0, {}, "-0.0"},
        {"fraction", 0.1, {}, "0.1"},
        {"negative fraction", -2.5, {}, "-2.5"},
        {"fixed below 1e16", 1e15, {}, "1000000000000000.0"},
        {"scientific from 1e16", 1e16, {}, "1e+16"},
        {"fixed down to 1e-4", 0.0001, {}, "0.0001"},
        {"scientific below 1e-4", 0.00001, {}, "1e-05"},
        {"scientific with digits", 1.5e-7, {}, "1.5e-07"},
        {"shortest round trip", 123456.789, {}, "123456.789"},
        {"large", 12345678901234567890.0, {}, "1.2345678901234567e+19"},
        {"largest", std::numeric_limits<double>::max(), {}, "1.7976931348623157e+308"},
        {"smallest", 5e-324, {}, "5e-324"},
        {"float widened", 0.1f, {}, "0.10000000149011612"},
        {"whole as integer", 3.0, whole_as_integers(), "3"},
        {"negative zero as integer", -0.0, whole_as_integers(), "0"},
        {"2^53 as integer", 9007199254740992.0, whole_as_integers(), "9007199254740992"},
        {"huge whole as integer", 1e20, whole_as_integers(), "100000000000000000000"},
        {"fraction stays", 0.25, whole_as_integers(), "0.25"},
        {"tiny stays scientific", 1e-05, whole_as_integers(), "1e-05"},
        {"NaN as null", kJsonNaN, non_finite(NonFinite::Null), "null"},
        {"inf as null", -kJsonInf, non_finite(NonFinite::Null), "null"},
        {"NaN bare", kJsonNaN, non_finite(NonFinite::Literal), "NaN"},
        {"inf bare", kJsonInf, non_finite(NonFinite::Literal), "Infinity"},
        {"-inf bare", -kJsonInf, non_finite(NonFinite::Literal), "-Infinity"},
    };
    check(cases);
}

TEST(JsonText, JsonValues)
{
    // Qt keeps every whole number that fits in 64 bits as an integer.
    const QJsonArray parsed = QJsonDocument::fromJson("[7, 7.0, 9007199254740993, -0.5, 1e20]").array();
    // 9007199254740993 is 2^53 + 1, which no double can hold, so it comes out right only if it is
    // never turned into one. Of the parsed numbers only 1e20 is a whole number kept as a double,
    // so it alone changes with the option.
    const Case cases[] = {
        {"as read", parsed, {}, "[7, 7, 9007199254740993, -0.5, 1e+20]"},
        {"whole floats as integers", parsed, whole_as_integers(), "[7, 7, 9007199254740993, -0.5, 100000000000000000000]"},
        {"built in code", QJsonValue(QJsonArray{1, 2.5, true, QJsonValue::Null, QStringLiteral("é")}), {},
         R"([1, 2.5, true, null, "é"])"},
        {"undefined", QJsonValue(QJsonValue::Undefined), {}, "null"},
        {"object in key order", QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}}, {},
         R"({"a": 2, "b": 1})"},
        {"document", QJsonDocument(QJsonObject{{QStringLiteral("k"), QJsonArray{}}}), {}, R"({"k": []})"},
        {"empty document", QJsonDocument(), {}, "null"},
    };
    check(cases);
}

TEST(JsonText, Containers)
{
    // The keys are out of alphabetical order, so sorting them by mistake would fail the rows that
    // use this. A QVariantHash has no order to rely on and must be sorted.
    const Members ordered{{QStringLiteral("zeta"), 1}, {QStringLiteral("alpha"), 2}};
    const QVariantMap nested{{QStringLiteral("b"), QVariantMap()},
                             {QStringLiteral("a"), QVariantList{1, QVariantMap{{QStringLiteral("k"), "v"}}, QVariantList()}}};
    // Each level adds one indent: with indent 2, "k" lies three containers deep and gets six
    // spaces. Indent 0 still breaks lines, so it differs from leaving the indent unset.
    const Case cases[] = {
        {"null", QVariant(), {}, "null"},
        {"list", QVariantList{1, "two", QVariant(), true}, {}, R"([1, "two", null, true])"},
        {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")}, {}, R"(["a", "b"])"},
        {"map in key order", QVariantMap{{QStringLiteral("y"), 1}, {QStringLiteral("x"), 2}}, {}, R"({"x": 2, "y": 1})"},
        {"hash sorted", QVariantHash{{QStringLiteral("b"), 1}, {QStringLiteral("c"), 3}, {QStringLiteral("a"), 2}}, {},
         R"({"a": 2, "b": 1, "c": 3})"},
        {"members in given order", QVariantList{object(ordered)}, {}, R"([{"zeta": 1, "alpha": 2}])"},
        {"members inside a map", QVariantMap{{QStringLiteral("m"), object(ordered)}}, {},
         R"({"m": {"zeta": 1, "alpha": 2}})"},
        {"empties", QVariantList{QVariantList(), QVariantMap(), object({})}, {}, "[[], {}, {}]"},
        {"nested, one line", nested, {}, R"({"a": [1, {"k": "v"}, []], "b": {}})"},
        {"compact separators", nested,
         [] {
             Options o;
             // Both separators drop the space that the default output puts after them.
             o.item_separator = QStringLiteral(",");
             o.key_separator = QStringLiteral(":");
             return o;
         }(),
         R"({"a":[1,{"k":"v"},[]],"b":{}})"},
        {"nested, indent 2", nested, indented(2),
         "{\n"
         "  \"a\": [\n"
         "    1,\n"
         "    {\n"
         "      \"k\": \"v\"\n"
         "    },\n"
         "    []\n"
         "  ],\n"
         "  \"b\": {}\n"
         "}"},
        {"indent 0 breaks lines only", QVariantList{1, QVariantList{2}}, indented(0), "[\n1,\n[\n2\n]\n]"},
        {"indent keeps the item separator as given", QVariantList{1, 2}, indented(1, QStringLiteral(", ")),
         "[\n 1, \n 2\n]"},
        {"empty stays on one line when indented", QVariantList(), indented(2), "[]"},
    };
    check(cases);
}

TEST(JsonText, TopLevelMembersWithWindowsLineBreaks)
{
    Options o = indented(2);
    // Replaces the break at every level, nested ones included. Empty Members have no break to
    // write and stay "{}".
    o.newline = QStringLiteral("\r\n");
    const Members m{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QJsonValue(QJsonArray{true})}};
    EXPECT_EQ(json_text::dumps(m, o), QStringLiteral("{\r\n  \"b\": 1,\r\n  \"a\": [\r\n    true\r\n  ]\r\n}"));
    EXPECT_EQ(json_text::dumps(Members(), o), QStringLiteral("{}"));
}

TEST(JsonText, ValuesWithoutJsonFormAreWrittenAsText)
{
    const Case cases[] = {
        {"date", QDate(2024, 3, 9), {}, R"("2024-03-09")"},
        {"time", QTime(7, 5, 1), {}, R"("07:05:01")"},
        {"date-time", QDateTime(QDate(2024, 3, 9), QTime(7, 5, 1)), {}, R"("2024-03-09 07:05:01")"},
        {"bytes as UTF-8", QByteArray("h\xc3\xa9"), {}, R"("hé")"},
        {"bytes, ascii", QByteArray("h\xc3\xa9"), ascii(), R"("h\u00e9")"},
    };
    check(cases);
}

TEST(JsonText, UnserialisableValuesThrow)
{
    Options shallow;
    // Depth counts from 0 at the outermost value, so a limit of 2 allows three nested containers
    // as long as the innermost is empty. Anything inside that one would be at depth 3.
    shallow.max_depth = 2;
    // A list holding `inner` as its one element (braces around a list of the
    // same type would copy it instead, on some compilers).
    const auto holding = [](const QVariant& inner) {
        QVariantList list;
        list.append(inner);
        return QVariant(list);
    };
    const auto json_holding = [](const QJsonValue& inner) {
        QJsonArray array;
        array.append(inner);
        return array;
    };
    // This is [[[]]], whose innermost list is at depth 2, just within the limit. The next one is
    // [[[null]]], where the null is at depth 3 and is refused.
    const QVariant three_deep = holding(holding(QVariantList()));
    const QVariant four_deep = holding(holding(holding(QVariant())));
    const struct {
        const char* name;
        QVariant value;
        Options options;
    } cases[] = {
        {"NaN", kJsonNaN, {}},
        {"infinity deep inside", QVariantList{QVariantMap{{QStringLiteral("x"), -kJsonInf}}}, {}},
        {"JSON infinity", QJsonValue(kJsonInf), {}},
        {"too deep", four_deep, shallow},
        {"too deep in JSON values", json_holding(json_holding(QJsonArray{1})), shallow},
        {"too deep in members", holding(holding(object({{QStringLiteral("k"), 1}}))), shallow},
    };
    for (const auto& c : cases)
        EXPECT_THROW(json_text::dumps(c.value, c.options), json_text::Unserialisable) << c.name;

    // The other side of the limit: without this check, a writer that refused one level too early
    // would still pass the loop above.
    EXPECT_EQ(json_text::dumps(three_deep, shallow), QStringLiteral("[[[]]]"));
}
