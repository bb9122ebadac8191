#pragma once
// Profit and loss of a period: income and expense ledgers side by side with
// their totals, and the net profit or loss below.

#include "core/reports/reports_engine.h"
#include "ui/reports/record_shown.h"
#include "ui/reports/report_base.h"

#include <optional>

class ProfitLossPage : public RecordShown<ProfitAndLossReport, ReportBase> {
public:
    using RecordShown::RecordShown;

    QString title() const override { return QStringLiteral("Profit & Loss"); }
    QString subtitle() const override { return QStringLiteral("Income and expenses for the selected period"); }

    // The page's widgets, made by build_shell().
    struct Parts {
        record_table::RecordTable* income_table = nullptr;
        record_table::RecordTable* expense_table = nullptr;
        QLabel* income_total = nullptr;
        QLabel* expense_total = nullptr;
        QLabel* net_label = nullptr;
        QLabel* net_caption = nullptr;
    };
    const Parts& parts() const { return ui_; }

protected:
    void build_shell() override;
    void load() override;
    Describe describe() const override;

private:
    static void fill_table(record_table::RecordTable* table, const QVector<ProfitAndLossLine>& rows);

    Parts ui_;
};
