#pragma once
// The installation's identity: its country, the account key it presents to
// the maker's server, and a device id computed from the computer; beside it
// the base address of the maker's server.
//
// Stored as INSTALLATION_FILE_NAME (a JSON object with "country_code" and
// "account_key") in the configuration folder. The account key is a credential
// and is kept protected by SecretBox.

#include <QString>

inline constexpr const char* INSTALLATION_FILE_NAME = "installation.json";
// Built-in base address of the maker's server.
inline constexpr const char* DEFAULT_SERVER_URL = "https://api.qelvo.com/api/v1";
// Replaces the server address (https://, or http:// to this computer only).
inline constexpr const char* SERVER_URL_ENV = "ACCTARSK_SERVER_URL";

struct InstallationIdentity {
    QString country_code; // upper case; "IN" when nothing is stored
    QString account_key;  // empty when there is none
    QString machine_id;   // 16 lower-case hex digits, computed on every read

    bool operator==(const InstallationIdentity&) const = default;
};

// Path of the identity file (creates the configuration folder).
QString installation_file_path();

// The values stored now, with machine_id computed afresh. A missing file gives
// the defaults; a file that exists but cannot be read or parsed throws
// UserError, as does a protected account key that cannot be read. An account
// key still stored in plain text is protected and written back.
InstallationIdentity read_installation_identity();

// Only the stored country code, with the same defaults and errors; the account
// key is not touched, so an unreadable key does not change the country.
QString read_installation_country_code();

// Stores the country code (trimmed, upper case) and the account key
// (protected), atomically, keeping any other members of the file. Throws
// UserError when the file cannot be written.
void save_installation_identity(const QString& country_code, const QString& account_key);

// How many times the identity was saved in this process: what a reader that
// keeps the country it read (the active country profile) compares, to read
// it again after a save.
quint64 installation_identity_saves();

// 16 lower-case hex digits of MD5(host name + CPU architecture). An identifier
// only, never a key for anything.
QString compute_machine_id();

// Base address of the maker's server, without a trailing "/": SERVER_URL_ENV
// when it is acceptable, else DEFAULT_SERVER_URL. Fixed at the first call.
QString server_url();

// What server_url() picks for a given override value (empty = none).
QString resolve_server_url(const QString& override_value);
