// The manual download against the maker's download-server stand-in: real
// files written into a real folder and read back.
#include "core/help/manual_download.h"
#include "tests/support/maker_standin.h"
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

TEST(ManualFileName, IsTheLastPartOfTheAddress)
{
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://qelvo.com/downloads/RWAQelvo-Manual.pdf", "RWAQelvo-Manual.pdf"},
        {"https://qelvo.com/downloads/", "manual.pdf"},
        {"https://qelvo.com/downloads/x.pdf?v=2", "x.pdf"},
        {"https://qelvo.com/downloads/..", "manual.pdf"},
        {"https://qelvo.com", "manual.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manual_download::file_name_for(QString::fromLatin1(c.url)), QString::fromLatin1(c.name)) << c.url;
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

TEST_F(ManualDownloadTest, AManualOverTheCapIsRefused)
{
    manual_download::Options small;
    small.max_bytes = 100;
    maker.put_download(kFile, MakerStandin::pdf_bytes() + QByteArray(200, 'x'));
    EXPECT_TRUE(failure(maker.download_url(kFile), small).startsWith(QStringLiteral("The server did not send a PDF")));
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(ManualDownloadTest, AMissingFolderFailsWithTheFileSystemsReason)
{
    maker.put_download(kFile, MakerStandin::pdf_bytes());
    const QString why = failure(maker.download_url(kFile), {}, env.path(QStringLiteral("no/such/folder")));
    EXPECT_TRUE(why.startsWith(QStringLiteral("Cannot write"))) << why.toStdString();
}

TEST_F(ManualDownloadTest, RedirectsAreFollowedOnlyOverHttps)
{
    const QString moved = QStringLiteral("/downloads/v2/") + kFile;
    const struct {
        const char* name;
        QString location;
        bool followed;
    } cases[] = {
        // A loopback origin (tests) may move on to another loopback address.
        {"same stand-in", moved, true},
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
        EXPECT_EQ(QFile::exists(target()), c.followed);
        EXPECT_EQ(maker.requests().size(), c.followed ? 2 : 1);
        if (c.followed)
            EXPECT_EQ(maker.requests().last().path, moved);
    }
}

TEST_F(ManualDownloadTest, AnHttpsDownloadIsNeverRedirectedToHttp)
{
    MakerStandin tls{HttpStandin::Tls{}};
    manual_download::Options options;
    options.ca_file = tls.ca_file();
    tls.put_download(kFile, MakerStandin::pdf_bytes());
    // Over https the download itself goes through ...
    EXPECT_EQ(failure(tls.download_url(kFile), options), QString());
    QFile::remove(target());
    // ... but not a hop from https to plain http, even on this computer.
    tls.reply(Road::Download, HttpStandinReply::redirect(302, maker.download_url(kFile)));
    maker.put_download(kFile, MakerStandin::pdf_bytes());
    EXPECT_FALSE(failure(tls.download_url(kFile), options).isEmpty());
    EXPECT_TRUE(maker.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(ManualDownloadTest, EndlessRedirectsStop)
{
    maker.reply(Road::Download, HttpStandinReply::redirect(302, QStringLiteral("/downloads/") + kFile));
    EXPECT_EQ(failure(maker.download_url(kFile)), QStringLiteral("Too many redirects."));
    EXPECT_EQ(maker.requests().size(), manual_download::MAX_REDIRECTS + 1);
}

} // namespace
