#include "ai/ai_text.h"

#include <gtest/gtest.h>

namespace {

TEST(AiText, CutsCountCodePointsAndKeepPairsWhole)
{
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QChar lone(char16_t(0xD800));
    struct Case {
        QString text;
        qsizetype n;
        QString expected;
    } cases[] = {
        {QStringLiteral("abc"), 2, QStringLiteral("ab")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abc"), 10, QStringLiteral("abc")},
        {QStringLiteral("abc"), 0, QString()},
        {QString(), 5, QString()},
        {QStringLiteral("a") + smile + QStringLiteral("b"), 2, QStringLiteral("a") + smile},
        {QStringLiteral("a") + smile + QStringLiteral("b"), 1, QStringLiteral("a")},
        {smile + smile + smile, 2, smile + smile},
        {QStringLiteral("a") + lone + QStringLiteral("bc"), 3, QStringLiteral("a") + lone + QStringLiteral("b")},
        {QStringLiteral("\u20B9 5"), 1, QStringLiteral("\u20B9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ai::cut_code_points(c.text, c.n), c.expected) << c.text.toStdString() << " / " << c.n;
}

} // namespace
