/*
 * Shows the payments to contractors for a period as a sortable, filterable table and exports the
 * same record. compute() has the tax engine build the report, present() turns it into rows and a
 * status line, and the export reads the kept record through data(). Screen and export share one
 * header list, so a column added there needs a cell in present(), a cell in export_rows() and a
 * width in export_write().
 */
#include "ui/reports/reports_page_form_1099.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

namespace {


QStringList form_1099_headers()
{
    return {QStringLiteral("#"), QStringLiteral("Contractor"), QStringLiteral("Form"), QStringLiteral("Total Paid"),
            QStringLiteral("Reportable")};
}

} // namespace

TaxReportPage::Shape Form1099Page::shape() const
{
    Shape s;
    s.title = QStringLiteral("1099 Contractors");
    s.subtitle = QStringLiteral("Payments to flagged contractors \u2014 Form 1099-NEC (\u2265 $600 reportable)");
    s.headers = form_1099_headers();
    s.calendar_year = true;
    s.stretch_cols = {1};
    s.sortable = true;
    s.filtered = true;
    return s;
}

Form1099Report Form1099Page::compute(const QString& from, const QString& to) const
{
    return UsTaxReports(rpt()).form_1099(from, to);
}

void Form1099Page::present(const Form1099Report& d)
{
    const QVector<Form1099Contractor>& people = d.contractors;
    // Both colours are captured by value below, so the look function does not depend on the locals
    // of this call.
    const QString yes_colour = theme::at(QStringLiteral("success"));
    const QString no_colour = theme::at(QStringLiteral("text_secondary"));
    using record_table::Look;
    using C = Form1099Contractor;
    show_rows(
        record_table::RowsOf<C>(people)
            .ordinal()
            .text([](const C& c) { return c.name; })
            .text([](const C& c) { return c.form_type; })
            .money([](const C& c) { return c.total_paid; })
            .text([](const C& c) { return c.reportable ? QStringLiteral("\u2713 Yes") : QStringLiteral("\u2014"); },
                  [yes_colour, no_colour](const C& c) { return Look{c.reportable ? yes_colour : no_colour}; }));
    // The threshold is the record's own, printed without decimals (600.0 gives "600"), while the
    // amount in the subtitle is fixed text.
    show_period_status(d, QString::number(d.reportable_count) + QStringLiteral(" reportable (\u2265 $") +
                              QString::number(d.threshold, 'f', 0) + QStringLiteral(")  |  Total paid: ") +
                              fmt_money(d.total_paid));
}

QList<TableRow> Form1099Page::export_rows(const std::function<QVariant(double)>& fmt_amt) const
{
    QList<TableRow> rows;
    // With no record kept, the export gets an empty list instead of reading through a null
    // pointer.
    if (!data())
        return rows;
    for (qsizetype i = 0; i < data()->contractors.size(); ++i) {
        const Form1099Contractor& c = data()->contractors[i];
        rows.append(TableRow{QVariant(qint64(i + 1)), c.name, c.form_type, fmt_amt(c.total_paid),
                             c.reportable ? QStringLiteral("Yes") : QStringLiteral("No")});
    }
    return rows;
}

ReportBase::ExportWrite Form1099Page::export_write() const
{
    // One width per header, in the same order, so 32 belongs to Contractor. The row maker captures
    // the page and not a copy of the record: it must run while the page exists, and it exports the
    // record kept at that moment.
    return export_table(form_1099_headers(), {5, 32, 12, 16, 12},
                        [this](const auto& fmt_amt) { return export_rows(fmt_amt); });
}
