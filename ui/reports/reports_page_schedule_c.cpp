#include "ui/reports/reports_page_schedule_c.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/reports/schedule_c.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <type_traits>

namespace {

const QString SCHEDULE_C_TITLE = QStringLiteral("Schedule C");
const QString SCHEDULE_C_UNCATEGORISED = QStringLiteral("Uncategorised expenses");
const QString SCHEDULE_C_NO_LINE = QStringLiteral("\u2014");

QStringList schedule_c_headers() { return {QStringLiteral("Line"), QStringLiteral("Category"), QStringLiteral("Amount")}; }

} // namespace

ScheduleCPage::~ScheduleCPage() = default;

void ScheduleCPage::build_shell()
{
    TaxReportPage::build_shell();
    from_edit()->setDate(QDate(date_format::local_today().year(), 1, 1));
}

TaxReportPage::Shape ScheduleCPage::shape() const
{
    Shape s;
    s.headers = schedule_c_headers();
    s.stretch_cols = {1};
    // Rows stay in form order; the filter still reaches them.
    s.filtered = true;
    return s;
}

void ScheduleCPage::extra_filters(QHBoxLayout* row)
{
    row->addWidget(widgets::make_label(QStringLiteral("Mileage $/mi")));
    rate_ = new QDoubleSpinBox;
    rate_->setDecimals(3);
    rate_->setMaximum(5);
    rate_->setSingleStep(0.005);
    rate_->setValue(schedule_c::DEFAULT_MILEAGE_RATE);
    rate_->setFixedHeight(30);
    // 80 px, or what "0.000" with the arrows needs in the app's style.
    rate_->ensurePolished();
    rate_->setFixedWidth(std::max(80, rate_->sizeHint().width()));
    row->addWidget(rate_);
}

void ScheduleCPage::load()
{
    const auto [from, to] = period();
    // Computed before anything changes: a failure leaves the page as it was.
    auto d = std::make_unique<ScheduleCReport>(UsTaxReports(rpt()).schedule_c(from, to, rate_->value()));
    data_ = std::move(d);
    const ScheduleCReport& r = *data_;
    const int n_lines = int(r.lines.size());
    struct Shown {
        QString line;
        QString label;
        double amount;
    };
    QVector<Shown> shown;
    for (int i = 0; i < n_lines; ++i)
        shown.append({r.lines[i].line, r.lines[i].label, r.lines[i].amount});
    if (r.uncategorised != 0.0)
        shown.append({SCHEDULE_C_NO_LINE, SCHEDULE_C_UNCATEGORISED, r.uncategorised});
    show_rows(record_table::RowsOf<Shown>(std::move(shown))
                  .text([](const Shown& s) { return s.line; })
                  .text([](const Shown& s) { return s.label; })
                  .money([](const Shown& s) { return s.amount; }));
    const QString net_colour = theme::at(r.net_profit >= 0 ? QStringLiteral("success") : QStringLiteral("danger"));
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
    show_record(r.from_date, r.to_date);
}

QList<TableRow> ScheduleCPage::export_rows(const std::function<QVariant(double)>& fmt_amt) const
{
    QList<TableRow> rows;
    if (!data_)
        return rows;
    const ScheduleCReport& r = *data_;
    for (const ScheduleCLine& l : r.lines)
        rows.append(TableRow{l.line, l.label, fmt_amt(l.amount)});
    if (r.uncategorised != 0.0)
        rows.append(TableRow{SCHEDULE_C_NO_LINE, SCHEDULE_C_UNCATEGORISED, fmt_amt(r.uncategorised)});
    rows.append(TableRow{QString(), QStringLiteral("Total expenses"), fmt_amt(r.total_expenses)});
    rows.append(TableRow{QString(), QStringLiteral("Gross receipts"), fmt_amt(r.gross_receipts)});
    rows.append(TableRow{QString(), QStringLiteral("Net profit / (loss)"), fmt_amt(r.net_profit)});
    return rows;
}

void ScheduleCPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const ScheduleCReport& d, const CompanyRecord& c) {
        const QString sub = SCHEDULE_C_TITLE + QStringLiteral(": ") + d.from_date + QStringLiteral(" to ") + d.to_date;
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ExcelExporter>)
            e.simple_table(SCHEDULE_C_TITLE, sub, schedule_c_headers(),
                           export_rows([](double v) { return QVariant(v); }), c, path, {8, 40, 16});
        else
            e.simple_table(SCHEDULE_C_TITLE, sub, schedule_c_headers(),
                           export_rows([](double v) { return QVariant(fmt_money(v)); }), c, path);
    });
}
