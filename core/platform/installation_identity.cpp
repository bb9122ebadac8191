#include "core/platform/installation_identity.h"

#include "core/platform/errors.h"
#include "core/platform/json_text.h"
#include "core/platform/paths.h"
#include "core/platform/secret_box.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSysInfo>
#include <QUrl>

#include <atomic>
#include <mutex>

namespace {

const QLatin1String kCountryKey("country_code");
const QLatin1String kAccountKey("account_key");

// Serialises writers of the file (saves and the write-back of a plain key).
std::mutex g_write_mutex;
std::atomic<quint64> g_saves{0};

struct StoredFile {
    bool exists = false;
    QByteArray raw;
    QJsonObject object;
};

StoredFile load(const QString& path)
{
    StoredFile out;
    QFile f(path);
    // Open first and ask about existence only after a failure: QFile::exists()
    // can miss a file that another thread is replacing atomically.
    if (!f.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            return out;
        throw UserError(QStringLiteral("The installation settings in %1 cannot be read.")
                            .arg(QDir::toNativeSeparators(path)));
    }
    out.exists = true;
    out.raw = f.readAll();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(out.raw, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw UserError(QStringLiteral("The installation settings in %1 are damaged.")
                            .arg(QDir::toNativeSeparators(path)));
    out.object = doc.object();
    return out;
}

// Empty text, never a null QString, for readers that tell the two apart.
QString non_null(QString s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString text_member(const QJsonObject& o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return non_null(v.isString() ? v.toString() : QString());
}

QString country_from(const QJsonObject& o)
{
    const QString stored = text_member(o, kCountryKey);
    // Only a missing or empty value defaults; blanks alone read as empty,
    // which the country registry resolves to India.
    if (stored.isEmpty())
        return QStringLiteral("IN");
    return non_null(stored.trimmed().toUpper());
}

void write_file(const QString& path, const QJsonObject& o)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("The installation settings could not be saved in %1.")
                            .arg(QDir::toNativeSeparators(path)));
    json_text::Options form;
    form.indent = 4;
    form.item_separator = QStringLiteral(",");
    form.ascii = true;
    f.write((json_text::dumps(o, form) + QLatin1Char('\n')).toUtf8());
    if (!f.commit())
        throw UserError(QStringLiteral("The installation settings could not be saved in %1.")
                            .arg(QDir::toNativeSeparators(path)));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Protects an account key that an older build stored in plain text. Skipped
// when the file changed since it was read, so a concurrent save is never undone.
void protect_plain_key(const QString& path, const StoredFile& seen, const QString& plain_key)
{
    std::lock_guard lock(g_write_mutex);
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != seen.raw)
            return;
        f.close();
        QJsonObject o = seen.object;
        o.insert(kAccountKey, SecretBox().protect(plain_key));
        write_file(path, o);
    } catch (const std::exception&) {
        // Stays readable as it is; the next read tries again.
        qWarning() << "Installation settings: the account key could not be protected in place";
    }
}

} // namespace

QString installation_file_path()
{
    return paths::config_dir() + QLatin1Char('/') + QLatin1String(INSTALLATION_FILE_NAME);
}

QString compute_machine_id()
{
    const QByteArray source = (QSysInfo::machineHostName() + QSysInfo::currentCpuArchitecture()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Md5).toHex().left(16));
}

QString read_installation_country_code()
{
    return country_from(load(installation_file_path()).object);
}

InstallationIdentity read_installation_identity()
{
    const QString path = installation_file_path();
    const StoredFile stored = load(path);
    InstallationIdentity id;
    id.country_code = country_from(stored.object);
    const QString key = text_member(stored.object, kAccountKey);
    if (SecretBox::is_protected(key)) {
        id.account_key = non_null(SecretBox().unprotect(key));
    } else {
        id.account_key = key;
        if (!key.isEmpty())
            protect_plain_key(path, stored, key);
    }
    id.machine_id = compute_machine_id();
    return id;
}

void save_installation_identity(const QString& country_code, const QString& account_key)
{
    const QString path = installation_file_path();
    {
        std::lock_guard lock(g_write_mutex);
        QJsonObject o;
        try {
            o = load(path).object;
        } catch (const UserError&) {
            // A damaged file is replaced by the new values.
        }
        o.insert(kCountryKey, country_code.trimmed().toUpper());
        o.insert(kAccountKey, SecretBox().protect(account_key));
        write_file(path, o);
    }
    g_saves.fetch_add(1, std::memory_order_acq_rel);
}

quint64 installation_identity_saves() { return g_saves.load(std::memory_order_acquire); }

QString resolve_server_url(const QString& override_value)
{
    const QString fallback = QString::fromLatin1(DEFAULT_SERVER_URL);
    QString value = override_value.trimmed();
    if (value.isEmpty())
        return fallback;
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
                          || host == QLatin1String("localhost");
    const bool ok = url.isValid() && !host.isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
                    && !url.hasFragment()
                    && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback));
    if (!ok) {
        // The value itself is not logged: it may carry credentials.
        qWarning().noquote() << QStringLiteral("%1 is ignored: only an https:// address, or http:// to this "
                                               "computer, is accepted.")
                                    .arg(QLatin1String(SERVER_URL_ENV));
        return fallback;
    }
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString server_url()
{
    static const QString url = resolve_server_url(qEnvironmentVariable(SERVER_URL_ENV));
    return url;
}
