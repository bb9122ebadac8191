/*
 * Checks that characters which control text direction come back as their code point in angle
 * brackets, while the other text in the table, joiners and right-to-left letters included, comes
 * back as it was.
 */
#include "core/platform/outside_text.h"

#include <gtest/gtest.h>

TEST(OutsideText, BidiControlsAreSpeltOutAndNothingElseChanges)
{
    // U+202E makes what follows it display in reverse, so the first name would look like
    // "invoiceexe.pdf" on screen though it ends in ".exe".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoice<U+202E>fdp.exe")},
        {QStringLiteral("\u202A\u202B\u202C\u202D"), QStringLiteral("<U+202A><U+202B><U+202C><U+202D>")},
        {QStringLiteral("a\u2066b\u2067c\u2068d\u2069"), QStringLiteral("a<U+2066>b<U+2067>c<U+2068>d<U+2069>")},
        {QStringLiteral("\u200E\u200F\u061C"), QStringLiteral("<U+200E><U+200F><U+061C>")},
        // Joiners that Indian scripts need, and right-to-left letters, stay.
        {QStringLiteral("\u0915\u094D\u200D\u0937 \u05D0\u05D1.pdf"), QStringLiteral("\u0915\u094D\u200D\u0937 \u05D0\u05D1.pdf")},
        {QStringLiteral("Bye-laws 2024.pdf"), QStringLiteral("Bye-laws 2024.pdf")},
        {QString(), QString()}};
    for (const auto& [in, shown] : cases)
        EXPECT_EQ(with_bidi_controls_shown(in), shown) << in.toStdString();
}
