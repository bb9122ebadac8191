#pragma once
// Keeps stored secrets (passwords, tokens, keys) protected at rest:
// AES-256-GCM under a per-user random key held in a file that only the user
// may read, in the configuration folder.

#include <QByteArray>
#include <QString>

#include <memory>

class SecretBox {
public:
    // Version prefix of a protected value.
    static constexpr const char* PREFIX = "sb1:";
    static constexpr const char* KEY_FILE_NAME = "secret.key";

    // Uses KEY_FILE_NAME in paths::config_dir() (resolved now).
    SecretBox();
    // Uses an explicit key file (tests, tools).
    explicit SecretBox(const QString& key_file);

    // PREFIX + base64(nonce | ciphertext | tag); a fresh nonce on every call.
    // Empty text stays empty. Creates the key file on first use.
    QString protect(const QString& plain) const;
    // The plain text of a protected value. A value without the prefix is an
    // older plain value and comes back unchanged. Throws UserError when a
    // protected value cannot be read (wrong key, damaged, tampered with).
    QString unprotect(const QString& text) const;
    static bool is_protected(const QString& text);

    QString key_file() const;

private:
    struct State;
    QByteArray key(bool create) const;
    std::shared_ptr<State> state_;
};
