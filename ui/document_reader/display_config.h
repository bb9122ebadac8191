#pragma once
// display_config.json in the per-user configuration folder: the small
// settings file of the document screens, read and written whole. Keys the
// program does not know are carried along on a read, change and write-back.

#include <QJsonObject>
#include <QString>

namespace display_config {

// config_dir()/display_config.json.
QString cfg_path();

// The file's object; empty when the file is missing, unreadable or not JSON.
QJsonObject load_cfg();

// Writes `data` as the whole file (two-space indent, ASCII with \u escapes,
// no line break at the end), all or nothing. Throws UserError naming the
// file when the folder cannot be made or the file cannot be written; the
// old content then stays.
void save_cfg(const QJsonObject& data);

} // namespace display_config
