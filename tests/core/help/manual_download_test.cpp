// The manual download against the maker's download-server stand-in: real
// files written into a real folder and read back.
#include "core/help/manual_download.h"
#include "core/platform/app_release.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/maker_standin.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Road = MakerStandin::Road;

const QString kFile = QStringLiteral("AccountsQelvo-Manual.pdf");

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ManualFileName, IsTheRunningProductsManual)
{
    const struct {
        const char* product; // null: none set
        const char* name;
    } cases[] = {{nullptr, "AccountsQelvo-Manual.pdf"}, {"rwatarsk", "RWAQelvo-Manual.pdf"}, {"storetarsk", "AccountsQelvo-Manual.pdf"}};
    for (const auto& c : cases) {
        ScopedEnvVar product(app_release::PRODUCT_ENV, c.product ? QByteArray(c.product) : QByteArray());
        EXPECT_EQ(manual_download::manual_file_name(), QString::fromLatin1(c.name)) << (c.product ? c.product : "none");
    }
}

class ManualDownloadTest : public TempEnvTest {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
    QString folder() const { return env.path(QStringLiteral("Downloads")); }
    QString target() const { return QDir(folder()).filePath(kFile); }
    QString download(const QString& url, const manual_download::Options& options = {})
    {
        return manual_download::download(url, folder(), options);
    }
    // The failure's description; empty when it did not fail.
    QString failure(const QString& url, const manual_download::Options& options = {}, QString into = QString())
    {
        try {
            manual_download::download(url, into.isEmpty() ? folder() : into, options);
        } catch (const manual_download::DownloadError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    MakerStandin maker;
};

TEST_F(ManualDownloadTest, SavesThePdfReplacingAnEarlierCopy)
{
    env.write_file(QStringLiteral("Downloads/") + kFile, "%PDF-old copy");
    const QByteArray pdf = MakerStandin::pdf_bytes();
    maker.put_download(kFile, pdf);
    const QString saved = download(maker.download_url(kFile));
    EXPECT_EQ(saved, QDir::cleanPath(QFileInfo(target()).absoluteFilePath()));
    EXPECT_EQ(read_all(saved), pdf);
    // Nothing else is left in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{kFile});
    const QList<MakerStandinRequest> sent = maker.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QStringLiteral("GET"));
    EXPECT_EQ(sent[0].path, QStringLiteral("/downloads/") + kFile);
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("user-agent")), QStringLiteral("BooksQelvo"));
}

// The address names the file to fetch, never the file to save: a PDF body is
// saved under the manual's own name, so nothing lands as "manual.exe".
TEST_F(ManualDownloadTest, TheManualIsSavedUnderItsOwnNameWhateverTheAddress)
{
    HttpStandinReply pdf;
    pdf.body = MakerStandin::pdf_bytes();
    maker.reply(Road::Download, pdf);
    for (const QString& url : {maker.download_url(QStringLiteral("manual.exe")), maker.download_url(QString()),
                               maker.download_url(QStringLiteral("setup.PDF.lnk?v=2")),
                               maker.download_url(QStringLiteral("..%2F..%2Fevil.sh"))}) {
        SCOPED_TRACE(url.toStdString());
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        EXPECT_EQ(download(url), QDir::cleanPath(QFileInfo(target()).absoluteFilePath()));
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{kFile});
        EXPECT_EQ(read_all(target()), pdf.body);
    }
}

TEST_F(ManualDownloadTest, AFailedOrBadDownloadLeavesTheOldCopyAlone)
{
    const struct {
        const char* name;
        HttpStandinReply reply;
        const char* reason;
    } cases[] = {
        {"not found", [] { HttpStandinReply r; r.status = 404; r.body = "gone"; return r; }(), "HTTP Error 404"},
        {"server error", [] { HttpStandinReply r; r.status = 503; return r; }(), "HTTP Error 503"},
        {"an html page", [] { HttpStandinReply r; r.body = "<html>Sign in</html>"; return r; }(),
         "The server did not send a PDF."},
        {"cut off", [] { HttpStandinReply r; r.body = MakerStandin::pdf_bytes(); r.reset_after_bytes = 40; return r; }(),
         ""},
        // The client's own wording of a stall or a cut varies; it fails all the same.
        {"silent", [] { HttpStandinReply r; r.body = MakerStandin::pdf_bytes(); r.delay_ms = 5000; return r; }(), ""},
    };
    manual_download::Options quick;
    quick.timeout_seconds = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.write_file(QStringLiteral("Downloads/") + kFile, "%PDF-old copy");
        maker.clear();
        maker.reply(Road::Download, c.reply);
        const QString why = failure(maker.download_url(kFile), quick);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.reason))) << why.toStdString();
        EXPECT_EQ(read_all(target()), QByteArray("%PDF-old copy"));
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{kFile});
    }
}

// The hour a download may take is for a large manual on a slow line: a
// server that keeps sending, but below the lowest speed for a whole stretch,
// is given up on then, and one above it is waited for. Judged on the test's
// clock, with the stretch (a minute) shortened to a few seconds.
TEST_F(ManualDownloadTest, ATrickleBelowTheLowestSpeedIsGivenUpLongBeforeTheDeadline)
{
    EXPECT_EQ(manual_download::Options().lowest_speed_seconds, 60);
    TestClock clock;
    maker.http().use_clock(&clock);
    manual_download::Options options;
    options.lowest_speed_seconds = 3;
    const auto paced = [](const QByteArray& body, int piece_bytes) {
        HttpStandinReply r;
        r.content_type = QStringLiteral("application/pdf");
        r.body = body;
        r.pieces = int(body.size() / piece_bytes);
        r.piece_delay_ms = 1000;
        return r;
    };

    const QByteArray small = MakerStandin::pdf_bytes();
    maker.reply(Road::Download, paced(small.left(small.size() / 2 * 2), 2)); // two bytes a second
    const QString why = failure(maker.download_url(kFile), options);
    EXPECT_TRUE(why.contains(QStringLiteral("fewer than 1024 bytes a second for 3 s"))) << why.toStdString();
    EXPECT_LT(clock.elapsed_ms(), 10 * 1000);
    EXPECT_FALSE(QFile::exists(target()));

    maker.clear();
    const QByteArray large = QByteArray(MakerStandin::pdf_bytes() + QByteArray(5 * 4096, ' ')).left(5 * 4096);
    maker.reply(Road::Download, paced(large, 4096)); // four kilobytes a second
    EXPECT_EQ(read_all(download(maker.download_url(kFile), options)), large);
}

TEST_F(ManualDownloadTest, AManualOverTheCapIsRefused)
{
    manual_download::Options small;
    small.max_bytes = 100;
    maker.put_download(kFile, MakerStandin::pdf_bytes() + QByteArray(200, 'x'));
    EXPECT_TRUE(failure(maker.download_url(kFile), small).startsWith(QStringLiteral("The server did not send a PDF")));
    EXPECT_FALSE(QFile::exists(target()));
}

// A reply that is no PDF is given up at its first bytes, not read to its
// end (or to the cap) first, and nothing is left in the folder. Told on the
// test's clock: each piece of the reply after the first comes a second later.
TEST_F(ManualDownloadTest, AReplyThatIsNoPdfIsGivenUpAtItsFirstBytes)
{
    TestClock clock;
    maker.http().use_clock(&clock);
    HttpStandinReply page;
    page.content_type = QStringLiteral("text/html");
    page.body = "<!DOCTYPE html><html><body>Sign in to continue" + QByteArray(4 * 1024 * 1024, ' ');
    page.pieces = 64;
    page.piece_delay_ms = 1000;
    maker.reply(Road::Download, page);
    EXPECT_EQ(failure(maker.download_url(kFile)), QStringLiteral("The server did not send a PDF."));
    EXPECT_LT(clock.elapsed_ms(), 1000);
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A PDF is written into the folder as it arrives, and one that grows past
// the cap is given up there (on the test's clock, well before its last
// piece), leaving nothing in the folder.
TEST_F(ManualDownloadTest, APdfPastTheCapIsGivenUpAtTheCapLeavingNothing)
{
    TestClock clock;
    maker.http().use_clock(&clock);
    HttpStandinReply pdf;
    pdf.content_type = QStringLiteral("application/pdf");
    pdf.body = MakerStandin::pdf_bytes() + QByteArray(4 * 1024 * 1024, '%');
    pdf.pieces = 16;
    pdf.piece_delay_ms = 100;
    maker.reply(Road::Download, pdf);
    manual_download::Options capped;
    capped.max_bytes = 1024 * 1024;
    EXPECT_EQ(failure(maker.download_url(kFile), capped),
              QStringLiteral("The server did not send a PDF (the reply is larger than 1 MB)."));
    EXPECT_LT(clock.elapsed_ms(), 1000); // the whole reply takes 1.5 s
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A fresh account may have no Downloads folder: it is made. A folder that
// cannot be made fails as a save, not as a download that never arrived.
TEST_F(ManualDownloadTest, AMissingFolderIsMadeAndOneThatCannotBeIsASaveFailure)
{
    maker.put_download(kFile, MakerStandin::pdf_bytes());
    const QString missing = env.path(QStringLiteral("no/such/folder"));
    EXPECT_EQ(manual_download::download(maker.download_url(kFile), missing),
              QDir::cleanPath(QDir(missing).absoluteFilePath(kFile)));
    EXPECT_EQ(read_all(QDir(missing).filePath(kFile)), MakerStandin::pdf_bytes());

    const QString blocker = env.write_file(QStringLiteral("blocker"), "a file, not a folder");
    const QString under_a_file = blocker + QStringLiteral("/Downloads");
    try {
        manual_download::download(maker.download_url(kFile), under_a_file);
        ADD_FAILURE() << "saved under a file";
    } catch (const manual_download::SaveError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(under_a_file)));
    }

    // A download that did not arrive is no save failure.
    maker.clear();
    HttpStandinReply gone;
    gone.status = 404;
    maker.reply(Road::Download, gone);
    EXPECT_THROW(
        {
            try {
                manual_download::download(maker.download_url(kFile), folder());
            } catch (const manual_download::SaveError&) {
                ADD_FAILURE() << "a 404 reported as a save failure";
                throw;
            }
        },
        manual_download::DownloadError);
}

// A moved manual is followed on its own server only: not to another server,
// even one on this computer, nor to another scheme.
TEST_F(ManualDownloadTest, RedirectsAreFollowedOnlyWithinTheManualsServer)
{
    MakerStandin elsewhere;
    elsewhere.put_download(kFile, MakerStandin::pdf_bytes());
    const QString moved = QStringLiteral("/downloads/v2/") + kFile;
    const struct {
        const char* name;
        QString location;
        bool followed;
    } cases[] = {
        {"same server", moved, true},
        {"same server, whole address", maker.origin() + moved, true},
        {"another server on this computer", elsewhere.download_url(kFile), false},
        {"plain http elsewhere", QStringLiteral("http://downloads.example/") + kFile, false},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/") + kFile, false},
        {"a local file", QStringLiteral("file:///etc/passwd"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target());
        maker.clear();
        maker.reply(Road::Download, HttpStandinReply::redirect(302, c.location));
        HttpStandinReply pdf;
        pdf.body = MakerStandin::pdf_bytes();
        maker.reply(Road::Download, pdf);
        const QString why = failure(maker.download_url(kFile));
        EXPECT_EQ(why.isEmpty(), c.followed) << why.toStdString();
        if (!c.followed) {
            EXPECT_EQ(why, QStringLiteral("The server redirected the download to another server; the manual is taken "
                                          "from its own server only."));
        }
        EXPECT_EQ(QFile::exists(target()), c.followed);
        EXPECT_EQ(maker.requests().size(), c.followed ? 2 : 1);
        if (c.followed) {
            EXPECT_EQ(maker.requests().last().path, moved);
        }
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ManualDownloadTest, AnHttpsDownloadIsNeverRedirectedElsewhere)
{
    MakerStandin tls{HttpStandin::Tls{}};
    MakerStandin other_tls{HttpStandin::Tls{}};
    manual_download::Options options;
    // Both servers trusted, so only the rule keeps the download at home.
    options.ca_file = env.write_file(QStringLiteral("roots.pem"), read_all(tls.ca_file()) + read_all(other_tls.ca_file()));
    tls.put_download(kFile, MakerStandin::pdf_bytes());
    // Over https the download itself goes through ...
    EXPECT_EQ(failure(tls.download_url(kFile), options), QString());
    QFile::remove(target());
    // ... but not a hop from https to plain http, even on this computer, nor
    // to another https server.
    maker.put_download(kFile, MakerStandin::pdf_bytes());
    other_tls.put_download(kFile, MakerStandin::pdf_bytes());
    for (const QString& location : {maker.download_url(kFile), other_tls.download_url(kFile)}) {
        tls.reply(Road::Download, HttpStandinReply::redirect(302, location));
        EXPECT_FALSE(failure(tls.download_url(kFile), options).isEmpty()) << location.toStdString();
        EXPECT_FALSE(QFile::exists(target()));
    }
    EXPECT_TRUE(maker.requests().isEmpty());
    EXPECT_TRUE(other_tls.requests().isEmpty());
}

TEST_F(ManualDownloadTest, EndlessRedirectsStop)
{
    maker.reply(Road::Download, HttpStandinReply::redirect(302, QStringLiteral("/downloads/") + kFile));
    EXPECT_EQ(failure(maker.download_url(kFile)), QStringLiteral("Too many redirects."));
    EXPECT_EQ(maker.requests().size(), manual_download::MAX_REDIRECTS + 1);
}

} // namespace
