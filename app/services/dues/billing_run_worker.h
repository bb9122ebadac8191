#pragma once
// One billing run away from the GUI thread: the billing periods first, then
// the confirmed late-fee assessments, reported once through done().
//
// The worker carries the screen's session to its thread (its own account
// tree, voucher engine and posters, on its own connection to the company
// file, for the same user); it shares nothing with the screen but the file. It can be asked to stop between periods, which is
// how a closing window or a company switch ends a run early.

#include "app/services/dues/dues_service.h"
#include "core/platform/actor.h"
#include "core/platform/cancel_token.h"
#include "core/platform/database.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

using RunSummaries = std::optional<QVector<RunSummary>>;
Q_DECLARE_METATYPE(RunSummaries)

// What one run does. Only a Bill Members run sets the options.
struct RunRequest {
    QStringList bill_periods;
    // The late-fee assessments the user confirmed: exactly these are charged.
    QVector<LateFeeAssessment> fee_assessments;
    RunOptions options;
};

class RunWorker : public QObject {
    Q_OBJECT
public:
    // The run checks, posts and logs as the session's user; `posts` false
    // (the page has no engine) records documents but posts no voucher.
    RunWorker(const CompanySession& session, bool posts, RunRequest request);

    // Cancelling it (from any thread) stops the run before its next period; the
    // token outlives the worker, so holding it is always safe.
    const CancelToken& cancel_token() const { return cancelled_; }
    const RunRequest& request() const { return request_; }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    // Before each period: what the run is doing now, for the screen.
    void stage(const QString& text);
    // Within it: how many of its flats are done, of all of them; told when
    // the thousandth done moves, not at every flat.
    void progress(qint64 done, qint64 total);
    // Emitted once: the summaries and an empty text, or none and the failure.
    void done(const RunSummaries& summaries, const QString& error);

private:
    QVector<RunSummary> run_all();

    CompanySession session_;
    bool posts_;
    RunRequest request_;
    CancelToken cancelled_;
};

// Called on a run's thread before each of its billing periods, with the
// run's stop token (none by default): a test holds a run there to look at
// the screens while it runs.
void set_before_billing_period(std::function<void(const QString& period, const CancelToken& stop)> hook);

// What a run would do now, read before the user is asked.
struct DueScan {
    QVector<BillingPreview> previews;
    QVector<LateFeeAssessment> fees;
};
// Read on the calling thread's own connection (the session carried to it):
// with `billing`, the billing
// periods due, and the late fees only when some period is; else the late
// fees alone. `progress` is assess_late_fees_due's; a stop asked ends it
// with a UserError.
DueScan scan_due(const CompanySession& session, bool billing, const CancelToken& stop,
                 const std::function<void(int done, int total)>& progress = {});
// Called on a scan's thread before it reads, with its stop token (none by
// default): a test holds a scan there.
void set_before_due_scan(std::function<void(const CancelToken& stop)> hook);

// The figures the page shows after a run.
struct RunTotals {
    QStringList bill_periods;
    QStringList fee_periods;
    int invoices = 0;
    int billing_vouchers = 0;
    int late_fees = 0;
    int fee_vouchers = 0;
    // Summaries that did not go through cleanly, in run order: every status
    // but "OK", and a scoped ("MANUAL") run that names failed flats.
    QVector<RunSummary> issues;
};
RunTotals run_totals(const QVector<RunSummary>& summaries);
// The text of the summary box.
QString run_report_text(const RunTotals& totals);

// What a confirmation says, before it posts, of the documents it would date
// in months before `today`'s (a catch-up of months gone by): how many of
// which, dated when, and that the GST returns of those months may already be
// filed without them (a demand is in none until it is paid). Rich text;
// empty when it dates nothing there.
QString past_months_note(const QVector<BillingPreview>& previews, const QVector<LateFeeAssessment>& fees,
                         const QDate& today);
