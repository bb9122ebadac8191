#pragma once
// Small helpers shared by the billing services: reading loosely typed stored
// values and refusing amounts that are not numbers.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class GSTEngine;

namespace billing_detail {

// A demand counts as paid, and an advance as covering it, within this.
inline constexpr double HALF_PAISA = 0.005;

// The permission every billing write needs.
QString edit_permission();

// A value that is given must read as a finite number; none or empty text is
// none. Throws UserError for anything else.
std::optional<double> finite_or_none(const QVariant& value, const QString& what);

// Lenient reads of stored values: none, empty text or text that is not a
// number give nullopt.
std::optional<double> number_of(const QVariant& v);
std::optional<qint64> whole_of(const QVariant& v);
QString text_of(const QVariant& v);

// A flat as run messages name it: its number, or its id when it has none.
QString flat_label(const QString& flat_no, qint64 flat_id);

// The GST on `base` at `rate` to the party's ledger: the sum of the tax lines
// the posting core writes for it (0 at a zero rate), so a demand, a fee and
// their vouchers agree to the paisa.
double gst_on(GSTEngine& gst, qint64 party_ledger_id, double base, double rate);

// A run's status from its error lines: "OK", "PARTIAL" (something was made)
// or "FAILED".
QString run_status(const QStringList& errors, int made);
// The first ten error lines joined by "; ".
QString run_message(const QStringList& errors);

} // namespace billing_detail
