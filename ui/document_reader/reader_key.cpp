#include "ui/document_reader/reader_key.h"

#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/secret_box.h"
#include "ui/document_reader/display_config.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace reader_key {

namespace {

const QString kReaderKeyMember = QStringLiteral("api_key");

void reader_key_write(const QString& key)
{
    const QString path = key_path();
    const QString failed =
        QStringLiteral("The Anthropic key could not be saved in %1.").arg(QDir::toNativeSeparators(path));
    QJsonObject o;
    o.insert(kReaderKeyMember, SecretBox().protect(key));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(failed);
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    if (f.write(text) != text.size() || !f.flush() || !f.commit())
        throw UserError(failed);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString reader_key_read()
{
    QFile f(key_path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonValue value = QJsonDocument::fromJson(f.readAll()).object().value(kReaderKeyMember);
    try {
        return value.isString() ? SecretBox().unprotect(value.toString()) : QString();
    } catch (const UserError&) {
        return {};
    }
}

// Takes any `api_key` out of display_config.json; other keys stay.
void reader_key_drop_clear()
{
    QJsonObject cfg = display_config::load_cfg();
    if (!cfg.contains(kReaderKeyMember))
        return;
    cfg.remove(kReaderKeyMember);
    display_config::save_cfg(cfg);
}

} // namespace

QString key_path() { return QDir(paths::config_dir()).filePath(QStringLiteral("document_reader_key.json")); }

LoadedKey load_key()
{
    LoadedKey out;
    out.key = reader_key_read();
    if (!out.key.isEmpty())
        return out;
    const QJsonValue clear = display_config::load_cfg().value(kReaderKeyMember);
    if (!clear.isString() || clear.toString().isEmpty())
        return out;
    out.key = clear.toString();
    try {
        // Protected first, so a failed removal never loses the key.
        reader_key_write(out.key);
        reader_key_drop_clear();
    } catch (const UserError& e) {
        out.removal_error = e.message();
    }
    return out;
}

void save_key(const QString& key)
{
    reader_key_write(key);
    reader_key_drop_clear();
}

} // namespace reader_key
