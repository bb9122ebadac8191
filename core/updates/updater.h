#pragma once
// The update check: asks the maker's server for the latest release of the
// running product and says whether it is newer than the one installed. It
// only informs; nothing is downloaded or run.

#include "core/platform/cancel_token.h"

#include <QJsonDocument>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace updater {

inline constexpr double DEFAULT_TIMEOUT_SECONDS = 6.0;
// The reply is a few members; anything longer is no reply of the server.
inline constexpr qint64 MAX_REPLY_BYTES = 1024 * 1024;

struct UpdateInfo {
    bool update = false; // latest is newer than current
    QString current;     // the installed release
    QString latest;      // trimmed
    QString url;         // trimmed; empty when none was given
    QString notes;       // trimmed; empty when none was given

    bool operator==(const UpdateInfo&) const = default;
};

// A reply that is JSON but not of the expected shape (no object, or a member
// of another type than text). Callers treat it as no result.
class UpdateReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parts of a dotted version, each the decimal digits found in it read as
// a whole number ("0" for none), in canonical form (no leading zeros), so
// parts of any length compare exactly: "1..2" -> 1, 0, 2; "3-rc4" -> 34.
QStringList ver_tuple(const QString& v);

// Element by element from the left; a longer list with an equal beginning is
// newer (no zero padding: 1.3.0 is newer than 1.3).
bool is_newer(const QString& latest, const QString& current);

// The record for a decoded reply body; nothing when "latest" is missing,
// null or blank. Throws UpdateReplyError as described above.
std::optional<UpdateInfo> read_reply(const QJsonDocument& reply, const QString& current);

// GET <server_base>/app-version?product=<current product>. Nothing for any
// failure of the exchange (network, time-out, TLS, status >= 400, a body that
// is no JSON, no latest release); throws UpdateReplyError for a reply of the
// wrong shape. `server_base` loses every trailing "/".
std::optional<UpdateInfo> check_for_update(double timeout = DEFAULT_TIMEOUT_SECONDS,
                                           const QString& server_base = QString(),
                                           const CancelToken* cancel = nullptr);

// The reply's download address when the program may open it: https:// on the
// host of the maker's server or of the download server; else empty.
QString trusted_download_url(const QString& url, const QString& server_base, const QString& download_origin);

} // namespace updater

Q_DECLARE_METATYPE(updater::UpdateInfo)
