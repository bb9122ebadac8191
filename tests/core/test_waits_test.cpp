// Qt's test macros only `return` from a gtest body when they fail, so the
// test still passes; waits and checks in tests go through gtest
// (tests/support/eventually.h). The tests are read as text to keep it so.
#include "tests/support/eventually.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

namespace {

// Qt's checking macros: the try-and-wait family and the plain verify/compare.
const QRegularExpression& qt_check_macro()
{
    static const QRegularExpression re(QStringLiteral("\\bQ(?:TRY_[A-Z_]+|VERIFY\\w*|COMPARE\\w*)\\s*\\("));
    return re;
}

} // namespace

TEST(TestWaitsTest, EventuallyWaitsForTheEventLoop)
{
    bool flag = false;
    int count = 0;
    QTimer::singleShot(30, [&] { flag = true; });
    QTimer::singleShot(60, [&] { count = 2; });
    ASSERT_EVENTUALLY(flag);
    EXPECT_EVENTUALLY_EQ(count, 2);
    EXPECT_EVENTUALLY_WITHIN(flag, 1);
}

// A check that never holds fails the test, names what was waited for and
// shows the values; the ASSERT forms end the test body.
TEST(TestWaitsTest, EventuallyReportsWhatNeverHappened)
{
    const QString name = QStringLiteral("north");
    EXPECT_NONFATAL_FAILURE(EXPECT_EVENTUALLY_WITHIN(name.isEmpty(), 20), "still false after 20 ms: name.isEmpty()");
    EXPECT_NONFATAL_FAILURE(EXPECT_EVENTUALLY_EQ_WITHIN(name, QStringLiteral("south"), 20),
                            "name is \"north\", expected \"south\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EVENTUALLY_EQ_WITHIN(name.size(), 4, 20), "name.size() is 5, expected 4");
    EXPECT_NONFATAL_FAILURE(EXPECT_EVENTUALLY_WITHIN(false, 20) << "with a note", "with a note");
    EXPECT_NONFATAL_FAILURE(EXPECT_EVENTUALLY_WITHIN(name == QStringLiteral("x"), 20), "name == QStringLiteral(\"x\")");
    EXPECT_FATAL_FAILURE(ASSERT_EVENTUALLY_WITHIN(1 + 1 == 3, 20), "1 + 1 == 3");
    EXPECT_FATAL_FAILURE(ASSERT_EVENTUALLY_EQ_WITHIN(1 + 1, 3, 20), "1 + 1 is 2, expected 3");
}

TEST(TestWaitsTest, FindsQtCheckMacrosAndOnlyThose)
{
    struct Case {
        const char* text;
        bool found;
    };
    // '@' stands for 'Q' so that this file passes its own check.
    const Case cases[] = {
        {"@TRY_VERIFY(x);", true},
        {"    @TRY_COMPARE_WITH_TIMEOUT(a, b, 100);", true},
        {"@VERIFY2(ok, \"why\");", true},
        {"@COMPARE (a, b);", true},
        {"EXPECT_EVENTUALLY(x);", false},
        {"QTest::qWaitFor([] { return true; });", false},
        {"QStringLiteral(\"QVERIFY\")", false},
        {"MY@VERIFY(x)", false},
        {"@COMPARER thing;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qt_check_macro().match(QString::fromUtf8(c.text).replace(u'@', u'Q')).hasMatch(), c.found);
    }
}

TEST(TestWaitsTest, NoTestUsesQtCheckMacros)
{
    const QDir root(QStringLiteral(ACCT_SOURCE_DIR));
    QDirIterator it(root.filePath(QStringLiteral("tests")), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        ++read;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (qt_check_macro().match(lines[i]).hasMatch())
                ADD_FAILURE() << root.relativeFilePath(f.fileName()).toStdString() << ":" << i + 1
                              << " uses a Qt check macro; use "
                                 "tests/support/eventually.h or gtest: "
                              << lines[i].trimmed().toStdString();
        }
    }
    EXPECT_GT(read, 100);
}
