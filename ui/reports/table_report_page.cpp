/*
 * Adds one table, made from the subclass's headers() and stretch_cols(), to the base page.
 */
#include "ui/reports/table_report_page.h"

#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QVBoxLayout>

void TableReportPage::build_shell()
{
    ReportBase::build_shell();
    table_ = table_utils::make_report_view(headers(), stretch_cols());
    body()->addWidget(table_, 1);
}
