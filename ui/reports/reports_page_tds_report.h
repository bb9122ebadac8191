#pragma once
// Tax deducted at source over a period, by rate: the tax deducted and the
// number of vouchers that carried it; the total in the status line. No strip,
// and no row filter (a handful of rates).

#include "core/reports/reports_tds.h"
#include "ui/reports/tax_report_base.h"

#include <memory>

class TDSReportPage : public TaxReportPage {
    Q_OBJECT
public:
    using TaxReportPage::TaxReportPage;
    ~TDSReportPage() override;

    QString title() const override { return QStringLiteral("TDS Reports"); }
    QString subtitle() const override { return QStringLiteral("TDS deducted \u2014 26Q / 27Q summary"); }

    const TdsReport* data() const { return data_.get(); }

protected:
    Shape shape() const override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<TdsReport> data_;
};
