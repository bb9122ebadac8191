#pragma once
// The document reader's own LLM key: kept protected by SecretBox in a file of
// its own in the configuration folder, never in clear in display_config.json.
// A clear `api_key` an older display_config.json still holds is moved over
// on first read.

#include <QString>

namespace reader_key {

// config_dir()/document_reader_key.json.
QString key_path();

struct LoadedKey {
    QString key;
    // Set when a clear key was found but could not be taken out of
    // display_config.json (the key itself is still used).
    QString removal_error;
};

// The protected key; else the clear `api_key` of display_config.json, which
// is then protected and removed from that file; else empty. An unreadable
// protected key counts as empty.
LoadedKey load_key();

// Protects `key` (kept as given) and drops any `api_key` of
// display_config.json. Throws UserError when either write fails.
void save_key(const QString& key);

} // namespace reader_key
