/*
 * Decides whether a voucher draft may enter the books and gathers the reasons it may not. validate
 * takes the line count first, then the size and balance of the amounts, the date and the ledgers,
 * and ends with the rules of the voucher's type in type_rules. Ledger facts come from get_ledger,
 * which remembers rows it has read until AccountTree's ledger generation moves. An unknown type
 * throws UserError at once; other reasons are thrown together as one VoucherValidationError.
 */
#include "core/books/voucher_validator.h"

#include "core/books/account_tree.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QSet>

// Doubles as the list of types validate accepts: a type without an entry here is refused before
// any other check. The number is the fewest lines a draft of that type may have.
const QHash<QString, VoucherValidator::Rule>& VoucherValidator::RULES()
{
    static const QHash<QString, Rule> rules = {
        {voucher_type::PAYMENT, {"Payment must have exactly one Cr leg on a bank/cash account", 2}},
        {voucher_type::RECEIPT, {"Receipt must have exactly one Dr leg on a bank/cash account", 2}},
        {voucher_type::CONTRA, {"Contra is only between bank and cash accounts", 2}},
        {voucher_type::JOURNAL, {"Journal must balance (total Dr = total Cr)", 2}},
        {voucher_type::SALES, {"Sales voucher must have a Dr to debtor/bank and Cr to sales", 2}},
        {voucher_type::PURCHASE, {"Purchase voucher must have a Dr to purchase and Cr to creditor/bank", 2}},
        {voucher_type::DEBIT_NOTE, {"Debit Note: Dr party, Cr purchase return", 2}},
        {voucher_type::CREDIT_NOTE, {"Credit Note: Dr sales return, Cr party", 2}},
    };
    return rules;
}

// The cache starts empty, so taking the current generation here is enough to make it count as
// fresh.
VoucherValidator::VoucherValidator(Database db, qint64 company_id)
    : db_(std::move(db)), company_id_(company_id), cache_generation_(AccountTree::ledger_generation())
{
}

void VoucherValidator::clear_cache() { ledger_cache_.clear(); }

// One counter stands for all ledgers, so a change to it drops the whole cache, not a single entry.
// get_ledger calls this before each lookup, which lets a long-lived validator notice a renamed or
// regrouped ledger once the counter has moved.
void VoucherValidator::refresh_cache_if_stale()
{
    const quint64 now = AccountTree::ledger_generation();
    if (now != cache_generation_) {
        ledger_cache_.clear();
        cache_generation_ = now;
    }
}

// Returns a copy, with found false when the id does not exist or belongs to another company. The
// cache is keyed by id alone because a validator serves one company.
VoucherValidator::LedgerInfo VoucherValidator::get_ledger(qint64 ledger_id)
{
    refresh_cache_if_stale();
    auto it = ledger_cache_.constFind(ledger_id);
    if (it != ledger_cache_.constEnd())
        return *it;
    LedgerInfo info;
    const auto row = db_.execute(QStringLiteral("SELECT l.id, l.name, l.is_bank, l.is_cash, l.is_gst_ledger, "
                                                "g.name AS group_name, g.nature FROM ledgers l "
                                                "JOIN account_groups g ON g.id = l.group_id "
                                                "WHERE l.id = ? AND l.company_id = ?"),
                                 {ledger_id, company_id_})
                         .fetchone();
    if (row) {
        info.found = true;
        info.id = row->integer(u"id");
        info.name = row->text(u"name");
        info.is_bank = row->integer(u"is_bank") != 0;
        info.is_cash = row->integer(u"is_cash") != 0;
        info.is_gst_ledger = row->integer(u"is_gst_ledger") != 0;
        info.group_name = row->text(u"group_name");
        info.nature = row->text(u"nature");
        ledger_cache_.insert(ledger_id, info);
    }
    // A missing id is not cached: the ledger may be created a moment later
    // by a path that does not go through AccountTree (US tax ledgers).
    return info;
}

// The group name is a second way in: a ledger with neither flag set still counts when its group
// bears exactly one of these two names. A ledger that was not found never counts.
bool VoucherValidator::is_bank_cash(const LedgerInfo& ledger)
{
    if (!ledger.found)
        return false;
    return ledger.is_bank || ledger.is_cash || ledger.group_name == QLatin1String("Bank Accounts")
           || ledger.group_name == QLatin1String("Cash-in-Hand");
}

// Returns quietly when the draft passes. Checks after the type lookup add to the list instead of
// stopping, so the user sees the problems together and not one per attempt.
void VoucherValidator::validate(const VoucherDraft& draft)
{
    const auto rule = RULES().constFind(draft.voucher_type);
    if (rule == RULES().constEnd())
        throw UserError(QStringLiteral("Unknown voucher type: ") + draft.voucher_type);

    QStringList errors;
    if (draft.lines.size() < rule->min_lines)
        errors << draft.voucher_type + QStringLiteral(" requires at least ") + QString::number(rule->min_lines)
                      + QStringLiteral(" ledger lines.");

    // NaN and infinity would pass every comparison below (infinity even
    // balances against itself), and an amount beyond MAX_AMOUNT is more than
    // the books hold exactly; name them and skip the totals. Every road into
    // the books comes through here, so none can post such an amount.
    QStringList non_finite;
    for (int i = 0; i < draft.lines.size(); ++i) {
        const VoucherLine& l = draft.lines[i];
        // Lines are numbered from 1 in messages, as a user counts them.
        const QString line = QStringLiteral("Line %1 ").arg(i + 1);
        for (const QString& s : {amount_range_sentence(l.dr_amount, line + QStringLiteral("debit amount")),
                                 amount_range_sentence(l.cr_amount, line + QStringLiteral("credit amount")),
                                 non_finite_sentence(l.tax_rate, line + QStringLiteral("tax rate"))})
            if (!s.isEmpty())
                non_finite << s;
    }
    for (int i = 0; i < draft.allocations.size(); ++i) {
        const QString s =
            amount_range_sentence(draft.allocations[i].amount, QStringLiteral("Allocation %1 amount").arg(i + 1));
        if (!s.isEmpty())
            non_finite << s;
    }
    // Converting to whole cents is meaningful only once each amount is known to be finite and in
    // range. Summing the debits alone is enough, since the credits must equal them to pass the
    // balance check below.
    if (non_finite.isEmpty()) {
        // Lines within the limit can still add up past it; the total is stored too.
        qint64 dr_total = 0;
        for (const VoucherLine& l : draft.lines)
            dr_total += to_cents(l.dr_amount);
        const QString s = amount_range_sentence(double(dr_total) / 100.0, QStringLiteral("The voucher's total"));
        if (!s.isEmpty())
            non_finite << s;
    }

    if (!non_finite.isEmpty()) {
        errors << non_finite;
    } else if (!draft.is_balanced()) {
        errors << QStringLiteral("Voucher is not balanced: Dr %1 \u2260 Cr %2")
                      .arg(fmt_amount(draft.total_dr()), fmt_amount(draft.total_cr()));
    } else {
        // Lines are stored rounded one by one; their sums must balance too, or
        // the books would carry a cent that no line explains.
        qint64 dr = 0, cr = 0;
        // Debits of 0.333, 0.333 and 0.334 against a credit of 1.00 pass is_balanced, as both
        // totals are 1.00. Line by line the debits come to 33 + 33 + 33 = 99 cents against 100,
        // and the draft is refused here.
        for (const VoucherLine& l : draft.lines) {
            dr += to_cents(l.dr_amount);
            cr += to_cents(l.cr_amount);
        }
        if (dr != cr)
            errors << QStringLiteral("Voucher is not balanced: Dr %1 \u2260 Cr %2")
                          .arg(fmt_amount(double(dr) / 100.0), fmt_amount(double(cr) / 100.0));
    }

    // Flags keep each message to one appearance however many lines offend. A line is zero only
    // when both its sides are, so Dr 0 with Cr 100 is an ordinary credit line.
    bool zero = false, negative = false;
    for (const VoucherLine& l : draft.lines) {
        if (l.dr_amount == 0.0 && l.cr_amount == 0.0)
            zero = true;
        if (l.dr_amount < 0.0 || l.cr_amount < 0.0)
            negative = true;
    }
    if (zero)
        errors << QStringLiteral("Voucher contains lines with zero amount.");
    if (negative)
        errors << QStringLiteral("Amounts cannot be negative.");

    if (!is_iso_date(draft.voucher_date))
        errors << QStringLiteral("Invalid voucher date: ") + draft.voucher_date;

    // A missing ledger used on three lines is reported once. The set also spares repeated queries,
    // because get_ledger does not remember ids it failed to find.
    QSet<qint64> reported;
    for (const VoucherLine& l : draft.lines) {
        if (reported.contains(l.ledger_id))
            continue;
        if (!get_ledger(l.ledger_id).found) {
            reported.insert(l.ledger_id);
            errors << QStringLiteral("Ledger %1 not found.").arg(l.ledger_id);
        }
    }

    // Runs even when errors were found above, so type_rules must cope with missing ledgers,
    // missing sides and unbalanced amounts.
    errors << type_rules(draft);
    if (!errors.isEmpty())
        throw VoucherValidationError(errors);
}

// Checks which kinds of ledger stand on each side and returns the complaints, empty when there are
// none. A ledger that was not found matches no kind, so a draft can get a complaint here besides
// its "not found" message.
QStringList VoucherValidator::type_rules(const VoucherDraft& draft)
{
    // Credit side first, then debit side; a line with both amounts is in both.
    QVector<LedgerInfo> cr_ledgers, dr_ledgers;
    for (const VoucherLine& l : draft.lines)
        if (l.cr_amount > 0)
            cr_ledgers << get_ledger(l.ledger_id);
    for (const VoucherLine& l : draft.lines)
        if (l.dr_amount > 0)
            dr_ledgers << get_ledger(l.ledger_id);

    const QString& type = draft.voucher_type;
    auto any_of = [](const QVector<LedgerInfo>& list, auto pred) {
        for (const LedgerInfo& r : list)
            if (pred(r))
                return true;
        return false;
    };
    // Picks the credit side when true, the debit side when false, leaving out lines marked as tax.
    // Without that, a tax ledger of nature LIABILITY could pass for the creditor a purchase or
    // debit note needs.
    auto non_tax = [&](bool credit) {
        QVector<LedgerInfo> out;
        for (const VoucherLine& l : draft.lines)
            if (!l.is_tax_line && (credit ? l.cr_amount > 0 : l.dr_amount > 0))
                out << get_ledger(l.ledger_id);
        return out;
    };
    auto nature_is = [](const LedgerInfo& r, const char* n) { return r.found && r.nature == QLatin1String(n); };

    QStringList out;
    if (type == voucher_type::PAYMENT) {
        // One bank or cash credit is enough, and other credits may stand beside it: Dr 1000
        // against Cr bank 900 and Cr another ledger 100 passes.
        if (!any_of(cr_ledgers, is_bank_cash))
            out << QStringLiteral("Payment: credit side must be a bank or cash account.");
    } else if (type == voucher_type::RECEIPT) {
        if (!any_of(dr_ledgers, is_bank_cash))
            out << QStringLiteral("Receipt: debit side must be a bank or cash account.");
    } else if (type == voucher_type::JOURNAL) {
        // The id sets catch a ledger debited on one line and credited on another. A single line
        // carrying both amounts puts its ledger in both sets, so it draws both messages.
        QSet<qint64> dr_ids, cr_ids;
        bool both_on_one = false, has_dr = false, has_cr = false;
        for (const VoucherLine& l : draft.lines) {
            if (l.dr_amount > 0) {
                dr_ids.insert(l.ledger_id);
                has_dr = true;
            }
            if (l.cr_amount > 0) {
                cr_ids.insert(l.ledger_id);
                has_cr = true;
            }
            if (l.dr_amount > 0 && l.cr_amount > 0)
                both_on_one = true;
        }
        if (dr_ids.intersects(cr_ids))
            out << QStringLiteral("Journal: same ledger cannot appear on both debit and credit sides.");
        if (both_on_one)
            out << QStringLiteral("Journal: a single line cannot have both debit and credit amounts. "
                                  "Use separate lines for Dr and Cr.");
        if (!has_dr || !has_cr)
            out << QStringLiteral("Journal: must have at least one debit line and one credit line.");
    } else if (type == voucher_type::CONTRA) {
        // Every ledger must qualify here, unlike the any_of checks. An empty side passes, so Dr
        // 500 with no credit is left to the balance check in validate.
        auto all_bank_cash = [](const QVector<LedgerInfo>& list) {
            for (const LedgerInfo& r : list)
                if (!is_bank_cash(r))
                    return false;
            return true;
        };
        if (!all_bank_cash(dr_ledgers) || !all_bank_cash(cr_ledgers))
            out << QStringLiteral("Contra: both sides must be bank or cash accounts only.");
    } else if (type == voucher_type::SALES) {
        // LIABILITY is accepted beside ASSET so that a sale can be debited to a party kept as a
        // creditor. Tax lines are not left out on this side.
        if (!any_of(dr_ledgers, [&](const LedgerInfo& r) {
                return is_bank_cash(r) || nature_is(r, "ASSET") || nature_is(r, "LIABILITY");
            }))
            out << QStringLiteral("Sales: debit side must be a debtor, creditor, bank, or cash account.");
    } else if (type == voucher_type::PURCHASE) {
        const auto credits = non_tax(true);
        // any_of is false for an empty list, so the emptiness test is what lets through a purchase
        // whose only credits are tax lines.
        if (!credits.isEmpty()
            && !any_of(credits, [&](const LedgerInfo& r) { return is_bank_cash(r) || nature_is(r, "LIABILITY"); }))
            out << QStringLiteral("Purchase: credit side must be a creditor, bank, or cash account.");
    } else if (type == voucher_type::DEBIT_NOTE) {
        // No exemption for an empty list here: a debit note whose debits are all tax lines is
        // refused.
        if (!any_of(non_tax(false), [&](const LedgerInfo& r) { return is_bank_cash(r) || nature_is(r, "LIABILITY"); }))
            out << QStringLiteral("Debit Note: debit side must include a creditor or bank/cash account.");
    } else if (type == voucher_type::CREDIT_NOTE) {
        // Mirrors the debit note on the credit side, with ASSET in place of LIABILITY because the
        // party is a debtor.
        if (!any_of(non_tax(true), [&](const LedgerInfo& r) { return is_bank_cash(r) || nature_is(r, "ASSET"); }))
            out << QStringLiteral("Credit Note: credit side must include a debtor or bank/cash account.");
    }
    return out;
}
