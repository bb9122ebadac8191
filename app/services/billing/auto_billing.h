#pragma once
// The maintenance billing engine, its billing half: the society's billing
// schedule and its due periods, per-flat overrides, and billing runs (tax
// invoices under accrual billing, payment demands under proforma billing)
// with their run log. What the flats then owe, pay and are charged late is
// the dues half (dues/dues_service.h), which holds one of these;
// AutoBillingService (dues/auto_billing_service.h) is this half with the
// dues half beside it.
//
// Money is never booked twice or never: one flat's voucher and its document
// row are written together inside the run's transaction (a savepoint per
// flat). Every write needs the service's user to hold "edit_accounts". The
// service keeps no state besides the company session, so a worker thread may
// use it with the session carried to it (CompanySession::carried).

#include "app/models/rwa_tables.h"
#include "app/services/billing/billing.h"
#include "app/services/common/society_service.h"
#include "app/services/register/flats_service.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>
#include <utility>

namespace auto_billing {

inline const QString MAINTENANCE_INCOME_LEDGER = QStringLiteral("Maintenance Income");
inline const QString LATE_FEE_INCOME_LEDGER = QStringLiteral("Late Fee Income");
inline const QString INCOME_GROUP = QStringLiteral("Direct Income");
inline const QStringList VALID_FREQUENCIES = {QStringLiteral("MONTHLY"), QStringLiteral("QUARTERLY")};
inline const QString AREA_BUILTUP = QStringLiteral("BUILTUP");
inline const QString LATE_FEE_PERCENT = QStringLiteral("PERCENT");
inline const QStringList VALID_AREA_BASIS = {QStringLiteral("CARPET"), QStringLiteral("BUILTUP")};
inline const QStringList VALID_LATE_FEE_TYPES = {QStringLiteral("FLAT"), QStringLiteral("PERCENT")};
inline const QString BASIS_ACCRUAL = QStringLiteral("ACCRUAL");
inline const QString BASIS_PROFORMA = QStringLiteral("PROFORMA");
// A run's kind and status (run_status); a run for chosen flats ends MANUAL.
inline const QString RUN_BILLING = QStringLiteral("BILLING");
inline const QString RUN_LATE_FEE = QStringLiteral("LATE_FEE");
inline const QString RUN_OK = QStringLiteral("OK");
inline const QString RUN_PARTIAL = QStringLiteral("PARTIAL");
inline const QString RUN_FAILED = QStringLiteral("FAILED");
inline const QString RUN_MANUAL = QStringLiteral("MANUAL");
inline const QStringList VALID_BILLING_BASIS = {QStringLiteral("ACCRUAL"), QStringLiteral("PROFORMA")};
// The schedule fields save_schedule writes.
inline const QSet<QString> SCHEDULE_EDITABLE = {
    QStringLiteral("name"), QStringLiteral("enabled"), QStringLiteral("frequency"), QStringLiteral("day_of_month"),
    QStringLiteral("rate_per_sqft"), QStringLiteral("area_basis"), QStringLiteral("default_amount"),
    QStringLiteral("default_narration"), QStringLiteral("gst_rate"), QStringLiteral("template_id"),
    QStringLiteral("anchor_period"), QStringLiteral("late_fee_enabled"), QStringLiteral("late_fee_type"),
    QStringLiteral("late_fee_value"), QStringLiteral("late_fee_grace_days"), QStringLiteral("late_fee_min_dues"),
    QStringLiteral("late_fee_narration"), QStringLiteral("billing_basis"), QStringLiteral("waiver_requires_approval"),
    QStringLiteral("waiver_cap_amount"), QStringLiteral("gst_exempt_enabled"), QStringLiteral("gst_exempt_threshold")};
// Indian GST leaves a housing society's maintenance charge untaxed up to this
// much a month per member; above it the whole charge is taxed.
inline constexpr double RWA_GST_EXEMPT_THRESHOLD = 7500.0;
// Scans for due periods look at no more than this many periods.
inline constexpr int MAX_SCAN_PERIODS = 600;
// Why a held reduction may not be decided by the person who asked for it.
inline constexpr const char* OWN_REQUEST_REFUSED =
    "An adjustment must be decided by someone other than the person who asked for it.";
// Whether `actor` asked for the adjustment made by `created_by` (a nameless
// actor never counts as the asker).
inline bool decides_own_request(const Actor& actor, const QString& created_by)
{
    return !actor.name.isEmpty() && actor.name == created_by;
}

// Periods are "YYYY-MM" texts. parse_period throws UserError for anything
// that is not two decimal integers joined by "-" with a month in 1..12.
std::pair<int, int> parse_period(const QString& period);
QString fmt_period(int year, int month);
QString add_months(const QString& period, int n);
QString period_of_date(const QDate& d);

} // namespace auto_billing

// The society's billing schedule (its rwa_billing_schedules row of lowest id).
// Numbers stored as text that does not read as a number read as none (or 0).
struct BillingSchedule {
    qint64 id = 0;
    qint64 company_id = 0;
    QString name;
    bool enabled = false;
    QString frequency;
    int day_of_month = 1; // as stored; billing_day() applies the 1..28 limit
    std::optional<double> rate_per_sqft;
    QString area_basis;
    std::optional<double> default_amount;
    QString default_narration;
    double gst_rate = 0.0;
    std::optional<qint64> template_id;
    QString anchor_period;
    QString last_run_period;
    QString last_run_at;
    bool late_fee_enabled = false;
    QString late_fee_type;
    double late_fee_value = 0.0;
    int late_fee_grace_days = 0;
    double late_fee_min_dues = 0.0;
    QString late_fee_narration;
    QString billing_basis;
    bool waiver_requires_approval = false;
    double waiver_cap_amount = 0.0;
    // The housing-society exemption: no GST on a flat whose charge averages
    // no more than the threshold a month over the period billed.
    bool gst_exempt_enabled = false;
    double gst_exempt_threshold = auto_billing::RWA_GST_EXEMPT_THRESHOLD;
    QString created_at;

    // day_of_month, none or 0 read as 1, kept within 1..28.
    int billing_day() const;
};

// Named schedule fields for save_schedule, taken in this order.
using ScheduleItems = QList<QPair<QString, QVariant>>;

// A flat's override; `id` is empty for a flat without a row.
struct FlatBilling {
    std::optional<qint64> id;
    qint64 flat_id = 0;
    std::optional<double> amount;
    std::optional<qint64> template_id;
    QString narration;
    bool exclude = false;
};

// What save_flat_billing writes: every save writes all four.
struct FlatBillingFields {
    std::optional<double> amount = std::nullopt;
    std::optional<qint64> template_id = std::nullopt;
    QString narration = {};
    bool exclude = false;
};

struct BillingPreviewLine {
    qint64 flat_id = 0;
    QString flat_no;
    double amount = 0.0; // before GST
    double gst = 0.0;
};

struct BillingPreview {
    QString period;
    int flat_count = 0;
    // What the bills ask, GST included.
    double total = 0.0;
    QVector<BillingPreviewLine> lines;
    // Flats billed by area that lack the area the schedule bills by: they
    // get the default amount only once the user confirms it.
    QStringList area_missing;
    // The date its documents carry; whether they are payment demands
    // (proforma), outside the books and returns until paid, rather than
    // invoices; whether the society bills GST, so that its invoices are in
    // the returns of the month they are dated in.
    QString invoice_date;
    bool demands = false;
    bool gst = false;
};

// The choices of one run (or its preview). A run with flat_ids is scoped: it
// ignores the exclude flag, is recorded "MANUAL" and leaves the schedule's
// cursor alone. A run with amount_override is an ad-hoc bill: its rows carry
// no schedule, so the schedule's own runs do not skip those flats.
struct RunOptions {
    std::optional<QVector<qint64>> flat_ids = std::nullopt;
    std::optional<double> amount_override = std::nullopt;
    QString narration_override = {};
    QString invoice_date_override = {};
    bool dedup = true;
    QString basis_override = {};
    // The user has seen the flats lacking the billing area and accepts the
    // default amount for them; unconfirmed, they are left unbilled and named.
    bool area_fallback_confirmed = false;
    // The day the run raises its documents (default: the local date); their
    // late fees count the grace days from it.
    std::optional<QDate> today = std::nullopt;
    // Hears, on the run's thread, how many of the flats picked the run has
    // been through, of all of them: 0 before the first, every one at the end.
    std::function<void(int done, int total)> progress = {};
};

// The outcome of a billing run or a late-fee run.
struct RunSummary {
    qint64 run_id = 0;
    QString period;
    QString kind; // "BILLING" or "LATE_FEE"
    int invoices_created = 0;
    int charges_created = 0; // late-fee runs
    int vouchers_posted = 0;
    QString status;
    QString message; // whole; the run row keeps its first 1000 characters
    // Flats lacking the billing area: billed the default amount when the
    // fallback was confirmed, else left unbilled.
    QStringList area_missing;
};

// Posts one flat's voucher and returns its id (0 when nothing was posted):
// (flat, amount, narration, period, date). Throws for a flat it cannot post.
using VoucherPoster =
    std::function<qint64(const FlatListRow& flat, double amount, const QString& narration, const QString& period,
                         const QString& date)>;

// The billing half: it holds its session and acts for the session's user,
// who is the one its writes check, post as and name. A run posts its bills
// through the poster it is handed; the half itself posts only what the
// member-month exemption rule (member_month.h) withdraws and bills again.
class BillingRunService : public SocietyServiceBase<BillingRunService> {
public:
    explicit BillingRunService(const CompanySession& session);

    // The same half acting for `who`: checked, posting and named as that user.
    BillingRunService acting_for(const Actor& who) const { return BillingRunService(session_.acting_for(who)); }

    BillingService billing;

    // ---- schedule and periods
    // Creates and commits the default schedule when the society has none.
    BillingSchedule get_schedule() const;
    // The schedule's GST rate alone, as get_schedule() gives it, without
    // reading the rest (each conversion of a demand asks for it).
    double schedule_gst_rate() const;
    void save_schedule(const ScheduleItems& fields) const;
    // The months one billing period of the schedule covers (1 or 3).
    static int period_months(const BillingSchedule& schedule);
    // Periods due for billing on `today` (default: the local date), oldest
    // first. A period is done only when a billing run of it ended "OK".
    QStringList due_periods(std::optional<QDate> today = std::nullopt) const;
    // First and last day of the period, ISO texts.
    std::pair<QString, QString> period_dates(const QString& period) const;
    static std::pair<QString, QString> period_dates(const BillingSchedule& schedule, const QString& period);
    QString invoice_date_for(const QString& period) const;
    // The schedule's period whose cycle holds `period` (quarters are counted
    // from the anchor).
    QString snap_to_grid(const QString& period) const;
    static QString snap_to_grid(const BillingSchedule& schedule, const QString& period);

    // ---- per-flat overrides
    FlatBilling get_flat_billing(qint64 flat_id) const;
    QHash<qint64, FlatBilling> all_flat_billing() const;
    void save_flat_billing(qint64 flat_id, const FlatBillingFields& fields) const;
    double resolve_amount(const FlatRecord& flat, const BillingSchedule& schedule) const;
    // The same with the flat's override already read.
    double resolve_amount(const FlatRecord& flat, const BillingSchedule& schedule, const FlatBilling& o) const;
    QString resolve_narration(const FlatRecord& flat, const BillingSchedule& schedule, const QString& period) const;
    // The same with the flat's override already read.
    static QString resolve_narration(const BillingSchedule& schedule, const FlatBilling& o, const QString& period);
    // The area basis the schedule bills by ("BUILTUP" or "CARPET"), read
    // without creating a schedule.
    QString billing_area_basis() const;
    static std::optional<double> billing_area(const FlatRecord& flat, const BillingSchedule& schedule);
    // True when the flat would be billed by area (no fixed amount, a rate set)
    // but lacks the area, so it would fall back to the default amount.
    static bool lacks_billing_area(const FlatRecord& flat, const BillingSchedule& schedule, const FlatBilling& o);
    // Whether the exemption covers a charge of `amount` over `months` months,
    // and the GST rate that applies to it.
    static bool gst_exempt(const BillingSchedule& schedule, double amount, int months);
    static double gst_rate_for(const BillingSchedule& schedule, double amount, int months);

    // ---- billing runs
    BillingPreview preview_period(const QString& period, const RunOptions& options = {}) const;
    QVector<BillingPreview> preview_due(std::optional<QDate> today = std::nullopt) const;
    // A poster of none records the documents without posting vouchers.
    RunSummary run_period(const QString& period, const VoucherPoster& voucher_poster,
                          const RunOptions& options = {}) const;
    QVector<RunSummary> run_due(const VoucherPoster& voucher_poster, std::optional<QDate> today = std::nullopt) const;
    // Newest first (ran_at, then id, descending).
    QVector<BillingRunRecord> list_runs(int limit = 200) const;

    // The periods a billing run ended "OK" for: the dues half charges late
    // fees by them.
    QSet<QString> done_billing_periods() const;
    // One run row of the log; the dues half logs its late-fee runs here too.
    qint64 write_run_row(std::optional<qint64> schedule_id, const QString& period, int invoices, int vouchers,
                         const QString& status, const QString& message, const QString& kind) const;

private:
    QString walk_start(const BillingSchedule& s) const;
    void advance_cursor(const BillingSchedule& schedule, const QString& period) const;
};
