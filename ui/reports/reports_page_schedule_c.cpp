/*
 * Presents expenses by form line for a period, with a mileage rate the user can change beside the
 * dates. The base's load() calls compute(), which reads the rate box, and then present(), which
 * fills the table and the status line. Export works from the kept record instead, through
 * export_rows(), so it uses the rate that record was computed with, even if the box has changed
 * since. The headers and the text of the uncategorised row are shared by screen and export.
 */
#include "ui/reports/reports_page_schedule_c.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/schedule_c.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {

const QString SCHEDULE_C_UNCATEGORISED = QStringLiteral("Uncategorised expenses");
const QString SCHEDULE_C_NO_LINE = QStringLiteral("\u2014");

QStringList schedule_c_headers() { return {QStringLiteral("Line"), QStringLiteral("Category"), QStringLiteral("Amount")}; }

} // namespace

TaxReportPage::Shape ScheduleCPage::shape() const
{
    Shape s;
    s.title = QStringLiteral("Schedule C");
    s.subtitle = QStringLiteral("Form 1040 Schedule C \u2014 gross receipts and expenses by line (reporting aid)");
    s.headers = schedule_c_headers();
    // The base's build_shell() answers this by setting the From date to 1 January of the current
    // year.
    s.calendar_year = true;
    // Column 1 is Category, the one with long text.
    s.stretch_cols = {1};
    // Rows stay in form order; the filter still reaches them.
    s.filtered = true;
    return s;
}

// Creates rate_, which is null until then. compute() reads it without a check, so this must run
// before the first load.
void ScheduleCPage::extra_filters(QHBoxLayout* row)
{
    row->addWidget(widgets::make_label(QStringLiteral("Mileage $/mi")));
    rate_ = new QDoubleSpinBox;
    // Three decimals are set before the value, since the spin box rounds what it is given to its
    // decimals; with the default of two, the third digit of the rate would be lost.
    rate_->setDecimals(3);
    rate_->setMaximum(5);
    rate_->setSingleStep(0.005);
    rate_->setValue(schedule_c::DEFAULT_MILEAGE_RATE);
    rate_->setFixedHeight(30);
    // 80 px, or what "0.000" with the arrows needs in the app's style.
    rate_->ensurePolished();
    // A size hint of 96 gives a width of 96, while a hint of 64 is raised to 80.
    rate_->setFixedWidth(std::max(80, rate_->sizeHint().width()));
    row->addWidget(rate_);
}

ScheduleCReport ScheduleCPage::compute(const QString& from, const QString& to) const
{
    return UsTaxReports(rpt()).schedule_c(from, to, rate_->value());
}

void ScheduleCPage::present(const ScheduleCReport& d)
{
    const ScheduleCReport& r = d;
    const int n_lines = int(r.lines.size());
    struct Shown {
        QString line;
        QString label;
        double amount;
    };
    QVector<Shown> shown;
    for (int i = 0; i < n_lines; ++i)
        shown.append({r.lines[i].line, r.lines[i].label, r.lines[i].amount});
    // The extra row comes last and carries a dash in place of a line number. export_rows() uses
    // the same test, so table and export have this row together or not at all.
    if (r.uncategorised != 0.0)
        shown.append({SCHEDULE_C_NO_LINE, SCHEDULE_C_UNCATEGORISED, r.uncategorised});
    show_rows(record_table::RowsOf<Shown>(std::move(shown))
                  .text([](const Shown& s) { return s.line; })
                  .text([](const Shown& s) { return s.label; })
                  .money([](const Shown& s) { return s.amount; }));
    const QString net_colour = theme::at(r.net_profit >= 0 ? QStringLiteral("success") : QStringLiteral("danger"));
    // The text is read as HTML, so each formatted amount is escaped; a currency symbol or
    // separator can then not be taken for markup.
    const QString text =
        QStringLiteral("Gross receipts ") + fmt_money(r.gross_receipts).toHtmlEscaped() +
        QStringLiteral("  |  Total expenses ") + fmt_money(r.total_expenses).toHtmlEscaped() +
        QStringLiteral("  |  <span style='color:") + net_colour + QStringLiteral(";font-weight:bold'>Net profit ") +
        fmt_money(r.net_profit).toHtmlEscaped() + QStringLiteral("</span>  |  Mileage ") +
        QString::number(r.mileage.miles, 'f', 0) + QStringLiteral(" mi \u00D7 $") +
        QString::number(r.mileage.rate, 'f', 3) + QStringLiteral(" = ") + fmt_money(r.mileage.amount).toHtmlEscaped();
    // Rich text keeps the runs of blanks around the bars as they are.
    status()->setTextFormat(Qt::RichText);
    status()->setText(QStringLiteral("<span style='white-space:pre'>") + text + QStringLiteral("</span>"));
}

// export_table() calls this twice, once with a formatter that keeps numbers and once with one that
// makes money text. The rows and their order must not depend on fmt_amt, or the Excel and PDF
// forms would differ.
QList<TableRow> ScheduleCPage::export_rows(const std::function<QVariant(double)>& fmt_amt) const
{
    QList<TableRow> rows;
    if (!data())
        return rows;
    const ScheduleCReport& r = *data();
    for (const ScheduleCLine& l : r.lines)
        rows.append(TableRow{l.line, l.label, fmt_amt(l.amount)});
    if (r.uncategorised != 0.0)
        rows.append(TableRow{SCHEDULE_C_NO_LINE, SCHEDULE_C_UNCATEGORISED, fmt_amt(r.uncategorised)});
    // The closing rows have an empty first cell, as they belong to no form line. On screen these
    // three figures are in the status line, not in the table.
    rows.append(TableRow{QString(), QStringLiteral("Total expenses"), fmt_amt(r.total_expenses)});
    rows.append(TableRow{QString(), QStringLiteral("Gross receipts"), fmt_amt(r.gross_receipts)});
    rows.append(TableRow{QString(), QStringLiteral("Net profit / (loss)"), fmt_amt(r.net_profit)});
    return rows;
}

ReportBase::ExportWrite ScheduleCPage::export_write() const
{
    // One width for each of the three headers, used for the Excel columns. With no record kept,
    // export_table() calls nothing_to_export() before it asks for rows.
    return export_table(schedule_c_headers(), {8, 40, 16},
                        [this](const auto& fmt_amt) { return export_rows(fmt_amt); });
}
