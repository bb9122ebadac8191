/*
 * Keeps the links between bank ledgers and a provider's accounts in bank_feed_connections, and the
 * credential behind each. begin_simplefin turns a setup token into an access URL and its accounts;
 * once one is picked, save_connection protects that URL and writes the row. connections_for hands
 * rows back with the token still protected, and access_token_of opens it for use. The calls that
 * take an actor check its permission before anything else.
 */
#include "core/statements/bank_feed.h"

#include "core/platform/secret_box.h"

namespace bank_feed {

namespace {

void require_edit(const Actor& actor, const QString& what)
{
    require_permission(actor, QString::fromLatin1(PERMISSION), what);
}

std::optional<QString> optional_text(const Row& row, QStringView column)
{
    // NULL and empty text stay apart: the first gives no value, the second an empty string.
    if (row.is_null(column))
        return std::nullopt;
    return row.text(column);
}

} // namespace

SimpleFinLink begin_simplefin(const Actor& actor, const QString& setup_token, const CancelToken* cancel)
{
    // Checked before the claim, because claiming spends the token and a refused user must not use
    // it up.
    require_edit(actor, QStringLiteral("link a bank feed"));
    SimpleFinLink link;
    link.access_url = simplefin::claim_setup_token(setup_token, cancel);
    // No dates and no pending entries are asked for, as only the account list is needed here.
    link.accounts = simplefin::list_accounts(simplefin::fetch_accounts(link.access_url, std::nullopt, std::nullopt,
                                                                       false, cancel));
    return link;
}

void save_connection(const Database& db, const Actor& actor, qint64 company_id, qint64 bank_ledger_id,
                     const QString& provider, const QString& access_token,
                     const std::optional<QString>& feed_account_id, const QString& label)
{
    require_edit(actor, QStringLiteral("link a bank feed"));
    // Protected before the transaction opens, so a failure here leaves the table untouched.
    const QString protected_token = SecretBox().protect(access_token);
    Transaction tx(db);
    // Deleted and written anew, as INSERT OR REPLACE would: a new id and
    // created_at, no last pull.
    tx.execute(QStringLiteral("INSERT OR REPLACE INTO bank_feed_connections "
                              "(company_id, bank_ledger_id, provider, access_token, feed_account_id, label) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {company_id, bank_ledger_id, provider, protected_token,
                feed_account_id ? QVariant(*feed_account_id) : QVariant(), label});
    tx.commit();
}

QVector<FeedConnection> connections_for(const Database& db, qint64 company_id, std::optional<qint64> bank_ledger_id)
{
    QString sql = QStringLiteral("SELECT * FROM bank_feed_connections WHERE company_id = ?");
    QVariantList params{company_id};
    // The SQL grows by fixed text only; the values travel in params, in the order of the question
    // marks.
    if (bank_ledger_id) {
        sql += QStringLiteral(" AND bank_ledger_id = ?");
        params << *bank_ledger_id;
    }
    sql += QStringLiteral(" ORDER BY id");
    QVector<FeedConnection> out;
    for (const Row& r : db.execute(sql, params).rows()) {
        FeedConnection c;
        c.id = r.integer(u"id");
        c.company_id = r.integer(u"company_id");
        c.bank_ledger_id = r.integer(u"bank_ledger_id");
        c.provider = r.text(u"provider");
        c.access_token = r.text(u"access_token");
        c.feed_account_id = optional_text(r, u"feed_account_id");
        c.label = r.text(u"label");
        c.last_pulled_at = optional_text(r, u"last_pulled_at");
        c.created_at = r.text(u"created_at");
        out.append(c);
    }
    return out;
}

void remove_connection(const Database& db, const Actor& actor, qint64 company_id, qint64 connection_id)
{
    require_edit(actor, QStringLiteral("remove a bank feed"));
    Transaction tx(db);
    // Connection 7 of company 1, asked for with company 2, matches no row, and the commit then
    // changes nothing.
    tx.execute(QStringLiteral("DELETE FROM bank_feed_connections WHERE id = ? AND company_id = ?"),
               {connection_id, company_id});
    tx.commit();
}

QString access_token_of(const FeedConnection& connection)
{
    return SecretBox().unprotect(connection.access_token);
}

} // namespace bank_feed
