#pragma once
// Links a bank feed (an account at a bank-data provider) to one bank ledger
// of a company. The provider's credential (for SimpleFIN the access URL) is
// kept only in protected form; linking, saving and removing a link need the
// "edit_accounts" permission.

#include "core/platform/actor.h"
#include "core/platform/cancel_token.h"
#include "core/platform/database.h"
#include "core/statements/simplefin_client.h"

#include <QString>
#include <QVector>

#include <optional>

namespace bank_feed {

inline constexpr const char* SIMPLEFIN = "simplefin";
inline constexpr const char* PERMISSION = "edit_accounts";
// The country whose banks the feed's provider serves (ISO-2).
inline constexpr const char* SIMPLEFIN_COUNTRY = "US";

// Whether a company of `country_code` can link a feed at all.
inline bool serves_country(const QString& country_code)
{
    return country_code.trimmed().compare(QLatin1String(SIMPLEFIN_COUNTRY), Qt::CaseInsensitive) == 0;
}

// What a link attempt gives: the access URL to store once the user picked an
// account, and the accounts to pick from.
struct SimpleFinLink {
    QString access_url;
    QVector<simplefin::AccountSummary> accounts;
};

// One row of bank_feed_connections. `access_token` is as stored (protected);
// access_token_of() reads it back.
struct FeedConnection {
    qint64 id = 0;
    qint64 company_id = 0;
    qint64 bank_ledger_id = 0;
    QString provider;
    QString access_token;
    std::optional<QString> feed_account_id; // none or empty: every account of the access
    QString label;
    std::optional<QString> last_pulled_at; // UTC "YYYY-MM-DD HH:MM:SS"
    QString created_at;
};

// Claims the one-time setup token (spent even if the user then cancels) and
// lists the access's accounts. Stores nothing.
SimpleFinLink begin_simplefin(const Actor& actor, const QString& setup_token, const CancelToken* cancel = nullptr);

// Stores the link, replacing one of the same company, ledger, provider and
// feed account (the replacement is a new row).
void save_connection(const Database& db, const Actor& actor, qint64 company_id, qint64 bank_ledger_id,
                     const QString& provider, const QString& access_token,
                     const std::optional<QString>& feed_account_id, const QString& label = QString());

// Oldest first; only that ledger's when one is given.
QVector<FeedConnection> connections_for(const Database& db, qint64 company_id,
                                        std::optional<qint64> bank_ledger_id = std::nullopt);

// Another company's id, or one that is gone, changes nothing.
void remove_connection(const Database& db, const Actor& actor, qint64 company_id, qint64 connection_id);

// The credential in clear, just before it is used; a value in clear from an
// older file comes back unchanged.
QString access_token_of(const FeedConnection& connection);

} // namespace bank_feed
