/*
 * Checks that secrets survive being protected and read back, and that damaged values or keys are
 * refused with an error the user can act on. A SecretBox made without a path uses secret.key in
 * the config folder, and protecting the first value creates that file. Boxes share nothing but the
 * key file, so many tests make a new one for a later step to see what the file alone allows. The
 * fixture gives each test its own config folder, and so its own key.
 */
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/secret_box.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>

#include <thread>
#include <vector>

namespace {

class SecretBoxTest : public TempEnvTest {
protected:
    // The file a default SecretBox uses; tests remove, damage or inspect it directly through this
    // path.
    QString key_path() const { return env.config_dir() + QStringLiteral("/secret.key"); }
};

TEST_F(SecretBoxTest, RoundTripsTextOfAnyKind)
{
    // The fourth value already begins with the prefix of protected text. It must be wrapped like
    // the others, and reading it must take off one layer only.
    const QString values[] = {
        QStringLiteral("hunter2"),
        QStringLiteral("pässwörd € 秘密 🔑"),
        QStringLiteral(" leading and trailing blanks "),
        QStringLiteral("sb1:looks-protected-but-is-the-secret"),
        QString(5000, QLatin1Char('x')),
    };
    const SecretBox box;
    for (const QString& v : values) {
        const QString p = box.protect(v);
        EXPECT_TRUE(SecretBox::is_protected(p));
        // The result must not carry the secret in readable form anywhere after the prefix.
        EXPECT_FALSE(p.contains(v));
        EXPECT_EQ(v, box.unprotect(p));
        // Another box over the same key file reads it too.
        EXPECT_EQ(v, SecretBox().unprotect(p));
    }
}

TEST_F(SecretBoxTest, EmptyStaysEmptyAndCreatesNoKey)
{
    const SecretBox box;
    EXPECT_EQ(QString(), box.protect(QString()));
    EXPECT_EQ(QString(), box.unprotect(QString()));
    EXPECT_FALSE(QFile::exists(key_path()));
}

TEST_F(SecretBoxTest, PlainLegacyValuesPassThrough)
{
    const SecretBox box;
    // The prefix has to match exactly: another number or upper case makes the value plain text,
    // which is returned unchanged.
    for (const QString& v : {QStringLiteral("old-plain-token"), QStringLiteral("sb2:other"), QStringLiteral("SB1:x")}) {
        EXPECT_FALSE(SecretBox::is_protected(v));
        EXPECT_EQ(v, box.unprotect(v));
    }
}

TEST_F(SecretBoxTest, SameValueProtectsDifferentlyEachTime)
{
    const SecretBox box;
    const QString a = box.protect(QStringLiteral("same"));
    const QString b = box.protect(QStringLiteral("same"));
    // Equal results would show anyone reading the stored values that two secrets are the same.
    EXPECT_NE(a, b);
    EXPECT_EQ(box.unprotect(a), box.unprotect(b));
}

TEST_F(SecretBoxTest, DamagedOrForeignValuesAreRefused)
{
    const SecretBox box;
    const QString good = box.protect(QStringLiteral("secret value"));
    // Skips the four characters of "sb1:" to get at the raw bytes.
    QByteArray raw = QByteArray::fromBase64(good.mid(4).toLatin1());

    std::vector<QString> bad;
    // Flipping a single bit keeps the length and the base64 form valid, so the value can be
    // refused only because its content no longer verifies.
    for (int pos : {0, 13, int(raw.size()) - 1}) { // nonce, ciphertext, tag
        QByteArray t = raw;
        t[pos] = char(t[pos] ^ 0x01);
        bad.push_back(QStringLiteral("sb1:") + QString::fromLatin1(t.toBase64()));
    }
    // One byte short, which cuts into the tag at the end.
    bad.push_back(QStringLiteral("sb1:") + QString::fromLatin1(raw.left(raw.size() - 1).toBase64()));
    bad.push_back(QStringLiteral("sb1:"));
    bad.push_back(QStringLiteral("sb1:not base64 at all!"));
    // Unlike the entry before it, this is valid base64, but its 20 bytes do not come from protect.
    bad.push_back(QStringLiteral("sb1:") + QString::fromLatin1(QByteArray(20, 'a').toBase64()));
    // Protected under another key.
    bad.push_back(SecretBox(env.path(QStringLiteral("other.key"))).protect(QStringLiteral("secret value")));

    // The exception is caught by hand because its text matters: every kind of damage gives the
    // same message, and none of them reveals the secret.
    for (const QString& v : bad) {
        try {
            box.unprotect(v);
            ADD_FAILURE() << "accepted " << v.toStdString();
        } catch (const UserError& e) {
            EXPECT_EQ(QStringLiteral("A stored secret could not be read; enter it again."), e.message());
            EXPECT_FALSE(e.message().contains(QStringLiteral("secret value")));
        }
    }
}

TEST_F(SecretBoxTest, ProtectedValueWithoutKeyFileIsRefused)
{
    const QString p = SecretBox().protect(QStringLiteral("x"));
    ASSERT_TRUE(QFile::remove(key_path()));
    // A new box is used after the file is removed, so no key held by the first box can help it.
    EXPECT_THROW(SecretBox().unprotect(p), UserError);
    // Unprotecting never creates a key.
    EXPECT_FALSE(QFile::exists(key_path()));
}

TEST_F(SecretBoxTest, KeyFileIsOwnerOnly)
{
    SecretBox().protect(QStringLiteral("x"));
    ASSERT_TRUE(QFile::exists(key_path()));
    // The key is stored as 32 raw bytes. The damaged key test relies on a file of another length
    // being rejected.
    EXPECT_EQ(32, QFileInfo(key_path()).size());
    const auto perms = QFile::permissions(key_path());
    // Holds every group and other bit, so the check below fails if even one of them is set.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_TRUE(perms & QFileDevice::WriteOwner);
    EXPECT_FALSE(perms & others);
    // No temporary files are left beside it.
    EXPECT_EQ(QStringList{QStringLiteral("secret.key")},
              QDir(env.config_dir()).entryList(QDir::Files | QDir::Hidden));
}

TEST_F(SecretBoxTest, OpenKeyFileIsClosedUpWhenRead)
{
    const QString p = SecretBox().protect(QStringLiteral("x"));
    // Opens the file to other users on purpose. Reading must still work and must take that right
    // away again.
    QFile::setPermissions(key_path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_EQ(QStringLiteral("x"), SecretBox().unprotect(p));
    EXPECT_FALSE(QFile::permissions(key_path()) & QFileDevice::ReadOther);
}

TEST_F(SecretBoxTest, DamagedKeyFileIsReported)
{
    // Protected while the key is still good, so that the failure below can come only from the
    // damaged file.
    const QString earlier = SecretBox().protect(QStringLiteral("x"));
    QFile f(key_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("short");
    // Written data may still sit in the buffer until the file is closed, and the boxes below must
    // find the five bytes on disk.
    f.close();
    try {
        SecretBox().unprotect(earlier);
        ADD_FAILURE() << "read with a damaged key";
    } catch (const UserError& e) {
        EXPECT_EQ(QStringLiteral("A stored secret could not be read; enter it again."), e.message());
    }
    // Protecting names the damaged key, whereas unprotecting only asks for the secret again. It
    // must not write a new key, since values protected under the old one would then be lost for
    // good.
    try {
        SecretBox().protect(QStringLiteral("x"));
        ADD_FAILURE() << "protected with a damaged key";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("damaged"))) << e.what();
    }
    // The damaged key is left for the user to look at, not replaced silently.
    QFile g(key_path());
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("short"), g.readAll());
}

// No key exists when the threads start, so several of them may try to create it at once. All must
// end up using the one that is kept.
TEST_F(SecretBoxTest, ConcurrentFirstUseAgreesOnOneKey)
{
    constexpr int kThreads = 16;
    // Sized in advance so that each thread writes to its own element and the vector never
    // reallocates while they run.
    std::vector<QString> protected_values(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            protected_values[i] = SecretBox(key_path()).protect(QStringLiteral("v%1").arg(i));
        });
    // All threads must finish before their results and the folder are read.
    for (auto& t : threads)
        t.join();
    // Reads with the key left on disk: a value protected under a key that lost the race would be
    // refused here.
    const SecretBox reader;
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(QStringLiteral("v%1").arg(i), reader.unprotect(protected_values[i]));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also show
    // up.
    EXPECT_EQ(QStringList{QStringLiteral("secret.key")},
              QDir(env.config_dir()).entryList(QDir::Files | QDir::Hidden));
}

} // namespace
