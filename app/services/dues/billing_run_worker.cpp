/*
 * Finds what billing and late fees are due, posts what was chosen, and words the outcome for the
 * screen. A scan returns previews and fee assessments; a run takes a request of periods and
 * assessments, bills first and charges fees after, reports through signals and ends in a single
 * result. Both work on a session made for the worker, so neither uses the caller's connection. The
 * summaries of a run then go through the totals to the report text, and the note on past months is
 * worded from the scan's previews and assessments.
 */
#include "app/services/dues/billing_run_worker.h"

#include "app/services/dues/auto_billing_service.h"
#include "core/books/account_tree.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/books/voucher_engine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <functional>
#include <mutex>

Q_LOGGING_CATEGORY(lc_billing_run, "app.pages.auto_billing_page")

namespace {

// A test's hook, set from its thread and called on a worker's.
template <class Fn>
class WorkerHook {
public:
    void set(std::function<Fn> hook)
    {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    // Returns a copy, so the hook runs outside the lock. A hook that blocks for a while doesn't
    // hold up a thread that sets another one.
    std::function<Fn> get()
    {
        std::lock_guard lock(mutex_);
        return hook_;
    }

private:
    // Guards the hook, which one thread may replace while another copies it.
    std::mutex mutex_;
    std::function<Fn> hook_;
};

// Created on first use and shared by the whole process, so a hook stays set until it is replaced.
WorkerHook<void(const QString&, const CancelToken&)>& billing_period_hook()
{
    static WorkerHook<void(const QString&, const CancelToken&)> hook;
    return hook;
}

WorkerHook<void(const CancelToken&)>& due_scan_hook()
{
    static WorkerHook<void(const CancelToken&)> hook;
    return hook;
}

// Called ahead of the stop check, so a stop asked for while the hook runs is seen before the
// period is billed.
void before_billing_period(const QString& period, const CancelToken& stop)
{
    if (const auto hook = billing_period_hook().get())
        hook(period, stop);
}

} // namespace

// An empty function takes the hook away again.
void set_before_billing_period(std::function<void(const QString& period, const CancelToken& stop)> hook)
{
    billing_period_hook().set(std::move(hook));
}

void set_before_due_scan(std::function<void(const CancelToken& stop)> hook) { due_scan_hook().set(std::move(hook)); }

// With `billing` set, fees are assessed only when some period is due as well; without it the
// previews stay empty and only the fees are assessed.
DueScan scan_due(const CompanySession& session, bool billing, const CancelToken& stop,
                 const std::function<void(int, int)>& progress)
{
    if (const auto hook = due_scan_hook().get())
        hook(stop);
    const AutoBillingService svc(session.for_worker());
    DueScan out;
    if (billing) {
        out.previews = svc.preview_due();
        // Late fees alone wait for "Assess late fees now".
        if (out.previews.isEmpty())
            return out;
    }
    out.fees = svc.dues().assess_late_fees_due(std::nullopt, stop, progress);
    return out;
}

// It has no parent because Qt won't move an object with one to another thread. The summaries' type
// is registered so that a queued signal can carry it between threads.
RunWorker::RunWorker(const CompanySession& session, bool posts, RunRequest request)
    : QObject(nullptr), session_(session), posts_(posts), request_(std::move(request))
{
    qRegisterMetaType<RunSummaries>("RunSummaries");
}

// Each way out ends in `done`. The receiver has to tell success by the summaries being present,
// not by the empty text, since an unknown exception also arrives with no text.
void RunWorker::run()
{
    // The connection this thread opened goes with the thread.
    struct CloseOwnConnection {
        const Database& db;
        ~CloseOwnConnection()
        {
            // When run is called directly on the application's thread, the connection belongs to
            // that thread and is left open. The guard stands outside the try block, so the
            // connection closes only after `done` has been emitted.
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                db.close();
        }
    } close_own{session_.db};
    // Nothing may escape into Qt's event loop, which doesn't support exceptions passing through
    // it. A stop arrives here as an exception too, so periods finished before it are not reported
    // in the result.
    try {
        const QVector<RunSummary> out = run_all();
        Q_EMIT done(out, QString());
    } catch (const std::exception& e) {
        qCCritical(lc_billing_run).noquote() << "auto-billing run worker crashed:" << error_text(e);
        Q_EMIT done(std::nullopt, error_text(e));
    } catch (...) {
        qCCritical(lc_billing_run) << "auto-billing run worker crashed";
        Q_EMIT done(std::nullopt, QString());
    }
}

QVector<RunSummary> RunWorker::run_all()
{
    // Everything below runs on this thread's own connection.
    QVector<RunSummary> out;
    const CompanySession books = session_.for_worker();
    const AutoBillingService svc(books);
    // Without the page's engine the documents are recorded, nothing posted.
    CompanySession posting = books;
    // Only this copy loses its engine. The posters made from it throw instead of posting, while
    // the service keeps the session as it was given.
    if (!posts_)
        posting.engine.reset();
    // Asked before each period and each fee assessment, so that the run ends between two of them.
    const auto stop_requested = [this] {
        if (cancelled_.cancelled())
            throw UserError(QStringLiteral("The billing run was stopped before it finished."));
    };

    // A period's count of flats for the screen, a signal only when its
    // thousandth moves: ten thousand flats would post as many events.
    const auto counter = [this] {
        // Each call makes a counter of its own that starts at -1, so the first count is always
        // sent. Of 10000 flats, 1 to 9 all give 0 and send one signal, and the tenth gives 1 and
        // sends the next. A total of zero counts as complete, which avoids dividing by it, and the
        // 64-bit product keeps large counts from overflowing.
        return [this, shown = -1](int done, int total) mutable {
            const int now = total > 0 ? int(qint64(done) * 1000 / total) : 1000;
            if (now != shown) {
                shown = now;
                Q_EMIT progress(done, total);
            }
        };
    };
    // "(2 of 3)" when the run does more than one.
    const auto of_all = [](qsizetype i, qsizetype n) {
        return n > 1 ? QStringLiteral(" (%1 of %2)").arg(i + 1).arg(n) : QString();
    };
    if (!request_.bill_periods.isEmpty()) {
        // Made only when there is something to bill, because making a poster creates the income
        // ledger if it is absent. One poster serves all the periods, so they share the schedule it
        // read at the start.
        const VoucherPoster poster = make_voucher_poster(posting);
        const QStringList& periods = request_.bill_periods;
        for (qsizetype i = 0; i < periods.size(); ++i) {
            before_billing_period(periods[i], cancelled_);
            stop_requested();
            Q_EMIT stage(QStringLiteral("Billing %1%2\u2026").arg(periods[i], of_all(i, periods.size())));
            // A copy for each period, so the progress of one doesn't carry over into the next.
            RunOptions options = request_.options;
            options.progress = counter();
            out << svc.run_period(periods[i], poster, options);
        }
    }
    // Fees come after the bills, with a poster of their own that credits the late fee ledger.
    if (!request_.fee_assessments.isEmpty()) {
        const VoucherPoster poster = make_late_fee_voucher_poster(posting);
        const QVector<LateFeeAssessment>& fees = request_.fee_assessments;
        for (qsizetype i = 0; i < fees.size(); ++i) {
            stop_requested();
            Q_EMIT stage(QStringLiteral("Charging the late fees of %1%2\u2026").arg(fees[i].period, of_all(i, fees.size())));
            out << svc.dues().run_late_fees(fees[i].period, poster, fees[i], std::nullopt, counter());
        }
    }
    return out;
}

// Any kind other than a late fee run counts as billing, an empty one included. A run with an issue
// still adds its counts, since it may have done part of its work.
RunTotals run_totals(const QVector<RunSummary>& summaries)
{
    RunTotals t;
    for (const RunSummary& s : summaries) {
        if (s.kind == auto_billing::RUN_LATE_FEE) {
            t.fee_periods << s.period;
            t.late_fees += s.charges_created;
            t.fee_vouchers += s.vouchers_posted;
        } else {
            t.bill_periods << s.period;
            t.invoices += s.invoices_created;
            t.billing_vouchers += s.vouchers_posted;
        }
        // A manual run is clean only without a message; with one it is listed among the issues, as
        // is every other status.
        const bool clean = s.status == auto_billing::RUN_OK ||
                           (s.status == auto_billing::RUN_MANUAL && s.message.trimmed().isEmpty());
        if (!clean)
            t.issues << s;
    }
    return t;
}

// A block appears only for the kind of run that took place. Issues are added even under "Nothing
// was posted.", so a failure is never hidden by it.
QString run_report_text(const RunTotals& t)
{
    QStringList blocks;
    const QString sep = QStringLiteral(", ");
    if (!t.bill_periods.isEmpty())
        blocks << QStringLiteral("Billed %1 period(s): %2\nInvoices generated: %3\nBilling vouchers:   %4")
                      .arg(t.bill_periods.size())
                      .arg(t.bill_periods.join(sep))
                      .arg(t.invoices)
                      .arg(t.billing_vouchers);
    if (!t.fee_periods.isEmpty())
        blocks << QStringLiteral("Late fees for %1 period(s): %2\nLate fees charged:  %3\nLate-fee vouchers:  %4")
                      .arg(t.fee_periods.size())
                      .arg(t.fee_periods.join(sep))
                      .arg(t.late_fees)
                      .arg(t.fee_vouchers);
    QString text = blocks.isEmpty() ? QStringLiteral("Nothing was posted.") : blocks.join(QStringLiteral("\n\n"));
    if (!t.issues.isEmpty()) {
        QStringList lines;
        // The three texts are filled in by one call, so a percent sign and digit inside a message
        // is not taken for a placeholder.
        for (const RunSummary& s : t.issues)
            lines << QStringLiteral("  \u2022 %1 (%2): %3")
                         .arg(s.period, s.kind.isEmpty() ? auto_billing::RUN_BILLING : s.kind, s.message);
        text += QStringLiteral("\n\nIssues:\n") + lines.join(QLatin1Char('\n'));
    }
    return text;
}

QString past_months_note(const QVector<BillingPreview>& previews, const QVector<LateFeeAssessment>& fees,
                         const QDate& today)
{
    // Months compare correctly as "YYYY-MM" text. With today in 2024-05, a date of 2024-04-30 is
    // past and 2024-05-01 is not; an unreadable date never counts as past.
    const QString this_month = auto_billing::period_of_date(today);
    const auto in_past_month = [&](const QString& date) {
        return QDate::fromString(date, Qt::ISODate).isValid() && date.left(7) < this_month;
    };
    const auto day = [](const QString& iso) { return date_format::format_iso(iso); };
    QStringList items;
    QStringList filed; // the months whose returns hold what is dated in them, "YYYY-MM"
    bool demands = false;
    for (const BillingPreview& p : previews) {
        if (p.flat_count == 0 || !in_past_month(p.invoice_date))
            continue;
        // Demands are tested first, so a demand is named as such even when GST applies.
        const QString what = p.demands ? QStringLiteral("payment demand(s)")
                             : p.gst   ? QStringLiteral("tax invoice(s)")
                                       : QStringLiteral("invoice(s)");
        items << QStringLiteral("%1 %2 of %3 dated %4")
                     .arg(fmt_amount(p.flat_count, 0), what, p.period, day(p.invoice_date));
        demands = demands || p.demands;
        // Only tax invoices name a month here: a demand enters no return until it is paid, and an
        // invoice without GST isn't in one. Each month is listed once.
        if (!p.demands && p.gst && !filed.contains(p.invoice_date.left(7)))
            filed << p.invoice_date.left(7);
    }
    // Counts the fees by date across all the assessments; the map's sorted ISO keys bring them out
    // in date order.
    QMap<QString, int> fee_dates;
    for (const LateFeeAssessment& a : fees)
        for (const LateFeeLine& l : a.lines) {
            if (!in_past_month(l.date))
                continue;
            ++fee_dates[l.date];
            if (a.in_gst_returns && !filed.contains(l.date.left(7)))
                filed << l.date.left(7);
        }
    for (auto it = fee_dates.cbegin(); it != fee_dates.cend(); ++it)
        items << QStringLiteral("%1 late fee(s) dated %2").arg(fmt_amount(it.value(), 0), day(it.key()));
    if (items.isEmpty())
        return {};
    QString text = QStringLiteral("<b>Dated in past months:</b> ") + items.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (!filed.isEmpty()) {
        // Months were gathered from the bills and then the fees, so they are sorted before being
        // named.
        std::sort(filed.begin(), filed.end());
        QStringList months;
        for (const QString& m : std::as_const(filed))
            months << QDate::fromString(m + QStringLiteral("-01"), Qt::ISODate).toString(QStringLiteral("MMMM yyyy"));
        // One month stands alone; three read as "March 2024, April 2024 and May 2024".
        const QString named = months.size() == 1 ? months.first()
                                                 : months.mid(0, months.size() - 1).join(QStringLiteral(", "))
                                                       + QStringLiteral(" and ") + months.last();
        text += QStringLiteral(" The GST returns of %1 may already be filed without them.").arg(named);
    }
    if (demands)
        text += QStringLiteral(" A demand is in neither the books nor the GST returns until the member pays: its tax "
                               "invoice is dated that day.");
    return text;
}
