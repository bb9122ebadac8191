/*
 * Gathers the header, the figures and the pending-work rows of a society's dashboard from the
 * dues, billing and visitor services and from direct counts. Each read fails on its own: the
 * exception is caught and passed to log_failure, the figure keeps its initial value, and the
 * remaining reads go on. pending_actions takes the result of figures as an argument, so figures
 * has to run first; its owing_flats is reused there instead of being read again.
 */
#include "app/services/dashboards/society_dashboard.h"

#include "app/services/billing/auto_billing.h"
#include "app/services/register/flat_dues.h"
#include "app/services/facilities/visitors.h"
#include "core/platform/money.h"
#include "core/books/companies.h"

#include <QLoggingCategory>

#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(lcDashboard, "app.services.society_dashboard")

namespace {

constexpr const char* ISO = "yyyy-MM-dd";

} // namespace

SocietyDashboard::SocietyDashboard(const CompanySession& session)
    : session_(session), db_(session.db), company_id_(session.company_id)
{
}

// logged_ remembers each pair of figure and message, so a dashboard that is refreshed again and
// again reports the same failure once per object. The same figure failing with a different message
// is logged again.
void SocietyDashboard::log_failure(const QString& what, const QString& message) const
{
    const QString key = what + QLatin1Char('\n') + message;
    if (logged_.contains(key))
        return;
    logged_.insert(key);
    qCWarning(lcDashboard).noquote() << "dashboard figure" << what << "not read:" << message;
}

// An empty optional means the query threw, which differs from a count of 0. Callers assign just
// when there is a value, so a failed read does not pass for zero.
std::optional<QVariant> SocietyDashboard::scalar(const QString& what, const QString& sql,
                                                 const QVariantList& params) const
{
    try {
        return db_.execute(sql, params).scalar();
    } catch (const std::exception& e) {
        log_failure(what, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

DashboardHeader SocietyDashboard::header() const
{
    DashboardHeader h;
    std::optional<QString> name;
    try {
        name = companies::company_name(db_, company_id_);
    } catch (const std::exception& e) {
        log_failure(QStringLiteral("name"), QString::fromUtf8(e.what()));
    }
    // A failed read and an empty name both fall back to the generic word, so the header has a
    // title either way.
    h.name = name && !name->isEmpty() ? *name : QStringLiteral("Society");
    if (const auto n = scalar(QStringLiteral("flats"),
                              QStringLiteral("SELECT COUNT(*) FROM rwa_flats WHERE company_id = ? AND active = 1"),
                              {company_id_}))
        h.flats = n->toLongLong();
    if (const auto n = scalar(QStringLiteral("members"),
                              QStringLiteral("SELECT COUNT(*) FROM rwa_owners WHERE company_id = ? AND active = 1"),
                              {company_id_}))
        h.members = n->toLongLong();
    return h;
}

DashboardFigures SocietyDashboard::figures(const QDate& today) const
{
    DashboardFigures f;
    try {
        // The flats' dues the dues report lists, by the same threshold,
        // without reading every debtor's contact details for two figures.
        const DuesTotals dues = FlatDuesService(db_, company_id_).totals();
        // Both figures are set after totals() has returned, so a failure leaves the two untouched
        // together.
        f.overdue_total = dues.owed;
        f.owing_flats = dues.owing_flats;
    } catch (const std::exception& e) {
        log_failure(QStringLiteral("overdue"), QString::fromUtf8(e.what()));
    }

    const QDate first(today.year(), today.month(), 1);
    // One month on and one day back gives the last day for any month length: from 1 February to 1
    // March, then back to the 28th or 29th. The receipts are therefore asked for the whole month,
    // not just up to today.
    const QDate last = first.addMonths(1).addDays(-1);
    try {
        f.collected_month = FlatDuesService(db_, company_id_)
                                .maintenance_receipts(first.toString(QLatin1String(ISO)),
                                                      last.toString(QLatin1String(ISO)));
    } catch (const std::exception& e) {
        log_failure(QStringLiteral("collected"), QString::fromUtf8(e.what()));
    }

    if (const auto v = scalar(QStringLiteral("complaints"),
                              QStringLiteral("SELECT COUNT(*) FROM rwa_complaints WHERE company_id = ? "
                                             "AND status IN ('OPEN', 'IN_PROGRESS')"),
                              {company_id_}))
        f.open_complaints = v->toLongLong();

    try {
        // The visitor pass page's "Expected today" rule; a zone on the text
        // moves it a day at most, so only the days around today are read.
        qint64 expected = 0;
        // The SQL narrows the rows by the first ten characters of expected_at: for the 10th it
        // reads the 9th to the 11th. expected_day then decides which of those passes count for
        // today.
        for (const Row& r : db_.execute(QStringLiteral("SELECT expected_at FROM rwa_visitor_passes WHERE company_id = ? "
                                                       "AND substr(expected_at, 1, 10) BETWEEN ? AND ?"),
                                        {company_id_, today.addDays(-1).toString(QLatin1String(ISO)),
                                         today.addDays(1).toString(QLatin1String(ISO))})
                                   .rows())
            if (VisitorPassesService::expected_day(r.text(u"expected_at")) == today)
                ++expected;
        // Assigned after the loop, so a failure halfway through does not leave a partial count.
        f.visitors_today = expected;
    } catch (const std::exception& e) {
        log_failure(QStringLiteral("visitors"), QString::fromUtf8(e.what()));
    }
    return f;
}

QVector<PendingAction> SocietyDashboard::pending_actions(const QDate& today, const DashboardFigures& figures) const
{
    QVector<PendingAction> out;
    // The count starts unset. If the billing service throws, the row is still shown, without a
    // number and with its "warn" status.
    PendingAction due{QStringLiteral("Billing periods due"), std::nullopt, QStringLiteral("warn"),
                      QStringLiteral("Billing")};
    try {
        due.count = BillingRunService(session_).due_periods(today).size();
    } catch (const std::exception& e) {
        log_failure(due.label, QString::fromUtf8(e.what()));
    }
    out.append(due);
    out.append(PendingAction{QStringLiteral("Flats with dues"), figures.owing_flats, QStringLiteral("warn"),
                             QStringLiteral("RWA Reports")});
    // Covers the two rows added so far; the rows from the table below get their status in their
    // own loop. A row without a count keeps "warn", so an unread figure does not look settled.
    for (PendingAction& a : out)
        if (a.count && *a.count <= 0)
            a.status = QStringLiteral("good");
    struct Item {
        const char* label;
        const char* sql;
        const char* status;
        const char* target;
    };
    // Each sql must have exactly one placeholder, for the company id, because the loop below binds
    // just that. The target does more than name a destination: "Complaints" is also matched below
    // to raise the status, so the two texts have to change together.
    static const Item items[] = {
        {"Open complaints",
         "SELECT COUNT(*) FROM rwa_complaints WHERE company_id = ? AND status IN ('OPEN', 'IN_PROGRESS')", "warn",
         "Complaints"},
        {"Pending broadcasts",
         "SELECT COUNT(*) FROM rwa_broadcasts WHERE company_id = ? AND (sent_at IS NULL OR sent_at = '')", "warn",
         "Broadcasts"},
        {"Active polls", "SELECT COUNT(*) FROM rwa_polls WHERE company_id = ? AND status = 'OPEN'", "info", "Polls"},
        {"Profile change requests",
         "SELECT COUNT(*) FROM rwa_profile_change_requests WHERE company_id = ? AND status = 'PENDING'", "warn",
         "Approvals#profile"},
        // Held waivers and adjustments are decided on Billing › Dues › Waiver log.
        {"Waivers / adjustments awaiting approval",
         "SELECT COUNT(*) FROM rwa_invoice_adjustments WHERE company_id = ? AND status = 'PENDING_APPROVAL'", "warn",
         "Billing#waivers"},
    };
    for (const Item& it : items) {
        PendingAction a{QString::fromUtf8(it.label), std::nullopt, QString::fromLatin1(it.status),
                        QString::fromUtf8(it.target)};
        if (const auto v = scalar(a.label, QString::fromUtf8(it.sql), {company_id_}))
            a.count = v->toLongLong();
        // Zero turns any row "good", including the "info" one for polls. For complaints, 5 stays
        // at "warn" and 6 becomes "bad". A failed count keeps the status from the table.
        if (a.count && *a.count <= 0)
            a.status = QStringLiteral("good");
        else if (a.count && a.target == QLatin1String("Complaints") && *a.count > 5)
            a.status = QStringLiteral("bad");
        out.append(a);
    }
    return out;
}

