/*
 * Keeps the document screens' settings as one JSON object in a single file. Reading is forgiving
 * and falls back to an empty object, while writing reports each failure as the same UserError.
 */
#include "ui/document_reader/display_config.h"

#include "core/platform/errors.h"
#include "core/platform/json_text.h"
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace display_config {

QString cfg_path() { return QDir(paths::config_dir()).filePath(QStringLiteral("display_config.json")); }

QJsonObject load_cfg()
{
    QFile f(cfg_path());
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse gives a null document, and a file with an array at its root is no
    // object either; both come back as empty settings.
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    return doc.isObject() ? doc.object() : QJsonObject();
}

void save_cfg(const QJsonObject& data)
{
    const QString path = cfg_path();
    const QString failed =
        QStringLiteral("The display settings could not be saved in %1.").arg(QDir::toNativeSeparators(path));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw UserError(failed);
    json_text::Options form;
    form.indent = 2;
    form.item_separator = QStringLiteral(",");
    form.ascii = true;
    // The text is finished before the file is opened, so data that cannot be serialised never
    // touches the stored settings.
    QByteArray text;
    try {
        text = json_text::dumps(QVariant::fromValue(data), form).toUtf8();
    } catch (const json_text::Unserialisable&) {
        throw UserError(failed);
    }
    // Whole or not at all: a write that fails part-way keeps the old file.
    // The explicit flush catches a short write that commit alone lets pass.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush() || !f.commit())
        throw UserError(failed);
}

} // namespace display_config
