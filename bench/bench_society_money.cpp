// The society's money after two years, on a society grown month by month
// through the services (the grown society of the tests): N flats (default
// 420) billed for 24 months under each basis (all by invoice, all under
// proforma, and 12 months of each), with part payments, lump sums, advances,
// late fees, a waiver, tenants and one taxable shop, and in the last month
// money left on account beside what flats owe. Prints what a treasurer and an
// auditor compare at month end:
//
//   - Bill-wise Outstanding and Receivables Aging against the Dues register
//     and the Flats page;
//   - a proforma flat's ledger account (its statement) against its dues;
//   - GSTR-3B's outward values against the billing documents.
//
// Times are printed for the growing and for setting right the same books as
// the previous version wrote them; nothing is a target here.
//
// With "catch-up" among the bases: billing stopped three months before a
// start-up catch-up, the month after it and the late fees its sign-in charges.
//
//   bench_society_money [FLATS [BASES]]     BASES: comma-separated of accrual, proforma, mix, catch-up

#include "app/services/dues/billing_run_worker.h"
#include "app/services/dues/dues_settlement.h"
#include "app/services/register/flat_dues.h"
#include "app/services/register/flats_service.h"
#include "app/services/society/society_books.h"
#include "bench/bench_timing.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "core/books/party_groups.h"
#include "core/reports/party_accounts.h"
#include "core/reports/report_notes.h"
#include "core/reports/reports_aging.h"
#include "core/reports/reports_gst.h"
#include "tests/app/acting_users.h"
#include "tests/app/services/grown_society.h"

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct Basis {
    const char* name;
    int accrual;
    int proforma;
};

double seconds_since(BenchClock::time_point t0)
{
    return std::chrono::duration<double>(BenchClock::now() - t0).count();
}

const char* money(double v)
{
    static thread_local QByteArray held[8];
    static thread_local int next = 0;
    QByteArray& out = held[next++ % 8];
    out = fmt_money(v).toUtf8();
    return out.constData();
}

// The documents the billing side holds in the books: tax invoices billed,
// and demands converted into theirs. Base values, split by the exemption.
struct Documents {
    double taxable = 0.0;
    double exempt = 0.0;
    qint64 count = 0;
    qint64 exempt_count = 0;
    // Late fees charged: the shop's on taxable dues, the flats' on exempt ones.
    double taxable_fees = 0.0;
    double exempt_fees = 0.0;
};

Documents booked_documents(const GrownSociety& s)
{
    Documents d;
    for (const Row& r : s.db.execute(QStringLiteral("SELECT gst_exempt, COUNT(*), "
                                                    "SUM(CASE WHEN doc_type = 'PROFORMA' THEN "
                                                    "COALESCE(settled_amount, amount) - gst_amount ELSE amount END) "
                                                    "FROM rwa_invoices WHERE company_id = ? AND source = 'AUTO' AND "
                                                    "((doc_type = 'TAX_INVOICE' AND voucher_id IS NOT NULL) OR "
                                                    "(doc_type = 'PROFORMA' AND lifecycle = 'CONVERTED')) "
                                                    "GROUP BY gst_exempt"),
                                     {s.company_id})
                            .rows()) {
        d.count += r[1].toLongLong();
        if (r[0].toInt() != 0) {
            d.exempt = round2(r[2].toDouble());
            d.exempt_count = r[1].toLongLong();
        } else {
            d.taxable = round2(r[2].toDouble());
        }
    }
    for (const Row& r : s.db.execute(QStringLiteral("SELECT flat_id = ?, TOTAL(amount) FROM rwa_late_fees "
                                                    "WHERE company_id = ? GROUP BY flat_id = ?"),
                                     {s.shop().id, s.company_id, s.shop().id})
                            .rows())
        (r[0].toInt() != 0 ? d.taxable_fees : d.exempt_fees) = round2(r[1].toDouble());
    return d;
}

// A flat billed under proforma that owes on open demands and late fees: the
// one whose dues differ most from its ledger.
qint64 proforma_flat(const GrownSociety& s)
{
    qint64 best = 0;
    double gap = -1;
    for (const GrownSociety::Flat& f : s.flats) {
        const FlatDues d = s.flat_dues(f.id);
        const double g = std::abs(d.owed - d.ledger);
        if (d.open_demands > 0 && g > gap) {
            gap = g;
            best = f.id;
        }
    }
    return best;
}

void report(const GrownSociety& s, const Basis& basis)
{
    const DuesTotals dues = s.dues_totals();
    const BillOutstanding bills = s.bill_wise();
    qint64 owing_bills_flats = 0;
    {
        QSet<qint64> ledgers;
        for (const OutstandingRow& r : bills.rows)
            ledgers.insert(r.ledger_id);
        owing_bills_flats = ledgers.size();
    }
    std::printf("  Dues register:          owed by %lld flat(s) %s (in the books %s, open demands outside them %s), "
                "advances %s\n",
                qlonglong(dues.owing_flats), money(dues.owed), money(s.booked_dues_total()),
                money(s.unbooked_demands()), money(dues.advance));
    // The Flats page: each active flat's balance, the advances aside.
    {
        double owed = 0.0;
        qint64 owing = 0;
        for (const FlatBalance& b : FlatsService(test_session(s.db, s.company_id)).outstanding_balance_for_flats())
            if (b.balance > 0.01 && b.type != QStringLiteral("Cr")) {
                owed += b.balance;
                ++owing;
            }
        std::printf("  Flats:                  %lld flat(s) owing, total outstanding %s\n", qlonglong(owing),
                    money(round2(owed)));
    }
    std::printf("  Bill-wise Outstanding:  %lld open bill(s) of %lld flat(s), outstanding %s\n",
                qlonglong(bills.rows.size()), qlonglong(owing_bills_flats), money(bills.total));
    // What the page says beside its bills, and under the aging.
    const auto t0 = BenchClock::now();
    const PartyAccounts accounts = party_accounts(s.db, s.company_id, party_groups::DEBTORS);
    std::printf("                          (the parties' accounts read in %.0f ms; %lld balance(s) not all in bills)\n",
                seconds_since(t0) * 1000, qlonglong(accounts.not_in_bills.size()));
    for (const report_export::Note& n : report_export::owed_notes(accounts, true))
        std::printf("                          %s\n", qPrintable(n.text));
    std::printf("  Receivables Aging:      %s\n", money(s.receivables_aging_total()));
    for (const report_export::Note& n : PartyAging(ReportsEngine(CompanySession(s.db, s.company_id)))
                                            .receivables_aging(s.end_date())
                                            .notes)
        std::printf("                          %s\n", qPrintable(n.text));
    // A flat that owes nothing: its bills on the report.
    for (const GrownSociety::Flat& f : s.flats) {
        if (to_cents(s.dues_of(f.id)) != 0)
            continue;
        std::printf("  a flat owing nothing (%s): %lld open bill(s), %s\n", qPrintable(f.no),
                    qlonglong(s.open_bills_of(f.id).size()), money(s.bill_wise_of(f.id)));
        break;
    }
    if (basis.proforma > 0) {
        if (const qint64 id = proforma_flat(s)) {
            const FlatDues d = s.flat_dues(id);
            std::printf("  proforma flat %s: ledger account closing %s (Dr +), Dues register owes %s "
                        "(open demands %s)\n",
                        qPrintable(s.flat(id).no), money(s.ledger_closing(id)), money(d.owed), money(d.open_demands));
            // What its exported statement writes under the closing balance.
            const report_export::Note note =
                report_notes::ledger_note(s.db, s.company_id, s.flat(id).ledger_id, s.end_date());
            for (const report_export::Figure& f : note.figures)
                std::printf("    its exported statement: %s %s\n", qPrintable(f.label), money(f.amount));
        }
    }
    const Gstr3bReport r3b = GstReports(ReportsEngine(CompanySession(s.db, s.company_id)))
                                 .gstr3b(s.first_period + QStringLiteral("-01"), s.end_date());
    const Documents docs = booked_documents(s);
    std::printf("  GSTR-3B %s..%s:  outward taxable %s, nil-rated and exempt (3.1(c)) %s, output tax %s\n",
                qPrintable(s.first_period), qPrintable(s.last_period), money(r3b.outward.taxable),
                money(r3b.exempt_outward), money(r3b.outward.total()));
    std::printf("  billing documents:      %lld booked: taxable %s, exempt %s (%lld exempt)\n", qlonglong(docs.count),
                money(docs.taxable), money(docs.exempt), qlonglong(docs.exempt_count));
    std::printf("  late fees charged:      on taxable dues %s, on exempt dues %s\n", money(docs.taxable_fees),
                money(docs.exempt_fees));
    const GrownSociety::Supplies limit = s.supplies_by_month_limit();
    std::printf("  by the member-month limit (bills, one-offs, late fees): taxable %s, exempt %s, tax %s; %lld "
                "member-month(s) over it beside the shop's\n",
                money(limit.taxable), money(limit.exempt), money(limit.tax), qlonglong(limit.months_over.size()));
    if (s.options.purchases) {
        // Rule 42 month by month: the common credit times exempt over total turnover.
        const GrownSociety::PurchaseTax in = s.purchase_tax();
        const GstReports gst(ReportsEngine(CompanySession(s.db, s.company_id)));
        double reversal = 0.0;
        for (int m = 0; m < s.options.accrual_months + s.options.proforma_months; ++m) {
            const QString month = auto_billing::add_months(s.first_period, m);
            const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
            const Gstr3bReport r =
                gst.gstr3b(first.toString(Qt::ISODate), first.addDays(first.daysInMonth() - 1).toString(Qt::ISODate));
            const double turnover = r.outward.taxable + r.exempt_outward;
            // CGST and SGST alike.
            if (turnover > 0)
                reversal += 2 * round2(in.common_head_by_month.value(month) * r.exempt_outward / turnover);
        }
        std::printf("  GSTR-3B 4. ITC:         available %s, reversed (rule 42) %s, eligible %s; purchase documents: "
                    "input tax %s (common %s, the shop's alone %s), rule 42 reversal month by month %s, eligible %s\n",
                    money(r3b.total_itc_available), money(r3b.total_itc_reversed), money(r3b.total_itc),
                    money(round2(in.common + in.shop)), money(in.common), money(in.shop), money(round2(reversal)),
                    money(round2(in.common + in.shop - reversal)));
    }
    const Gstr1Report r1 = GstReports(ReportsEngine(CompanySession(s.db, s.company_id)))
                               .gstr1(s.first_period + QStringLiteral("-01"), s.end_date());
    std::printf("  GSTR-1:                 %lld B2B + %lld B2C invoices (taxable %s), table 8 exempt %s in %lld "
                "document(s)\n",
                qlonglong(r1.b2b.count), qlonglong(r1.b2c.count), money(r1.total_taxable), money(r1.exempt.total()),
                qlonglong(r1.exempt.count));
    qint64 society_numbers = 0, without_pos = 0;
    for (const Gstr1Invoice& i : r1.invoices) {
        if (i.invoice_no.startsWith(QLatin1String("INV-")))
            ++society_numbers;
        if (i.category == QLatin1String("B2C") && i.pos.isEmpty())
            ++without_pos;
    }
    std::printf("  GSTR-1 invoices:        %lld by the society's tax invoice numbers, %lld by the books' voucher numbers; "
                "%lld B2C row(s) without a place of supply\n",
                qlonglong(society_numbers), qlonglong(r1.invoices.size() - society_numbers), qlonglong(without_pos));
    const HsnSummaryReport hsn = GstReports(ReportsEngine(CompanySession(s.db, s.company_id)))
                                     .hsn_summary(s.first_period + QStringLiteral("-01"), s.end_date());
    for (const HsnRow& r : hsn.rows)
        std::printf("  HSN Summary %-10s  taxable %s, exempt %s, tax %s\n", qPrintable(r.hsn), money(r.taxable),
                    money(r.exempt), money(round2(r.cgst + r.sgst + r.igst)));
    std::fflush(stdout);
}

// The same books as the previous version wrote them (no allocation, no
// late-fee bill, no record of a demand's receipts), set right as opening
// them does, timed.
void time_past_settlement(const GrownSociety& s)
{
    s.forget_settlements();
    const auto t0 = BenchClock::now();
    const DuesSettlement::PastSettlement done = DuesSettlement(s.db, s.company_id).settle_past_receipts_once();
    std::printf("  books of the previous version, set right on opening in %.0f ms: %d receipt(s) against %d bill(s) "
                "of %d flat(s), %d bill(s) left open (%s); Bill-wise now %s\n",
                seconds_since(t0) * 1000, done.receipts, done.bills, done.flats, done.open_bills,
                money(done.open_amount), money(s.bill_wise().total));
}

// Billing stopped three months before the start-up catch-up of 30-Dec-2026
// (21 months grown, January 2025 to September 2026); the members' weeks of
// paying after it; then the window's sign-in of 16-Jan-2027: what the
// catch-up box offers, and the late fees it charges, with what each reads.
void catch_up_month(int flats, const char* name, int accrual, int proforma, const QString& file)
{
    GrownSocietyOptions o;
    o.flats = flats;
    o.accrual_months = accrual;
    o.proforma_months = proforma;
    o.first_period = QStringLiteral("2025-01");
    const std::unique_ptr<GrownSociety> s = GrownSociety::grow(Database::at_path(file), o);
    const AutoBillingService svc = s->billing();
    const QDate caught_up(2026, 12, 30);
    const QVector<BillingPreview> due = svc.preview_due(caught_up);
    qint64 documents = 0;
    for (const BillingPreview& p : due)
        documents += p.flat_count;
    auto t0 = BenchClock::now();
    const QVector<RunSummary> runs = s->catch_up(caught_up);
    std::printf("catch-up %s: %d flats grown %s..%s; on %s the catch-up bills %lld period(s), %lld document(s), "
                "in %.1f s\n",
                name, flats, qPrintable(s->first_period), qPrintable(s->last_period),
                qPrintable(caught_up.toString(Qt::ISODate)), qlonglong(runs.size()), qlonglong(documents),
                seconds_since(t0));
    QString note = past_months_note(due, {}, caught_up);
    note.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
    std::printf("  the catch-up box: %s\n", note.isEmpty() ? "(no word of past months)" : qPrintable(note));
    s->pay_within_grace(caught_up);
    s->pay_after_grace(caught_up);

    const QDate signed_in(2027, 1, 16);
    t0 = BenchClock::now();
    const QVector<LateFeeAssessment> fees = svc.dues().assess_late_fees_due(signed_in);
    const double read_ms = seconds_since(t0) * 1000;
    const VoucherPoster poster = make_late_fee_voucher_poster(CompanySession::through(s->engine()));
    t0 = BenchClock::now();
    for (const LateFeeAssessment& a : fees)
        svc.acting_for(s->treasurer).dues().run_late_fees(a.period, poster, a, signed_in);
    const double run_ms = seconds_since(t0) * 1000;
    std::printf("  on %s, late fees read in %.0f ms and charged in %.0f ms:\n",
                qPrintable(signed_in.toString(Qt::ISODate)), read_ms, run_ms);
    for (const LateFeeAssessment& a : fees)
        std::printf("    %s: %d flat(s), %s (GST %s)\n", qPrintable(a.period), a.flat_count,
                    money(round2(a.total + a.gst)), money(a.gst));
    const auto posted = s->db.execute(QStringLiteral("SELECT COUNT(*), TOTAL(v.total_amount), MIN(v.voucher_date), "
                                                     "MAX(v.voucher_date), COUNT(DISTINCT f.flat_id), "
                                                     "TOTAL(f.outstanding_at_assessment) "
                                                     "FROM rwa_late_fees f JOIN vouchers v ON v.id = f.voucher_id "
                                                     "WHERE f.period >= '2026-10'"))
                            .fetchone();
    std::printf("    posted: %lld fee(s) on %lld flat(s), %s, dated %s..%s, charged on %s of dues\n",
                qlonglong((*posted)[0].toLongLong()), qlonglong((*posted)[4].toLongLong()),
                money((*posted)[1].toDouble()), qPrintable((*posted)[2].toString()),
                qPrintable((*posted)[3].toString()), money((*posted)[5].toDouble()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int flats = argc > 1 ? std::max(2, std::atoi(argv[1])) : 420;
    const QStringList only = argc > 2 ? QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                      : QStringList{};
    QTemporaryDir tmp;
    qputenv("ACCTARSK_DATA_DIR", tmp.filePath(QStringLiteral("data")).toUtf8());
    qputenv("ACCTARSK_CONFIG_DIR", tmp.filePath(QStringLiteral("config")).toUtf8());
    // The reports read as the society's books have them: with their notes
    // and the part payments of open demands left aside; the returns list the
    // tax invoices the members hold, and a sale to a member from any road
    // follows the member-month exemption.
    society_books::install();

    const Basis bases[] = {{"accrual", 24, 0}, {"proforma", 0, 24}, {"mix", 12, 12}};
    for (const Basis& basis : bases) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(basis.name)))
            continue;
        GrownSocietyOptions o;
        o.flats = flats;
        o.accrual_months = basis.accrual;
        o.proforma_months = basis.proforma;
        // Members who pay ahead, and money on account beside what is owed;
        // purchases with input tax, and one-off bills past the exemption limit.
        o.advances_left_open = true;
        o.purchases = true;
        o.one_offs = true;
        const auto t0 = BenchClock::now();
        const Database db = Database::at_path(tmp.filePath(QStringLiteral("%1.db").arg(QLatin1String(basis.name))));
        const std::unique_ptr<GrownSociety> s = GrownSociety::grow(db, o);
        const qint64 vouchers = db.execute(QStringLiteral("SELECT COUNT(*) FROM vouchers")).scalar().toLongLong();
        std::printf("%s: %d flats, %d months by invoice + %d under proforma (%s..%s), %lld vouchers, grown in %.1f s\n",
                    basis.name, flats, basis.accrual, basis.proforma, qPrintable(s->first_period),
                    qPrintable(s->last_period), qlonglong(vouchers), seconds_since(t0));
        report(*s, basis);
        time_past_settlement(*s);
        std::printf("\n");
    }
    for (const Basis& basis : {Basis{"by invoice", 21, 0}, Basis{"under proforma", 0, 21}})
        if (only.contains(QStringLiteral("catch-up")))
            catch_up_month(flats, basis.name, basis.accrual, basis.proforma,
                           tmp.filePath(QStringLiteral("catch-up-%1.db").arg(basis.accrual)));
    return 0;
}
