// The one comma-separated reader and the text decoding every reader shares.

#include "core/formats/csv_reader.h"
#include "core/formats/read_source.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

#include <gtest/gtest.h>

namespace {

// The tests feed text or bytes straight to the parser and decoders, with no file involved. The
// first string here ends the refusal message ("too long for a test"), and the cell cap is left at
// its default, the shared import limit.
const formats::ReadFor CSV_READ_FOR{QStringLiteral("a test"), QStringLiteral("a CSV file")};

TEST(CsvReader, RecordsFollowRfc4180)
{
    struct Case {
        const char* name;
        QString text;
        QVector<QStringList> rows;
    };
    // A blank line gives a record with no fields, while an empty pair of quotes gives one empty
    // field. A final line break adds no record, so "a\rb\r" is two rows, and empty text is none.
    const Case cases[] = {
        {"crlf", QStringLiteral("a,b\r\nc,d"), {{"a", "b"}, {"c", "d"}}},
        {"lone cr", QStringLiteral("a\rb\r"), {{"a"}, {"b"}}},
        {"quoted comma and line break", QStringLiteral("a,\"b,c\nd\",e\n"), {{"a", "b,c\nd", "e"}}},
        {"quoted crlf kept", QStringLiteral("\"x\r\ny\""), {{"x\r\ny"}}},
        {"doubled quote", QStringLiteral("\"say \"\"hi\"\"\",1"), {{"say \"hi\"", "1"}}},
        {"quote inside a field", QStringLiteral("ab\"c,d"), {{"ab\"c", "d"}}},
        {"text after a closing quote", QStringLiteral("\"a\"b,c"), {{"ab", "c"}}},
        {"blank line", QStringLiteral("a\n\nb"), {{"a"}, {}, {"b"}}},
        {"blanks kept", QStringLiteral(" a , b "), {{" a ", " b "}}},
        {"trailing comma", QStringLiteral("a,\n,"), {{"a", ""}, {"", ""}}},
        {"empty quoted field", QStringLiteral("\"\""), {{""}}},
        {"semicolons are text", QStringLiteral("a;b\tc"), {{"a;b\tc"}}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formats::parse_csv(c.text, CSV_READ_FOR), c.rows) << c.name;
}

// Every reader's field holds what a spreadsheet cell holds and no more; a
// reader may ask for less. The refusal names the line the field is on.
TEST(CsvReader, AFieldOverTheTextCapRefusesTheFileNamingItsLine)
{
    const qint64 cap = import_limits::MAX_CELL_CHARS;
    const QString at_cap(cap, u'x');
    // The cap is inclusive: a field of exactly that length is accepted.
    EXPECT_EQ(formats::parse_csv(QStringLiteral("a\n") + at_cap, CSV_READ_FOR), QVector<QStringList>({{"a"}, {at_cap}}));
    const std::pair<QString, formats::ReadFor> cases[] = {
        {QStringLiteral("a\n\n") + at_cap + u'x', CSV_READ_FOR},
        {QStringLiteral("a\n\n\"") + at_cap + u'x' + u'"', CSV_READ_FOR},
        {QStringLiteral("a\n\n123456"), {QStringLiteral("a test"), QStringLiteral("a CSV file"), 5}},
    };
    for (const auto& [text, reader] : cases) {
        // Stays empty if nothing is thrown, so a field wrongly accepted fails the message
        // comparison below.
        QString refused;
        try {
            formats::parse_csv(text, reader);
        } catch (const UserError& e) {
            refused = e.message();
        }
        EXPECT_EQ(refused, QStringLiteral("Line 3 holds a cell of more than %1 characters, too long for a test.")
                               .arg(reader.max_cell_chars));
    }
}

TEST(CsvReader, ATabSeparatesFieldsWhenTheCallerSaysSo)
{
    // With a tab as separator the comma becomes ordinary text, and quotes still protect a tab
    // inside a field.
    EXPECT_EQ(formats::parse_csv(QStringLiteral("a\tb,c\n\"x\ty\"\t2"), CSV_READ_FOR, u'\t'),
              QVector<QStringList>({{"a", "b,c"}, {"x\ty", "2"}}));
}

TEST(CsvReader, Utf8FirstThenLatin1KeepingTheByteOrderMark)
{
    // One invalid sequence sends the whole text to Latin-1, where byte 0x80 becomes U+0080 and not
    // a euro sign. The byte order mark literal is split because "a" and "b" would otherwise be
    // read as more hex digits of the escape.
    const std::pair<QByteArray, QString> cases[] = {
        {"caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {"\xEF\xBB\xBF" "a,b", QStringLiteral("\uFEFFa,b")},
        {"\x80 euro,\xE9", QStringLiteral("\u0080 euro,\u00E9")},
        {"ok \xC3", QStringLiteral("ok \u00C3")}, // a sequence cut short is no UTF-8
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formats::decode_utf8_or_latin1(bytes), text) << bytes.toHex().constData();
    // The strict decoder has no fallback: 0xFF cannot occur in UTF-8, so it returns no value.
    EXPECT_FALSE(formats::decode_utf8("\xFF").has_value());
}

} // namespace
