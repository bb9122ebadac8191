#pragma once
// What the party reconciler's source files share: line states and the
// permission check. Not for other callers.

#include "core/platform/actor.h"
#include "core/reconciliation/reconciler_core.h"

#include <QString>
#include <QStringList>

namespace ledger_reco::detail {

inline const QString IGNORED = QStringLiteral("IGNORED");
inline const QString FLAGGED = QStringLiteral("FLAGGED");

inline void require_write(const Actor& actor) { reco_core::require_write(reco_core::party_world(), actor); }

// "?, ?, ?" for n values.
inline QString placeholders(qsizetype n)
{
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace ledger_reco::detail
