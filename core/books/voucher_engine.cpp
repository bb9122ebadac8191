/*
 * Builds voucher drafts, posts them to the books, and edits, cancels, lists and totals what was
 * posted. The builders only assemble lines; nothing is stored until a draft goes through post or
 * update_voucher. Each operation that changes a voucher checks the permission, opens a
 * Transaction, runs its refusals, writes the rows and an audit entry, brings the bill-wise records
 * into line, commits and then announces the change. That order matters: a failure at any step
 * before the commit leaves the operation uncommitted and unannounced. The engine keeps the
 * company's year start and the year labels it knows to exist between calls.
 */
#include "core/books/voucher_engine.h"

#include "core/books/bill_wise.h"
#include "core/books/voucher_followers.h"
#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/books/fy.h"
#include "core/platform/json_text.h"
#include "core/platform/money.h"
#include "core/platform/record_changes.h"
#include "core/platform/row_reader.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {

// ---- audit snapshots: one-line JSON, members in the order written, ", " and
// ": " as separators, non-ASCII as \u escapes.

QString snapshot_text(const json_text::Members& members)
{
    // One set of options serves each snapshot, so the old and new sides of an audit row are
    // encoded alike and can be compared as text.
    static const json_text::Options options = [] {
        json_text::Options o;
        o.ascii = true;
        o.non_finite = json_text::NonFinite::Literal;
        return o;
    }();
    return json_text::dumps(members, options);
}

// A nested object inside a snapshot.
QVariant object(const json_text::Members& members) { return QVariant::fromValue(members); }

// Keeps the columns in the order the query returned them, so a snapshot made from SELECT * changes
// its members when the table gains a column.
json_text::Members row_members(const Row& row)
{
    json_text::Members m;
    const QStringList keys = row.keys();
    for (int i = 0; i < keys.size(); ++i)
        m.append({keys[i], row[i]});
    return m;
}

// Used by the two edit paths, which store an empty optional text as NULL. post binds its texts as
// they stand, so code reading these columns should treat NULL and '' alike.
QVariant null_if_empty(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// Lines are stored rounded; the draft that bill-wise sees is the stored one.
VoucherDraft rounded(const VoucherDraft& draft)
{
    // Works on a copy, so the caller's draft keeps its unrounded amounts. A line of 33.333 is
    // stored, totalled and handed to bill-wise as 33.33.
    VoucherDraft out = draft;
    for (VoucherLine& l : out.lines) {
        l.dr_amount = round2(l.dr_amount);
        l.cr_amount = round2(l.cr_amount);
    }
    return out;
}

// Shared by post and update_voucher. Both build their value lists by position, so a column added
// here must be added at the same place in both.
const QString INSERT_LINE = QStringLiteral(
    "INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount, cost_centre, bill_ref, is_tax_line, "
    "tax_type, tax_rate, line_narration) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Runs a bill-wise step of a voucher operation; its failure fails the whole
// operation with a sentence.
template <typename F>
void bill_wise_step(F&& step)
{
    // The first handler lets a UserError through with its own type and sentence; other standard
    // exceptions are wrapped. Either way the exception leaves the caller before its commit, so the
    // voucher is not saved without its bill-wise records.
    try {
        step();
    } catch (const UserError&) {
        throw;
    } catch (const std::exception& e) {
        throw UserError(QStringLiteral("The voucher's bill-wise records could not be updated: ") + error_text(e));
    }
}

bool text_set(const Row& row, QStringView column) { return !row.text(column).isEmpty(); }

VoucherDraft make_draft(const QString& type, const QString& date, const QString& narration = {},
                        const QString& reference = {})
{
    VoucherDraft d;
    d.voucher_type = type;
    d.voucher_date = date;
    d.narration = narration;
    d.reference = reference;
    return d;
}

} // namespace

QVariantMap VoucherRecord::to_map() const
{
    // The voucher's columns sit at the top level and the list goes under "lines"; insert would
    // replace a voucher column of that name.
    QVariantMap m = voucher.to_map();
    QVariantList list;
    for (const Row& l : lines)
        list << l.to_map();
    m.insert(QStringLiteral("lines"), list);
    return m;
}

// An actor without a positive id leaves user_id unset, and write_audit then records NULL as the
// user. The GST, TDS, numbering and validation helpers are all bound to the same database and
// company as the engine.
VoucherEngine::VoucherEngine(Database db_, qint64 company_id_, const Actor& acting)
    : db(db_), company_id(company_id_), user_id(acting.user_id > 0 ? std::optional<qint64>(acting.user_id) : std::nullopt),
      actor(acting), gst(db_, company_id_), tds(db_, company_id_), numberer(db_, company_id_),
      validator(db_, company_id_)
{
    // Read once per engine. The year labels used for numbering and kept in known_fy_labels_ are
    // all worked out from this value, so they agree with one another for the engine's lifetime.
    const QVariant v = db.execute(QStringLiteral("SELECT fy_start FROM companies WHERE id = ?"), {company_id}).scalar();
    fy_start = (v.isNull() || v.toString().isEmpty()) ? fy::DEFAULT : v.toString();
}

void VoucherEngine::require_can_write() const
{
    // post, both updates and cancel_voucher call this before opening their transaction. The
    // builders do not, so a draft can be prepared without the permission.
    require_permission(actor, QStringLiteral("edit_accounts"), QStringLiteral("post or change vouchers"));
}

// ------------------------------------------------------------------ builders

VoucherDraft VoucherEngine::build_payment(const QString& voucher_date, qint64 expense_ledger_id, qint64 bank_ledger_id,
                                          double amount, const QString& narration, const QString& reference,
                                          std::optional<bool> tds_override)
{
    require_amount(amount, QStringLiteral("Amount"));
    // An unset override means yes. True does not force a deduction: it only lets the TDS engine
    // decide, and a ledger without a usable rule still gives 0. False skips the question
    // altogether.
    const bool wanted = tds_override.value_or(true);
    // deduction_on_payment is used here, not should_deduct, because the part of the payment that
    // settles bills with TDS already booked must not be taxed again.
    const auto deduction = wanted ? tds.deduction_on_payment(expense_ledger_id, amount) : std::nullopt;
    return build_payment_with_tds(voucher_date, expense_ledger_id, bank_ledger_id, amount,
                                  deduction ? deduction->tds_amount : 0.0, narration, reference);
}

VoucherDraft VoucherEngine::build_payment_with_tds(const QString& voucher_date, qint64 party_ledger_id,
                                                   qint64 bank_ledger_id, double amount, double tds_amount,
                                                   const QString& narration, const QString& reference)
{
    require_amount(amount, QStringLiteral("Amount"));
    require_amount(tds_amount, QStringLiteral("TDS amount"));
    // The limits are compared in whole cents, so floating-point residue cannot tip them. On a
    // payment of 1000.00 a TDS of 1000.00 is refused, since it would leave nothing for the bank
    // line; 999.99 passes, and so does 0.
    if (to_cents(tds_amount) < 0)
        throw UserError(QStringLiteral("The TDS amount cannot be negative."));
    if (to_cents(tds_amount) > 0 && to_cents(tds_amount) >= to_cents(amount))
        throw UserError(QStringLiteral("The TDS amount must be less than the payment."));
    VoucherDraft d = make_draft(voucher_type::PAYMENT, voucher_date, narration, reference);
    d.lines << dr_line(party_ledger_id, amount);
    // Returning here avoids the look-up of the TDS Payable ledger, so a company that has no such
    // ledger can still book payments without TDS.
    if (to_cents(tds_amount) == 0) {
        d.lines << cr_line(bank_ledger_id, amount);
        return d;
    }
    const double tds_cut = round2(tds_amount);
    d.lines << cr_line(bank_ledger_id, round2(amount - tds_cut));
    VoucherLine t;
    // Throws a UserError when the company has no such ledger, so no draft is returned.
    t.ledger_id = tds.get_tds_payable_ledger();
    t.cr_amount = tds_cut;
    t.is_tax_line = true;
    t.tax_type = QStringLiteral("TDS");
    // The ledger's section and rate name the line; a rate the user changed
    // by hand is still booked under the ledger's section.
    const auto rule = tds.should_deduct(party_ledger_id, amount);
    // A ledger without a TDS rule can still reach this point with an amount the caller supplied;
    // its line then carries rate 0 and the plain text "TDS".
    t.tax_rate = rule ? rule->rate : 0.0;
    t.line_narration = rule ? QStringLiteral("TDS u/s ") + rule->section + QStringLiteral(" @")
                                  + decimal_text(rule->rate) + QLatin1Char('%')
                            : QStringLiteral("TDS");
    d.lines << t;
    return d;
}

VoucherDraft VoucherEngine::build_receipt(const QString& voucher_date, qint64 party_ledger_id, qint64 bank_ledger_id,
                                          double amount, const QString& narration, const QString& reference)
{
    require_amount(amount, QStringLiteral("Amount"));
    VoucherDraft d = make_draft(voucher_type::RECEIPT, voucher_date, narration, reference);
    // The reverse of a payment: the bank is debited and the party credited with the same amount.
    // No TDS is worked out on receipts.
    d.lines << dr_line(bank_ledger_id, amount);
    d.lines << cr_line(party_ledger_id, amount);
    return d;
}

VoucherDraft VoucherEngine::build_payment_multi(const QString& voucher_date, qint64 bank_ledger_id,
                                                const QVariantList& party_lines, const QString& narration,
                                                const QString& reference)
{
    return build_multi(voucher_type::PAYMENT, voucher_date, bank_ledger_id, party_lines, narration, reference);
}

VoucherDraft VoucherEngine::build_receipt_multi(const QString& voucher_date, qint64 bank_ledger_id,
                                                const QVariantList& party_lines, const QString& narration,
                                                const QString& reference)
{
    return build_multi(voucher_type::RECEIPT, voucher_date, bank_ledger_id, party_lines, narration, reference);
}

namespace {

// Booleans are left out on purpose of the callers' checks: a true given as an amount or a ledger
// id ends in their error sentence instead of being read as 1.
bool is_number_type(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

double finite_share(double x, int n)
{
    // Text such as "nan" or "inf" converts successfully in Qt, so parsed text goes through the
    // same amount check as a native number, and the error names the party line.
    require_amount(x, QStringLiteral("Party line %1 amount").arg(n));
    return x;
}

double party_share(const QVariantMap& m, int n)
{
    // A missing, null or blank amount counts as 0, which build_multi skips. Text is read in the C
    // locale without group separators: "1250.50" is accepted, while "1,250.50" reaches the error
    // at the end.
    const QVariant v = m.value(QStringLiteral("amount"));
    if (!v.isValid() || v.isNull())
        return 0.0;
    if (is_number_type(v))
        return finite_share(v.toDouble(), n);
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return 0.0;
        bool ok = false;
        const double x = t.toDouble(&ok);
        if (ok)
            return finite_share(x, n);
    }
    throw UserError(QStringLiteral("Party line %1 has an amount that is not a number: '%2'.").arg(n).arg(v.toString()));
}

qint64 party_ledger(const QVariantMap& m, int n)
{
    const QVariant v = m.value(QStringLiteral("ledger_id"));
    if (!v.isValid() || v.isNull())
        throw UserError(QStringLiteral("Party line %1 has no ledger.").arg(n));
    // Integer types are returned directly. A floating-point id must be whole and below 9e15, under
    // the limit of about 9.007e15 up to which a double holds each integer exactly: 12.0 gives 12,
    // while 12.5, NaN and infinity fall through to the error.
    if (is_number_type(v)) {
        const double x = v.toDouble();
        if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
            return v.toLongLong();
        if (x == std::trunc(x) && std::fabs(x) < 9e15)
            return qint64(x);
    } else if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 id = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    throw UserError(QStringLiteral("Party line %1 has a ledger id that is not a number: '%2'.").arg(n).arg(v.toString()));
}

} // namespace

VoucherDraft VoucherEngine::build_multi(const QString& type, const QString& voucher_date, qint64 bank_ledger_id,
                                        const QVariantList& party_lines, const QString& narration,
                                        const QString& reference)
{
    if (party_lines.isEmpty())
        throw UserError(QStringLiteral("At least one party line is required."));
    // One flag mirrors the voucher: for a payment the parties are debited and the bank credited,
    // for a receipt the other way round.
    const bool payment = type == voucher_type::PAYMENT;
    QVector<VoucherLine> parties;
    // Added up in whole cents because doubles drift: 0.1 + 0.2 as doubles is not exactly 0.3,
    // whereas 10 + 20 cents gives a bank line of 0.30.
    qint64 total_cents = 0;
    for (int i = 0; i < party_lines.size(); ++i) {
        // Error sentences count the party lines from 1, including those that are skipped.
        const int n = i + 1;
        // A hash is accepted as well as a map, because toMap below converts both.
        if (party_lines[i].typeId() != QMetaType::QVariantMap && party_lines[i].typeId() != QMetaType::QVariantHash)
            throw UserError(QStringLiteral("Party line %1 is not a record.").arg(n));
        const QVariantMap m = party_lines[i].toMap();
        // Each share is rounded as it will be stored, so the bank line is
        // exactly the sum of the party lines.
        const double share = round2(party_share(m, n));
        // Tested before the ledger is read, so an entry without an amount may lack a ledger too. A
        // negative share is skipped in the same way and does not reduce the total.
        if (share <= 0.0)
            continue;
        VoucherLine l;
        l.ledger_id = party_ledger(m, n);
        (payment ? l.dr_amount : l.cr_amount) = share;
        l.line_narration = m.value(QStringLiteral("narration")).toString().trimmed();
        parties << l;
        total_cents += to_cents(share);
    }
    if (parties.isEmpty())
        throw UserError(QStringLiteral("All party amounts are zero."));

    VoucherLine bank;
    bank.ledger_id = bank_ledger_id;
    (payment ? bank.cr_amount : bank.dr_amount) = double(total_cents) / 100.0;

    VoucherDraft d = make_draft(type, voucher_date, narration, reference);
    // The debit side comes first in both shapes: the parties and then the bank for a payment, the
    // bank and then the parties for a receipt. Lines are stored in this order and read back by id.
    if (payment)
        d.lines = parties << bank;
    else
        d.lines = QVector<VoucherLine>{bank} << parties;
    return d;
}

VoucherDraft VoucherEngine::build_contra(const QString& voucher_date, qint64 from_ledger_id, qint64 to_ledger_id,
                                         double amount, const QString& narration)
{
    require_amount(amount, QStringLiteral("Amount"));
    VoucherDraft d = make_draft(voucher_type::CONTRA, voucher_date, narration);
    // The receiving ledger is debited and the giving one credited.
    d.lines << dr_line(to_ledger_id, amount);
    d.lines << cr_line(from_ledger_id, amount);
    return d;
}

VoucherDraft VoucherEngine::build_journal(const QString& voucher_date, const QVector<VoucherLine>& lines,
                                          const QString& narration, const QString& reference)
{
    VoucherDraft d = make_draft(voucher_type::JOURNAL, voucher_date, narration, reference);
    // Lines are taken as given, unrounded and unchecked; post runs the validator on them and
    // rounds what it stores.
    d.lines = lines;
    return d;
}

VoucherDraft VoucherEngine::build_taxed(const QString& type, const QString& voucher_date, qint64 party_ledger_id,
                                        qint64 item_ledger_id, double base_amount, double gst_rate_pct,
                                        const QString& narration, const QString& reference)
{
    require_amount(base_amount, QStringLiteral("Amount"));
    require_finite(gst_rate_pct, QStringLiteral("GST rate"));
    // A credit note counts as the sales side because it undoes a sale: its tax has to come back
    // out of the ledgers the sale used. A debit note uses the purchase side for the same reason.
    const bool sales_side = type == voucher_type::SALES || type == voucher_type::CREDIT_NOTE;
    QVector<VoucherLine> tax = gst.compute_gst(base_amount, gst_rate_pct, party_ledger_id, sales_side);

    const bool note = type == voucher_type::DEBIT_NOTE || type == voucher_type::CREDIT_NOTE;
    // compute_gst gives the lines of the original sale or purchase, so a note swaps their debit
    // and credit to reverse them. A credit note for 1000 with 180 of tax turns the tax credits
    // into debits, and the party is later credited with 1180.
    if (note) {
        const QString prefix =
            type == voucher_type::DEBIT_NOTE ? QStringLiteral("ITC Reversal: ") : QStringLiteral("GST Reversal: ");
        for (VoucherLine& l : tax) {
            std::swap(l.dr_amount, l.cr_amount);
            l.line_narration = prefix + l.line_narration;
        }
    }
    // Sales and debit notes carry their tax on the credit side.
    const bool tax_on_credit = type == voucher_type::SALES || type == voucher_type::DEBIT_NOTE;
    // Summed from the tax lines rather than from the rate, so the party amount matches the lines
    // even after each one was rounded on its own. Only the side that carries the tax for this type
    // is read, hence after the swap above.
    double total_tax = 0.0;
    for (const VoucherLine& l : tax)
        total_tax += tax_on_credit ? l.cr_amount : l.dr_amount;
    const double gross = round2(base_amount + total_tax);

    VoucherDraft d = make_draft(type, voucher_date, narration, reference);
    // Both sides are prepared and one pair is used: party debit with item credit when the tax is
    // on the credit side, otherwise item debit with party credit.
    const VoucherLine party_dr = dr_line(party_ledger_id, gross);
    const VoucherLine party_cr = cr_line(party_ledger_id, gross);
    const VoucherLine item_dr = dr_line(item_ledger_id, base_amount);
    const VoucherLine item_cr = cr_line(item_ledger_id, base_amount);
    if (tax_on_credit)
        d.lines = QVector<VoucherLine>{party_dr, item_cr} << tax;
    else
        d.lines = (QVector<VoucherLine>{item_dr} << tax) << party_cr;
    return d;
}

VoucherDraft VoucherEngine::build_sales(const QString& voucher_date, qint64 party_ledger_id, qint64 sales_ledger_id,
                                        double base_amount, double gst_rate_pct, const QString& narration,
                                        const QString& reference)
{
    return build_taxed(voucher_type::SALES, voucher_date, party_ledger_id, sales_ledger_id, base_amount, gst_rate_pct,
                       narration, reference);
}

VoucherDraft VoucherEngine::build_exempt_sales(const QString& voucher_date, qint64 party_ledger_id,
                                               qint64 sales_ledger_id, double amount, const QString& narration,
                                               const QString& reference)
{
    // Built as a sale at rate 0, so an exempt sale has the same line shape as a taxed one and only
    // the mark below sets it apart.
    VoucherDraft d = build_taxed(voucher_type::SALES, voucher_date, party_ledger_id, sales_ledger_id, amount, 0.0,
                                 narration, reference);
    // The mark goes on the sales line alone; testing is_tax_line as well keeps it off a tax line
    // that might share the ledger.
    for (VoucherLine& l : d.lines)
        if (l.ledger_id == sales_ledger_id && !l.is_tax_line)
            l.tax_type = GSTEngine::EXEMPT_SUPPLY;
    return d;
}

VoucherDraft VoucherEngine::build_sales_with_tax(const QString& voucher_date, qint64 party_ledger_id,
                                                qint64 sales_ledger_id, double base_amount, double tax_amount,
                                                double gst_rate_pct, const QString& narration,
                                                const QString& reference)
{
    require_amount(base_amount, QStringLiteral("Amount"));
    require_amount(tax_amount, QStringLiteral("Tax"));
    // Rounded before use, because the party line, the tax lines and the test for zero must all
    // work with the same figure. A tax that rounds to 0 leaves a voucher of two lines.
    const double tax = round2(tax_amount);
    QVector<VoucherLine> lines;
    if (tax != 0.0) {
        // The shape (and narrations) of the lines at this rate; the amounts are ours.
        lines = gst.tax_shares(100.0, gst_rate_pct > 0 ? gst_rate_pct : 1.0, party_ledger_id, true);
        const bool us = country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX);
        // With two lines the first takes half and the second the remainder, so no cent is lost:
        // 25.01 splits into 12.50 and 12.51 whichever way the half cent rounds. A single line
        // takes the whole tax.
        const double first = lines.size() == 2 ? round2(tax / 2.0) : tax;
        for (int i = 0; i < lines.size(); ++i) {
            lines[i].cr_amount = i == 0 ? first : round2(tax - first);
            // Under US sales tax there is one ledger for the tax; otherwise the ledger follows the
            // tax type of the line. The flag true asks for the sales side in both cases.
            lines[i].ledger_id = us ? gst.get_us_tax_ledger(true) : gst.get_tax_ledger(lines[i].tax_type, true);
        }
    }
    VoucherDraft d = make_draft(voucher_type::SALES, voucher_date, narration, reference);
    d.lines = QVector<VoucherLine>{dr_line(party_ledger_id, round2(base_amount + tax)), cr_line(sales_ledger_id, base_amount)}
              << lines;
    return d;
}

VoucherDraft VoucherEngine::build_purchase(const QString& voucher_date, qint64 party_ledger_id,
                                           qint64 purchase_ledger_id, double base_amount, double gst_rate_pct,
                                           const QString& narration, const QString& reference)
{
    return build_taxed(voucher_type::PURCHASE, voucher_date, party_ledger_id, purchase_ledger_id, base_amount,
                       gst_rate_pct, narration, reference);
}

VoucherDraft VoucherEngine::build_debit_note(const QString& voucher_date, qint64 party_ledger_id,
                                             qint64 purchase_return_ledger_id, double base_amount,
                                             double gst_rate_pct, const QString& narration, const QString& reference)
{
    // A return to a supplier: build_taxed debits the party with the gross and credits the return
    // ledger and the tax. At 1000 plus 180 of tax the party is debited 1180.
    return build_taxed(voucher_type::DEBIT_NOTE, voucher_date, party_ledger_id, purchase_return_ledger_id,
                       base_amount, gst_rate_pct, narration, reference);
}

VoucherDraft VoucherEngine::build_credit_note(const QString& voucher_date, qint64 party_ledger_id,
                                              qint64 sales_return_ledger_id, double base_amount, double gst_rate_pct,
                                              const QString& narration, const QString& reference)
{
    // A customer's return: the return ledger and the tax are debited and the party credited with
    // the gross.
    return build_taxed(voucher_type::CREDIT_NOTE, voucher_date, party_ledger_id, sales_return_ledger_id, base_amount,
                       gst_rate_pct, narration, reference);
}

// ------------------------------------------------------------------ dates

void VoucherEngine::check_period_lock(const QString& voucher_date)
{
    // Every post asks; nearly always neither holds. One plain look first: the
    // ordered look-ups below each build a sorter, which cost more than the rest.
    const auto any = db.execute(QStringLiteral("SELECT EXISTS (SELECT 1 FROM financial_years WHERE company_id = ?1 "
                                               "AND is_closed = 1 AND start_date <= ?2 AND end_date >= ?2) "
                                               "OR EXISTS (SELECT 1 FROM period_locks WHERE company_id = ?1 "
                                               "AND lock_from <= ?2 AND lock_to >= ?2)"),
                                {company_id, voucher_date})
                         .scalar();
    // Both ranges include their first and last day. Dates are compared as text, which orders
    // correctly for the yyyy-mm-dd form.
    if (any.toLongLong() == 0)
        return;
    // The closed year is looked up before the locks, so it is the one reported when both cover the
    // date: removing a lock would not help while the year stays closed.
    const auto closed = db.execute(QStringLiteral("SELECT fy FROM financial_years WHERE company_id = ? AND is_closed = 1 "
                                                  "AND start_date <= ? AND end_date >= ? ORDER BY start_date LIMIT 1"),
                                   {company_id, voucher_date, voucher_date})
                            .fetchone();
    if (closed)
        throw PeriodLockedError({QStringLiteral("Financial year ") + closed->text(u"fy")
                                 + QStringLiteral(" is closed. Re-open it from Period Locks before editing ")
                                 + voucher_date + QLatin1Char('.')});

    // Where several locks overlap, the most recently made one is named. After it is removed, the
    // next attempt reports the next lock that still covers the date.
    const auto lock = db.execute(QStringLiteral("SELECT lock_from, lock_to, reason FROM period_locks "
                                                "WHERE company_id = ? AND lock_from <= ? AND lock_to >= ? "
                                                "ORDER BY locked_at DESC, id DESC LIMIT 1"),
                                 {company_id, voucher_date, voucher_date})
                          .fetchone();
    if (!lock)
        return;
    const QString reason = lock->text(u"reason").trimmed();
    const QString tail = reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')');
    throw PeriodLockedError({QStringLiteral("Period ") + lock->text(u"lock_from") + QStringLiteral(" to ")
                             + lock->text(u"lock_to") + QStringLiteral(" is locked") + tail
                             + QStringLiteral(". Remove the lock first.")});
}

void VoucherEngine::ensure_fy_exists(const QString& voucher_date)
{
    // The label depends on the company's year start as well as the date, so the same day can
    // belong to differently labelled years in two companies.
    const QString label = VoucherNumberer::get_fy(voucher_date, fy_start);
    // A label in the set stands for a committed row, which saves a transaction and a query for
    // each further voucher of that year.
    if (known_fy_labels_.contains(label))
        return;
    Transaction tx(db);
    // An existing row is left as it is, so a year that was closed keeps its is_closed flag and
    // check_period_lock still sees it.
    const bool present = !tx.execute(QStringLiteral("SELECT 1 FROM financial_years WHERE company_id = ? AND fy = ?"),
                                     {company_id, label})
                              .rows()
                              .isEmpty();
    if (!present) {
        const auto [start, end] = fy::fy_bounds(fy_start, fy::start_year_of_label(label));
        tx.execute(QStringLiteral("INSERT OR IGNORE INTO financial_years (company_id, fy, start_date, end_date) "
                                  "VALUES (?, ?, ?, ?)"),
                   {company_id, label, start, end});
    }
    tx.commit();
    // Remembered only once it is committed for good: a rolled-back post must
    // not leave the engine believing in a row that is gone.
    if (!tx.conn().in_transaction())
        known_fy_labels_.insert(label);
}

// ------------------------------------------------------------------ posting

void VoucherEngine::write_audit(const QString& action, qint64 record_id, const QVariant& old_data,
                                const QVariant& new_data)
{
    // The callers write this entry between opening and committing their Transaction, so the trail
    // and the change are saved together or not at all. A creation has no old data and a
    // cancellation no new data.
    db.execute(QStringLiteral("INSERT INTO audit_log (company_id, user_id, action, table_name, record_id, old_data, "
                              "new_data) VALUES (?, ?, ?, 'vouchers', ?, ?, ?)"),
               {company_id, user_id ? QVariant(*user_id) : QVariant(), action, record_id, old_data, new_data});
}

// When the same bill is already booked, the draft goes through only if same_bill_accepted holds
// the id of the voucher found. Accepting one voucher therefore does not cover another: if the
// check now finds a different one, SameBillBooked is thrown again.
PostedVoucher VoucherEngine::post(const VoucherDraft& draft)
{
    require_can_write();
    Transaction tx(db);
    // Runs before the first write, so a refused draft uses no number and adds no year.
    validator.validate(draft);
    // Read under the write lock: two roads cannot both book one bill unasked.
    if (const std::optional<SameBill> same = same_bill_booked(draft);
        same && same->voucher_id != draft.same_bill_accepted)
        throw SameBillBooked(*same);
    // Comes before the lock check so that the year row exists from the first voucher of that year.
    // If the date then proves locked, the exception prevents the commit of the outer transaction.
    ensure_fy_exists(draft.voucher_date);
    check_period_lock(draft.voucher_date);

    const QString label = VoucherNumberer::get_fy(draft.voucher_date, fy_start);
    // Taken only after the refusals above and inside the transaction, so a draft refused there
    // never asks for a number. Numbers are drawn per voucher type and year label.
    const QString number = numberer.next_number(draft.voucher_type, label);
    const VoucherDraft stored = rounded(draft);
    // Taken from the rounded lines, so the voucher's total equals the sum of the debits as stored.
    const double total = stored.total_dr();

    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, "
                                  "narration, reference, total_amount, source, ai_confidence) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {company_id, draft.voucher_type, number, draft.voucher_date, draft.narration, draft.reference, total,
                    draft.source, draft.ai_confidence ? QVariant(*draft.ai_confidence) : QVariant()})
            .lastrowid();

    // Values follow the column order of INSERT_LINE. The voucher row has to be inserted first,
    // since its new id goes into each line.
    QVector<QVariantList> rows;
    rows.reserve(stored.lines.size());
    for (const VoucherLine& l : stored.lines)
        rows << QVariantList{id,         l.ledger_id, l.dr_amount,           l.cr_amount, l.cost_centre,
                             l.bill_ref, l.is_tax_line ? 1 : 0, l.tax_type, l.tax_rate,  l.line_narration};
    tx.conn().executemany(INSERT_LINE, rows);

    write_audit(QStringLiteral("CREATE"), id, QVariant(),
                snapshot_text({{QStringLiteral("voucher_type"), draft.voucher_type},
                               {QStringLiteral("voucher_number"), number},
                               {QStringLiteral("total"), total}}));

    // Runs once the voucher and its lines are in the tables, and receives the rounded draft so
    // that bill amounts agree with the stored lines.
    bill_wise_step([&] { BillWiseEngine(db, company_id).on_voucher_posted(id, stored); });
    // Records above the books that the voucher pays, and the rules of a
    // layer above them, follow what was posted.
    voucher_followers::after_post(*this, id, stored);
    tx.commit();
    // Raised after the commit, so a post that throws on the way announces nothing.
    RecordChanges::raise(db, RecordKind::Vouchers);
    // post may itself run inside a wider transaction that can still be rolled back. The label is
    // kept only when no transaction is left open, the same rule as in ensure_fy_exists.
    if (!db.connect().in_transaction())
        known_fy_labels_.insert(label);

    // Returns the rounded lines and total, which can differ from the draft the caller passed in.
    return PostedVoucher{id, number, draft.voucher_type, draft.voucher_date, total, stored.lines};
}

// ------------------------------------------------------------------ editing

Row VoucherEngine::voucher_row(qint64 voucher_id)
{
    // The company is part of the condition, so the id of another company's voucher is reported as
    // not found. Cancelled vouchers are returned, and callers test the flag themselves.
    auto row = db.execute(QStringLiteral("SELECT * FROM vouchers WHERE id = ? AND company_id = ?"),
                          {voucher_id, company_id})
                   .fetchone();
    if (!row)
        throw UserError(QStringLiteral("Voucher %1 not found.").arg(voucher_id));
    return *row;
}

namespace {

int cleared_line_count(const Database& db, qint64 voucher_id)
{
    // NULL and '' both mean not cleared, so a line whose clearing date was blanked does not count.
    return int(db.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE voucher_id = ? "
                                         "AND cleared_date IS NOT NULL AND cleared_date <> ''"),
                          {voucher_id})
                   .scalar()
                   .toLongLong());
}

// The refusal of a change to a voucher matched in a finalised reconciliation
// (the earliest such statement): which one, why nothing can be unmatched
// there, and what the user can do instead. Empty when none holds it.
QString finalised_match_refusal(const Database& db, qint64 voucher_id, bool cancelling)
{
    // A query for one kind of reconciliation, with the words that name it in the refusal. Both
    // queries must return the same four columns, as one piece of code reads them.
    struct World {
        const char* sql;
        const char* what;
    };
    // A match may be recorded on the voucher line or on the statement line, so the join accepts
    // either link. The inner join to the reconciliations drops statements that have none. Grouping
    // gives one row per statement with its first finalisation, and the ordering picks the
    // statement whose period ends earliest.
    static const World worlds[] = {
        {"SELECT g.name, s.period_from, s.period_to, MIN(r.finalised_at) AS finalised_at "
         "FROM voucher_lines vl JOIN bank_statement_lines b ON (b.id = vl.bank_statement_line_id "
         "OR b.matched_voucher_line_id = vl.id) JOIN bank_statements s ON s.id = b.statement_id "
         "JOIN bank_reconciliations r ON r.statement_id = s.id JOIN ledgers g ON g.id = s.bank_ledger_id "
         "WHERE vl.voucher_id = ? GROUP BY s.id ORDER BY s.period_to, s.id LIMIT 1",
         "bank reconciliation"},
        {"SELECT g.name, s.period_from, s.period_to, MIN(r.finalised_at) AS finalised_at "
         "FROM voucher_lines vl JOIN ledger_statement_lines b ON (b.id = vl.ledger_statement_line_id "
         "OR b.matched_voucher_line_id = vl.id) JOIN ledger_statements s ON s.id = b.statement_id "
         "JOIN ledger_reconciliations r ON r.statement_id = s.id JOIN ledgers g ON g.id = s.ledger_id "
         "WHERE vl.voucher_id = ? GROUP BY s.id ORDER BY s.period_to, s.id LIMIT 1",
         "statement reconciliation"},
    };
    // Bank reconciliations are asked first, so one of those is named when both kinds hold the
    // voucher.
    for (const World& w : worlds) {
        const std::optional<Row> r = db.execute(QString::fromLatin1(w.sql), {voucher_id}).fetchone();
        if (!r)
            continue;
        const QString end = date_format::format_iso(r->text(u"period_to"));
        // All values go into a single arg call on purpose: it fills the places in one pass, so a
        // ledger name containing text like "%5" is not itself taken for a place to fill. %4
        // appears twice, as the end of the period and as the date to post after.
        return QStringLiteral("This voucher is matched in the %1 of %2 for %3 to %4, finalised on %5. A finalised "
                              "reconciliation keeps its matches as they are: they cannot be unmatched, so the "
                              "voucher cannot be %6. Post a %7 voucher dated after %4 instead.")
            .arg(QString::fromLatin1(w.what), r->text(u"name"), date_format::format_iso(r->text(u"period_from")), end,
                 date_format::local_time_text(r->text(u"finalised_at")),
                 cancelling ? QStringLiteral("cancelled") : QStringLiteral("edited"),
                 cancelling ? QStringLiteral("reversing") : QStringLiteral("correcting"));
    }
    return QString();
}

// Refuses a change to a voucher matched in a finalised reconciliation,
// else with `unmatch_first`.
[[noreturn]] void refuse_matched_voucher(const Database& db, qint64 voucher_id, bool cancelling,
                                         const QString& unmatch_first)
{
    // The finalised case takes precedence, because advising the user to unmatch would be useless
    // where matches can no longer be undone.
    const QString finalised = finalised_match_refusal(db, voucher_id, cancelling);
    throw UserError(finalised.isEmpty() ? unmatch_first : finalised);
}

} // namespace

// Looks at cleared lines only. A closed year, a period lock or an uncleared statement match does
// not show here, though each of them can still make update_voucher refuse.
bool VoucherEngine::is_voucher_locked(qint64 voucher_id) { return cleared_line_count(db, voucher_id) > 0; }

PostedVoucher VoucherEngine::update_voucher(qint64 voucher_id, const VoucherDraft& draft)
{
    require_can_write();
    // The checks read inside the same transaction that later writes, so the state they approve is
    // the state that is changed.
    Transaction tx(db);
    const Row v = voucher_row(voucher_id);
    if (v.integer(u"is_cancelled") != 0)
        throw UserError(QStringLiteral("Voucher is cancelled and cannot be edited."));
    if (cleared_line_count(db, voucher_id) > 0)
        refuse_matched_voucher(db, voucher_id, false,
                               QStringLiteral("This voucher has bank-reconciled lines. Unmatch in Bank "
                                              "Reconciliation first, then edit."));
    // Statement lines point at line ids, which a full edit replaces.
    const qint64 matched =
        tx.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines vl WHERE vl.voucher_id = ? AND ("
                                  "EXISTS (SELECT 1 FROM bank_statement_lines b WHERE b.matched_voucher_line_id = vl.id) "
                                  "OR EXISTS (SELECT 1 FROM ledger_statement_lines s "
                                  "WHERE s.matched_voucher_line_id = vl.id))"),
                   {voucher_id})
            .scalar()
            .toLongLong();
    // Asked separately from the cleared date, since a statement line can point at a voucher line
    // that has none. Deleting that line would leave the statement pointing at an id that no longer
    // exists.
    if (matched > 0)
        refuse_matched_voucher(db, voucher_id, false,
                               QStringLiteral("This voucher has lines matched to statement lines. "
                                              "Unmatch them in reconciliation first, then edit."));

    // The stored type rules: an edit never turns a voucher into another type.
    VoucherDraft typed = draft;
    // Set before validation, so the rules applied are those of the voucher as posted, whatever
    // type the caller's draft names.
    typed.voucher_type = v.text(u"voucher_type");
    validator.validate(typed);
    ensure_fy_exists(draft.voucher_date);
    const QString old_date = v.text(u"voucher_date");
    // Both dates must be open. Checking only the new one would let a voucher be moved out of a
    // locked period and change its totals; checking only the old one would let it be moved in.
    check_period_lock(old_date);
    if (draft.voucher_date != old_date)
        check_period_lock(draft.voucher_date);

    // Has to be read before the delete below, as afterwards the old lines exist nowhere else.
    QVariantList old_lines;
    for (const Row& r : tx.execute(QStringLiteral("SELECT * FROM voucher_lines WHERE voucher_id = ? ORDER BY id"),
                                   {voucher_id})
                            .rows())
        old_lines << object(row_members(r));
    // Takes the raw column values, so a NULL narration or reference is handed to the snapshot as
    // stored and not as an empty text.
    const QString old_snapshot = snapshot_text({{QStringLiteral("voucher_date"), v[u"voucher_date"]},
                                                {QStringLiteral("narration"), v[u"narration"]},
                                                {QStringLiteral("reference"), v[u"reference"]},
                                                {QStringLiteral("total_amount"), v[u"total_amount"]},
                                                {QStringLiteral("lines"), old_lines}});

    const VoucherDraft stored = rounded(typed);
    const double total = stored.total_dr();

    // The lines are replaced, not updated, so they get new ids and lose the columns INSERT_LINE
    // does not fill, such as the cleared date and statement links. The checks for cleared and
    // matched lines above exist for this reason.
    tx.execute(QStringLiteral("DELETE FROM voucher_lines WHERE voucher_id = ?"), {voucher_id});
    QVector<QVariantList> rows;
    QVariantList new_lines;
    for (const VoucherLine& l : stored.lines) {
        // Empty texts and a rate of 0 are stored as NULL here, while post stores them as given.
        // Readers of tax_rate should therefore take NULL and 0 as the same.
        rows << QVariantList{voucher_id,
                             l.ledger_id,
                             l.dr_amount,
                             l.cr_amount,
                             null_if_empty(l.cost_centre),
                             null_if_empty(l.bill_ref),
                             l.is_tax_line ? 1 : 0,
                             null_if_empty(l.tax_type),
                             l.tax_rate == 0.0 ? QVariant() : QVariant(l.tax_rate),
                             null_if_empty(l.line_narration)};
        // The new side lists four fields per line, whereas the old side carries each column of the
        // table, so a comparison of the two has to go by member name.
        new_lines << object({{QStringLiteral("ledger_id"), l.ledger_id},
                             {QStringLiteral("dr_amount"), l.dr_amount},
                             {QStringLiteral("cr_amount"), l.cr_amount},
                             {QStringLiteral("line_narration"), l.line_narration}});
    }
    tx.conn().executemany(INSERT_LINE, rows);
    // The number and type are not touched: a voucher keeps the number it was posted with even when
    // its date moves into another year.
    tx.execute(QStringLiteral("UPDATE vouchers SET voucher_date = ?, narration = ?, reference = ?, total_amount = ?, "
                              "updated_at = datetime('now') WHERE id = ? AND company_id = ?"),
               {draft.voucher_date, draft.narration, draft.reference, total, voucher_id, company_id});

    const QString new_snapshot = snapshot_text({{QStringLiteral("voucher_date"), draft.voucher_date},
                                                {QStringLiteral("narration"), draft.narration},
                                                {QStringLiteral("reference"), draft.reference},
                                                {QStringLiteral("total_amount"), total},
                                                {QStringLiteral("lines"), new_lines}});
    write_audit(QStringLiteral("EDIT"), voucher_id, old_snapshot, new_snapshot);

    // Needs the new lines in place, and gets the rounded draft with the stored voucher type.
    bill_wise_step([&] { BillWiseEngine(db, company_id).on_voucher_edited(voucher_id, stored); });
    voucher_followers::after_edit(*this, voucher_id, stored);
    tx.commit();
    RecordChanges::raise(db, RecordKind::Vouchers);
    if (!db.connect().in_transaction())
        known_fy_labels_.insert(VoucherNumberer::get_fy(draft.voucher_date, fy_start));

    return PostedVoucher{voucher_id, v.text(u"voucher_number"), typed.voucher_type, draft.voucher_date, total,
                         stored.lines};
}

// Changes ledgers and texts in place. Amounts, date and line ids stay as they are, so links from
// statement lines remain valid and, unlike update_voucher, this may run on a voucher with cleared
// or matched lines. The validator and the followers are not called.
void VoucherEngine::update_voucher_constrained(qint64 voucher_id, const ConstrainedEdit& edit)
{
    require_can_write();
    Transaction tx(db);
    const Row v = voucher_row(voucher_id);
    if (v.integer(u"is_cancelled") != 0)
        throw UserError(QStringLiteral("Voucher is cancelled and cannot be edited."));
    // One check is enough, as this edit cannot move the voucher to another date.
    check_period_lock(v.text(u"voucher_date"));

    const QString lines_sql =
        QStringLiteral("SELECT id, ledger_id, line_narration, cleared_date FROM voucher_lines WHERE voucher_id = ? "
                       "ORDER BY id");
    // The hash finds a line by id but has no order of its own; the separate list keeps the lines
    // in id order for the snapshot.
    QHash<qint64, Row> old_lines;
    QVector<qint64> order;
    for (const Row& r : tx.execute(lines_sql, {voucher_id}).rows()) {
        old_lines.insert(r.integer(u"id"), r);
        order << r.integer(u"id");
    }

    // All ledger changes are checked before the first update, so a refusal comes before anything
    // is written.
    for (auto it = edit.ledger_changes.cbegin(); it != edit.ledger_changes.cend(); ++it) {
        const auto line = old_lines.constFind(it.key());
        if (line == old_lines.cend())
            throw UserError(QStringLiteral("Line %1 is not on voucher %2.").arg(it.key()).arg(voucher_id));
        // Only a change of ledger is refused on a cleared line; its narration can still be changed
        // below.
        if (text_set(*line, u"cleared_date"))
            throw UserError(QStringLiteral(
                "Can't change the reconciled (bank) line's ledger \u2014 re-point the other (party) line instead."));
        // Restricting the look-up to the company keeps a line from being pointed at another
        // company's ledger.
        const bool ledger_ok = !tx.execute(QStringLiteral("SELECT 1 FROM ledgers WHERE id = ? AND company_id = ?"),
                                           {it.value(), company_id})
                                    .rows()
                                    .isEmpty();
        if (!ledger_ok)
            throw UserError(QStringLiteral("Ledger %1 not found.").arg(it.value()));
    }

    // Keyed by line id rather than given as a list, so the old and new state of a line can be
    // paired; the ids are the same on both sides because lines are updated in place.
    auto lines_json = [](const QVector<Row>& rows) {
        json_text::Members m;
        for (const Row& r : rows)
            m.append({QString::number(r.integer(u"id")),
                      object({{QStringLiteral("ledger_id"), r[u"ledger_id"]},
                              {QStringLiteral("line_narration"), r[u"line_narration"]}})});
        return object(m);
    };
    QVector<Row> before;
    for (qint64 id : order)
        before << old_lines.value(id);
    const QString old_snapshot = snapshot_text({{QStringLiteral("narration"), v[u"narration"]},
                                                {QStringLiteral("reference"), v[u"reference"]},
                                                {QStringLiteral("lines"), lines_json(before)}});

    // The voucher id in the condition confines the update to this voucher's lines.
    for (auto it = edit.ledger_changes.cbegin(); it != edit.ledger_changes.cend(); ++it)
        tx.execute(QStringLiteral("UPDATE voucher_lines SET ledger_id = ? WHERE id = ? AND voucher_id = ?"),
                   {it.value(), it.key(), voucher_id});
    // These ids are not checked beforehand: one that belongs to another voucher matches no row and
    // changes nothing. An empty text clears the narration to NULL.
    for (auto it = edit.line_narrations.cbegin(); it != edit.line_narrations.cend(); ++it)
        tx.execute(QStringLiteral("UPDATE voucher_lines SET line_narration = ? WHERE id = ? AND voucher_id = ?"),
                   {null_if_empty(it.value()), it.key(), voucher_id});

    // An unset field keeps the stored value, while one set to an empty text overwrites it. Leaving
    // a field out and blanking it are therefore different requests.
    const QVariant narration = edit.narration ? QVariant(*edit.narration) : v[u"narration"];
    const QVariant reference = edit.reference ? QVariant(*edit.reference) : v[u"reference"];
    tx.execute(QStringLiteral("UPDATE vouchers SET narration = ?, reference = ?, updated_at = datetime('now') "
                              "WHERE id = ? AND company_id = ?"),
               {narration, reference, voucher_id, company_id});

    // Keep the bill register on the party the lines now name.
    bill_wise_step([&] {
        BillWiseEngine bw(db, company_id);
        for (auto it = edit.ledger_changes.cbegin(); it != edit.ledger_changes.cend(); ++it) {
            // Taken from the rows read before the update, since the table already holds the new
            // ledger. Moving a line from ledger 12 to 15 calls repoint_party with 12 and 15; a
            // change from 12 to 12 is passed over.
            const qint64 old_ledger = old_lines.value(it.key()).integer(u"ledger_id");
            if (old_ledger != it.value())
                bw.repoint_party(voucher_id, old_ledger, it.value());
        }
    });

    // Read back from the table, so the audit shows what was stored, including narrations turned
    // into NULL.
    const QVector<Row> after = tx.execute(lines_sql, {voucher_id}).rows();
    const QString new_snapshot = snapshot_text({{QStringLiteral("narration"), narration},
                                                {QStringLiteral("reference"), reference},
                                                {QStringLiteral("lines"), lines_json(after)}});
    // Has its own action name, which tells these entries, with lines keyed by id, apart from those
    // of a full edit.
    write_audit(QStringLiteral("EDIT_CONSTRAINED"), voucher_id, old_snapshot, new_snapshot);
    tx.commit();
    RecordChanges::raise(db, RecordKind::Vouchers);
}

// ------------------------------------------------------------------ cancel and read

void VoucherEngine::cancel_voucher(qint64 voucher_id, const QString& reason)
{
    require_can_write();
    Transaction tx(db);
    const Row v = voucher_row(voucher_id);
    if (v.integer(u"is_cancelled") != 0)
        throw UserError(QStringLiteral("Voucher is already cancelled."));
    // Cancelling changes the figures of the voucher's period, so it needs an open period just as
    // an edit does.
    check_period_lock(v.text(u"voucher_date"));
    if (cleared_line_count(db, voucher_id) > 0)
        refuse_matched_voucher(db, voucher_id, true,
                               QStringLiteral("This voucher has bank-reconciled lines. Unmatch in Bank "
                                              "Reconciliation first."));
    BillWiseEngine bw(db, company_id);
    // If other vouchers have settled a bill of this one, reversing it would leave their
    // allocations without a bill. This is asked before the first write.
    if (bw.has_foreign_allocations(voucher_id))
        throw UserError(QStringLiteral("Other vouchers have settled this voucher's bill. "
                                       "Cancel or edit those vouchers first."));

    // The voucher and its lines stay in the tables under their number; only the flag changes.
    // Queries that total or search vouchers must therefore filter on is_cancelled themselves, as
    // those below do.
    tx.execute(QStringLiteral("UPDATE vouchers SET is_cancelled = 1, updated_at = datetime('now') "
                              "WHERE id = ? AND company_id = ?"),
               {voucher_id, company_id});
    // The reason and number go into the old data, and the new data stays NULL. A null reason is
    // recorded as an empty text.
    write_audit(QStringLiteral("CANCEL"), voucher_id,
                snapshot_text({{QStringLiteral("reason"), reason.isNull() ? QString(QLatin1String("")) : reason},
                               {QStringLiteral("voucher_number"), v[u"voucher_number"]}}),
                QVariant());
    // Comes before the followers, so the bill-wise records are already reversed when they are
    // called.
    bill_wise_step([&] { bw.reverse_for_voucher(voucher_id); });
    // Records above the books that the voucher paid follow it.
    voucher_followers::after_cancel(db, company_id, voucher_id);
    tx.commit();
    RecordChanges::raise(db, RecordKind::Vouchers);
}

QString SameBill::sentence() const
{
    return QStringLiteral("%1 of %2 already %3 bill %4 of %5 for %6.")
        .arg(voucher_number, date_format::format_iso(voucher_date), paid ? QStringLiteral("pays") : QStringLiteral("books"),
             reference, party, fmt_money(total_amount));
}

// Keeps the whole record beside the sentence, so a caller can show the voucher and, if the user
// agrees, post again with its id in same_bill_accepted.
SameBillBooked::SameBillBooked(const SameBill& same_) : UserError(same_.sentence()), same(same_) {}

std::optional<SameBill> VoucherEngine::same_bill_booked(const VoucherDraft& draft) const
{
    const QString type = draft.voucher_type;
    // Other voucher types are not checked. This limits only the draft: the query below accepts an
    // existing voucher of any type.
    if (type != voucher_type::PURCHASE && type != voucher_type::PAYMENT && type != voucher_type::JOURNAL)
        return std::nullopt;
    const QString reference = draft.reference.trimmed();
    // Without this test, vouchers with no reference would all count as the same bill.
    if (reference.isEmpty())
        return std::nullopt;
    const BillWiseEngine bills(db, company_id);
    std::optional<SameBill> found;
    for (const VoucherLine& line : draft.lines) {
        // A debit to a creditor pays a bill and a credit books one. Only the same direction is
        // compared, so paying bill INV-7 does not clash with the purchase that booked it, but a
        // second payment of INV-7 does.
        const bool pays = to_cents(line.dr_amount) > 0;
        // The cheap tests come first, and the party group is looked up only for a line with a
        // ledger and an amount. Lines on ledgers outside the creditors, such as bank, expense or
        // tax, are passed over.
        if (line.ledger_id <= 0 || (!pays && to_cents(line.cr_amount) <= 0)
            || bills.party_group(line.ledger_id) != bill_wise::CREDITORS)
            continue;
        // The reference is compared without surrounding blanks and, through NOCASE, without regard
        // to the case of ASCII letters, so "inv-7 " equals "INV-7". Cancelled vouchers do not
        // count, which frees the reference for a new booking.
        const std::optional<Row> r = db.execute(
            QStringLiteral("SELECT v.id, v.voucher_number, v.voucher_type, v.voucher_date, v.total_amount, "
                           "l.name AS party, v.reference FROM vouchers v "
                           "JOIN voucher_lines vl ON vl.voucher_id = v.id JOIN ledgers l ON l.id = vl.ledger_id "
                           "WHERE v.company_id = ? AND v.is_cancelled = 0 AND vl.ledger_id = ? "
                           "AND TRIM(v.reference) = ? COLLATE NOCASE AND ")
                + (pays ? QStringLiteral("vl.dr_amount > 0") : QStringLiteral("vl.cr_amount > 0"))
                + QStringLiteral(" ORDER BY v.voucher_date, v.id LIMIT 1"),
            {company_id, line.ledger_id, reference})
                                       .fetchone();
        if (!r)
            continue;
        SameBill b{r->integer(u"id"),           r->text(u"voucher_number"), r->text(u"voucher_type"),
                   r->text(u"voucher_date"),    r->real(u"total_amount"),   r->text(u"party"),
                   r->text(u"reference").trimmed(), pays};
        // Across several creditor lines the earliest voucher wins, with the lower id deciding on
        // equal dates. The result thus does not depend on the order of the draft's lines, and an
        // accepted id stays the one found next time.
        if (!found || b.voucher_date < found->voucher_date
            || (b.voucher_date == found->voucher_date && b.voucher_id < found->voucher_id))
            found = std::move(b);
    }
    return found;
}

std::optional<VoucherRecord> VoucherEngine::get_voucher(qint64 voucher_id)
{
    auto row = db.execute(QStringLiteral("SELECT * FROM vouchers WHERE id = ? AND company_id = ?"),
                          {voucher_id, company_id})
                   .fetchone();
    // A missing voucher gives an empty result here, where voucher_row throws. Cancelled vouchers
    // are returned like others.
    if (!row)
        return std::nullopt;
    VoucherRecord rec;
    rec.voucher = *row;
    rec.lines = db.execute(QStringLiteral("SELECT vl.*, l.name AS ledger_name FROM voucher_lines vl "
                                          "JOIN ledgers l ON l.id = vl.ledger_id WHERE vl.voucher_id = ? ORDER BY vl.id"),
                           {voucher_id})
                    .rows();
    return rec;
}

namespace {

// A list entry's columns of vouchers `v`, in the order read_list_entry takes them.
const QString LIST_ENTRY_COLUMNS = QStringLiteral(
    "v.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, v.reference, v.total_amount, v.is_cancelled");

// Reads by position, so LIST_ENTRY_COLUMNS and these indexes have to change together. The edit
// form, the search and the list all rely on the pair.
VoucherListEntry read_list_entry(const RowReader& r)
{
    VoucherListEntry v;
    v.id = r.integer(0);
    v.voucher_date = r.text(1);
    v.voucher_number = r.text(2);
    v.voucher_type = r.text(3);
    v.narration = r.text(4);
    v.reference = r.text(5);
    v.total_amount = r.real(6);
    v.cancelled = r.integer(7) != 0;
    return v;
}

} // namespace

std::optional<VoucherForEdit> VoucherEngine::voucher_for_edit(qint64 voucher_id)
{
    VoucherForEdit out;
    {
        // The inner block ends this reader before the one for the lines is opened.
        RowReader head(db,
                       QStringLiteral("SELECT ") + LIST_ENTRY_COLUMNS +
                           QStringLiteral(" FROM vouchers v WHERE v.id = ? AND v.company_id = ?"),
                       {voucher_id, company_id});
        if (!head.next())
            return std::nullopt;
        out.voucher = read_list_entry(head);
    }
    RowReader r(db,
                QStringLiteral("SELECT vl.id, vl.ledger_id, l.name, vl.dr_amount, vl.cr_amount, vl.line_narration, "
                               "vl.cleared_date, vl.cost_centre, vl.bill_ref, vl.is_tax_line, vl.tax_type, vl.tax_rate "
                               "FROM voucher_lines vl JOIN ledgers l ON l.id = vl.ledger_id WHERE vl.voucher_id = ? "
                               "ORDER BY vl.id"),
                {voucher_id});
    while (r.next()) {
        // The new element is filled in place through a reference, which is valid only until the
        // next emplaceBack may move the vector. The indexes follow the column order of the query
        // above.
        VoucherForEdit::Line& l = out.lines.emplaceBack();
        l.id = r.integer(0);
        l.line.ledger_id = r.integer(1);
        l.line.ledger_name = r.text(2);
        l.line.dr_amount = r.real(3);
        l.line.cr_amount = r.real(4);
        l.line.line_narration = r.text(5);
        l.cleared_date = r.text(6);
        l.line.cost_centre = r.text(7);
        l.line.bill_ref = r.text(8);
        l.line.is_tax_line = r.integer(9) != 0;
        l.line.tax_type = r.text(10);
        l.line.tax_rate = r.real(11);
    }
    return out;
}

namespace {

// The date range and type conditions of a list of vouchers `v`; empty texts
// set no condition.
void add_range_conditions(QString& sql, QVariantList& params, const QString& from_date, const QString& to_date,
                          const QString& voucher_type)
{
    // A condition and its value are added in the same step, which keeps the placeholders and
    // parameters in line. The caller's own parameters must be there already, and anything it adds
    // to the SQL later must add its values later too.
    for (const auto& [value, condition] : {std::pair{from_date, " AND v.voucher_date >= ?"},
                                           std::pair{to_date, " AND v.voucher_date <= ?"},
                                           std::pair{voucher_type, " AND v.voucher_type = ?"}}) {
        if (value.isEmpty())
            continue;
        sql += QLatin1String(condition);
        params << value;
    }
}

} // namespace

bool VoucherListEntry::matches(const QString& lowered) const
{
    // Expects the text already lower-cased by the caller; a capital letter in it would never
    // match. An empty text matches each voucher.
    return narration.toLower().contains(lowered) || voucher_number.toLower().contains(lowered) ||
           reference.toLower().contains(lowered);
}

QVector<VoucherListEntry> VoucherEngine::search_vouchers(const QString& from_date, const QString& to_date,
                                                         const QString& voucher_type, const QString& text, int limit)
{
    const QString lowered = text.toLower();
    QString sql = QStringLiteral("SELECT ") + LIST_ENTRY_COLUMNS +
                  QStringLiteral(" FROM vouchers v WHERE v.company_id = ? AND v.is_cancelled = 0");
    QVariantList params{company_id};
    add_range_conditions(sql, params, from_date, to_date, voucher_type);
    // SQLite's LIKE folds the case of ASCII letters only: it narrows the rows
    // read for an ASCII text, and matches() decides for every text.
    const bool ascii = std::all_of(lowered.cbegin(), lowered.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && !lowered.isEmpty()) {
        QString pattern = lowered;
        // The backslash is doubled first; done later, it would also double the ones just added
        // before % and _. A search for 50%_a becomes 50\%\_a, so both signs are matched literally
        // and not as wildcards.
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        sql += QStringLiteral(" AND (v.narration LIKE ? ESCAPE '\\' OR v.voucher_number LIKE ? ESCAPE '\\' "
                              "OR v.reference LIKE ? ESCAPE '\\')");
        params << pattern << pattern << pattern;
    }
    // The id settles the order of vouchers with the same date, newest first.
    sql += QStringLiteral(" ORDER BY v.voucher_date DESC, v.id DESC");
    QVector<VoucherListEntry> out;
    RowReader r(db, sql, params);
    // The limit counts matches, not rows read, because matches() can still reject a row; a LIMIT
    // in the SQL would cut the result short. The size is tested first, so no row is fetched once
    // the list is full, and a limit of 0 or less gives an empty list.
    while (out.size() < limit && r.next()) {
        VoucherListEntry v = read_list_entry(r);
        if (v.matches(lowered))
            out.append(std::move(v));
    }
    return out;
}

VoucherEngine::RangeTotals VoucherEngine::range_totals(const QString& from_date, const QString& to_date,
                                                      const QString& voucher_type)
{
    // Summed type by type, each over its own stretch of the live vouchers'
    // (type, date) index: the range's vouchers are read, not the history's.
    // The types present are found by seeking that index, one step a type.
    QStringList types;
    if (!voucher_type.isEmpty()) {
        types << voucher_type;
    } else {
        // Each pass asks for the smallest type above the last one found, and a NULL minimum ends
        // the loop. With three types in use the query runs four times.
        QString after;
        for (;;) {
            const std::optional<Row> next =
                db.execute(QStringLiteral("SELECT MIN(voucher_type) FROM vouchers WHERE company_id = ? "
                                          "AND is_cancelled = 0 AND voucher_type > ?"),
                           {company_id, after})
                    .fetchone();
            if (!next || (*next)[0].isNull())
                break;
            after = (*next)[0].toString();
            types << after;
        }
    }
    RangeTotals out;
    for (const QString& type : std::as_const(types)) {
        QString sql = QStringLiteral("SELECT COUNT(*), SUM(v.total_amount) FROM vouchers v "
                                     "WHERE v.company_id = ? AND v.is_cancelled = 0");
        QVariantList params{company_id};
        // Receives the type of this pass rather than the caller's filter, which may be empty.
        add_range_conditions(sql, params, from_date, to_date, type);
        const std::optional<Row> r = db.execute(sql, params).fetchone();
        const qint64 count = r ? (*r)[0].toLongLong() : 0;
        // A type can be in use without a voucher in this range. It is left out of by_type, so
        // callers must expect missing types; SUM would be NULL for it anyway.
        if (count == 0)
            continue;
        out.count += count;
        // Rounded once per type after adding up, which removes the residue of summing doubles.
        out.by_type.insert(type, round2((*r)[1].toDouble()));
    }
    return out;
}

QVector<VoucherListEntry> VoucherEngine::list_vouchers(const QString& from_date, const QString& to_date,
                                                       const QString& voucher_type, qint64 ledger_id,
                                                       bool include_cancelled, int limit, int offset)
{
    QString sql = QStringLiteral("SELECT ") + LIST_ENTRY_COLUMNS + QStringLiteral(" FROM vouchers v WHERE v.company_id = ?");
    QVariantList params{company_id};
    if (!include_cancelled)
        sql += QStringLiteral(" AND v.is_cancelled = 0");
    add_range_conditions(sql, params, from_date, to_date, voucher_type);
    if (ledger_id != 0) {
        // EXISTS instead of a join lists a voucher once even if several of its lines are on the
        // ledger. A ledger_id of 0 means no filter.
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM voucher_lines vl WHERE vl.voucher_id = v.id "
                              "AND vl.ledger_id = ?)");
        params << ledger_id;
    }
    // Ordering by id within a date makes the order definite, so consecutive pages neither repeat
    // nor skip vouchers as long as the data stays the same.
    sql += QStringLiteral(" ORDER BY v.voucher_date DESC, v.id DESC LIMIT ? OFFSET ?");
    // SQLite takes a negative LIMIT as no limit at all, so it is raised to 0 and gives an empty
    // page. These two values belong to the last placeholders and must be added last.
    params << std::max(limit, 0) << std::max(offset, 0);
    QVector<VoucherListEntry> out;
    RowReader r(db, sql, params);
    while (r.next())
        out.append(read_list_entry(r));
    return out;
}
