#pragma once
// Tally's HTTP-XML server (switched on inside Tally Prime or ERP 9): the
// export request envelopes, the post that accepts only Tally envelopes back,
// the liveness probe and the list of loaded companies, and the text and date
// helpers the pull uses. Tally listens on the user's own network over plain
// http and is sent no credentials.

#include "core/migration/payload.h"
#include "core/migration/strict_xml.h"
#include "core/platform/cancel_token.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

namespace migration {

// Every failure of a call to Tally: not reached (refused, unresolved, timed
// out, broken, an HTTP error status), a reply over its cap or past its
// deadline, a reply that is not XML or carries a document type declaration,
// or XML that is not a Tally envelope. cause() holds the underlying error of
// all but the last.
class TallyHTTPError : public UserError {
public:
    explicit TallyHTTPError(const QString& message, std::exception_ptr cause = nullptr)
        : UserError(message), cause_(std::move(cause)) {}
    std::exception_ptr cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

// A parsed reply; root() is its ENVELOPE.
using TallyReply = std::shared_ptr<const StrictXmlDocument>;

namespace tally_http {

inline const QString DEFAULT_HOST = QStringLiteral("127.0.0.1");
inline constexpr int DEFAULT_PORT = 9000;
inline constexpr int DEFAULT_TIMEOUT = 60; // seconds, for each wait
inline constexpr int PROBE_TIMEOUT = 5;
// The most the Day Book of a pull may hold, its largest reply: Tally writes
// a few KB a voucher (each entry with its empty lists), so this holds tens
// of thousands of vouchers, more than a society or a small firm posts in a
// year. The reply is read as it arrives: only the vouchers read from it are
// kept.
inline constexpr qint64 MAX_REPLY_BYTES = 256LL * 1024 * 1024;
// The most the groups or the ledger masters may hold: a ledger comes to a
// KB or two with the fields asked for, so this holds some 30,000 of them.
inline constexpr qint64 MAX_MASTERS_REPLY_BYTES = 64LL * 1024 * 1024;
// The most the loaded-company probe and the list of companies may hold.
inline constexpr qint64 MAX_LIST_REPLY_BYTES = 4LL * 1024 * 1024;
// The longest a probe or the list of companies may take in all.
inline constexpr int LIST_DEADLINE = 60;
// The longest a whole pull (its three requests) may take, however steadily
// Tally keeps sending: the largest reply takes about 4 minutes at 1 MB/s.
inline constexpr int PULL_DEADLINE = 600;

// The request texts, byte for byte as Tally expects them.
QString probe_envelope();
QString list_companies_envelope();
QString groups_envelope(const QString& company);
QString ledgers_envelope(const QString& company);
QString day_book_envelope(const QString& company, const QDate& from, const QDate& to);

// Posts one envelope to http://<host>:<port>/; each wait (to connect, for
// the next bytes) is bounded by `timeout` seconds, the whole request by
// `deadline` seconds. Throws TallyHTTPError. Every call takes an optional
// cancel token (kept alive by the caller until the call returns): set, the
// call ends within a fraction of a second with TallyHTTPError whose cause is
// http_client::Cancelled.
TallyReply post(const QString& envelope, const QString& host, int port, int timeout,
                 qint64 max_reply_bytes = MAX_REPLY_BYTES, const CancelToken* cancel = nullptr,
                 int deadline = LIST_DEADLINE);

// As post, the reply read as it arrives and never held whole: each
// outermost element named `tag` is handed to `each` (with those of that name
// inside it) and the rest let go. A reply that proves no Tally envelope after
// some were handed over fails all the same, as post fails.
void post_each(const QString& envelope, const char* tag, const StrictXmlStream::Each& each, const QString& host,
                int port, int timeout, qint64 max_reply_bytes = MAX_REPLY_BYTES, const CancelToken* cancel = nullptr,
                int deadline = LIST_DEADLINE);

// The company loaded in Tally, or empty text when none is.
QString probe(const QString& host = DEFAULT_HOST, int port = DEFAULT_PORT, int timeout = PROBE_TIMEOUT,
              const CancelToken* cancel = nullptr);
// The companies the server lists as loaded, in its order, repeats kept.
QStringList list_companies(const QString& host = DEFAULT_HOST, int port = DEFAULT_PORT,
                           int timeout = DEFAULT_TIMEOUT, const CancelToken* cancel = nullptr);

QString xml_escape(const QString& s);
bool is_yes(const QString& s);
// Tally's YYYYMMDD as YYYY-MM-DD (month and day not range-checked); empty
// text for anything else.
QString parse_tally_date(const QString& raw);
QString fmt_tally_date(const QDate& d);
// The April-to-March year of a YYYY-MM-DD date, "2025-26"; empty text when
// the text is not three hyphenated parts starting with two numbers.
QString fy_for(const QString& date_str);

} // namespace tally_http
} // namespace migration
