#pragma once
// The program's side of the SimpleFIN protocol: trade a one-time setup token
// for the access URL, read the accounts through it, and turn a fetched
// account into the same record a statement file gives. Keeps no state and
// writes nothing; storing the access URL is the caller's business.
//
// The access URL carries the user's bank-access credentials: they travel only
// as Basic authentication to https (or http on this computer) and never
// appear in an error text.

#include "core/platform/cancel_token.h"
#include "core/platform/errors.h"
#include "core/statements/statement_record.h"

#include <QString>
#include <QVector>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace simplefin {

// The fetch reply as read, members in the bridge's order.
using Json = nlohmann::ordered_json;

inline constexpr const char* PRODUCT_SITE = "https://qelvo.com";
inline constexpr int CLAIM_TIMEOUT_SECONDS = 30;
inline constexpr int FETCH_TIMEOUT_SECONDS = 60;
inline constexpr int RAW_ROW_CHARS = 300;
inline constexpr const char* NO_TRANSACTIONS = "No transactions in this SimpleFIN account for the period.";

// Every failure the user can act on carries its sentence here.
class SimpleFinError : public UserError {
public:
    using UserError::UserError;
};

// A date not written YYYY-MM-DD, or an address no request can be formed
// from; nothing was sent.
class AddressOrDateError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A reply member that should be an object is not one.
class ReplyShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString user_agent();

// The access URL for the setup token (spent by this call).
QString claim_setup_token(const QString& token, const CancelToken* cancel = nullptr);

// The parsed reply of GET <access>/accounts. `end_date` is inclusive: the
// whole of that day is asked for.
Json fetch_accounts(const QString& access_url, const std::optional<QString>& start_date = std::nullopt,
                    const std::optional<QString>& end_date = std::nullopt, bool pending = false,
                    const CancelToken* cancel = nullptr);

struct AccountSummary {
    std::optional<QString> id;
    QString name;
    QString org; // the institution's name, else its domain
    QString currency;
    std::optional<QString> balance; // as the bridge wrote it
    int txn_count = 0;
};

QVector<AccountSummary> list_accounts(const Json& reply);

// One fetched account as a statement: rows dated in UTC, negative amounts
// money out ("DR"), each row's raw_row the transaction's JSON text.
statements::ParseResult account_to_parse_result(const Json& account);

// Exposed for tests and the feed link.
struct AccessParts {
    QString base; // scheme://host[:port]/path, without credentials
    QString user;
    QString password;
};
AccessParts split_access_url(const QString& access_url);
// Whole seconds from 1970-01-01 00:00 UTC to 00:00 UTC of a YYYY-MM-DD day.
qint64 iso_to_epoch(const QString& iso_date);
std::optional<QString> epoch_to_iso(const Json& value);

} // namespace simplefin
