/*
 * Declares the page that holds two tables, their total labels and the format combo, all filled
 * from one kept report. The widgets are made by build_shell() and extra_filters(), so both must
 * have run before load() writes to the tables and totals.
 */
#pragma once
// Balance sheet as on a date: assets and liabilities side by side, grouped
// under their account groups or as flat sortable lists, with both totals.

#include "core/reports/reports_engine.h"
#include "ui/reports/record_shown.h"
#include "ui/reports/report_base.h"

class QComboBox;

class BalanceSheetPage : public RecordShown<BalanceSheetReport, ReportBase> {
public:
    using RecordShown::RecordShown;

    QString title() const override { return QStringLiteral("Balance Sheet"); }
    QString subtitle() const override { return QStringLiteral("Assets and liabilities as of a date"); }
    bool as_of_page() const override { return true; }

    // This and the getters below give null until the widget has been made.
    record_table::RecordTable* assets_table() const { return ast_table_; }
    record_table::RecordTable* liabilities_table() const { return lib_table_; }
    QLabel* assets_total() const { return ast_total_; }
    QLabel* liabilities_total() const { return lib_total_; }
    QComboBox* format_combo() const { return fmt_combo_; }

protected:
    void build_shell() override;
    void extra_filters(QHBoxLayout* row) override;
    void load() override;
    Describe describe() const override;

private:
    void fill_both();
    // Replaces all the lines of one table, in the layout the combo asks for.
    void fill(record_table::RecordTable* table, const QVector<BalanceSheetLine>& rows, const QString& colour,
              const QString& natural_side);

    record_table::RecordTable* ast_table_ = nullptr;
    record_table::RecordTable* lib_table_ = nullptr;
    QLabel* ast_total_ = nullptr;
    QLabel* lib_total_ = nullptr;
    // Its current data, "grouped" or "flat", is the only record of the chosen layout.
    QComboBox* fmt_combo_ = nullptr;
};
