#pragma once
// HSN summary of a period: outward supplies grouped by the HSN/SAC code of
// their sales ledger, with taxable value, the tax heads and their total;
// the strip counts the codes and gives the total taxable value and tax.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_report_base.h"

#include <memory>

class HSNSummaryPage : public TaxReportPage {
    Q_OBJECT
public:
    using TaxReportPage::TaxReportPage;
    ~HSNSummaryPage() override;

    QString title() const override { return QStringLiteral("HSN Summary"); }
    QString subtitle() const override
    {
        return QStringLiteral("Outward supplies by HSN/SAC \u2014 the GSTR-1 HSN table");
    }

    // Strip figures, left to right.
    enum { CODES, TAXABLE, TAX };
    const HsnSummaryReport* data() const { return data_.get(); }

protected:
    Shape shape() const override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<HsnSummaryReport> data_;
};
