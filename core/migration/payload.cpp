/*
 * Turns migration payload records into ordered key/value members that can be written as JSON, and
 * holds the rules for voucher numbers and account group names. A payload is converted from the top
 * down: its as_dict calls the as_dict of the nested records, directly or through a list helper.
 * Group names pass through one canonical form before they are compared or looked up in a fixed
 * table of natures. The only shared state is that table, which is not changed once built.
 */
#include "core/migration/payload.h"

#include <QHash>

namespace migration {

namespace {

// An absent value becomes a null QVariant, so its key still appears in the record; a present but
// empty string stays a string.
QVariant payload_opt(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant payload_opt(const std::optional<double>& v)
{
    // The test is for presence, not for the number: a rate of 0.0 is kept as 0 and only an absent
    // one becomes null.
    return v ? QVariant(*v) : QVariant();
}

// Works for any record type with an as_dict. Lists nest through it: vouchers convert their lines,
// and each line its bill allocations. An empty vector gives an empty list, not null.
template <typename Spec>
QVariantList payload_list(const QVector<Spec>& specs)
{
    QVariantList out;
    out.reserve(specs.size());
    for (const Spec& s : specs)
        out.append(QVariant::fromValue(s.as_dict()));
    return out;
}

// Standard group names (in canonical form) and their natures: Tally's primary
// groups and the common chart-of-accounts headings.
const QHash<QString, QString>& standard_group_nature()
{
    // Built once, on the first call. Keys must be lower-case with single blanks, because lookups
    // use the canonical name; an entry written "Sales" would never match.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const auto add = [&t](const char* nature, std::initializer_list<const char*> names) {
            // insert replaces an existing key, so a name listed under two natures would take the
            // later one.
            for (const char* n : names)
                t.insert(QString::fromUtf8(n), QString::fromUtf8(nature));
        };
        add("INCOME", {"direct income", "direct incomes", "indirect income", "indirect incomes",
                       "income (direct)", "income (indirect)", "sales", "sales account", "sales accounts",
                       "other income", "revenue", "income"});
        add("EXPENSE", {"direct expense", "direct expenses", "indirect expense", "indirect expenses",
                        "expenses (direct)", "expenses (indirect)", "purchase", "purchases",
                        "purchase account", "purchase accounts", "expense", "expenses"});
        add("LIABILITY", {"capital account", "capital", "reserves & surplus", "reserves and surplus",
                          "loans (liability)", "loans", "loan", "secured loans", "unsecured loans",
                          "current liabilities", "current liability", "duties & taxes", "duties and taxes",
                          "provisions", "provision", "sundry creditors", "sundry creditor", "bank od a/c",
                          "bank occ a/c", "bank od account", "suspense a/c", "suspense account",
                          "branch / divisions", "branch/divisions"});
        add("ASSET", {"current assets", "fixed assets", "investments", "investment", "sundry debtors",
                      "sundry debtor", "cash-in-hand", "cash in hand", "bank accounts", "bank account",
                      "stock-in-hand", "stock in hand", "deposits (asset)", "loans & advances (asset)",
                      "loans and advances (asset)", "misc. expenses (asset)",
                      "miscellaneous expenses (asset)"});
        return t;
    }();
    return table;
}

// One step towards the singular: a final "s" goes, a final "ss" stays.
QString singular_group_key(const QString& key)
{
    // This test must come before the next one, which would otherwise cut "loss" to "los".
    if (key.endsWith(QLatin1String("ss")))
        return key;
    // The result is a key, not a word to display: "reserves & surplus" becomes "reserves &
    // surplu".
    if (key.endsWith(QLatin1Char('s')))
        return key.chopped(1);
    return key;
}

} // namespace

json_text::Members GroupSpec::as_dict() const
{
    return {{"name", name},
            {"parent_name", payload_opt(parent_name)},
            {"nature", nature},
            {"affects_gross_profit", affects_gross_profit}};
}

json_text::Members LedgerSpec::as_dict() const
{
    return {{"name", name},
            {"group_name", group_name},
            {"opening_balance", opening_balance},
            {"opening_type", opening_type},
            {"gstin", payload_opt(gstin)},
            {"pan", payload_opt(pan)},
            {"state_code", payload_opt(state_code)},
            {"is_bank", is_bank},
            {"is_cash", is_cash},
            {"is_gst_ledger", is_gst_ledger},
            {"gst_type", payload_opt(gst_type)},
            {"bank_name", payload_opt(bank_name)},
            {"account_number", payload_opt(account_number)},
            {"ifsc", payload_opt(ifsc)},
            {"is_tds_applicable", is_tds_applicable},
            {"tds_section", payload_opt(tds_section)},
            {"tds_rate", payload_opt(tds_rate)}};
}

json_text::Members CompanySpec::as_dict() const
{
    return {{"name", payload_opt(name)},
            {"gstin", payload_opt(gstin)},
            {"pan", payload_opt(pan)},
            {"state_code", payload_opt(state_code)},
            {"address", payload_opt(address)},
            {"fy_start", payload_opt(fy_start)}};
}

json_text::Members BillAllocationSpec::as_dict() const
{
    return {{"name", name}, {"type", type}, {"amount", amount}};
}

json_text::Members VoucherLineSpec::as_dict() const
{
    return {{"ledger_name", ledger_name},
            {"amount", amount},
            {"dr_cr", dr_cr},
            {"narration", payload_opt(narration)},
            {"gst_type", payload_opt(gst_type)},
            {"gst_rate", payload_opt(gst_rate)},
            {"tds_section", payload_opt(tds_section)},
            {"tds_rate", payload_opt(tds_rate)},
            {"bill_allocations", payload_list(bill_allocations)}};
}

json_text::Members VoucherSpec::as_dict() const
{
    // The number and the year are written separately as they came, not joined as in
    // stored_voucher_number.
    return {{"voucher_type", voucher_type},
            {"voucher_number", voucher_number},
            {"date", date},
            {"fy", fy},
            {"narration", narration},
            {"party_ledger", payload_opt(party_ledger)},
            {"reference_number", payload_opt(reference_number)},
            {"reference_date", payload_opt(reference_date)},
            {"lines", payload_list(lines)}};
}

json_text::Members MigrationPayload::as_dict() const
{
    return {{"source_type", source_type},
            {"source_label", source_label},
            {"file_name", file_name},
            {"file_hash", file_hash},
            {"company", QVariant::fromValue(company.as_dict())},
            {"groups", payload_list(groups)},
            {"ledgers", payload_list(ledgers)},
            {"vouchers", payload_list(vouchers)},
            {"notes", notes}};
}

QString stored_voucher_number(const VoucherSpec& v)
{
    // Without a year the number is used unchanged: "1" stays "1", while fy "2025-26" gives
    // "2025-26/1".
    if (v.fy.isEmpty())
        return v.voucher_number;
    return v.fy + QLatin1Char('/') + v.voucher_number;
}

QString auto_voucher_number(const QString& iso_date, int place)
{
    QString day = iso_date;
    // Date "2025-04-01" and place 3 give "AUTO-20250401-3". The voucher type is not in the text,
    // so two types can share a number on the same day.
    day.remove(QLatin1Char('-'));
    return QStringLiteral("AUTO-%1-%2").arg(day).arg(place);
}

QString canon_group_name(const QString& name)
{
    // simplified() trims and folds every run of Unicode white space to one blank.
    return name.toLower().simplified();
}

QString group_dedup_key(const QString& name)
{
    // Canonical form comes first, since a trailing blank or a capital "S" would hide the plural:
    // "Direct Incomes " becomes "direct income". Compare the result only with other keys made
    // here.
    return singular_group_key(canon_group_name(name));
}

QString nature_for_group_name(const QString& name)
{
    const QString key = canon_group_name(name);
    const auto& table = standard_group_nature();
    // The full name is tried first because "sales" is itself an entry, while its shortened form
    // "sale" is not.
    if (auto it = table.constFind(key); it != table.constEnd())
        return *it;
    // Lets "Revenues" match "revenue". It works in one direction only: "Fixed Asset" finds
    // nothing, as the table has just "fixed assets".
    if (auto it = table.constFind(singular_group_key(key)); it != table.constEnd())
        return *it;
    return {};
}

} // namespace migration
