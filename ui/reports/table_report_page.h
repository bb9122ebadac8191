#pragma once
// A report page whose body is one report table, made from the page's
// headers when the page is built. GUI thread only.

#include "ui/reports/report_base.h"

#include <QList>
#include <QStringList>

class TableReportPage : public ReportBase {
public:
    using ReportBase::ReportBase;

    record_table::RecordTable* table() const { return table_; }

protected:
    // The table's headers and the columns that take the spare width.
    virtual QStringList headers() const = 0;
    virtual QList<int> stretch_cols() const { return {0}; }

    void build_shell() override;

private:
    record_table::RecordTable* table_ = nullptr;
};
