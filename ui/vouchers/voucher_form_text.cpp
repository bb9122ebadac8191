/*
 * Supplies the voucher form's type table and the currency caption of its amounts.
 */
#include "ui/vouchers/voucher_form_text.h"

#include "core/country/money_text.h"
#include "core/books/voucher_types.h"

namespace voucher_form_text {

const QVector<TypeEntry>& VOUCHER_TYPES()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Test the code, not the caption, which is display text.
    static const QVector<TypeEntry> types = {
        {voucher_type::PAYMENT, QStringLiteral("Payment"), QStringLiteral("\U0001F4B8")},
        {voucher_type::RECEIPT, QStringLiteral("Receipt"), QStringLiteral("\U0001F4B0")},
        {voucher_type::CONTRA, QStringLiteral("Contra"), QStringLiteral("\u2194")},
        {voucher_type::JOURNAL, QStringLiteral("Journal"), QStringLiteral("\U0001F4D3")},
        {voucher_type::SALES, QStringLiteral("Income"), QStringLiteral("\U0001F4C8")},
        {voucher_type::PURCHASE, QStringLiteral("Expense"), QStringLiteral("\U0001F4E4")},
        {voucher_type::DEBIT_NOTE, QStringLiteral("Debit Note"), QStringLiteral("\U0001F4CB")},
        {voucher_type::CREDIT_NOTE, QStringLiteral("Credit Note"), QStringLiteral("\U0001F4DD")},
    };
    return types;
}

// Asks money_symbol() on every call, so no copy of the symbol is kept here.
QString currency_caption() { return money_symbol(); }

} // namespace voucher_form_text
