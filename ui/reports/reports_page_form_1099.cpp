#include "ui/reports/reports_page_form_1099.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"

#include <QTableWidget>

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
    fill_rows(int(people.size()), [&](int i) {
        const Form1099Contractor& c = people[i];
        table()->setItem(i, 0, tax_cells::count(i + 1));
        table()->setItem(i, 1, tax_cells::text(c.name));
        table()->setItem(i, 2, tax_cells::text(c.form_type));
        table()->setItem(i, 3, tax_cells::money(c.total_paid));
        table()->setItem(i, 4,
                         c.reportable ? table_utils::report_item(QStringLiteral("\u2713 Yes"), false, yes_colour)
                                      : table_utils::report_item(QStringLiteral("\u2014"), false, no_colour));
    });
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
