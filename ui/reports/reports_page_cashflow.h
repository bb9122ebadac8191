#pragma once
// Cash-flow planning: the big open receivables and payables as on a date,
// each with a half-month period in which the money is expected, and the
// projected cash position per period. A choice is saved at once and the
// projection follows it; the small items are spread evenly by the engine.

#include "core/platform/actor.h"
#include "core/reports/reports_cashflow.h"
#include "ui/reports/report_base.h"

#include <QVector>

#include <memory>
#include <optional>

namespace record_table {
class RecordTable;
}


class CashFlowPlanningPage : public ReportBase {
public:
    static constexpr int HORIZON = 4;

    // The choices are saved for the session's actor.
    explicit CashFlowPlanningPage(const CompanySession& session, QWidget* parent = nullptr)
        : ReportBase(session, parent), session_(session)
    {
    }

    QString title() const override { return QStringLiteral("Cash-Flow Planning"); }
    QString subtitle() const override
    {
        return QStringLiteral("Tick when you expect each big receipt/payment \u2014 see your projected cash");
    }
    bool as_of_page() const override { return true; }

    // Another user to save the choices for (their permission is checked).
    void set_actor(const Actor& actor) { session_ = session_.acting_for(actor); }

    record_table::RecordTable* worksheet() const { return ws_; }
    record_table::RecordTable* forecast_table() const { return fc_; }
    QLabel* tail_label() const { return tail_lbl_; }
    // The as-on date of the last refresh; the choices and the projection use it.
    const QString& refreshed_as_of() const { return refreshed_as_of_; }

protected:
    void build_shell() override;
    void load() override;
    ExportWrite export_write() const override;

private:
    static QLabel* mini(const QString& text);
    class PeriodDelegate;
    // Saves the period chosen for the worksheet row (empty: not scheduled)
    // and projects again; false, with the sentence shown, when refused.
    bool assign(int row, const QString& period_start, const QString& label);
    // The period stored for a worksheet row as shown; empty when none.
    QString stored_period(int row) const;
    void render_forecast(const QString& as_of);

    // One worksheet line: a big item, its direction ("IN" or "OUT") and the
    // period start saved for it.
    struct WorksheetLine {
        CashflowOpenItem item;
        QString kind;
        QString stored;
    };
    record_table::RecordTable* ws_ = nullptr;
    std::shared_ptr<QVector<WorksheetLine>> ws_lines_;
    QLabel* tail_lbl_ = nullptr;
    record_table::RecordTable* fc_ = nullptr;
    QVector<CashflowPeriod> periods_;
    QString refreshed_as_of_;
    // The open items of the last refresh, which the worksheet shows.
    std::unique_ptr<CashflowOpenItems> items_;
    // The books, acting for the user the choices are saved for.
    CompanySession session_;
    std::unique_ptr<CashflowForecastReport> data_;
};
