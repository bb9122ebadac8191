#pragma once
// One company read out of a running Tally into a migration payload: its
// groups, its ledger masters and the vouchers of its Day Book between two
// dates, in three requests one after the other. Nothing is written; the
// migrator checks and applies the payload like any other.

#include "core/migration/payload.h"
#include "core/migration/tally_http.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QVector>

namespace migration::tally_http {

// Throws TallyHTTPError from whichever request failed; nothing is sent after
// it. `timeout` bounds each wait, `deadline` (seconds) the three requests
// together; the cancel token stops it at any point.
MigrationPayload pull(const QString& company, const QDate& fy_from, const QDate& fy_to,
                      const QString& host = DEFAULT_HOST, int port = DEFAULT_PORT, int timeout = DEFAULT_TIMEOUT,
                      const CancelToken* cancel = nullptr, int deadline = PULL_DEADLINE);

// Each of the three requests alone; `deadline` in seconds.
QVector<GroupSpec> _pull_groups(const QString& company, const QString& host, int port, int timeout,
                                const CancelToken* cancel = nullptr, int deadline = PULL_DEADLINE);

struct PulledLedgers {
    QVector<LedgerSpec> ledgers;
    QStringList skipped_reserved; // Tally's own ledgers passed over, in reply order
    QStringList unreadable;       // openings that could not be read, taken as 0.00
    QStringList unknown_sides;    // openings whose side could not be told, taken as 0.00
};
PulledLedgers _pull_ledgers(const QString& company, const QString& host, int port, int timeout,
                            const CancelToken* cancel = nullptr, int deadline = PULL_DEADLINE);

// Cancelled and optional vouchers, and those without a date or lines, are
// passed over. Each carries its financial year, as Tally numbers afresh
// every year; one with neither number nor GUID is numbered by its place
// among that day's unnumbered vouchers of its type.
QVector<VoucherSpec> _pull_vouchers(const QString& company, const QDate& fy_from, const QDate& fy_to,
                                    const QString& host, int port, int timeout, const CancelToken* cancel = nullptr,
                                    int deadline = PULL_DEADLINE);

// The lines of one VOUCHER: its ALLLEDGERENTRIES.LIST entries with a ledger
// and an amount; ISDEEMEDPOSITIVE alone gives the side.
QVector<VoucherLineSpec> _parse_voucher_lines(pugi::xml_node vel);

// Tally's voucher type names (lower-case) to ours, in the order the type
// rule tries them.
const QList<QPair<QString, QString>>& VTYPE_MAP();
// A Tally voucher type name as one of ours: an exact key, else the first key
// inside it, else JOURNAL.
QString voucher_type_for(const QString& wire_type);

} // namespace migration::tally_http
