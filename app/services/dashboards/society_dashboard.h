#pragma once
// The figures of the society home dashboard: the header counts, the four key
// figures and the actions waiting for the committee. Every figure is read
// afresh on each call; a figure whose read fails comes back empty (never 0),
// so the screen can show "—" instead of a wrong number. Each distinct failure
// is logged once per service object.

#include "core/books/company_session.h"
#include "core/platform/database.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

struct DashboardHeader {
    QString name; // "Society" when the company has no name
    std::optional<qint64> flats;   // active flats
    std::optional<qint64> members; // active persons of the register
};

struct DashboardFigures {
    // Flats owing more than 0.01 on either billing basis: the same flats and
    // total as the dues report.
    std::optional<double> overdue_total;
    std::optional<qint64> owing_flats;
    // Maintenance receipts (credited to flats) dated within the month.
    std::optional<double> collected_month;
    std::optional<qint64> open_complaints;
    std::optional<qint64> visitors_today;
};

// One item of the "ACTION REQUIRED" list. `count` is empty when its read
// failed; `status` is "good", "warn", "bad" or "info".
struct PendingAction {
    QString label;
    std::optional<qint64> count;
    QString status;
    QString target; // page label, optionally "#" and a sub-tab key
};

class SocietyDashboard {
public:
    explicit SocietyDashboard(const CompanySession& session);

    DashboardHeader header() const;
    // `today` is the local date; the month and "today" follow it.
    DashboardFigures figures(const QDate& today) const;
    // The items in their fixed order, zero counts included: billing periods
    // due by `today` (local), the flats owing in `figures`, then the
    // register's counts.
    QVector<PendingAction> pending_actions(const QDate& today, const DashboardFigures& figures) const;

private:
    std::optional<QVariant> scalar(const QString& what, const QString& sql, const QVariantList& params) const;
    void log_failure(const QString& what, const QString& message) const;

    CompanySession session_;
    Database db_;
    qint64 company_id_;
    mutable QSet<QString> logged_;
};

