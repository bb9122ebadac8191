#include "core/platform/ai_routing.h"

#include "core/platform/errors.h"
#include "core/platform/json_text.h"
#include "core/platform/paths.h"
#include "core/platform/secret_box.h"
#include "core/platform/user_prefs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QLatin1String kOwnKey("own_key");

struct StoredKey {
    QByteArray raw;  // the file as read; empty when missing
    QString key;     // the key itself
    bool in_clear = false;
};

// Anything unusable reads as no key: the user is asked for one when a
// feature needs it.
StoredKey read_file(const QString& path)
{
    StoredKey out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    out.raw = f.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(out.raw);
    const QJsonValue value = doc.object().value(kOwnKey);
    if (!doc.isObject() || !value.isString())
        return out;
    const QString stored = value.toString();
    if (!SecretBox::is_protected(stored)) {
        out.key = stored;
        out.in_clear = !stored.trimmed().isEmpty();
        return out;
    }
    try {
        out.key = SecretBox().unprotect(stored);
    } catch (const UserError&) {
        qWarning() << "AI routing: the stored key could not be read";
    }
    return out;
}

QByteArray file_text(const QString& protected_key)
{
    json_text::Options form;
    form.indent = 2;
    form.item_separator = QStringLiteral(",");
    return (json_text::dumps(json_text::Members{{QString(kOwnKey), protected_key}}, form) + QLatin1Char('\n')).toUtf8();
}

// Replaces the file whole or not at all.
void write_file(const QString& path, const QString& key)
{
    const QString failed = (key.isEmpty() ? QStringLiteral("The Anthropic key could not be removed from %1.")
                                          : QStringLiteral("The Anthropic key could not be saved in %1."))
                               .arg(QDir::toNativeSeparators(path));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(failed);
    f.write(file_text(SecretBox().protect(key)));
    if (!f.commit())
        throw UserError(failed);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString route_mode()
{
    try {
        const QJsonValue mode = prefs().get(QStringLiteral("ai_mode"), QStringLiteral("wallet"));
        return mode.isString() ? mode.toString().trimmed().toLower() : QStringLiteral("wallet");
    } catch (const std::exception&) {
        return QStringLiteral("wallet");
    }
}

} // namespace

QString routing_file_path() { return paths::config_dir() + QLatin1Char('/') + QLatin1String(AI_ROUTING_FILE_NAME); }

RoutingConfig::RoutingConfig() { reload(); }

void RoutingConfig::reload()
{
    const QString path = routing_file_path();
    std::lock_guard save_lock(save_mutex_);
    const StoredKey stored = read_file(path);
    replace_key(stored.key);
    if (!stored.in_clear)
        return;
    // A key an older build left in clear is protected now, unless the file
    // changed since it was read (a save in between is never undone).
    try {
        QFile again(path);
        if (again.open(QIODevice::ReadOnly) && again.readAll() == stored.raw) {
            again.close();
            write_file(path, stored.key.trimmed());
        }
    } catch (const std::exception&) {
        qWarning() << "AI routing: the stored key could not be protected in place";
    }
}

std::shared_ptr<const QString> RoutingConfig::own_key() const
{
    std::lock_guard lock(mutex_);
    return own_key_;
}

void RoutingConfig::replace_key(const QString& key)
{
    auto fresh = std::make_shared<const QString>(key.trimmed());
    std::lock_guard lock(mutex_);
    own_key_ = std::move(fresh);
}

QString RoutingConfig::get_own_key() const
{
    const auto key = own_key();
    return key ? *key : QString();
}

bool RoutingConfig::has_own_key() const { return !get_own_key().isEmpty(); }

void RoutingConfig::set_own_key(const QString& key)
{
    const QString trimmed = key.trimmed();
    const QString path = routing_file_path();
    std::lock_guard save_lock(save_mutex_);
    // The file first: when it cannot be written the key in use stays what
    // the file holds, and the caller is told.
    write_file(path, trimmed);
    replace_key(trimmed);
}

void RoutingConfig::clear_own_key() { set_own_key(QString()); }

QString RoutingConfig::feature_class(const QString& feature)
{
    for (const AiFeature& f : AI_FEATURES) {
        if (feature == QLatin1String(f.id)) {
            const QLatin1String cls(f.feature_class);
            return cls == QLatin1String("byok") ? QStringLiteral("byok") : QStringLiteral("tk_key");
        }
    }
    return QStringLiteral("tk_key");
}

QString RoutingConfig::resolve(const QString&) const
{
    if (route_mode() != QLatin1String("byok"))
        return QString::fromLatin1(ROUTE_WALLET);
    return QString::fromLatin1(has_own_key() ? ROUTE_CUSTOMER : ROUTE_LOCKED);
}

RoutingConfig& routing()
{
    // Built under a lock and kept only once built, so a failure to make the
    // configuration folder is tried again by the next use.
    static std::mutex made_mutex;
    static std::unique_ptr<RoutingConfig> instance;
    std::lock_guard lock(made_mutex);
    if (!instance)
        instance = std::make_unique<RoutingConfig>();
    return *instance;
}
