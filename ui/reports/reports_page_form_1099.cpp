#include "ui/reports/reports_page_form_1099.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"


#include <type_traits>

namespace {

const QString FORM_1099_TITLE = QStringLiteral("1099 Contractors");

QStringList form_1099_headers()
{
    return {QStringLiteral("#"), QStringLiteral("Contractor"), QStringLiteral("Form"), QStringLiteral("Total Paid"),
            QStringLiteral("Reportable")};
}

} // namespace

Form1099Page::~Form1099Page() = default;

void Form1099Page::build_shell()
{
    TaxReportPage::build_shell();
    from_edit()->setDate(QDate(date_format::local_today().year(), 1, 1));
}

TaxReportPage::Shape Form1099Page::shape() const
{
    Shape s;
    s.headers = form_1099_headers();
    s.stretch_cols = {1};
    s.sortable = true;
    s.filtered = true;
    return s;
}

void Form1099Page::load()
{
    const auto [from, to] = period();
    // The engine's own threshold; computed before anything changes.
    auto d = std::make_unique<Form1099Report>(UsTaxReports(rpt()).form_1099(from, to));
    data_ = std::move(d);
    const QVector<Form1099Contractor>& people = data_->contractors;
    const QString yes_colour = theme::at(QStringLiteral("success"));
    const QString no_colour = theme::at(QStringLiteral("text_secondary"));
    using record_table::Look;
    using C = Form1099Contractor;
    show_rows(record_table::RowsOf<C>(people)
                  .ordinal()
                  .text([](const C& c) { return c.name; })
                  .text([](const C& c) { return c.form_type; })
                  .money([](const C& c) { return c.total_paid; })
                  .text([](const C& c) { return c.reportable ? QStringLiteral("\u2713 Yes") : QStringLiteral("\u2014"); },
                        [yes_colour, no_colour](const C& c) { return Look{c.reportable ? yes_colour : no_colour}; }));
    status()->setText(period_status(from, to) + QStringLiteral("  |  ") + QString::number(data_->reportable_count) +
                      QStringLiteral(" reportable (\u2265 $") + QString::number(data_->threshold, 'f', 0) +
                      QStringLiteral(")  |  Total paid: ") + fmt_money(data_->total_paid));
    show_record(data_->from_date, data_->to_date);
}

QList<TableRow> Form1099Page::export_rows(const std::function<QVariant(double)>& fmt_amt) const
{
    QList<TableRow> rows;
    if (!data_)
        return rows;
    for (qsizetype i = 0; i < data_->contractors.size(); ++i) {
        const Form1099Contractor& c = data_->contractors[i];
        rows.append(TableRow{QVariant(qint64(i + 1)), c.name, c.form_type, fmt_amt(c.total_paid),
                             c.reportable ? QStringLiteral("Yes") : QStringLiteral("No")});
    }
    return rows;
}

void Form1099Page::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const Form1099Report& d, const CompanyRecord& c) {
        const QString sub = FORM_1099_TITLE + QStringLiteral(": ") + d.from_date + QStringLiteral(" to ") + d.to_date;
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ExcelExporter>)
            e.simple_table(FORM_1099_TITLE, sub, form_1099_headers(), export_rows([](double v) { return QVariant(v); }),
                           c, path, {5, 32, 12, 16, 12});
        else
            e.simple_table(FORM_1099_TITLE, sub, form_1099_headers(),
                           export_rows([](double v) { return QVariant(fmt_money(v)); }), c, path);
    });
}
