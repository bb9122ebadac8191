// The install heartbeat: its id file, its body and its fire-and-forget send
// to the maker's-server stand-in.
#include "core/platform/app_release.h"
#include "core/platform/installation_identity.h"
#include "core/platform/paths.h"
#include "core/updates/background_calls.h"
#include "core/updates/telemetry.h"
#include "tests/support/eventually.h"
#include "tests/support/maker_standin.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using Road = MakerStandin::Road;

// A file that cannot be opened gives empty bytes, so a missing file fails the comparisons below
// just as wrong content does.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A newly made id is 32 lowercase hexadecimal digits. The shape sets it apart from the texts the
// tests store, such as "abc" or "not-hex at all".
bool is_new_id(const QString& id) { return QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(); }

// Waits (spinning) until no background call runs; the limit is only there
// for a call that never ends.
bool calls_end_within(int ms = 60000)
{
    // This limit runs on real time, not on the fixture's TestClock, so it holds whatever the test
    // clock does.
    QElapsedTimer clock;
    clock.start();
    while (background_calls::running() > 0 && clock.elapsed() < ms)
        QThread::msleep(20);
    // Asked once more after the loop, so a call that ended during the last sleep counts as ended.
    // False means that a call was still running when the limit passed.
    return background_calls::running() == 0;
}

class InstallIdTest : public TempEnvTest {};

TEST_F(InstallIdTest, FirstRunMakesAnIdThatLaterRunsKeep)
{
    // Without this precondition an id file left from elsewhere would be read back and the creation
    // never tested.
    ASSERT_FALSE(QFile::exists(paths::install_id_file()));
    const QString first = telemetry::get_or_create_install_id();
    EXPECT_TRUE(is_new_id(first)) << first.toStdString();
    // Exactly the id: no line break.
    EXPECT_EQ(file_bytes(paths::install_id_file()), first.toUtf8());
    // The second call must find the saved file, since a newly made id would differ from the first.
    EXPECT_EQ(telemetry::get_or_create_install_id(), first);
}

TEST_F(InstallIdTest, StoredTextIsTakenTrimmedAndUnusableTextReplaced)
{
    // The "not UTF-8" bytes are given with their length, 5: three bytes that are no valid UTF-8,
    // then "id". The readable tail does not rescue the text, and a new id replaces all of it.
    const struct {
        const char* name;
        QByteArray stored;
        const char* kept; // null: a new id replaces it
    } cases[] = {
        {"blanks around", "  abc \n", "abc"},
        {"any text is an id", "not-hex at all", "not-hex at all"},
        {"only white space", " \t\n ", nullptr},
        {"empty", "", nullptr},
        {"not UTF-8", QByteArray("\xff\xfe\x80id", 5), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.write_file(QStringLiteral("data/install_id.txt"), c.stored);
        // Ties the file just written to the one the code reads. If the two paths differed, the
        // cases would say nothing about the stored text.
        ASSERT_EQ(paths::install_id_file(), env.path(QStringLiteral("data/install_id.txt")));
        const QString id = telemetry::get_or_create_install_id();
        if (c.kept) {
            EXPECT_EQ(id, QString::fromUtf8(c.kept));
            // Only the returned id is trimmed. The file keeps its bytes, so "  abc \n" is still
            // there after "abc" was returned.
            EXPECT_EQ(file_bytes(paths::install_id_file()), c.stored);
        } else {
            EXPECT_TRUE(is_new_id(id)) << id.toStdString();
            // The new id is also written over the unusable text, so that later runs find it.
            EXPECT_EQ(file_bytes(paths::install_id_file()), id.toUtf8());
        }
    }
}

TEST_F(InstallIdTest, AnIdThatCannotBeSavedIsStillUsedAndNewEachTime)
{
    // A folder where the file should be: it can be neither read nor written.
    ASSERT_TRUE(QDir().mkpath(paths::install_id_file()));
    const QString a = telemetry::get_or_create_install_id();
    const QString b = telemetry::get_or_create_install_id();
    EXPECT_TRUE(is_new_id(a));
    EXPECT_TRUE(is_new_id(b));
    // Nothing could be saved, so the second call has no first id to find and makes its own.
    EXPECT_NE(a, b);
}

class HeartbeatTest : public TempEnvTest {
protected:
    void SetUp() override { maker.http().use_clock(&clock); }
    void TearDown() override
    {
        // Released before the calls are stopped, so that a test that ended between hold() and
        // release() leaves no reply held back.
        maker.http().release();
        background_calls::stop_all();
    }
    InstallationIdentity identity() const
    {
        InstallationIdentity id;
        id.machine_id = QStringLiteral("0123456789abcdef");
        return id;
    }
    // Made first, gone last: the stand-in's waits pass on it.
    TestClock clock;
    MakerStandin maker;
};

TEST_F(HeartbeatTest, PostsTheBodyInItsOrderAsJson)
{
    // The line break is trimmed on reading, which is why the expected body has plain "abc".
    env.write_file(QStringLiteral("data/install_id.txt"), "abc\n");
    for (const char* version : {"1.0.0", "2.5.1"}) {
        SCOPED_TRACE(version);
        // Empties the record, so that the count of 1 below is about this round alone.
        maker.clear();
        telemetry::send_install_heartbeat(identity(), QString::fromLatin1(version), maker.server_base());
        // The send returns before the server has been asked, so the record is complete only once
        // no call runs.
        ASSERT_TRUE(calls_end_within());
        const QList<MakerStandinRequest> sent = maker.requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].road, Road::Heartbeat);
        EXPECT_EQ(sent[0].path, QStringLiteral("/api/v1/install/heartbeat"));
        EXPECT_EQ(sent[0].headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
        // Compared byte for byte: the order of the members and the blank after each colon and
        // comma are part of what is checked, and os_name is expected to be "linux".
        EXPECT_EQ(sent[0].body, QByteArray(R"({"install_id": "abc", "machine_id": "0123456789abcdef", "app_version": ")")
                                    + version + R"(", "os_name": "linux"})");
    }
}

TEST_F(HeartbeatTest, WithoutArgumentsItSendsTheInstallationsOwnDeviceIdAndTheProgramsVersion)
{
    maker.point_environment_here();
    telemetry::send_install_heartbeat();
    ASSERT_TRUE(calls_end_within());
    const QList<MakerStandinRequest> sent = maker.requests(Road::Heartbeat);
    ASSERT_EQ(sent.size(), 1);
    const QString body = QString::fromUtf8(sent[0].body);
    // Looks for single members instead of the whole body, because no id file was stored here and
    // the install id is new on each run.
    EXPECT_TRUE(body.contains(QStringLiteral("\"machine_id\": \"%1\"").arg(compute_machine_id()))) << body.toStdString();
    // The version every screen shows, never a stand-in number.
    EXPECT_TRUE(body.contains(QStringLiteral("\"app_version\": \"%1\"").arg(app_release::version_text())))
        << body.toStdString();
}

TEST_F(HeartbeatTest, ReturnsAtOnceAndGivesUpQuietlyOnASlowOrFailingServer)
{
    // Each reply is built by a lambda called on the spot. The delay of 10000 ms is longer than the
    // call's time-out, so that reply can never be what ends the call.
    const struct {
        const char* name;
        HttpStandinReply reply;
    } cases[] = {
        {"error status", [] { HttpStandinReply r; r.status = 500; r.body = "boom"; return r; }()},
        {"silent past the time-out", [] { HttpStandinReply r; r.delay_ms = 10000; return r; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        maker.clear();
        maker.reply(Road::Heartbeat, c.reply);
        // Returns while the server has not answered at all.
        maker.http().hold();
        // Taken before the send, so the bound below covers the whole life of the call.
        const qint64 start = clock.elapsed_ms();
        EXPECT_NO_THROW(telemetry::send_install_heartbeat(identity(), QStringLiteral("1.0.0"), maker.server_base()));
        // The reply is still held back, so a running call here proves that the send did not wait
        // for it.
        EXPECT_EQ(background_calls::running(), 1);
        // Must come before the wait: while replies are held, the 500 could not arrive and that
        // case too would end only by its time-out.
        maker.http().release();
        // Three seconds of silence at most, then the call ends by itself.
        EXPECT_TRUE(calls_end_within());
        // With a time-out of 3 seconds the bound is 3000 ms plus two steps of the test clock,
        // which leaves room for time that moves in steps.
        EXPECT_LE(clock.elapsed_ms() - start, telemetry::TIMEOUT_SECS * 1000 + 2 * TestClock::STEP.count());
        // Exactly one request: neither an error status nor a time-out leads to a second try.
        EXPECT_EQ(maker.requests(Road::Heartbeat).size(), 1);
    }
    // Nobody listening: the same.
    telemetry::send_install_heartbeat(identity(), QStringLiteral("1.0.0"),
                                      HttpStandin::closed_origin() + QStringLiteral("/api/v1"));
    EXPECT_TRUE(calls_end_within());
}

TEST_F(HeartbeatTest, AHeartbeatInFlightIsCancelledAtTheEnd)
{
    // The long delay keeps the call waiting for its reply while the test stops it.
    HttpStandinReply slow;
    slow.delay_ms = 10000;
    maker.reply(Road::Heartbeat, slow);
    telemetry::send_install_heartbeat(identity(), QStringLiteral("1.0.0"), maker.server_base());
    // The request must have reached the server first. Stopping earlier could cancel a call that
    // had not been sent yet, which is a different case.
    ASSERT_EVENTUALLY(maker.requests(Road::Heartbeat).size() == 1);
    EXPECT_EQ(background_calls::running(), 1);
    const qint64 at_stop = clock.elapsed_ms();
    background_calls::stop_all();
    // Checked with no wait in between: when stop_all() returns, the call is already over.
    EXPECT_EQ(background_calls::running(), 0);
    // Stopped by the cancel, not by the call's own time-out.
    EXPECT_LT(clock.elapsed_ms() - at_stop, telemetry::TIMEOUT_SECS * 1000);
}

TEST(HeartbeatUrl, KeepsATrailingSlashOfTheBase)
{
    // The path is appended to the base as it is, so a base ending in "/" gives a double slash. The
    // update check differs: it drops trailing slashes from its base.
    EXPECT_EQ(telemetry::heartbeat_url(QStringLiteral("https://api.example/v1")),
              QStringLiteral("https://api.example/v1/install/heartbeat"));
    EXPECT_EQ(telemetry::heartbeat_url(QStringLiteral("https://api.example/v1/")),
              QStringLiteral("https://api.example/v1//install/heartbeat"));
}

} // namespace
