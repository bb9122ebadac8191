#pragma once
// GSTR-3B working of a period: outward tax (3.1), eligible input tax credit
// (4) and the net payable, per tax head with their totals; the strip adds
// the outward taxable value.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_report_base.h"

#include <memory>

class GSTR3BPage : public TaxReportPage {
    Q_OBJECT
public:
    using TaxReportPage::TaxReportPage;
    ~GSTR3BPage() override;

    QString title() const override { return QStringLiteral("GSTR-3B"); }
    QString subtitle() const override
    {
        return QStringLiteral("Summary return working \u2014 outward tax vs eligible ITC, net payable");
    }

    // Strip figures, left to right.
    enum { TAXABLE, OUTPUT, ITC, NET };
    const Gstr3bReport* data() const { return data_.get(); }

protected:
    Shape shape() const override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<Gstr3bReport> data_;
};
