/*
 * Applies the monthly GST exemption limit to each flat: it adds up what the member is charged in a
 * billing period and, once that passes the limit, makes the period's exempt charges taxable.
 * charges() supplies the total that exempt() and make_month_taxable() compare with the limit; the
 * second updates open demands in place and hands booked supplies to replace_supply().
 * follow_sales() runs the same rule after a sale is posted, and OwnPosting keeps the rule's own
 * postings from starting it again. An object works from the schedule it was built with.
 */
#include "app/services/billing/member_month.h"

#include "app/models/rwa_schema.h"
#include "app/services/billing/billing.h"
#include "app/services/billing/billing_common.h"
#include "core/books/gst_engine.h"
#include "core/books/bill_wise.h"
#include "core/books/voucher_followers.h"
#include "core/platform/money.h"

#include <QDate>

#include <algorithm>

using namespace auto_billing;

namespace member_month {
namespace {
// A depth and not a flag, so that the end of an inner OwnPosting does not lift an outer one. It is
// kept per thread, so a sale posted meanwhile on another thread is still followed.
thread_local int g_own_posting = 0;
} // namespace

// The mark lasts as long as the object, so it has to be a named local; a temporary would drop it
// at the end of its own statement.
OwnPosting::OwnPosting() { ++g_own_posting; }
OwnPosting::~OwnPosting() { --g_own_posting; }
bool OwnPosting::active() { return g_own_posting > 0; }

} // namespace member_month

namespace {

// The month's sales to a flat's ledger and its credit notes, by their
// income lines (before GST), that are charges of their own: a demand's tax
// invoice counts as its demand, and a supply withdrawn and billed again
// counts once, as it was first billed. `?1` the company, `?2`..`?3` the
// month. One flat's from its ledger's lines (`?4`), every flat's from the
// month's vouchers.
QString books_charges_sql(bool one_flat)
{
    // `pl` is the line on the flat's ledger and `il` the income lines of the same voucher. A sale
    // of 1000 plus 180 GST counts 1000, and a credit note of 200 brings that to 800. CROSS JOIN
    // holds SQLite to the written join order, from the ledger for one flat and from the vouchers
    // for all. Only the one-flat form has `?4`, so the number of bound values must follow the
    // form.
    return QStringLiteral(
               "SELECT pl.ledger_id, TOTAL(CASE WHEN v.voucher_type = 'SALES' THEN il.cr_amount ELSE -il.dr_amount END) "
               "FROM %1 CROSS JOIN voucher_lines il ON il.voucher_id = v.id "
               "JOIN ledgers l ON l.id = il.ledger_id JOIN account_groups g ON g.id = l.group_id "
               "WHERE %2 AND v.company_id = ?1 AND v.is_cancelled = 0 AND v.voucher_date >= ?2 "
               "AND v.voucher_date <= ?3 AND ((v.voucher_type = 'SALES' AND pl.dr_amount > 0) OR "
               "(v.voucher_type = 'CREDIT_NOTE' AND pl.cr_amount > 0)) AND il.is_tax_line = 0 "
               "AND g.nature = 'INCOME' "
               "AND NOT EXISTS (SELECT 1 FROM rwa_invoices i WHERE i.voucher_id = v.id AND i.doc_type = 'PROFORMA') "
               "AND NOT EXISTS (SELECT 1 FROM rwa_gst_replacements r WHERE r.credit_note_id = v.id) "
               "AND NOT EXISTS (SELECT 1 FROM rwa_gst_replacements r WHERE r.replacement_voucher_id = v.id) "
               "GROUP BY pl.ledger_id")
        .arg(one_flat ? QStringLiteral("voucher_lines pl CROSS JOIN vouchers v ON v.id = pl.voucher_id")
                      : QStringLiteral("vouchers v CROSS JOIN voucher_lines pl ON pl.voucher_id = v.id"),
             one_flat ? QStringLiteral("pl.ledger_id = ?4")
                      : QStringLiteral("v.voucher_type IN ('SALES', 'CREDIT_NOTE') AND pl.ledger_id IN "
                                       "(SELECT ledger_id FROM rwa_flats WHERE company_id = ?1)"));
}

// The demands raised in the month, at the value their tax invoice books.
const QString DEMAND_CHARGES_SQL = QStringLiteral(
    "SELECT flat_id, TOTAL(COALESCE(settled_amount, amount) - COALESCE(gst_amount, 0)) FROM rwa_invoices %2 "
    "WHERE company_id = ?1 AND doc_type = 'PROFORMA' AND lifecycle IN ('RAISED', 'DISPUTED', 'CONVERTED') "
    "AND invoice_date >= ?2 AND invoice_date <= ?3 %1 GROUP BY flat_id");

} // namespace

MemberMonthGst::MemberMonthGst(const CompanySession& session) : session_(session)
{
    // Read without making a schedule: a society without one bills no GST.
    const BillingRunService svc(session);
    if (svc.schedule_gst_rate() != 0.0)
        take(svc.get_schedule());
}

MemberMonthGst::MemberMonthGst(const CompanySession& session, const BillingSchedule& schedule) : session_(session)
{
    take(schedule);
}

MemberMonthGst::MemberMonthGst(VoucherEngine& engine, const BillingSchedule& schedule)
    : MemberMonthGst(CompanySession::through(engine), schedule)
{
}

MemberMonthGst::MemberMonthGst(VoucherEngine& engine) : MemberMonthGst(CompanySession::through(engine)) {}

// The rule needs both a GST rate and the exemption switched on. Without a rate there is no tax to
// add, and without the exemption there is none to lose, so exempt() then answers false and
// make_month_taxable() changes nothing.
void MemberMonthGst::take(const BillingSchedule& schedule)
{
    schedule_ = schedule;
    rate_ = schedule.gst_rate;
    applies_ = rate_ != 0.0 && schedule.gst_exempt_enabled;
}

// The month is really the schedule's billing period that holds the date. Only the first ten
// characters are read, so a date with a time after it serves too; a date that cannot be read falls
// back to today.
MemberMonthGst::Month MemberMonthGst::month_of(const QString& date) const
{
    const QDate d = QDate::fromString(date.left(10), Qt::ISODate);
    const QString period =
        BillingRunService::snap_to_grid(schedule_, period_of_date(d.isValid() ? d : QDate::currentDate()));
    // Periods are kept once worked out, so asking for many flats in the same period computes its
    // dates and limit once.
    if (const auto it = months_of_.constFind(period); it != months_of_.constEnd())
        return *it;
    const auto [from, to] = BillingRunService::period_dates(schedule_, period);
    // The limit grows with the length of the period: a threshold of 7500 over three months gives
    // 22500. The lower bound of one month keeps a schedule that reports 0 months from having a
    // limit of 0.
    const double limit = round2(schedule_.gst_exempt_threshold * std::max(1, BillingRunService::period_months(schedule_)));
    return *months_of_.insert(period, Month{from, to, limit});
}

// Compared in whole cents, so tiny leftovers of floating-point sums cannot tip the result. The
// limit itself is still within: against 7500, a total of 7500.00 passes and 7500.01 does not.
bool MemberMonthGst::within(const Month& month, double charges)
{
    return to_cents(round2(charges)) <= to_cents(month.limit);
}

// A ledger of NULL or 0 counts as none. charges() then adds up the flat's demands alone, and
// make_month_taxable() leaves the flat as it is.
std::optional<qint64> MemberMonthGst::ledger_of(qint64 flat_id) const
{
    const QVariant v = session_.db
                           .execute(QStringLiteral("SELECT ledger_id FROM rwa_flats WHERE id = ? AND company_id = ?"),
                                    {flat_id, session_.company_id})
                           .scalar();
    if (v.isNull() || v.toLongLong() == 0)
        return std::nullopt;
    return v.toLongLong();
}

// Adds two sources that must not overlap: sales and credit notes from the books, and demands from
// rwa_invoices. The books query skips a demand's tax invoice because the demand itself is counted
// below. A direct sale of 3000 and a demand of 5000, converted or not, give 8000.
double MemberMonthGst::charges(qint64 flat_id, const Month& month) const
{
    double total = 0.0;
    if (const std::optional<qint64> ledger = ledger_of(flat_id))
        for (const Row& r :
             session_.db.execute(books_charges_sql(true), {session_.company_id, month.from, month.to, *ledger}).rows())
            total += r[1].toDouble();
    // INDEXED BY makes SQLite refuse the statement when that index does not exist, so the index
    // cannot be renamed or dropped without changing this line.
    for (const Row& r : session_.db
                            .execute(DEMAND_CHARGES_SQL.arg(QStringLiteral("AND flat_id = ?4"),
                                                            QStringLiteral("INDEXED BY idx_rwa_invoices_flat_dates")),
                                     {session_.company_id, month.from, month.to, flat_id})
                            .rows())
        total += r[1].toDouble();
    return round2(total);
}

// Gives the same sums as charges() with three queries in place of two or more for each flat. A
// flat without charges in the period has no entry, so a missing key has to be read as 0.
QHash<qint64, double> MemberMonthGst::charges_by_flat(const Month& month) const
{
    QHash<qint64, double> out;
    QHash<qint64, qint64> flat_of; // by ledger
    for (const Row& r : session_.db
                            .execute(QStringLiteral("SELECT ledger_id, id FROM rwa_flats WHERE company_id = ? "
                                                    "AND ledger_id IS NOT NULL"),
                                     {session_.company_id})
                            .rows())
        flat_of.insert(r[0].toLongLong(), r[1].toLongLong());
    // The books know only ledgers, so their totals are carried over to flats through flat_of; the
    // demands below already name their flat.
    for (const Row& r :
         session_.db.execute(books_charges_sql(false), {session_.company_id, month.from, month.to}).rows())
        if (const auto flat = flat_of.constFind(r[0].toLongLong()); flat != flat_of.constEnd())
            out[*flat] += r[1].toDouble();
    for (const Row& r :
         session_.db.execute(DEMAND_CHARGES_SQL.arg(QString(), QString()), {session_.company_id, month.from, month.to}).rows())
        out[r[0].toLongLong()] += r[1].toDouble();
    for (double& v : out)
        v = round2(v);
    return out;
}

// `amount` is a charge about to be made and not yet stored; one already booked or demanded would
// be counted twice. With a limit of 7500 and charges of 7000, a further 500 is exempt and 501 is
// not.
bool MemberMonthGst::exempt(qint64 flat_id, const QString& date, double amount) const
{
    if (!applies_)
        return false;
    const Month m = month_of(date);
    return within(m, charges(flat_id, m) + amount);
}

// Call it once the charge that may pass the limit is stored, because it compares only what
// charges() finds. It returns how many demands and supplies it handled. A later call passes over
// demands whose gst_exempt is already cleared and vouchers listed as originals in
// rwa_gst_replacements.
int MemberMonthGst::make_month_taxable(qint64 flat_id, const QString& date) const
{
    if (!applies_)
        return 0;
    const Month m = month_of(date);
    if (within(m, charges(flat_id, m)))
        return 0;
    const std::optional<qint64> ledger = ledger_of(flat_id);
    if (!ledger)
        return 0;
    const Database& db = session_.db;
    const qint64 company = session_.company_id;
    // Held until the method returns. replace_supply() posts a sale through the engine, and the
    // step set by follow_sales() would otherwise start this rule again in the middle of its own
    // work.
    const member_month::OwnPosting own_rule;
    Transaction tx(db);
    int changed = 0;

    // A demand still open asks its GST now: it is a payment request, not yet
    // a tax invoice.
    GSTEngine gst(db, company);
    for (const Row& r : db.execute(QStringLiteral("SELECT id, COALESCE(settled_amount, amount) FROM rwa_invoices "
                                                  "WHERE company_id = ? AND flat_id = ? AND doc_type = 'PROFORMA' "
                                                  "AND lifecycle IN ('RAISED', 'DISPUTED') AND gst_exempt <> 0 "
                                                  "AND invoice_date >= ? AND invoice_date <= ? ORDER BY id"),
                                   {company, flat_id, m.from, m.to})
                            .rows()) {
        // For a base of 8000 and GST of 1440 the demand's settled_amount becomes 9440.
        // DEMAND_CHARGES_SQL takes gst_amount off again, so the month's charges stay at 8000 and
        // the update does not itself move the total.
        const double base = round2(r[1].toDouble());
        const double tax = billing_detail::gst_on(gst, *ledger, base, rate_);
        tx.execute(QStringLiteral("UPDATE rwa_invoices SET gst_exempt = 0, gst_amount = ?, settled_amount = ? "
                                  "WHERE id = ?"),
                   {tax, round2(base + tax), r[0].toLongLong()});
        ++changed;
    }

    // A supply booked exempt (a tax invoice, a demand's tax invoice, a late
    // fee, any other sale) is withdrawn and billed again, in the order they
    // were made.
    const QVector<Row> booked =
        db.execute(QStringLiteral(
                       "SELECT v.id, v.voucher_date FROM voucher_lines pl CROSS JOIN vouchers v ON v.id = pl.voucher_id "
                       "WHERE pl.ledger_id = ?1 AND pl.dr_amount > 0 AND v.company_id = ?2 AND v.is_cancelled = 0 "
                       "AND v.voucher_type = 'SALES' AND v.voucher_date >= ?3 AND v.voucher_date <= ?4 "
                       "AND EXISTS (SELECT 1 FROM voucher_lines e WHERE e.voucher_id = v.id AND e.is_tax_line = 0 "
                       "AND e.tax_type = ?5) "
                       "AND NOT EXISTS (SELECT 1 FROM rwa_invoices i WHERE i.voucher_id = v.id "
                       "AND i.doc_type = 'PROFORMA') "
                       "AND NOT EXISTS (SELECT 1 FROM rwa_gst_replacements r WHERE r.company_id = ?2 "
                       "AND r.original_voucher_id = v.id) "
                       "AND NOT EXISTS (SELECT 1 FROM rwa_gst_replacements r WHERE r.replacement_voucher_id = v.id) "
                       "UNION SELECT v.id, v.voucher_date FROM rwa_invoices i JOIN vouchers v ON v.id = i.voucher_id "
                       "WHERE i.company_id = ?2 AND i.flat_id = ?6 AND i.doc_type = 'PROFORMA' "
                       "AND i.lifecycle = 'CONVERTED' AND i.gst_exempt <> 0 AND i.invoice_date >= ?3 "
                       "AND i.invoice_date <= ?4 AND v.is_cancelled = 0 "
                       "AND NOT EXISTS (SELECT 1 FROM rwa_gst_replacements r WHERE r.company_id = ?2 "
                       "AND r.original_voucher_id = v.id) "
                       "ORDER BY 2, 1"),
                   {*ledger, company, m.from, m.to, GSTEngine::EXEMPT_SUPPLY, flat_id})
            .rows();
    // The list was read in full beforehand, since replace_supply() adds vouchers to the tables it
    // came from. Direct sales were chosen by voucher date but converted demands by the date of the
    // demand, as charges() counts them, so a demand's voucher may lie outside the period.
    for (const Row& r : booked) {
        // ISO dates sort as text, so std::max picks the later one and a replacement is never dated
        // before the supply it replaces. When `date` is the 10th, a supply of the 20th is replaced
        // on the 20th.
        replace_supply(flat_id, *ledger, r[0].toLongLong(), std::max(date, r[1].toString()));
        ++changed;
    }
    tx.commit();
    return changed;
}

// Posts the taxable invoice first, then the credit note, because the credit note may be set
// against the new invoice's bill. The society's invoice row and the link between the vouchers
// follow. The original voucher is not cancelled; the credit note offsets it. The caller must hold
// an OwnPosting while this runs.
void MemberMonthGst::replace_supply(qint64 flat_id, qint64 ledger, qint64 voucher_id, const QString& date) const
{
    const Database& db = session_.db;
    const qint64 company = session_.company_id;
    VoucherEngine& engine = *session_.engine;

    // The value supplied exempt, by income ledger.
    QVector<QPair<qint64, double>> parts;
    double base = 0.0;
    for (const Row& r : db.execute(QStringLiteral("SELECT ledger_id, cr_amount - dr_amount FROM voucher_lines "
                                                  "WHERE voucher_id = ? AND is_tax_line = 0 AND tax_type = ? "
                                                  "ORDER BY id"),
                                   {voucher_id, GSTEngine::EXEMPT_SUPPLY})
                            .rows()) {
        const double amount = round2(r[1].toDouble());
        // A line that nets to zero or to a debit supplies no value. It is left out of both `parts`
        // and `base`, so that the parts always add up to the base.
        if (to_cents(amount) <= 0)
            continue;
        parts << QPair<qint64, double>{r[0].toLongLong(), amount};
        base += amount;
    }
    base = round2(base);
    // Left before a number is drawn, so a voucher with no exempt value uses none of the tax
    // invoice series.
    if (parts.isEmpty())
        return;

    // What the member holds for it: the society's document, else the voucher.
    const std::optional<Row> head =
        db.execute(QStringLiteral("SELECT v.voucher_number, v.narration, (SELECT CASE WHEN i.doc_type = 'PROFORMA' "
                                  "THEN i.tax_invoice_number ELSE i.invoice_number END FROM rwa_invoices i "
                                  "WHERE i.voucher_id = v.id AND i.company_id = v.company_id ORDER BY i.id DESC "
                                  "LIMIT 1) FROM vouchers v WHERE v.id = ?"),
                   {voucher_id})
            .fetchone();
    const QString held = head && !(*head)[2].toString().isEmpty() ? (*head)[2].toString()
                         : head                                  ? (*head)[0].toString()
                                                                 : QString();
    const QString what = head && !(*head)[1].toString().isEmpty() ? (*head)[1].toString()
                                                                   : QStringLiteral("Maintenance charges");

    BillingService billing(db, company);
    // Drawn before the drafts are built because the new sale, the credit note's narration and the
    // invoice row all quote it.
    const QString number = billing.draw_number(BillingService::Series::TaxInvoice);
    const QString month_text = QDate::fromString(month_of(date).from, Qt::ISODate).toString(QStringLiteral("MMM yyyy"));

    // The taxable invoice: the same value on the same ledgers, with GST.
    VoucherDraft sale = engine.build_sales(date, ledger, parts.first().first, base, rate_,
                                           QStringLiteral("%1 (in place of %2: the member's charges of %3 pass the "
                                                          "GST exemption limit)")
                                               .arg(what, held, month_text),
                                           number);
    // The draft was built with a single income ledger. When the supply had several, that line
    // gives way to one credit for each, while the member's line and the tax lines stay. The
    // voucher still balances because parts of 6000 and 2000 make up the same base of 8000.
    if (parts.size() > 1) {
        QVector<VoucherLine> lines;
        for (const VoucherLine& l : sale.lines)
            if (l.is_tax_line || l.ledger_id == ledger)
                lines << l;
        for (const auto& [income, amount] : parts)
            lines << cr_line(income, amount);
        sale.lines = lines;
    }
    const PostedVoucher posted = engine.post(sale);
    // The tax is summed from the lines as posted and not worked out again from the rate, so the
    // invoice row agrees with its voucher.
    double tax = 0.0;
    for (const VoucherLine& l : posted.lines)
        if (l.is_tax_line)
            tax += l.cr_amount;

    // The credit note withdraws the exempt supply: it settles what the
    // member still owes on it, and its rest goes against the new invoice.
    VoucherDraft note = engine.build_credit_note(date, ledger, parts.first().first, base, 0.0,
                                                 QStringLiteral("%1 withdrawn as an exempt supply: billed again as "
                                                                "%2 with GST")
                                                     .arg(held, number),
                                                 QStringLiteral("CN vs %1").arg(held));
    {
        // The income side is rebuilt even for a single ledger, because each debit has to carry
        // EXEMPT_SUPPLY, the mark of the lines it reverses. Only the member's own line is kept
        // from the draft.
        QVector<VoucherLine> lines;
        for (const VoucherLine& l : note.lines)
            if (!l.is_tax_line && l.ledger_id == ledger)
                lines << l;
        for (const auto& [income, amount] : parts) {
            VoucherLine l = dr_line(income, amount);
            l.tax_type = GSTEngine::EXEMPT_SUPPLY;
            lines.prepend(l);
        }
        note.lines = lines;
    }
    // Finds the first bill a voucher opened on the member's ledger, or none. It reads the table at
    // the time of the call, so it can be asked about the new invoice only after that has been
    // posted.
    const auto bill_of = [&](qint64 voucher) -> std::optional<Row> {
        return db
            .execute(QStringLiteral("SELECT id, pending_amount FROM bill_references WHERE voucher_id = ? "
                                    "AND company_id = ? AND ledger_id = ? ORDER BY id LIMIT 1"),
                     {voucher, company, ledger})
            .fetchone();
    };
    // Shares out the credit note's value. With a base of 8000 of which 3000 is unpaid, 3000 closes
    // the old bill and 5000 goes to the new invoice of 9440. The member then owes 4440: the 3000
    // still unpaid and the 1440 of GST.
    double left = base;
    if (const std::optional<Row> own = bill_of(voucher_id)) {
        // The old bill may cover more than the exempt lines, so the allocation is held to the
        // value of the credit note.
        const double pending = round2(std::min(left, (*own)[1].toDouble()));
        if (to_cents(pending) > 0) {
            note.allocations << Allocation{(*own)[0].toLongLong(), pending, bill_wise::AGAINST};
            left = round2(left - pending);
        }
    }
    // What the member had already paid on the old supply moves to the new bill here. If the new
    // invoice opened no bill, the rest stays unallocated.
    if (const std::optional<Row> fresh = bill_of(posted.voucher_id); fresh && to_cents(left) > 0)
        note.allocations << Allocation{(*fresh)[0].toLongLong(), left, bill_wise::AGAINST};
    const qint64 note_id = engine.post(note).voucher_id;

    InvoiceFields f;
    f.flat_id = flat_id;
    f.invoice_number = number;
    f.invoice_date = date;
    f.amount = base;
    f.narration = sale.narration;
    f.source = QStringLiteral("GST_RETAX");
    f.voucher_id = posted.voucher_id;
    // Here settled_amount is the value before GST, with the tax held apart in gst_amount. That
    // differs from a demand, whose settled_amount includes its GST.
    f.settled_amount = base;
    f.gst_amount = round2(tax);
    const qint64 invoice_id = billing.insert_invoice(f);
    Transaction tx(db);
    // This row keeps the supply from being counted or replaced twice. The books query skips the
    // credit note and the replacement it names while the original still counts, so the month stays
    // at 8000. make_month_taxable() in turn skips the original and the replacement.
    tx.execute(QStringLiteral("INSERT INTO rwa_gst_replacements (company_id, flat_id, original_voucher_id, "
                              "credit_note_id, replacement_voucher_id, invoice_id) VALUES (?, ?, ?, ?, ?, ?)"),
               {company, flat_id, voucher_id, note_id, posted.voucher_id, invoice_id});
    tx.commit();
}

void MemberMonthGst::follow_sales()
{
    // The step captures nothing and works from the engine and voucher it is handed. It first marks
    // the sale as exempt or writes its tax invoice, then checks the month, since the check looks
    // for those marks.
    voucher_followers::set_post_step(QStringLiteral("society member month"), [](VoucherEngine& engine,
                                                                                qint64 voucher_id,
                                                                                const VoucherDraft& posted) {
        // Without the OwnPosting test, the taxable invoice posted by replace_supply() would get a
        // second invoice row here and start the rule over.
        if (member_month::OwnPosting::active() || posted.voucher_type != voucher_type::SALES
            || !is_society_file(engine.db))
            return;
        // A sale to a member: a debit to a flat's ledger.
        QVariantList debited;
        // Debits are gathered from the lines because a sale may also debit ledgers that belong to
        // no flat; the query below picks out the one that does.
        for (const VoucherLine& l : posted.lines)
            if (!l.is_tax_line && l.dr_amount > 0)
                debited << l.ledger_id;
        if (debited.isEmpty())
            return;
        // One placeholder for each debited ledger, so the ids are bound as values and do not enter
        // the SQL text.
        QStringList marks;
        for (qsizetype i = 0; i < debited.size(); ++i)
            marks << QStringLiteral("?");
        QVariantList params{engine.company_id};
        params << debited;
        // One flat is followed for a sale: the lowest id among the flats whose ledgers it debits.
        const std::optional<Row> flat =
            engine.db
                .execute(QStringLiteral("SELECT id, ledger_id FROM rwa_flats WHERE company_id = ? AND ledger_id IN "
                                        "(%1) ORDER BY id LIMIT 1")
                             .arg(marks.join(QLatin1Char(','))),
                         params)
                .fetchone();
        if (!flat)
            return;
        const qint64 flat_id = (*flat)[0].toLongLong();
        const qint64 ledger = (*flat)[1].toLongLong();
        // Built afresh for each sale, so a change to the schedule's rate or limit takes effect
        // from the next posting.
        const MemberMonthGst rule(engine);
        if (!rule.applies())
            return;
        const bool taxed = std::any_of(posted.lines.cbegin(), posted.lines.cend(),
                                       [](const VoucherLine& l) { return l.is_tax_line; });
        const bool marked = std::any_of(posted.lines.cbegin(), posted.lines.cend(), [](const VoucherLine& l) {
            return !l.is_tax_line && l.tax_type == GSTEngine::EXEMPT_SUPPLY;
        });
        // The mark matters later: make_month_taxable() finds direct sales by this tax type. An
        // unmarked sale would count towards the limit but would not be billed again once the limit
        // is passed. Sales that already carry tax or the mark are left as posted.
        if (!taxed && !marked) {
            // Without GST, a member's charge is a supply under the exemption.
            engine.db.execute(QStringLiteral("UPDATE voucher_lines SET tax_type = ? WHERE voucher_id = ? "
                                             "AND is_tax_line = 0 AND cr_amount > 0 AND ledger_id IN (SELECT l.id "
                                             "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                             "WHERE l.company_id = ? AND g.nature = 'INCOME')"),
                              {GSTEngine::EXEMPT_SUPPLY, voucher_id, engine.company_id});
        }
        if (taxed) {
            // The member holds a tax invoice of the society's series for it.
            double base = 0.0, tax = 0.0;
            // Everything except the tax lines and the flat's own ledger makes up the base, credits
            // less debits. Income of 1000 with a discount of 100 debited in the same sale gives
            // 900.
            for (const VoucherLine& l : posted.lines) {
                if (l.is_tax_line)
                    tax += l.cr_amount - l.dr_amount;
                else if (l.ledger_id != ledger)
                    base += l.cr_amount - l.dr_amount;
            }
            InvoiceFields f;
            f.flat_id = flat_id;
            f.invoice_date = posted.voucher_date;
            f.amount = round2(base);
            f.narration = posted.narration;
            f.source = QStringLiteral("VOUCHER");
            f.voucher_id = voucher_id;
            f.settled_amount = round2(base);
            f.gst_amount = round2(tax);
            BillingService(engine.db, engine.company_id).insert_invoice(f);
        }
        // Comes last because charges() must already find this sale, and its lines must be marked.
        // With a limit of 7500, exempt sales of 7000 and a new one of 1000, the month stands at
        // 8000 and both sales are billed again with GST.
        rule.make_month_taxable(flat_id, posted.voucher_date);
    });
}
