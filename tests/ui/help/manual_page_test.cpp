// The User Manual page offscreen, downloading from the maker's download-server
// stand-in into a real folder.
#include "core/platform/app_release.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/eventually.h"
#include "tests/support/maker_standin.h"
#include "tests/support/widget_test.h"
#include "ui/help/manual_page.h"
#include "ui/setup_wizard/wizard_frame.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Road = MakerStandin::Road;

class ManualPageTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        maker.point_environment_here();
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    void TearDown() override
    {
        // The page goes here and not with the other members: opened and warned are declared after
        // it and would be destroyed before it, although its seams still refer to them.
        page.reset();
        // Override cursors form a stack shared by the whole application, and each restore takes
        // off one. Emptying it keeps a test that stopped mid-download from handing its wait cursor
        // to the next.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    QString folder() const { return env.path(QStringLiteral("Downloads")); }
    // The returned pointer stays owned by the fixture and is good until the next make() or
    // page.reset(). The new page is built before the old one is destroyed.
    ManualPage* make()
    {
        ManualPage::Seams seams;
        seams.downloads_folder = [this] { return folder(); };
        seams.open_file = [this](const QUrl& u) {
            opened << u.toLocalFile();
            // Read when the seam is called, so a test may change it after make() as well.
            return opens;
        };
        // Title and text become one string, "User Manual: ...", so a single comparison checks
        // both.
        seams.warn = [this](const QString& t, const QString& x) { warned << t + QStringLiteral(": ") + x; };
        page.reset(new ManualPage(nullptr, seams));
        return page.get();
    }
    // Qt returns null when no override cursor is set, hence the test before the shape is read.
    static bool waiting() { return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor; }

    MakerStandin maker;
    std::unique_ptr<ManualPage> page;
    QStringList opened;
    bool opens = true; // whether a program opens what is handed to it
    QStringList warned;
};

// Follows one download from click to saved bytes for each product setting. The folder is not
// emptied between passes, so the third case finds the file the first one saved and must still end
// at the same name with the same contents.
TEST_F(ManualPageTest, DownloadsTheRunningProductsManualAndOpensIt)
{
    const struct {
        const char* product; // null: none set
        const char* file;
    } cases[] = {{nullptr, "AccountsQelvo-Manual.pdf"},
                 {"rwatarsk", "RWAQelvo-Manual.pdf"},
                 {"storetarsk", "AccountsQelvo-Manual.pdf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScopedEnvVar product(app_release::PRODUCT_ENV, c.product ? QByteArray(c.product) : QByteArray());
        const QString file = QString::fromLatin1(c.file);
        maker.clear();
        opened.clear();
        HttpStandinReply pdf;
        pdf.body = MakerStandin::pdf_bytes();
        // Keeps the answer back long enough for the checks right after the click to see the page
        // still downloading.
        pdf.delay_ms = 300;
        maker.reply(Road::Download, pdf);
        make();
        // Shown as "Download & open the manual", with no shortcut letter.
        EXPECT_EQ(page->download_button()->text(), QStringLiteral("\u2B07  Download && open the manual"));
        QTest::mouseClick(page->download_button(), Qt::LeftButton);
        // Downloading: the wait cursor and the status line, the window free.
        EXPECT_TRUE(waiting());
        EXPECT_EQ(page->status_label()->text(), QStringLiteral("Downloading the latest manual\u2026"));
        EXPECT_FALSE(page->download_button()->isEnabled());
        ASSERT_EVENTUALLY(!page->downloading());
        EXPECT_FALSE(QApplication::overrideCursor());
        // Kept with forward slashes, as toLocalFile() gives them, to match what opened records;
        // the status line shows the same path with native separators.
        const QString path = QDir::cleanPath(QDir(folder()).absoluteFilePath(file));
        EXPECT_EQ(page->status_label()->text(),
                  QStringLiteral("Saved to %1  \u2014  opened.").arg(QDir::toNativeSeparators(path)));
        EXPECT_EQ(opened, QStringList{path});
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), MakerStandin::pdf_bytes());
        // maker.clear() ran at the start of this pass, so the count covers this download alone. It
        // is asserted because the next line indexes the list.
        ASSERT_EQ(maker.requests().size(), 1);
        EXPECT_EQ(maker.requests()[0].path, QStringLiteral("/downloads/") + file);
        EXPECT_TRUE(warned.isEmpty());
    }
}

// No program for PDFs: the page does not wait for an opening that never
// comes; it says so and where the manual is.
TEST_F(ManualPageTest, AManualNothingCouldOpenIsSaidToBeWhereItIs)
{
    opens = false;
    maker.reply(Road::Download, [] { HttpStandinReply r; r.body = MakerStandin::pdf_bytes(); return r; }());
    make();
    page->download();
    ASSERT_EVENTUALLY(!page->downloading());
    const QString path = QDir::cleanPath(QDir(folder()).absoluteFilePath(QStringLiteral("AccountsQelvo-Manual.pdf")));
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(page->status_label()->text(),
              QStringLiteral("Saved to %1, but no program on this computer could open it. Open that file with a PDF "
                             "reader.")
                  .arg(QDir::toNativeSeparators(path)));
    EXPECT_FALSE(page->status_label()->text().contains(QStringLiteral("opening")));
    // A refused opening must not take the saved file with it: the status line sends the user to
    // it.
    EXPECT_TRUE(QFile::exists(path));
    page->resize(1100, 400);
    page->show();
    save_theme_shots(page.get(), QStringLiteral("manual_not_opened"));
}

// Each case fails differently: two replies carry an error status, while the third has the default
// status that succeeds elsewhere and fails on its body alone. An answered error gets
// answered_failure_text(), a body that is no PDF gets failure_text().
TEST_F(ManualPageTest, AFailureWarnsEmptiesTheStatusAndOpensNothing)
{
    // A 404 names the address the manual was looked for at, and the
    // connection is not blamed: it worked.
    const QString not_found =
        ManualPage::answered_failure_text(QStringLiteral("The manual was not found at the maker's address (%1): the "
                                                         "server answered HTTP Error 404: Not Found.")
                                              .arg(maker.download_url(QStringLiteral("AccountsQelvo-Manual.pdf"))));
    const struct {
        const char* name;
        HttpStandinReply reply;
        QString says;
    } cases[] = {
        {"not found", [] { HttpStandinReply r; r.status = 404; r.body = "gone"; return r; }(), not_found},
        {"server error", [] { HttpStandinReply r; r.status = 503; return r; }(),
         ManualPage::answered_failure_text(
             QStringLiteral("The maker's server answered HTTP Error 503: Service Unavailable."))},
        {"no pdf", [] { HttpStandinReply r; r.body = "<html>Login</html>"; return r; }(),
         ManualPage::failure_text(QStringLiteral("The server did not send a PDF."))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        maker.clear();
        warned.clear();
        maker.reply(Road::Download, c.reply);
        make();
        page->download();
        ASSERT_EVENTUALLY(!page->downloading());
        EXPECT_FALSE(QApplication::overrideCursor());
        EXPECT_TRUE(page->status_label()->text().isEmpty());
        // Not cleared between passes, since no case may add to it.
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(warned, QStringList{QStringLiteral("User Manual: ") + c.says});
        // The folder serves all the cases, so a partial file left by one of them would show up
        // here.
        EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
    }
    // The expected texts above are built with failure_text() itself and would follow any change to
    // it; this comparison pins the actual wording.
    EXPECT_EQ(ManualPage::failure_text(QStringLiteral("Why")),
              QStringLiteral("Could not download the manual.\n\nWhy\n\nCheck your internet connection and try again."));
    EXPECT_FALSE(not_found.contains(QStringLiteral("internet connection")));
}

// The download worked; only the folder failed: the box says which, and a
// missing Downloads folder is simply made.
TEST_F(ManualPageTest, AManualThatArrivedButCouldNotBeSavedIsNotCalledAFailedDownload)
{
    // A plain file cannot contain a folder, so making one below it fails whatever rights the user
    // running the test has.
    const QString blocker = env.write_file(QStringLiteral("blocker"), "a file, not a folder");
    const struct {
        const char* name;
        QString into;
        bool saved;
    } cases[] = {
        {"no Downloads folder yet", env.path(QStringLiteral("home/Downloads")), true},
        {"a folder that cannot be made", blocker + QStringLiteral("/Downloads"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        maker.clear();
        warned.clear();
        opened.clear();
        maker.put_download(QStringLiteral("AccountsQelvo-Manual.pdf"), MakerStandin::pdf_bytes());
        ManualPage::Seams seams;
        // Set up here instead of through make() because the folder differs by case. The seam
        // refers to this pass's case, so the download has to end before the pass does, which the
        // wait below sees to.
        seams.downloads_folder = [&] { return c.into; };
        seams.open_file = [this](const QUrl& u) {
            opened << u.toLocalFile();
            return opens;
        };
        seams.warn = [this](const QString& t, const QString& x) { warned << t + QStringLiteral(": ") + x; };
        page.reset(new ManualPage(nullptr, seams));
        page->download();
        ASSERT_EVENTUALLY(!page->downloading());
        if (c.saved) {
            EXPECT_TRUE(warned.isEmpty());
            EXPECT_EQ(opened, QStringList{QDir::cleanPath(QDir(c.into).absoluteFilePath("AccountsQelvo-Manual.pdf"))});
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(warned, QStringList{QStringLiteral("User Manual: ") +
                                          ManualPage::save_failure_text(
                                              QStringLiteral("The folder %1 could not be created.")
                                                  .arg(QDir::toNativeSeparators(c.into)))});
            EXPECT_FALSE(warned.join("").contains(QStringLiteral("Could not download")));
        }
    }
    // Pins the wording, which the comparison in the loop takes from the function it checks.
    EXPECT_EQ(ManualPage::save_failure_text(QStringLiteral("Why")),
              QStringLiteral("The manual was downloaded but could not be saved.\n\nWhy\n\nCheck that the folder can be "
                             "written to, then try again."));
}

TEST_F(ManualPageTest, APageThatGoesMidDownloadLeavesNoWaitCursorAndOpensNothing)
{
    // The manual is held until the page has gone; its going ends the download.
    HttpStandinReply manual;
    // A good PDF, so that a download outliving its page would be saved and opened, and the checks
    // at the end would notice.
    manual.body = MakerStandin::pdf_bytes();
    maker.reply(Road::Download, manual);
    maker.http().hold();
    make();
    page->download();
    // Waits for the request to arrive, so that the page goes while the transfer is under way and
    // not before it began.
    ASSERT_EVENTUALLY(maker.requests().size() == 1);
    EXPECT_TRUE(waiting());
    page.reset();
    // Checked before any further events run: destroying the page must itself take the cursor off.
    EXPECT_FALSE(QApplication::overrideCursor());
    maker.http().release();
    // Gives a late answer its chance to be handled; without this the checks below could pass
    // merely because nothing had been delivered yet.
    drain_events();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(warned.isEmpty());
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

} // namespace
