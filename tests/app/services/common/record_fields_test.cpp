// The shared row reader: each member reads its column by the member's type,
// NULL included.

#include "app/services/common/record_fields.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks that a database row is read into a struct by the type of each member, for filled columns
// and for NULL ones. The starting values are deliberately unlike what a NULL should give, such as
// -1 for a count and true for the flag, so a member the reader skipped would fail the test.
struct Sample {
    qint64 id = -1;
    qint64 company_id = -1;
    QString text = QStringLiteral("unset");
    std::optional<qint64> ref = 99;
    int count = -1;
    double amount = -1;
    std::optional<double> area = 1.5;
    bool flag = true;
};

// Values are matched to columns by position, so a list must follow the column order below; the
// column list is built once and shared by the rows.
Row row_of(const QVariantList& values)
{
    static const auto columns = std::make_shared<const QStringList>(
        QStringList{QStringLiteral("id"), QStringLiteral("company_id"), QStringLiteral("text"), QStringLiteral("ref"),
                    QStringLiteral("count"), QStringLiteral("amount"), QStringLiteral("area"),
                    QStringLiteral("flag")});
    return Row(columns, values);
}

// The id and company_id are not listed, yet the test expects them filled: record_from reads these
// two itself.
Sample read(const Row& r)
{
    using S = Sample;
    return record_fields::record_from<S>(r, {{u"text", &S::text}, {u"ref", &S::ref}, {u"count", &S::count},
                                             {u"amount", &S::amount}, {u"area", &S::area}, {u"flag", &S::flag}});
}

TEST(RecordFieldsTest, ReadsEachMemberByItsType)
{
    // The flag is given as 2 to show that a nonzero number other than 1 also reads as true.
    const Sample full = read(row_of({7LL, 3LL, QStringLiteral("Gate"), 42LL, 5LL, 12.5, 80.25, 2LL}));
    EXPECT_EQ(full.id, 7);
    EXPECT_EQ(full.company_id, 3);
    EXPECT_EQ(full.text, QStringLiteral("Gate"));
    EXPECT_EQ(full.ref, std::optional<qint64>(42));
    EXPECT_EQ(full.count, 5);
    EXPECT_DOUBLE_EQ(full.amount, 12.5);
    EXPECT_EQ(full.area, std::optional<double>(80.25));
    EXPECT_TRUE(full.flag);

    // An invalid QVariant stands for NULL. Plain numbers then read as 0, the flag as false and the
    // text as a null string, while optional members become empty, which keeps NULL apart from a
    // stored 0.
    const QVariant null;
    const Sample empty = read(row_of({8LL, 3LL, null, null, null, null, null, null}));
    EXPECT_TRUE(empty.text.isNull());
    EXPECT_EQ(empty.ref, std::nullopt);
    EXPECT_EQ(empty.count, 0);
    EXPECT_DOUBLE_EQ(empty.amount, 0);
    EXPECT_EQ(empty.area, std::nullopt);
    EXPECT_FALSE(empty.flag);
}

} // namespace
