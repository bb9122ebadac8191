#pragma once
// GST returns overview of a period: output tax, input tax credit and their
// difference per tax type and rate, and a strip with the totals, the net
// GST payable and the sales and purchase base values.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_report_base.h"

#include <memory>

class GSTSummaryPage : public TaxReportPage {
    Q_OBJECT
public:
    using TaxReportPage::TaxReportPage;
    ~GSTSummaryPage() override;

    QString title() const override { return QStringLiteral("GST Returns"); }
    QString subtitle() const override
    {
        return QStringLiteral("GSTR-1 / GSTR-3B summary \u2014 output tax, ITC, and net payable");
    }

    // Strip figures, left to right.
    enum { OUTPUT, INPUT, NET, SALES, PURCHASE };
    const GstSummaryReport* data() const { return data_.get(); }

protected:
    Shape shape() const override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<GstSummaryReport> data_;
};
