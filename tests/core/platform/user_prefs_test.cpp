/*
 * Exercises a preference store that keeps values in memory in key order and writes them to a JSON
 * file on each change. Tests go through the shared prefs() object or through a UserPrefs opened on
 * a path of its own, then compare the file byte for byte with text built by lines(). The shared
 * object outlives a single test and holds what it last loaded, so a reload has to follow when a
 * test writes or removes the file directly. Failing writes are checked on three sides: the value
 * in memory, the bytes on disk, and the warning or exception.
 */
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "tests/support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
const QByteArray NL = "\r\n";
#else
const QByteArray NL = "\n";
#endif

// Joins lines with the platform's line break, as the store writes them.
QByteArray lines(std::initializer_list<const char*> parts)
{
    QByteArray out;
    for (const char* p : parts) {
        // The break goes between parts only, so two parts "{" and "}" give "{", NL, "}" with
        // nothing after the last brace. The store's files are expected to end the same way.
        if (!out.isEmpty())
            out += NL;
        out += p;
    }
    return out;
}

void write_prefs_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal assertion needs a function returning void and leaves only this helper, so the
    // calling test would run on after a failed open. The bytes are flushed when f goes out of
    // scope, before the caller opens the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray read_prefs_file(const QString& path)
{
    // Opened without the Text flag, so Windows line breaks stay in the bytes and can be compared
    // with NL. An absent file reads the same as an empty one; where that matters, the tests check
    // for existence as well.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order in which all() lists the pairs and does not sort, because the tests on key order
// depend on it.
QStringList keys_of(const UserPrefs& p)
{
    QStringList out;
    for (const auto& [k, v] : p.all())
        out << k;
    return out;
}

// Collects warnings so tests can check that a failed write is reported.
QStringList g_warnings;
// Qt takes a plain function pointer as handler, which cannot carry state, hence the global list.
// Messages of other types are dropped while this handler is installed.
void collect_warnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg)
        g_warnings << msg;
}

// Starts with an empty list and puts the previous handler back on scope exit, also when a fatal
// assertion leaves the test early. Create it after the preparations, so that only warnings from
// the call under test are counted.
struct WarningCapture {
    QtMessageHandler previous;
    WarningCapture() : previous(qInstallMessageHandler(collect_warnings)) { g_warnings.clear(); }
    ~WarningCapture() { qInstallMessageHandler(previous); }
};

class UserPrefsTest : public TempEnvTest {
protected:
    // Drops values that an earlier test in the same process left in the shared store.
    void SetUp() override { prefs().reload(); }
    QString file() const { return env.config_dir() + QStringLiteral("/user_prefs.json"); }
};

} // namespace

TEST_F(UserPrefsTest, NoFileGivesDefaultsAndFirstSetCreatesFolderAndFile)
{
    ASSERT_TRUE(QDir(env.config_dir()).removeRecursively());
    prefs().reload();
    EXPECT_EQ(QFileInfo(prefs_path()).absoluteFilePath(), QFileInfo(file()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(env.config_dir()).isDir()); // forming the path creates the folder
    // The default is handed back but not stored: the next get without a default still gives null,
    // and no file appears.
    EXPECT_EQ(prefs().get(QStringLiteral("theme_mode"), QStringLiteral("light")).toString(), QStringLiteral("light"));
    EXPECT_TRUE(prefs().get(QStringLiteral("theme_mode")).isNull());
    EXPECT_FALSE(QFileInfo::exists(file()));

    prefs().set(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    EXPECT_EQ(read_prefs_file(file()), lines({"{", "  \"theme_mode\": \"dark\"", "}"}));

    // A store of its own, in a folder that does not exist yet.
    const QString nested = env.path(QStringLiteral("a/b/prefs.json"));
    UserPrefs own(nested);
    own.set(QStringLiteral("x"), 1);
    EXPECT_EQ(read_prefs_file(nested), lines({"{", "  \"x\": 1", "}"}));
}

TEST_F(UserPrefsTest, DamagedFileStartsEmptyAndIsKeptAsBackup)
{
    // The first four are valid JSON whose top level is not an object. Others are cut off, followed
    // by stray text, or hold bytes that are not UTF-8. All must be treated alike: nothing is taken
    // over, not even the readable "a".
    const QByteArray cases[] = {
        "[1, 2]",
        "\"text\"",
        "42",
        "null",
        "{\"a\": 1",
        "",
        "{\"a\": 1} trailing",
        "{\"a\": \"\xff\xfe\"}", // not UTF-8
    };
    int n = 0;
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        // Each case gets its own folder, so a backup left by the previous case cannot upset the
        // check that none exists yet.
        const QString path = env.path(QStringLiteral("damaged%1/user_prefs.json").arg(n++));
        const QString backup = path + QStringLiteral(".bak");
        write_prefs_file(path, content);

        UserPrefs p(path);
        EXPECT_TRUE(p.all().empty());
        EXPECT_FALSE(p.contains(QStringLiteral("a")));
        EXPECT_EQ(read_prefs_file(path), content); // untouched until the next write
        EXPECT_FALSE(QFileInfo::exists(backup));

        // The first write is the moment the old bytes move to the .bak file; loading alone changes
        // nothing on disk.
        p.set(QStringLiteral("c"), 1);
        EXPECT_EQ(read_prefs_file(path), lines({"{", "  \"c\": 1", "}"}));
        EXPECT_TRUE(QFileInfo::exists(backup));
        EXPECT_EQ(read_prefs_file(backup), content);

        // Later writes leave the kept copy alone.
        p.set(QStringLiteral("d"), 2);
        EXPECT_EQ(read_prefs_file(backup), content);
    }
}

TEST_F(UserPrefsTest, ByteOrderMarkIsAcceptedAndNotWritten)
{
    write_prefs_file(file(), "\xEF\xBB\xBF{\"theme_mode\": \"dark\", \"x\": 1}");
    prefs().reload();
    EXPECT_EQ(prefs().get(QStringLiteral("theme_mode")).toString(), QStringLiteral("dark"));

    prefs().set(QStringLiteral("y"), 2);
    // The comparison starts at the first byte, so a mark carried over into the new file would fail
    // here. The missing .bak then shows that the mark does not count as damage.
    EXPECT_EQ(read_prefs_file(file()), lines({"{", "  \"theme_mode\": \"dark\",", "  \"x\": 1,", "  \"y\": 2", "}"}));
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".bak")));
}

TEST_F(UserPrefsTest, NonAsciiIsWrittenAsItself)
{
    // Covers UTF-8 sequences of two, three and four bytes; the last character is a surrogate pair
    // in the QString and must come out as one sequence, not as two escapes.
    const QString text = QStringLiteral("Café € 日本 😀");
    prefs().set(QStringLiteral("company"), text);
    const QByteArray bytes = read_prefs_file(file());
    EXPECT_TRUE(bytes.contains(text.toUtf8()));
    EXPECT_FALSE(bytes.contains("\\u"));

    prefs().reload();
    EXPECT_EQ(prefs().get(QStringLiteral("company")).toString(), text);
}

TEST_F(UserPrefsTest, WritesEveryKindOfValue)
{
    const QString escaped = QStringLiteral("say \"hi\" \\ /\n\t") + QChar(0x01) + QStringLiteral("é");
    const QString lone_surrogate = QString(QChar(0xD800)) + QStringLiteral("x");
    UserPrefs p(file());
    p.set(QStringLiteral("flag"), true);
    p.set(QStringLiteral("none"), QJsonValue(QJsonValue::Null));
    p.set(QStringLiteral("int"), 42);
    p.set(QStringLiteral("neg"), -7);
    p.set(QStringLiteral("whole"), 3.0);
    p.set(QStringLiteral("frac"), 0.25);
    // This is 2^53 + 1, which a double cannot hold: a detour through double would write
    // 9007199254740992.
    p.set(QStringLiteral("big"), qint64(9007199254740993LL));
    p.set(QStringLiteral("text"), escaped);
    p.set(QStringLiteral("lone"), lone_surrogate);
    p.set(QStringLiteral("list"), QJsonArray{1, QStringLiteral("a"), QJsonArray(), QJsonObject()});
    p.set(QStringLiteral("obj"), QJsonObject{{QStringLiteral("a"), QJsonArray{true}}, {QStringLiteral("z"), 1}});
    p.set(QStringLiteral("k\"ey"), QString());

    const QByteArray expected = lines({
        "{",
        "  \"flag\": true,",
        "  \"none\": null,",
        "  \"int\": 42,",
        "  \"neg\": -7,",
        "  \"whole\": 3,",
        "  \"frac\": 0.25,",
        "  \"big\": 9007199254740993,",
        "  \"text\": \"say \\\"hi\\\" \\\\ /\\n\\t\\u0001\xC3\xA9\",",
        "  \"lone\": \"\\ud800x\",",
        "  \"list\": [",
        "    1,",
        "    \"a\",",
        "    [],",
        "    {}",
        "  ],",
        "  \"obj\": {",
        "    \"a\": [",
        "      true",
        "    ],",
        "    \"z\": 1",
        "  },",
        "  \"k\\\"ey\": \"\"",
        "}",
    });
    EXPECT_EQ(read_prefs_file(file()), expected);

    UserPrefs again(file());
    // Reading the file back must restore both the order of the keys and each value, including the
    // large integer and the lone surrogate.
    EXPECT_EQ(keys_of(again), keys_of(p));
    for (const auto& [k, v] : p.all())
        EXPECT_EQ(again.get(k), v) << k.toStdString();
}

TEST_F(UserPrefsTest, KeepsTheFileKeyOrderAndAddsNewKeysAtTheEnd)
{
    // The keys are deliberately not alphabetical. QJsonObject iterates its keys sorted, so an
    // order taken from it would give a before b.
    write_prefs_file(file(), "{\"b\": 1, \"a\": 2}");
    prefs().reload();
    prefs().set(QStringLiteral("c"), 3);
    EXPECT_EQ(read_prefs_file(file()), lines({"{", "  \"b\": 1,", "  \"a\": 2,", "  \"c\": 3", "}"}));

    prefs().set(QStringLiteral("b"), 5); // a changed key keeps its place
    EXPECT_EQ(keys_of(prefs()), (QStringList{"b", "a", "c"}));
}

TEST_F(UserPrefsTest, RecoversKeyOrderFromAwkwardFiles)
{
    struct Case {
        const char* text;
        QStringList keys;
    };
    const Case cases[] = {
        {"{\"z\\\"q\": 1, \"\\u00e9\": 2, \"a\": {\"k\": [1, {\"x\": 2}]}, \"m\": \"a,b:{c}\"}",
         {"z\"q", "é", "a", "m"}},
        {"\n {\n\t\"y\" : [\"s\", \"t\"] ,\"x\":\"\\\\\" }\n", {"y", "x"}},
        {"{\"a\": 1, \"b\": 2, \"a\": 3}", {"a", "b"}},
        {"{}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_prefs_file(file(), c.text);
        UserPrefs p(file());
        EXPECT_EQ(keys_of(p), c.keys);
    }
    write_prefs_file(file(), "{\"a\": 1, \"b\": 2, \"a\": 3}");
    UserPrefs dup(file());
    EXPECT_EQ(dup.get(QStringLiteral("a")).toInt(), 3); // the last value wins, as in the parser
}

TEST_F(UserPrefsTest, RemoveWritesOnlyWhenTheKeyIsStored)
{
    prefs().set(QStringLiteral("a"), 1);
    const QByteArray before = read_prefs_file(file());
    // Dating the file two days back makes any rewrite visible, even where file times are coarse.
    // The time is then read back from the file, since the file system may round it.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QDateTime stamped = QFileInfo(file()).lastModified();

    prefs().remove(QStringLiteral("absent"));
    EXPECT_EQ(QFileInfo(file()).lastModified(), stamped);
    EXPECT_EQ(read_prefs_file(file()), before);

    prefs().remove(QStringLiteral("a"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("a")));
    EXPECT_EQ(read_prefs_file(file()), QByteArray("{}"));
}

TEST_F(UserPrefsTest, AllReturnsACopy)
{
    prefs().set(QStringLiteral("a"), 1);
    auto copy = prefs().all();
    copy.emplace_back(QStringLiteral("x"), 2);
    copy[0].second = 99;
    EXPECT_EQ(prefs().get(QStringLiteral("x"), QStringLiteral("default")).toString(), QStringLiteral("default"));
    EXPECT_EQ(prefs().get(QStringLiteral("a")).toInt(), 1);
}

TEST_F(UserPrefsTest, ReadOnlyFileKeepsTheNewValueInMemoryOnly)
{
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write read-only files";
#endif
    write_prefs_file(file(), "{\"theme_mode\": \"light\"}");
    // Loading still works with read permission alone; only the later write fails.
    ASSERT_TRUE(QFile::setPermissions(file(), QFile::ReadOwner | QFile::ReadUser));
    prefs().reload();

    WarningCapture warnings;
    EXPECT_NO_THROW(prefs().set(QStringLiteral("theme_mode"), QStringLiteral("dark")));
    EXPECT_EQ(prefs().get(QStringLiteral("theme_mode")).toString(), QStringLiteral("dark"));
    EXPECT_EQ(read_prefs_file(file()), QByteArray("{\"theme_mode\": \"light\"}"));
    EXPECT_FALSE(g_warnings.isEmpty());

    prefs().reload(); // as after a restart
    EXPECT_EQ(prefs().get(QStringLiteral("theme_mode")).toString(), QStringLiteral("light"));
    // Gives the write permission back, because Windows refuses to delete a read-only file.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
}

#ifdef Q_OS_UNIX
// Unlike a read-only file, this fails for root too.
TEST_F(UserPrefsTest, FailedWriteIsReportedAndTheValueStaysInMemory)
{
    // The file is a link to a target whose folder does not exist, so opening it for writing fails
    // whatever the user's rights. The last check shows that the store does not create that folder.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("missing/target.json")), file()));
    prefs().reload();

    WarningCapture warnings;
    EXPECT_NO_THROW(prefs().set(QStringLiteral("theme_mode"), QStringLiteral("dark")));
    EXPECT_EQ(prefs().get(QStringLiteral("theme_mode")).toString(), QStringLiteral("dark"));
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings.first().contains(QStringLiteral("Preferences not saved")));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("missing"))));
}
#endif

TEST_F(UserPrefsTest, FolderThatCannotBeCreatedReachesTheCaller)
{
    // A regular file stands where the folder should be. Unlike a failed write, which only warns,
    // this throws, yet the value is already in memory when the exception leaves set.
    write_prefs_file(env.path(QStringLiteral("blocker")), "a file, not a folder");
    UserPrefs p(env.path(QStringLiteral("blocker/user_prefs.json")));
    EXPECT_THROW(p.set(QStringLiteral("a"), 1), UserError);
    EXPECT_EQ(p.get(QStringLiteral("a")).toInt(), 1);
}

TEST_F(UserPrefsTest, ConcurrentSetsLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kKeys = 50;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
            (void)prefs().get(QStringLiteral("t0_k0"));
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            // The values tell threads and keys apart, as k stays below 1000: thread 3, key 49
            // stores 3049.
            for (int k = 0; k < kKeys; ++k)
                prefs().set(QStringLiteral("t%1_k%2").arg(t).arg(k), t * 1000 + k);
        });
    }
    for (std::thread& w : writers)
        w.join();
    // Set only after the writers have finished, so that reads overlap the writes throughout. The
    // reader must be joined before its thread object is destroyed, or the program terminates.
    done = true;
    reader.join();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read_prefs_file(file()), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject obj = doc.object();
    EXPECT_EQ(obj.size(), kThreads * kKeys);
    // A missing key reads as -1, which no writer stores; a default of 0 would hide the loss of
    // t0_k0, whose value is 0.
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(obj.value(QStringLiteral("t%1_k%2").arg(t).arg(k)).toInt(-1), t * 1000 + k);
    EXPECT_EQ(prefs().all().size(), size_t(kThreads * kKeys));
}
