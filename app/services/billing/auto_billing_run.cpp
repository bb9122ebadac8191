// BillingRunService: previews and runs of billing periods, and the run log.

#include "app/services/billing/auto_billing.h"

#include "app/services/billing/billing_common.h"
#include "app/services/billing/member_month.h"
#include "core/books/gst_engine.h"
#include "core/platform/date_format.h"
#include "core/platform/deferred_checkpoint.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/voucher_types.h"

using namespace billing_detail;
using namespace auto_billing;

namespace {

// Turns a billing period into bills, as a preview or as a real run, and keeps the log of runs.
// Preview and run both take their flats and amounts from pick_flats and test the GST exemption
// against the charges already in the member's month, so the preview matches a run in which the
// area fallback is confirmed. A run posts a voucher per flat when it is not proforma and a poster
// is given, inserts the invoice, and then makes taxable the months it took past the limit. It
// writes its log row before it moves the schedule's cursor, because the cursor is worked out from
// that log. All of this sits in one transaction, with a nested one for each flat.
const QString PROFORMA = QStringLiteral("PROFORMA");
// Longest message write_run_row stores; longer text is cut at this many characters.
constexpr int MESSAGE_CHARS = 1000;

// One flat to bill with its amount already settled. The override travels along so that the run can
// resolve the narration without another query for each flat.
struct Pick {
    FlatListRow flat;
    double amount = 0.0;
    FlatBilling billing; // the flat's override, read with every flat's
};

// What pick_flats hands to both the preview and the run, so the two cannot choose flats
// differently for the same options.
struct Picks {
    QVector<Pick> flats;
    // Flats lacking the billing area (labels), billed only when confirmed.
    QStringList area_missing;
};

// Wording for the message about flats that have no area. Anything other than CARPET, blank
// included, reads as built-up.
QString area_name(const BillingSchedule& s)
{
    return s.area_basis.compare(QLatin1String("CARPET"), Qt::CaseInsensitive) == 0 ? QStringLiteral("carpet area")
                                                                                   : QStringLiteral("built-up area");
}

// The flats a run with these choices bills, in billing order (flat number).
Picks pick_flats(const BillingRunService& svc, const BillingSchedule& schedule, const RunOptions& o,
                 const std::pair<QString, QString>& range)
{
    // An override amount makes the run ad hoc: the schedule's rate and area play no part, and the
    // dedup looks at a different set of invoices.
    const bool adhoc = o.amount_override.has_value();
    QSet<qint64> billed;
    if (o.dedup) {
        // Scheduled bills dedup against the schedule's rows of the period;
        // ad-hoc bills only against earlier ad-hoc bills of it.
        const QString sql =
            adhoc ? QStringLiteral("SELECT DISTINCT flat_id FROM rwa_invoices WHERE company_id = ? "
                                   "AND schedule_id IS NULL AND source = 'AUTO' AND period_from = ? AND period_to = ?")
                  : QStringLiteral("SELECT DISTINCT flat_id FROM rwa_invoices WHERE company_id = ? "
                                   "AND schedule_id = ? AND period_from = ? AND period_to = ?");
        // The parameters must follow the placeholders of the query chosen above: the ad hoc query
        // has no schedule id, so it takes three values and the scheduled one four.
        const QVariantList params = adhoc ? QVariantList{svc.company_id(), range.first, range.second}
                                          : QVariantList{svc.company_id(), schedule.id, range.first, range.second};
        for (const Row& r : svc.db().execute(sql, params).rows())
            billed.insert(r[0].toLongLong());
    }
    // Read once for the whole company, so the loop below makes no query per flat for its override.
    const QHash<qint64, FlatBilling> overrides = svc.all_flat_billing();
    QSet<qint64> chosen;
    // A list that is present but empty still counts as a choice: nothing is chosen and no flat is
    // billed. Without a list, the flats are the ones not marked as excluded.
    if (o.flat_ids)
        for (qint64 id : *o.flat_ids)
            chosen.insert(id);

    Picks out;
    for (const FlatListRow& flat : FlatsService(svc.session()).list_flats(true)) {
        // A flat without an override row gets an empty one, which means no own amount, no own
        // narration and not excluded.
        const FlatBilling ov = overrides.value(flat.id, FlatBilling{std::nullopt, flat.id, {}, {}, {}, false});
        // Naming a flat explicitly wins over its exclude mark. The mark is consulted only when the
        // run has no list of flats.
        if (o.flat_ids ? !chosen.contains(flat.id) : ov.exclude)
            continue;
        // This comes before the area check, so a flat already billed for the period is not
        // reported as lacking an area.
        if (billed.contains(flat.id))
            continue;
        // The label is noted whether or not the fallback is confirmed; only the billing depends on
        // the confirmation. A confirmed flat goes on to resolve_amount, which falls through to the
        // default amount because there is no area to multiply.
        if (!adhoc && BillingRunService::lacks_billing_area(flat, schedule, ov)) {
            out.area_missing << flat_label(flat.flat_no, flat.id);
            if (!o.area_fallback_confirmed)
                continue;
        }
        const double amount = adhoc ? *o.amount_override : svc.resolve_amount(flat, schedule, ov);
        // A zero amount is skipped silently, so an override of 0 also keeps a flat from being
        // billed.
        if (amount <= 0)
            continue;
        out.flats.append(Pick{flat, amount, ov});
    }
    return out;
}

// Whether the sales voucher books a supply exempt from GST.
bool voucher_has_exempt_supply(const Database& db, qint64 voucher_id)
{
    // Tax lines are left out, so the answer rests on the supply lines alone. EXISTS yields 1 or 0,
    // also for a voucher without lines.
    return db
        .execute(QStringLiteral("SELECT EXISTS (SELECT 1 FROM voucher_lines WHERE voucher_id = ? AND is_tax_line = 0 "
                                "AND tax_type = ?)"),
                 {voucher_id, GSTEngine::EXEMPT_SUPPLY})
        .scalar()
        .toInt() != 0;
}

} // namespace

// Works out the bills without inserting invoices or vouchers. It can still write once:
// get_schedule creates the company's default schedule when there is none.
BillingPreview BillingRunService::preview_period(const QString& period, const RunOptions& options) const
{
    if (options.amount_override)
        require_amount(*options.amount_override, QStringLiteral("The amount"));
    const BillingSchedule schedule = get_schedule();
    // Chosen flats billed at schedule rates are moved to the start of the billing period that
    // contains the month asked for. Ad hoc bills keep the month as given. run_period makes the
    // same choice, and the two must stay alike.
    const bool snap = options.flat_ids && !options.amount_override;
    const QString p = snap ? snap_to_grid(period) : period;
    BillingPreview preview;
    preview.period = p;
    preview.invoice_date = !options.invoice_date_override.isEmpty() ? options.invoice_date_override : invoice_date_for(p);
    const QString basis = !options.basis_override.isEmpty() ? options.basis_override : schedule.billing_basis;
    preview.demands = basis.trimmed().toUpper() == PROFORMA;
    // Tells whether the schedule carries a rate at all. It can be true while the individual lines
    // show no tax because their bills are exempt.
    preview.gst = schedule.gst_rate != 0.0;
    // Compensated summation keeps small rounding errors from piling up over many flats; the result
    // is rounded once at the end.
    NeumaierSum total;
    // The preview shows what a confirmed run bills, and names the flats that
    // need the confirmation.
    RunOptions confirmed = options;
    confirmed.area_fallback_confirmed = true;
    const Picks picks = pick_flats(*this, schedule, confirmed, period_dates(p));
    preview.area_missing = picks.area_missing;
    GSTEngine gst_lines(db_, company_id_);
    // The tax the run will book for each bill: the exemption holds while the
    // member's month with the bill stays within its limit.
    const MemberMonthGst rule(session(), schedule);
    // The month is that of the invoice date, not of the billing period, since an override can
    // place the two in different months.
    const MemberMonthGst::Month month = rule.month_of(
        !options.invoice_date_override.isEmpty() ? options.invoice_date_override : invoice_date_for(p));
    const QHash<qint64, double> charged = rule.applies() ? rule.charges_by_flat(month) : QHash<qint64, double>{};
    // The amount about to be billed is added to what the month already holds before the limit is
    // tested. With 5000 charged and a bill of 3000, it is 8000 that must be within the limit.
    for (const Pick& pick : picks.flats) {
        const double base = round2(pick.amount);
        const bool exempt = rule.applies() && MemberMonthGst::within(month, charged.value(pick.flat.id) + base);
        const double gst = gst_on(gst_lines, pick.flat.ledger_id.value_or(0), base, exempt ? 0.0 : schedule.gst_rate);
        preview.lines << BillingPreviewLine{pick.flat.id, flat_label(pick.flat.flat_no, pick.flat.id), pick.amount,
                                            gst};
        total.add(base);
        total.add(gst);
    }
    preview.flat_count = int(preview.lines.size());
    preview.total = round2(total.value());
    return preview;
}

// Uses default options, so these are the bills of a plain scheduled run for each due period,
// oldest first.
QVector<BillingPreview> BillingRunService::preview_due(std::optional<QDate> today) const
{
    QVector<BillingPreview> out;
    for (const QString& p : due_periods(today))
        out << preview_period(p);
    return out;
}

// Adds one row to the run log and returns its id. Called from run_period, its transaction nests in
// the run's, so the row disappears if the run is rolled back. An absent schedule id is stored as
// NULL.
qint64 BillingRunService::write_run_row(std::optional<qint64> schedule_id, const QString& period, int invoices,
                                         int vouchers, const QString& status, const QString& message,
                                         const QString& kind) const
{
    Transaction tx(db_);
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO rwa_billing_runs (company_id, schedule_id, period, invoices_created, "
                                  "vouchers_posted, status, message, kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {company_id_, schedule_id ? QVariant(*schedule_id) : QVariant(), period, invoices, vouchers, status,
                    message.left(MESSAGE_CHARS), kind})
            .lastrowid();
    tx.commit();
    return id;
}

void BillingRunService::advance_cursor(const BillingSchedule& schedule, const QString& period) const
{
    // The cursor only ever moves forward over periods that are done, so a
    // period left PARTIAL or FAILED stays in the walk and is offered again.
    const QString start = walk_start(schedule);
    // Only a run of the first open period may move the cursor. If 2024-04 is still open and
    // 2024-05 succeeds, the cursor stays put; when 2024-04 later succeeds, the loop below carries
    // it over 2024-05 as well.
    if (start.isEmpty() || period != start)
        return;
    // Read after the run's own row is logged. The loop looks one step ahead each time and stops at
    // the first period that is not done, or after MAX_SCAN_PERIODS steps.
    const QSet<QString> done = done_billing_periods();
    QString cursor = period;
    const int step = period_months(schedule);
    for (int i = 0; i < MAX_SCAN_PERIODS && done.contains(add_months(cursor, step)); ++i)
        cursor = add_months(cursor, step);
    Transaction tx(db_);
    tx.execute(QStringLiteral("UPDATE rwa_billing_schedules SET last_run_period = ?, last_run_at = datetime('now') "
                              "WHERE id = ? AND company_id = ?"),
               {cursor, schedule.id, company_id_});
    tx.commit();
}

// Bills one period and returns what was done. Permission and option checks come before any write.
// A flat that fails is noted and the rest go on, while an error that ended the outer transaction
// is thrown to the caller. The checkpoint guard is declared before the transaction and so is
// destroyed after it, which keeps it in force through the commit.
RunSummary BillingRunService::run_period(const QString& period, const VoucherPoster& voucher_poster, const RunOptions& options) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("run billing"));
    if (options.amount_override)
        require_amount(*options.amount_override, QStringLiteral("The amount"));
    if (!options.invoice_date_override.isEmpty() && !is_iso_date(options.invoice_date_override))
        throw UserError(QStringLiteral("The invoice date must be a date written as YYYY-MM-DD."));

    // A month's documents and vouchers fill most of the log's mark: copying
    // them into the file is left to the background, not the run's commit.
    const DeferredCheckpoint later(db_);
    // The run applies the member-month exemption to its bills itself.
    const member_month::OwnPosting own_rule;
    // One transaction for the run: a flat's voucher and its document are a
    // savepoint inside it, and a run cut short leaves nothing behind.
    Transaction run_tx(db_);
    // Read inside the transaction and reused for all flats, so the whole run bills on one set of
    // settings.
    const BillingSchedule schedule = get_schedule();
    const QString basis = !options.basis_override.isEmpty() ? options.basis_override.toUpper()
                          : !schedule.billing_basis.isEmpty() ? schedule.billing_basis.toUpper()
                                                              : QStringLiteral("ACCRUAL");
    const bool proforma = basis == PROFORMA;
    const bool scoped = options.flat_ids.has_value();
    const bool adhoc = options.amount_override.has_value();
    // Dedup, invoice dates and the log row all use this period, not the one passed in.
    const QString run_period = scoped && !adhoc ? snap_to_grid(period) : period;
    const auto range = period_dates(run_period);
    const QString invoice_date =
        !options.invoice_date_override.isEmpty() ? options.invoice_date_override : invoice_date_for(run_period);
    const QString raised_at =
        options.today ? date_format::utc_stamp_of_local_day(*options.today) : date_format::utc_now_stamp();

    int invoices = 0, vouchers = 0;
    QStringList errors;
    const Picks picks = pick_flats(*this, schedule, options, range);
    GSTEngine gst_lines(db_, company_id_);
    // Each bill is exempt while the member's month with it stays within the
    // limit; a month it takes past the limit is made taxable once the run's
    // documents are numbered.
    const MemberMonthGst rule(session(), schedule);
    const MemberMonthGst::Month month = rule.month_of(invoice_date);
    const QHash<qint64, double> charged = rule.applies() ? rule.charges_by_flat(month) : QHash<qint64, double>{};
    QVector<QPair<qint64, QString>> past_limit; // flat, label
    BillingService::NumberRun numbers(billing, proforma ? BillingService::Series::Proforma
                                                        : BillingService::Series::TaxInvoice);
    // Put among the errors so that run_status and the logged message take account of the unbilled
    // flats. An ad hoc run has no such flats, since pick_flats skips the area check for it.
    if (!picks.area_missing.isEmpty() && !options.area_fallback_confirmed)
        errors << QStringLiteral("Not billed, no %1 to bill by (enter it, or confirm the default amount): %2")
                      .arg(area_name(schedule), picks.area_missing.join(QStringLiteral(", ")));
    const int flat_count = int(picks.flats.size());
    int flats_done = 0;
    for (const Pick& pick : picks.flats) {
        // Reports the flats finished so far, before the next one starts: with 3 flats the calls
        // are 0, 1 and 2 of 3, and the call after the loop gives 3 of 3.
        if (options.progress)
            options.progress(flats_done++, flat_count);
        const QString narration = !options.narration_override.isEmpty()
                                      ? options.narration_override
                                      : resolve_narration(schedule, pick.billing, run_period);
        try {
            Transaction flat_tx(db_);
            // Zero stands for no voucher. It stays zero for a proforma, which books nothing, and
            // when no poster was given.
            qint64 voucher_id = 0;
            if (!proforma && voucher_poster)
                voucher_id = voucher_poster(pick.flat, pick.amount, narration, run_period, invoice_date);
            InvoiceFields f;
            f.flat_id = pick.flat.id;
            f.invoice_date = invoice_date;
            f.period_from = range.first;
            f.period_to = range.second;
            f.amount = pick.amount;
            f.narration = narration;
            // An ad hoc bill has no schedule id but is still marked AUTO. The ad hoc dedup query
            // in pick_flats looks for exactly this pair, so the two must change together.
            f.schedule_id = adhoc ? std::nullopt : std::optional<qint64>(schedule.id);
            f.source = QStringLiteral("AUTO");
            f.created_at = raised_at;
            const double base = round2(pick.amount);
            const bool within = rule.applies() && MemberMonthGst::within(month, charged.value(pick.flat.id) + base);
            // A tax invoice is what its voucher booked (the voucher poster
            // applies the same rule).
            f.gst_exempt = voucher_id ? voucher_has_exempt_supply(db_, voucher_id) : within;
            // A proforma has no voucher to take its tax from, so the tax is worked out here and
            // included in the settled amount: a base of 1000 with 180 of tax settles at 1180.
            if (proforma) {
                const double gst_rate = within ? 0.0 : schedule.gst_rate;
                const double gst = gst_on(gst_lines, pick.flat.ledger_id.value_or(0), base, gst_rate);
                f.doc_type = PROFORMA;
                f.lifecycle = QStringLiteral("RAISED");
                f.gst_amount = gst;
                f.settled_amount = round2(base + gst);
            } else {
                f.voucher_id = voucher_id ? std::optional<qint64>(voucher_id) : std::nullopt;
                f.settled_amount = pick.amount;
            }
            billing.insert_invoice(f, numbers);
            // The number is reported as taken only after the flat's commit, so a flat that is
            // rolled back does not reach that call.
            flat_tx.commit();
            numbers.taken();
            ++invoices;
            // Collected now and handled after the loop. Only flats whose bill was committed get
            // here, because a failure jumps to the catch.
            if (rule.applies() && !MemberMonthGst::within(month, charged.value(pick.flat.id) + base))
                past_limit << QPair<qint64, QString>{pick.flat.id, flat_label(pick.flat.flat_no, pick.flat.id)};
            if (voucher_id)
                ++vouchers;
        } catch (const std::exception& e) {
            // The flat's savepoint is rolled back; a failure that ended the
            // run's own transaction must end the run too.
            if (!db_.connect().in_transaction())
                throw;
            errors << QStringLiteral("Flat %1: %2").arg(flat_label(pick.flat.flat_no, pick.flat.id), error_text(e));
        }
    }

    if (options.progress)
        options.progress(flat_count, flat_count);
    // Must come before the months are made taxable, which relies on the run's documents having
    // their numbers.
    numbers.store();
    for (const auto& [flat_id, label] : std::as_const(past_limit)) {
        try {
            rule.make_month_taxable(flat_id, invoice_date);
        } catch (const std::exception& e) {
            // As in the loop above, an error is survivable only while the run's transaction is
            // still open.
            if (!db_.connect().in_transaction())
                throw;
            errors << QStringLiteral("Flat %1: the GST of its month: %2").arg(label, error_text(e));
        }
    }
    // A run over chosen flats is logged as manual whatever its errors, since it does not show that
    // the whole period was billed.
    const QString status = scoped ? RUN_MANUAL : run_status(errors, invoices);
    RunSummary summary;
    summary.period = run_period;
    summary.kind = RUN_BILLING;
    summary.invoices_created = invoices;
    summary.vouchers_posted = vouchers;
    summary.status = status;
    summary.message = run_message(errors);
    summary.area_missing = picks.area_missing;
    // The row must exist before advance_cursor, which reads the finished periods back from the
    // log.
    summary.run_id = write_run_row(schedule.id, run_period, invoices, vouchers, status, summary.message,
                                   RUN_BILLING);
    if (!scoped && status == RUN_OK)
        advance_cursor(schedule, run_period);
    // Until this commit nothing of the run is final; an exception before it undoes the bills, the
    // log row and the cursor together.
    run_tx.commit();
    return summary;
}

// Runs the due periods oldest first, which lets the cursor follow: after 2024-04 succeeds, 2024-05
// is the new start and can move it again. The list is fixed before the first run.
QVector<RunSummary> BillingRunService::run_due(const VoucherPoster& voucher_poster,
                                                std::optional<QDate> today) const
{
    QVector<RunSummary> out;
    RunOptions options;
    options.today = today;
    for (const QString& p : due_periods(today))
        out << run_period(p, voucher_poster, options);
    return out;
}

QVector<BillingRunRecord> BillingRunService::list_runs(int limit) const
{
    QVector<BillingRunRecord> out;
    // The id settles the order of runs stamped with the same time, newest first. In SQLite a
    // negative limit means no limit.
    for (const Row& r : db_.execute(QStringLiteral("SELECT * FROM rwa_billing_runs WHERE company_id = ? "
                                                  "ORDER BY ran_at DESC, id DESC LIMIT ?"),
                                   {company_id_, limit})
                            .rows()) {
        BillingRunRecord b = rwa_tables::billing_runs().read(r);
        b.message = r.text(u"message");
        b.kind = r.text(u"kind");
        out << b;
    }
    return out;
}
