#pragma once
// The working register of tax deducted at source: per deductee and section
// the PAN, the nature of the section, the rate, the gross paid, the tax
// deducted and the vouchers; a strip with the number of rows, the gross paid
// and the total TDS. The table sorts and takes the row filter.

#include "core/reports/reports_tds.h"
#include "ui/reports/tax_report_base.h"

#include <memory>

class TDSRegisterPage : public TaxReportPage {
    Q_OBJECT
public:
    using TaxReportPage::TaxReportPage;
    ~TDSRegisterPage() override;

    QString title() const override { return QStringLiteral("TDS Register"); }
    QString subtitle() const override
    {
        return QStringLiteral("TDS deducted by deductee & section \u2014 the 26Q working set");
    }

    // Strip figures, left to right.
    enum { PARTIES, GROSS, TDS };
    const TdsRegisterReport* data() const { return data_.get(); }

protected:
    Shape shape() const override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<TdsRegisterReport> data_;
};
