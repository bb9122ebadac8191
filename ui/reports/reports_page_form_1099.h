#pragma once
// Form 1099-NEC preparation (US edition): every contractor paid in the
// period, largest first, with the form, the total paid and whether it
// reaches the reporting threshold (the engine's, $600); the status line
// counts the reportable ones. Exports list the contractors in the engine's
// order, whatever order the table was sorted into.

#include "core/exporters/report_records.h"
#include "core/reports/reports_us_tax.h"
#include "ui/reports/tax_report_base.h"

#include <functional>
#include <memory>

class Form1099Page : public TaxReportPage {
    Q_OBJECT
public:
    using TaxReportPage::TaxReportPage;
    ~Form1099Page() override;

    QString title() const override { return QStringLiteral("1099 Contractors"); }
    QString subtitle() const override
    {
        return QStringLiteral("Payments to flagged contractors \u2014 Form 1099-NEC (\u2265 $600 reportable)");
    }

    const Form1099Report* data() const { return data_.get(); }
    // One row per contractor of the record shown, numbered in the engine's
    // order: number, name, form, fmt_amt of the total paid, "Yes" or "No".
    QList<TableRow> export_rows(const std::function<QVariant(double)>& fmt_amt) const;

protected:
    Shape shape() const override;
    // Opens on 1 January: the form covers a calendar year, whatever the
    // company's books year.
    void build_shell() override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<Form1099Report> data_;
};
