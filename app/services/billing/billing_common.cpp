/*
 * Helpers for billing code: they read loosely typed database values as numbers or text, add up
 * GST, and word the outcome of a billing run. Number reading rests on number_of, which the
 * stricter and the truncating readers build on.
 */
#include "app/services/billing/billing_common.h"

#include "app/services/users/auth.h"
#include "core/books/gst_engine.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "app/services/billing/auto_billing.h"

#include <cmath>

namespace billing_detail {

QString edit_permission() { return QString::fromLatin1(auth::EDIT_ACCOUNTS); }

double gst_on(GSTEngine& gst, qint64 party_ledger_id, double base, double rate)
{
    if (rate == 0.0)
        return 0.0;
    // The shares are added with a compensated sum and rounded once at the end.
    NeumaierSum tax;
    for (const VoucherLine& l : gst.tax_shares(base, rate, party_ledger_id, true))
        tax.add(l.cr_amount);
    return round2(tax.value());
}

std::optional<double> number_of(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    // Text is trimmed first, so " 12.5 " reads as 12.5; infinities and NaN count as no number.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> finite_or_none(const QVariant& value, const QString& what)
{
    // Null or blank means not given, whereas text such as "12a" is an error.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()))
        return std::nullopt;
    const auto d = number_of(value);
    if (!d)
        throw UserError(QStringLiteral("%1 must be a number.").arg(what));
    return d;
}

std::optional<qint64> whole_of(const QVariant& v)
{
    const auto d = number_of(v);
    if (!d)
        return std::nullopt;
    // Cuts toward zero: 7.9 gives 7 and -7.9 gives -7.
    return qint64(std::trunc(*d));
}

QString text_of(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

QString flat_label(const QString& flat_no, qint64 flat_id)
{
    return flat_no.isEmpty() ? QString::number(flat_id) : flat_no;
}

QString run_status(const QStringList& errors, int made)
{
    // A run without errors is OK even if it made nothing.
    return errors.isEmpty() ? auto_billing::RUN_OK : made > 0 ? auto_billing::RUN_PARTIAL : auto_billing::RUN_FAILED;
}

QString run_message(const QStringList& errors) { return errors.mid(0, 10).join(QStringLiteral("; ")); }

} // namespace billing_detail
