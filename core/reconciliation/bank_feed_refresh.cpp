/*
 * Turns one linked feed into stored bank statements: it checks permission, provider and company,
 * opens the access URL, fetches the accounts for the window and passes the covered ones to the
 * reconciler. The checks come before the token is read, so a refused call requests nothing. An
 * account that parses is imported and, if the import returned a statement id, matched at once; the
 * last pull is stamped after the loop.
 */
#include "core/reconciliation/bank_feed_refresh.h"

#include "core/platform/date_format.h"

namespace bank_feed {

QVector<RefreshRow> refresh(bank_reco::BankReconciler& reconciler, const FeedConnection& connection,
                            const std::optional<QString>& start_date, const std::optional<QString>& end_date,
                            const CancelToken* cancel)
{
    require_permission(reconciler.actor, QString::fromLatin1(PERMISSION), QStringLiteral("pull a bank feed"));
    if (connection.provider != QLatin1String(SIMPLEFIN))
        throw UserError(QStringLiteral("Refresh not yet implemented for provider '") + connection.provider
                        + QStringLiteral("'."));
    // Another company's link is not this company's to pull.
    if (connection.company_id != reconciler.company_id)
        throw UserError(QStringLiteral("Bank feed connection not found."));
    QString access_url;
    try {
        access_url = access_token_of(connection);
    } catch (const UserError&) {
        // The key that protected it lives with another user or computer.
        throw UserError(QStringLiteral("This bank feed was linked on another computer or user account. Link it again."));
    }

    const simplefin::Json reply = simplefin::fetch_accounts(access_url, start_date, end_date, false, cancel);
    const QVector<simplefin::AccountSummary> summaries = simplefin::list_accounts(reply);
    const QString target = connection.feed_account_id.value_or(QString());
    // Every account of an access would land on one ledger as if it were one
    // bank account.
    if (target.isEmpty() && summaries.size() > 1)
        throw UserError(QStringLiteral("This bank feed names no account, and its access holds %1 accounts. "
                                       "Link it again and pick one account.")
                            .arg(summaries.size()));
    // The bridge reports today's balance: it closes only a window that
    // reaches today.
    const QString today = date_format::local_today().toString(Qt::ISODate);
    // Both dates are ISO text, which sorts as the calendar does. With today at 2024-04-02, an end
    // of 2024-03-31 gives false and the closing is dropped below; a missing or empty end counts as
    // open and gives true.
    const bool balance_is_closing = !end_date || end_date->isEmpty() || *end_date >= today;

    QVector<RefreshRow> rows;
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        const simplefin::AccountSummary& summary = summaries[i];
        if (!target.isEmpty() && summary.id.value_or(QString()) != target)
            continue;
        // The summary's index also picks the raw account out of the reply, so list_accounts must
        // give one summary per account, in the reply's order.
        statements::ParseResult parsed = simplefin::account_to_parse_result(reply.at("accounts").at(size_t(i)));
        RefreshRow row;
        row.account = summary.name;
        if (!parsed.success) {
            rows.append(row);
            continue;
        }
        if (!balance_is_closing)
            parsed.statement_closing.reset();
        const QString label = QString(QStringLiteral("SimpleFIN · ") + parsed.bank_name.value_or(QString())
                                      + QStringLiteral(" · ") + summary.name)
                                  .trimmed();
        row.statement_id = reconciler.import_feed_account(connection.bank_ledger_id, parsed, label);
        row.lines = int(parsed.lines.size());
        if (row.statement_id != 0)
            row.result = reconciler.auto_match(row.statement_id);
        rows.append(row);
    }

    // An exception in the loop leaves before this point, so the connection then keeps its earlier
    // pull time.
    Transaction tx(reconciler.db);
    tx.execute(QStringLiteral("UPDATE bank_feed_connections SET last_pulled_at = datetime('now') "
                              "WHERE id = ? AND company_id = ?"),
               {connection.id, connection.company_id});
    tx.commit();
    return rows;
}

} // namespace bank_feed
