#pragma once
// Pulling a linked bank feed into the bank reconciliation: the feed's
// accounts are fetched for a window, each account the connection covers is
// stored as a statement of the connection's bank ledger and matched with the
// books at once. It sits beside the reconciler rather than with the feed's
// links (core/statements), which the reconciler itself builds on.

#include "core/platform/actor.h"
#include "core/platform/cancel_token.h"
#include "core/platform/database.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "core/statements/bank_feed.h"

#include <QString>
#include <QVector>

#include <optional>

namespace bank_feed {

// One account of the access that the connection covers, in the feed's order.
struct RefreshRow {
    QString account;         // the account's name; empty when it has none
    qint64 statement_id = 0; // the statement imported or found; 0 when nothing new
    int lines = 0;           // transactions the feed gave in the window, earlier ones included
    // The pairing with the books; none when nothing was imported.
    std::optional<bank_reco::AutoMatchResult> result;
};

// Refuses any provider but SimpleFIN, an access URL protected on another
// computer or for another user (nothing is requested then), and a
// connection naming no account when its access holds several. Stamps the
// connection's last pull when every account went through. A window that
// ends before today does not take the bridge's balance, which is today's,
// as the statement's closing. Pulls for the reconciler's user, on its
// company file. Runs on a worker: it blocks on the bridge.
QVector<RefreshRow> refresh(bank_reco::BankReconciler& reconciler, const FeedConnection& connection,
                            const std::optional<QString>& start_date = std::nullopt,
                            const std::optional<QString>& end_date = std::nullopt,
                            const CancelToken* cancel = nullptr);

} // namespace bank_feed
