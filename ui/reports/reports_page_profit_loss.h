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

    record_table::RecordTable* income_table() const { return inc_table_; }
    record_table::RecordTable* expense_table() const { return exp_table_; }
    QLabel* income_total() const { return inc_total_; }
    QLabel* expense_total() const { return exp_total_; }
    QLabel* net_label() const { return net_lbl_; }
    QLabel* net_caption() const { return net_caption_; }

protected:
    void build_shell() override;
    void load() override;
    Writers writers() const override;

private:
    static void fill_table(record_table::RecordTable* table, const QVector<ProfitAndLossLine>& rows);

    record_table::RecordTable* inc_table_ = nullptr;
    record_table::RecordTable* exp_table_ = nullptr;
    QLabel* inc_total_ = nullptr;
    QLabel* exp_total_ = nullptr;
    QLabel* net_lbl_ = nullptr;
    QLabel* net_caption_ = nullptr;
};
