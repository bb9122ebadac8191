#pragma once
// What the party reconciler's source files share: line states, the company
// scoped look-ups and the release of party links. Not for other callers.

#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/reconciliation/reconciler_core.h"

#include <QString>
#include <QVector>

#include <optional>

namespace ledger_reco::detail {

inline const QString UNMATCHED = QStringLiteral("UNMATCHED");
inline const QString AUTO_MATCHED = QStringLiteral("AUTO_MATCHED");
inline const QString MANUAL_MATCHED = QStringLiteral("MANUAL_MATCHED");
inline const QString VOUCHER_CREATED = QStringLiteral("VOUCHER_CREATED");
inline const QString IGNORED = QStringLiteral("IGNORED");
inline const QString FLAGGED = QStringLiteral("FLAGGED");

inline const QString LINE_NOT_FOUND = QStringLiteral("Statement line not found.");

inline void require_write(const Actor& actor) { reco_core::require_write(reco_core::party_world(), actor); }

// A statement line of one of the company's party statements, with the
// statement's ledger and sign mode.
inline std::optional<Row> company_line(const Database& db, qint64 company_id, qint64 line_id)
{
    return db
        .execute(QStringLiteral("SELECT l.id, l.statement_id, l.txn_date, l.amount, l.sign, l.match_status, "
                                "s.ledger_id, s.sign_mode FROM ledger_statement_lines l "
                                "JOIN ledger_statements s ON s.id = l.statement_id "
                                "WHERE l.id = ? AND s.company_id = ?"),
                 {line_id, company_id})
        .fetchone();
}

// "?, ?, ?" for n values.
inline QString placeholders(qsizetype n)
{
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Takes back the party clearing of every book entry linked to the line.
inline void release_book_links(Transaction& tx, qint64 line_id)
{
    reco_core::release_book_links(reco_core::party_world(), tx, line_id);
}

// The acting user's id for the voucher lines' party column, which refers to
// nothing; null for nobody known by id.
inline QVariant acting_user_id(const Actor& actor)
{
    return actor.user_id > 0 ? QVariant(actor.user_id) : QVariant();
}

} // namespace ledger_reco::detail
