// Branding files and the society's pictures beside its company file.
#include "app/pages/common/assets.h"
#include "core/platform/database.h"
#include "core/platform/paths.h"
#include "tests/support/widget_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from this helper only: a failed open marks the test as failed, but the
// calling test still runs on. The QFile closes when it goes out of scope, so the bytes are on disk
// once the call returns.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The fill is needed because a QImage made from a size alone starts with undefined pixels.
void write_png(const QString& path, const QSize& size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path, "PNG"));
}

// The order of the list is the order of the search, since find_in takes the first hit.
// canonicalPath resolves symbolic links, so the second folder is the one beside the real
// executable.
TEST(BrandingAssets, TheApplicationRootComesBeforeTheExecutablesFolder)
{
    const QStringList dirs = rwa_assets::candidate_dirs();
    ASSERT_EQ(dirs.size(), 2);
    EXPECT_EQ(dirs.at(0), QDir::cleanPath(paths::app_root_dir() + "/assets"));
    EXPECT_EQ(dirs.at(1), QDir::cleanPath(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath()
                                          + "/assets"));
}

TEST(BrandingAssets, FindTakesTheFirstFolderWithARegularFile)
{
    QTemporaryDir root;
    const QString first = root.filePath("first"), second = root.filePath("second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    // The second folder is listed twice, so a repeated folder must not change the answer.
    const QStringList dirs = {first, second, second};

    EXPECT_FALSE(rwa_assets::find_in(dirs, "rwaqelvo-logo.png"));
    write_file(second + "/rwaqelvo-logo.png", "2");
    EXPECT_EQ(rwa_assets::find_in(dirs, "rwaqelvo-logo.png"), second + "/rwaqelvo-logo.png");
    // The copy in the second folder is still there, so only the order of the list can move the
    // answer to the first.
    write_file(first + "/rwaqelvo-logo.png", "1");
    EXPECT_EQ(rwa_assets::find_in(dirs, "rwaqelvo-logo.png"), first + "/rwaqelvo-logo.png");

    // A folder of that name is no file: the search goes on.
    QDir().mkpath(first + "/rwaqelvo.ico");
    EXPECT_FALSE(rwa_assets::find_in(dirs, "rwaqelvo.ico"));
    write_file(second + "/rwaqelvo.ico", "ico");
    EXPECT_EQ(rwa_assets::find_in(dirs, "rwaqelvo.ico"), second + "/rwaqelvo.ico");
}

TEST(BrandingAssets, TheShippedPicturesAreFoundAndLoad)
{
    const std::optional<QString> logo = rwa_assets::logo_path();
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->endsWith("/assets/rwaqelvo-logo.png"));
    const QImage wordmark(*logo);
    EXPECT_EQ(wordmark.size(), QSize(1200, 400));
    EXPECT_TRUE(wordmark.hasAlphaChannel());
    // hasAlphaChannel tells only that the format can hold transparency; the corner pixel with
    // alpha 0 shows that the background really is transparent.
    EXPECT_EQ(wordmark.pixelColor(0, 0).alpha(), 0);

    const std::optional<QString> icon = rwa_assets::icon_path();
    ASSERT_TRUE(icon);
    EXPECT_FALSE(QImage(*icon).isNull());
}

class SocietyImagesTest : public TempEnvTest {};

TEST_F(SocietyImagesTest, PicturesLieBesideTheCompanyFileNamedByItsStem)
{
    QTemporaryDir elsewhere;
    // The names come from the handle's own path: oakwood.db gives oakwood_logo.png and
    // oakwood_payqr.png in the same folder.
    const Database db = Database::at_path(elsewhere.filePath("oakwood.db"));
    const QString logo = elsewhere.filePath("oakwood_logo.png");
    const QString payqr = elsewhere.filePath("oakwood_payqr.png");

    EXPECT_FALSE(rwa_assets::society_logo_file(db));
    EXPECT_FALSE(rwa_assets::society_logo_pixmap(db));
    // The target is where a picture would be stored, so it is known before the file exists, while
    // society_payqr_file stays empty until then.
    EXPECT_EQ(rwa_assets::society_payqr_target(db), payqr);
    EXPECT_FALSE(rwa_assets::society_payqr_file(db));

    write_png(logo, QSize(300, 150));
    write_png(payqr, QSize(64, 64));
    EXPECT_EQ(rwa_assets::society_logo_file(db), logo);
    EXPECT_EQ(rwa_assets::society_payqr_file(db), payqr);
    const std::optional<QPixmap> pixmap = rwa_assets::society_logo_pixmap(db);
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->size(), QSize(300, 150));
}

TEST_F(SocietyImagesTest, ACompanyInTheUsualFolderUsesItsSlug)
{
    const Database db(QStringLiteral("green_park"));
    EXPECT_EQ(rwa_assets::society_payqr_target(db), QDir(paths::companies_dir()).filePath("green_park_payqr.png"));
}

TEST_F(SocietyImagesTest, AnUnreadableLogoIsAFileButNoPicture)
{
    QTemporaryDir dir;
    const Database db = Database::at_path(dir.filePath("maple.db"));
    // One logo has 0 bytes and one holds 20 bytes of text; the size printed on failure tells which
    // round it was.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a picture at all")}) {
        write_file(dir.filePath("maple_logo.png"), bytes);
        EXPECT_TRUE(rwa_assets::society_logo_file(db)) << bytes.size();
        EXPECT_FALSE(rwa_assets::society_logo_pixmap(db)) << bytes.size();
    }
    // A folder where the logo would be is no file either.
    QFile::remove(dir.filePath("maple_logo.png"));
    // The file has to be removed first, because mkpath cannot make a folder where a file of that
    // name lies.
    QDir().mkpath(dir.filePath("maple_logo.png"));
    EXPECT_FALSE(rwa_assets::society_logo_file(db));
}

TEST_F(SocietyImagesTest, AHandleWithoutAPathGivesNothing)
{
    const Database db = Database::at_path(QString());
    EXPECT_FALSE(rwa_assets::society_logo_file(db));
    // Even the target, which elsewhere needs no existing file, is empty here: there is no company
    // file to lie beside.
    EXPECT_FALSE(rwa_assets::society_payqr_target(db));
    EXPECT_FALSE(rwa_assets::society_payqr_file(db));
    EXPECT_FALSE(rwa_assets::society_logo_pixmap(db));
}

} // namespace
