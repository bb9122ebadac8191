#include "core/platform/secret_box.h"

#include "core/platform/errors.h"
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Binds the ciphertext to its format version.
constexpr unsigned char kAad[] = {'s', 'b', '1'};

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString unreadable_text() { return QStringLiteral("A stored secret could not be read; enter it again."); }

[[noreturn]] void unreadable() { throw UserError(unreadable_text()); }

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
    CipherCtx(const CipherCtx&) = delete;
    CipherCtx& operator=(const CipherCtx&) = delete;
    CipherCtx() = default;
};

// Wipes a buffer that held plain text or key material.
void wipe(QByteArray& b)
{
    if (!b.isEmpty())
        OPENSSL_cleanse(b.data(), static_cast<size_t>(b.size()));
}

QByteArray read_key_file(const QString& path, bool* exists)
{
    QFile f(path);
    *exists = true;
    // Open first: QFile::exists() is not reliable while other threads work in
    // the same folder. A failed open followed by an existing file may be a key
    // placed by another thread in between, so it is tried once more.
    for (int attempt = 0; !f.open(QIODevice::ReadOnly); ++attempt) {
        *exists = QFileInfo::exists(path);
        if (!*exists)
            return {};
        if (attempt > 0)
            throw UserError(
                QStringLiteral("The secret key file %1 cannot be read.").arg(QDir::toNativeSeparators(path)));
    }
    QByteArray key = f.read(kKeySize + 1);
    f.close();
    if (key.size() != kKeySize) {
        wipe(key);
        throw UserError(QStringLiteral("The secret key file %1 is damaged. Remove it and enter the stored "
                                       "passwords and keys again.")
                            .arg(QDir::toNativeSeparators(path)));
    }
    // A key file left readable by others (copied in by hand) is closed up again.
    if ((QFile::permissions(path) & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        QFile::setPermissions(path, kOwnerOnly);
    return key;
}

// Moves a finished file into place; fails when the target exists. QFile::rename
// is not enough: when its own rename fails it falls back to copying over the
// target, which can replace a key another thread has just placed.
bool place_without_replacing(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_WRITE_THROUGH)
           != 0;
#else
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// Writes a fresh key under a temporary name and moves it into place without
// replacing anything: when another thread or process got there first, its key
// is the one used.
QByteArray create_key_file(const QString& path)
{
    QByteArray key(kKeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        throw UserError(QStringLiteral("No random numbers are available to protect stored secrets."));
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.secret-XXXXXX.tmp"));
    bool placed = false;
    if (tmp.open()) {
        tmp.setPermissions(kOwnerOnly);
        bool written = tmp.write(key) == kKeySize && tmp.flush();
#ifndef Q_OS_WIN
        // On disk before it gets its real name, so a crash cannot leave an empty key.
        written = written && ::fsync(tmp.handle()) == 0;
#endif
        if (written) {
            tmp.close();
            placed = place_without_replacing(tmp.fileName(), path);
        }
    }
    // On Unix the temporary name is a second link and goes; on Windows it has
    // been moved already.
    if (placed) {
        QFile::setPermissions(path, kOwnerOnly);
        return key;
    }
    wipe(key);
    bool exists = false;
    QByteArray theirs = read_key_file(path, &exists);
    if (!exists)
        throw UserError(QStringLiteral("The secret key file %1 cannot be created.").arg(QDir::toNativeSeparators(path)));
    return theirs;
}

} // namespace

struct SecretBox::State {
    QString path;
    std::mutex mutex;
    QByteArray key;
    ~State() { wipe(key); }
};

SecretBox::SecretBox() : SecretBox(paths::config_dir() + QLatin1Char('/') + QLatin1String(KEY_FILE_NAME)) {}

SecretBox::SecretBox(const QString& key_file) : state_(std::make_shared<State>())
{
    state_->path = key_file;
}

QString SecretBox::key_file() const { return state_->path; }

bool SecretBox::is_protected(const QString& text) { return text.startsWith(QLatin1String(PREFIX)); }

QByteArray SecretBox::key(bool create) const
{
    std::lock_guard lock(state_->mutex);
    if (!state_->key.isEmpty())
        return state_->key;
    bool exists = false;
    QByteArray k = read_key_file(state_->path, &exists);
    if (!exists) {
        if (!create)
            return {};
        k = create_key_file(state_->path);
    }
    state_->key = k;
    return k;
}

QString SecretBox::protect(const QString& plain) const
{
    if (plain.isEmpty())
        return QString();
    const QByteArray k = key(true);
    QByteArray data = plain.toUtf8();
    QByteArray out(kNonceSize + data.size() + kTagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipher = nonce + kNonceSize;
    auto* tag = cipher + data.size();
    bool ok = RAND_bytes(nonce, kNonceSize) == 1;
    CipherCtx c;
    int len = 0;
    int fin = 0;
    ok = ok && c.ctx
         && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
         && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
         && EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()), nonce)
                == 1
         && EVP_EncryptUpdate(c.ctx, nullptr, &len, kAad, sizeof kAad) == 1
         && EVP_EncryptUpdate(c.ctx, cipher, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                              static_cast<int>(data.size()))
                == 1
         && EVP_EncryptFinal_ex(c.ctx, cipher + len, &fin) == 1
         && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    wipe(data);
    if (!ok)
        throw UserError(QStringLiteral("The secret could not be protected for storage."));
    return QLatin1String(PREFIX) + QString::fromLatin1(out.toBase64());
}

QString SecretBox::unprotect(const QString& text) const
{
    if (!is_protected(text))
        return text;
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(int(qstrlen(PREFIX))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        unreadable();
    QByteArray k;
    try {
        k = key(false);
    } catch (const UserError&) {
        // A damaged key file is reported in full when the secret is entered again.
        unreadable();
    }
    if (k.isEmpty())
        unreadable();
    const QByteArray& in = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(in.constData());
    const auto* cipher = nonce + kNonceSize;
    const int cipher_len = static_cast<int>(in.size()) - kNonceSize - kTagSize;
    QByteArray tag = in.right(kTagSize);
    QByteArray plain(cipher_len, Qt::Uninitialized);
    CipherCtx c;
    int len = 0;
    int fin = 0;
    const bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()), nonce)
               == 1
        && EVP_DecryptUpdate(c.ctx, nullptr, &len, kAad, sizeof kAad) == 1
        && EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, cipher, cipher_len) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1
        && EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1;
    if (!ok) {
        wipe(plain);
        unreadable();
    }
    QString result = QString::fromUtf8(plain);
    wipe(plain);
    return result;
}
