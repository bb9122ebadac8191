/*
 * Checks how a society's logo and payment QR are kept as PNG files beside the company's database
 * file, and what remains there when an upload is refused or fails. The tests write a source
 * picture, pass its path to upload() and compare the stored bytes with the source. A real PNG must
 * arrive unchanged, while a JPEG is turned into a PNG of the same size. The names of the stored
 * files come from the database's path, so the fixture's folder and file name settle where each
 * test looks.
 */
#include "app/pages/common/assets.h"
#include "app/pages/society/society_images.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace society_images;

// The format is given outright and not taken from a file name, so a test can put JPEG data under a
// .png name. A quality of -1 means Qt's default.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// A picture with some structure, so a re-encoding cannot pass by accident.
QImage picture(int w, int h, QColor colour = QColor(14, 165, 165))
{
    // Two opposite quarters are coloured on white. The second takes w - w / 2, so odd sizes are
    // covered to the edge: for a width of 5 it starts at 2 and is 3 wide.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, colour);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::black);
    return img;
}

// The raw 32-byte digest. StoredImage keeps its hash as hex text, so comparisons with it go
// through toHex().
QByteArray sha(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// Fixture with a fresh companies folder holding a company file called oakwood.db, from which the
// two picture paths below follow.
class SocietyImages : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The folder must exist before anything can be written beside the company file. The
        // database is optional because its path is known only at this point.
        folder = env.path(QStringLiteral("companies"));
        QDir().mkpath(folder);
        db.emplace(Database::at_path(folder + QStringLiteral("/oakwood.db")));
    }

    // Sources go outside the companies folder, so a listing of that folder shows nothing but what
    // upload() left there.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = env.path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that is missing or cannot be opened reads as empty, so comparing with known bytes
    // also proves that the file exists.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString logo_path() const { return folder + QStringLiteral("/oakwood_logo.png"); }
    QString payqr_path() const { return folder + QStringLiteral("/oakwood_payqr.png"); }

    QString folder;
    std::optional<Database> db;
};

TEST_F(SocietyImages, FilesLieBesideTheCompanyFileWhereTheReadersLook)
{
    EXPECT_EQ(target_path(*db, SocietyImage::Logo), logo_path());
    EXPECT_EQ(target_path(*db, SocietyImage::PayQr), payqr_path());
    // The target path is known from the start, but stored_file() gives nothing until a picture is
    // really there.
    EXPECT_FALSE(stored_file(*db, SocietyImage::Logo));
    EXPECT_FALSE(stored_file(*db, SocietyImage::PayQr));

    upload(*db, SocietyImage::Logo, write(QStringLiteral("a.png"), encoded(picture(40, 20), "PNG")));
    upload(*db, SocietyImage::PayQr, write(QStringLiteral("q.png"), encoded(picture(30, 30), "PNG")));
    // The sidebar, the home page and the cloud sync find them through rwa_assets.
    EXPECT_EQ(rwa_assets::society_logo_file(*db), logo_path());
    EXPECT_EQ(rwa_assets::society_payqr_file(*db), payqr_path());
    ASSERT_TRUE(rwa_assets::society_logo_pixmap(*db));
    EXPECT_EQ(rwa_assets::society_logo_pixmap(*db)->size(), QSize(40, 20));
}

TEST_F(SocietyImages, APngIsStoredByteForByteWhateverTheCaseOfItsExtension)
{
    for (const QString& name : {QStringLiteral("bank_qr.png"), QStringLiteral("BANK_QR.PNG"),
                               QStringLiteral("Bank_Qr.Png")}) {
        // Text chunks survive only a byte copy, never a re-encoding.
        QImage img = picture(64, 64);
        // The text differs on each round, and so do the bytes. An upload that did nothing would
        // leave the previous round's picture and fail the hash check.
        img.setText(QStringLiteral("merchant"), name);
        const QByteArray bytes = encoded(img, "PNG");
        const StoredImage stored = upload(*db, SocietyImage::PayQr, write(name, bytes));
        EXPECT_EQ(sha(read(payqr_path())), sha(bytes)) << name.toStdString();
        EXPECT_FALSE(stored.reencoded);
        EXPECT_EQ(stored.sha256, QString::fromLatin1(sha(bytes).toHex()));
        EXPECT_EQ(stored.bytes, bytes.size());
        EXPECT_EQ(stored.size, QSize(64, 64));
    }
}

TEST_F(SocietyImages, OtherPicturesAreReencodedAsPngAtTheirOwnSize)
{
    struct Case {
        const char* file;
        const char* format;
    };
    // A JPEG under its own name, and one carrying a .png name.
    for (const Case c : {Case{"photo.jpg", "JPEG"}, Case{"photo.jpeg", "JPEG"}, Case{"looks_like.png", "JPEG"}}) {
        // The content decides, not the extension: the third case has a .png name and must still be
        // re-encoded.
        const QByteArray source = encoded(picture(1200, 400), c.format, 90);
        const StoredImage stored = upload(*db, SocietyImage::Logo, write(QString::fromLatin1(c.file), source));
        EXPECT_TRUE(stored.reencoded) << c.file;
        const QByteArray bytes = read(logo_path());
        // The eight bytes that open every PNG file.
        EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n")) << c.file;
        // QBuffer takes a non-const pointer; the reader only reads through it.
        QBuffer buffer(const_cast<QByteArray*>(&bytes));
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        EXPECT_EQ(reader.read().size(), QSize(1200, 400)) << c.file;
        // The reported hash is that of the file on disk, not of the JPEG it was made from.
        EXPECT_EQ(stored.sha256, QString::fromLatin1(sha(bytes).toHex()));
    }
}

// Every refusal leaves the stored picture exactly as it was.
TEST_F(SocietyImages, RefusedUploadsKeepTheStoredPicture)
{
    // Red sets this picture apart from the sources below, so a replacement would show in the
    // bytes.
    const QByteArray original = encoded(picture(50, 50, Qt::red), "PNG");
    upload(*db, SocietyImage::Logo, write(QStringLiteral("original.png"), original));

    QByteArray truncated = encoded(picture(300, 300), "PNG");
    // A third of the file keeps its opening bytes, so it is still known as a PNG and fails later,
    // while being decoded. That is why its message differs from the one for garbage.
    truncated.truncate(truncated.size() / 3);
    QByteArray too_big_bytes = encoded(picture(100, 100), "PNG");
    too_big_bytes.append(QByteArray(MAX_BYTES, '\0')); // decodable, but over the byte limit

    struct Case {
        QString name;
        QByteArray bytes;
        QString says;
    };
    // Each case breaks one rule. The wide and the tall picture are one pixel over on a single side
    // and tiny on the other, so a limit on area would let them through. The bitmap decodes well
    // but is no accepted format.
    const QVector<Case> cases = {
        {QStringLiteral("garbage.png"), QByteArray("this is not a picture at all"), QStringLiteral("not a PNG, JPEG or WebP")},
        {QStringLiteral("empty.png"), QByteArray(), QStringLiteral("not a PNG, JPEG or WebP")},
        {QStringLiteral("cut.png"), truncated, QStringLiteral("could not be read")},
        {QStringLiteral("plain.bmp"), encoded(picture(10, 10), "BMP"), QStringLiteral("not a PNG, JPEG or WebP")},
        {QStringLiteral("wide.png"), encoded(picture(MAX_SIDE + 1, 8), "PNG"), QStringLiteral("4096 × 4096")},
        {QStringLiteral("tall.jpg"), encoded(picture(8, MAX_SIDE + 1), "JPEG"), QStringLiteral("4096 × 4096")},
        {QStringLiteral("heavy.png"), too_big_bytes, QStringLiteral("the limit is 10 MB")},
    };
    // The stored bytes are compared after each refusal, so the case that did damage is named.
    for (const Case& c : cases) {
        const QString path = write(c.name, c.bytes);
        const QString why = user_error_of([&] { upload(*db, SocietyImage::Logo, path); });
        EXPECT_TRUE(why.contains(c.says)) << c.name.toStdString() << ": " << why.toStdString();
        EXPECT_EQ(read(logo_path()), original) << c.name.toStdString();
    }
    EXPECT_TRUE(user_error_of([&] { upload(*db, SocietyImage::Logo, env.path(QStringLiteral("missing.png"))); })
                    .contains(QStringLiteral("could not be found")));
    EXPECT_EQ(read(logo_path()), original);
    // No temporary file is left behind by any of them.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("oakwood_logo.png")});
}

TEST_F(SocietyImages, ThePictureAtTheLimitIsAccepted)
{
    // One bit per pixel keeps the largest picture small: 4096 × 4096 bits are 2 MiB, where 32 bits
    // per pixel would need 64 MiB.
    const QByteArray bytes = encoded(QImage(MAX_SIDE, MAX_SIDE, QImage::Format_Mono), "PNG");
    EXPECT_EQ(upload(*db, SocietyImage::PayQr, write(QStringLiteral("max.png"), bytes)).size,
              QSize(MAX_SIDE, MAX_SIDE));
}

TEST_F(SocietyImages, ChoosingTheStoredFileItselfIsRefused)
{
    const QByteArray original = encoded(picture(32, 32), "PNG");
    upload(*db, SocietyImage::PayQr, write(QStringLiteral("qr.png"), original));
    // The second spelling leads to the same file by a detour, so the paths must be resolved before
    // they are compared; comparing text would miss it.
    for (const QString& same : QStringList{payqr_path(), folder + QStringLiteral("/../companies/./oakwood_payqr.png")}) {
        const QString why = user_error_of([&] { upload(*db, SocietyImage::PayQr, same); });
        EXPECT_TRUE(why.contains(QStringLiteral("stored payment QR itself"))) << why.toStdString();
        EXPECT_EQ(read(payqr_path()), original);
    }
    // The logo slot may take the QR's file: it is another file.
    EXPECT_NO_THROW(upload(*db, SocietyImage::Logo, payqr_path()));
    EXPECT_EQ(read(logo_path()), original);
}

TEST_F(SocietyImages, AFailedWriteKeepsTheStoredPicture)
{
    // A company file whose logo name uses the whole name length allowed: the
    // picture itself fits, the save file's temporary name beside it cannot.
    const QString stem(255 - int(qstrlen("_logo.png")), QLatin1Char('s'));
    // "_logo.png" has 9 characters, so the stem has 255 - 9 = 246. The logo's name is then exactly
    // 255 long, the company file's name 249, and one more character in a temporary name is too
    // many.
    const Database long_db = Database::at_path(folder + QLatin1Char('/') + stem + QStringLiteral(".db"));
    const QString target = *target_path(long_db, SocietyImage::Logo);
    const QByteArray original = encoded(picture(20, 20, Qt::red), "PNG");
    {
        // Written directly, since upload() could not save here. The block closes the file, so its
        // bytes are on disk before the upload is tried.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << "this file system has short names";
        f.write(original);
    }
    const QString why = user_error_of(
        [&] { upload(long_db, SocietyImage::Logo, write(QStringLiteral("new.png"), encoded(picture(40, 40), "PNG"))); });
    EXPECT_TRUE(why.startsWith(QStringLiteral("The picture could not be saved"))) << why.toStdString();
    EXPECT_EQ(read(target), original);
}

TEST_F(SocietyImages, NoUsableCompanyPathMeansNoPlaceToWrite)
{
    // The root path has no file name from which the names of the pictures could be built.
    const Database nowhere = Database::at_path(QStringLiteral("/"));
    EXPECT_FALSE(target_path(nowhere, SocietyImage::Logo));
    EXPECT_FALSE(target_path(nowhere, SocietyImage::PayQr));
    // The source is a good PNG, so the missing target is what is refused.
    EXPECT_EQ(user_error_of([&] {
                  upload(nowhere, SocietyImage::Logo, write(QStringLiteral("a.png"), encoded(picture(4, 4), "PNG")));
              }),
              QStringLiteral("Could not resolve the company DB path."));
}

TEST_F(SocietyImages, RemoveDeletesOnlyWhatIsStored)
{
    // remove() tells whether there was something to delete: false before the upload, true once,
    // false again.
    EXPECT_FALSE(remove(*db, SocietyImage::Logo));
    upload(*db, SocietyImage::Logo, write(QStringLiteral("a.png"), encoded(picture(8, 8), "PNG")));
    upload(*db, SocietyImage::PayQr, write(QStringLiteral("q.png"), encoded(picture(8, 8), "PNG")));
    EXPECT_TRUE(remove(*db, SocietyImage::Logo));
    EXPECT_FALSE(QFile::exists(logo_path()));
    // The two pictures are separate files, so removing the logo leaves the QR.
    EXPECT_TRUE(QFile::exists(payqr_path()));
    EXPECT_FALSE(remove(*db, SocietyImage::Logo));
}

TEST_F(SocietyImages, LoadGivesAPictureOnlyForAReadableStoredFile)
{
    // Nothing stored gives a null image, as does the unreadable file below, so a caller of load()
    // cannot tell the two apart.
    EXPECT_TRUE(load(*db, SocietyImage::Logo).isNull());
    upload(*db, SocietyImage::Logo, write(QStringLiteral("a.jpg"), encoded(picture(120, 40), "JPEG")));
    EXPECT_EQ(load(*db, SocietyImage::Logo).size(), QSize(120, 40));
    // A file put there by hand that is no picture.
    QFile f(logo_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("broken");
    // Closed first, so the text has left the file's buffer before load() looks.
    f.close();
    EXPECT_TRUE(load(*db, SocietyImage::Logo).isNull());
}

} // namespace
