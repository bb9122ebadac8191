#pragma once
// The install heartbeat: once per start of the society program an anonymous
// note to the maker's server with a random install id (kept in the per-user
// data folder), the installation's device id, a version text and the
// operating system's name. Fire and forget: sent on a background call with
// short time-outs, its outcome never reported, cancelled at exit.

#include "core/platform/cancel_token.h"
#include "core/platform/installation_identity.h"
#include "core/platform/json_text.h"

#include <QString>

#include <optional>

namespace telemetry {

inline constexpr int TIMEOUT_SECS = 3;
inline constexpr const char* HEARTBEAT_PATH = "/install/heartbeat";

// <server base>/install/heartbeat; the base keeps any trailing "/".
QString heartbeat_url(const QString& server_base = QString());

// The id in install_id.txt (trimmed, any non-empty UTF-8 text), or a new one
// (32 lower-case hex digits of a random UUID) written there; the new id is
// returned even when it cannot be saved.
QString get_or_create_install_id();

// "linux" here ("windows" and "macos" elsewhere).
QString os_name();

// install_id, machine_id, app_version, os_name, in that order.
json_text::Members heartbeat_body(const InstallationIdentity& identity, const QString& app_version);

// POSTs the body as JSON; the reply is read and dropped; every failure is
// swallowed.
void post_heartbeat(const json_text::Members& payload, const QString& url, const CancelToken* cancel = nullptr);

// Builds the body here (errors reach the caller), then posts it on a
// background call and returns at once. No identity: the installation's own;
// no version: the program's own (app_release::version_text), as every other
// screen and report shows it.
void send_install_heartbeat(const std::optional<InstallationIdentity>& identity = std::nullopt,
                            const QString& app_version = QString(), const QString& server_base = QString());

} // namespace telemetry
