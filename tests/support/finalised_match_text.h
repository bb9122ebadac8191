#pragma once
// The refusal of a change to a voucher matched in a finalised
// reconciliation, as the posting engine words it: `what` the reconciliation
// ("bank reconciliation"), `ledger` its ledger, the period from `from` to
// `to` and the snapshot's UTC `stamp` (ISO texts), `verb` what was refused
// ("cancelled") and `remedy` the voucher to post instead ("reversing").

#include "core/platform/date_format.h"

#include <QString>

inline QString finalised_match_text(const char* what, const char* ledger, const char* from, const char* to,
                                    const char* stamp, const char* verb, const char* remedy)
{
    return QStringLiteral("This voucher is matched in the %1 of %2 for %3 to %4, finalised on %5. A finalised "
                          "reconciliation keeps its matches as they are: they cannot be unmatched, so the voucher "
                          "cannot be %6. Post a %7 voucher dated after %4 instead.")
        .arg(QString::fromLatin1(what), QString::fromLatin1(ledger), date_format::format_iso(QString::fromLatin1(from)),
             date_format::format_iso(QString::fromLatin1(to)), date_format::local_time_text(QString::fromLatin1(stamp)),
             QString::fromLatin1(verb), QString::fromLatin1(remedy));
}
