// The one comma-separated reader and the text decoding every reader shares.

#include "core/formats/csv_reader.h"
#include "core/formats/read_source.h"

#include <gtest/gtest.h>

namespace {

const formats::ReadFor CSV_READ_FOR{QStringLiteral("a test"), QStringLiteral("a CSV file")};

TEST(CsvReader, RecordsFollowRfc4180)
{
    struct Case {
        const char* name;
        QString text;
        QVector<QStringList> rows;
    };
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

TEST(CsvReader, Utf8FirstThenLatin1KeepingTheByteOrderMark)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {"\xEF\xBB\xBF" "a,b", QStringLiteral("\uFEFFa,b")},
        {"\x80 euro,\xE9", QStringLiteral("\u0080 euro,\u00E9")},
        {"ok \xC3", QStringLiteral("ok \u00C3")}, // a sequence cut short is no UTF-8
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formats::decode_utf8_or_latin1(bytes), text) << bytes.toHex().constData();
    EXPECT_FALSE(formats::decode_utf8("\xFF").has_value());
}

} // namespace
