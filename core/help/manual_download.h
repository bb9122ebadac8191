#pragma once
// Fetching the user manual: a GET of the manual's address, redirects followed
// only within the server of that address (same scheme, host and port), a
// body that must be a PDF under a size cap, saved under the manual's own
// name whatever the address calls it. The body is never held whole: its
// first bytes must be a PDF's (a reply that is none is given up there), and
// the rest is written as it arrives to a temporary file in the folder,
// renamed over the old copy only once complete, so a failed or bad download
// leaves an existing manual as it was.

#include "core/platform/cancel_token.h"

#include <QString>

#include <stdexcept>

namespace manual_download {

inline constexpr int TIMEOUT_SECONDS = 20;
// A server that keeps sending, but slower than this for a whole minute, is
// given up on: the hour the transfer may take is for a large manual on a
// slow line, not for a trickle.
inline constexpr qint64 LOWEST_BYTES_PER_SECOND = 1024;
inline constexpr int LOWEST_SPEED_SECONDS = 60;
inline constexpr qint64 MAX_MANUAL_BYTES = 200LL * 1024 * 1024;
inline constexpr int MAX_REDIRECTS = 5;
inline constexpr const char* USER_AGENT = "BooksQelvo";
inline constexpr const char* BASE_MANUAL_FILE = "AccountsQelvo-Manual.pdf";
inline constexpr const char* SOCIETY_MANUAL_FILE = "RWAQelvo-Manual.pdf";

// The download failed; what() is the description shown to the user.
class DownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The maker's server answered with an error status (the manual not found
// there, or the server failing): the connection itself worked.
class ServerAnswered : public DownloadError {
public:
    using DownloadError::DownloadError;
};

// The manual arrived whole but could not be saved in the folder (which
// could not be made, or not written to).
class SaveError : public DownloadError {
public:
    using DownloadError::DownloadError;
};

// The running product's manual: the society product's own, else the base
// product's (also when the product cannot be told).
QString manual_file_name();

// The platform's download folder; "Downloads" under the home folder when
// none is reported. Not created.
QString default_downloads_folder();

struct Options {
    int timeout_seconds = TIMEOUT_SECONDS; // to connect, and for each wait for data
    qint64 lowest_bytes_per_second = LOWEST_BYTES_PER_SECOND;
    int lowest_speed_seconds = LOWEST_SPEED_SECONDS;
    qint64 max_bytes = MAX_MANUAL_BYTES;
    QString ca_file;                       // trusted roots; empty = the system's
    const CancelToken* cancel = nullptr;
};

// Downloads `url` into `folder` (made when missing) under manual_file_name()
// and returns the saved file's full path. Throws DownloadError, ServerAnswered
// when the server answered with an error status, or SaveError when only the
// saving failed.
QString download(const QString& url, const QString& folder, const Options& options = {});

} // namespace manual_download
