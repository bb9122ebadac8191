#pragma once
// GST returns overview of a period: output tax, input tax credit and their
// difference per tax type and rate, and a strip with the totals, the net
// GST payable, the sales and purchase base values and the exempt sales.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_record_page.h"

class GSTSummaryPage : public TaxRecordPage<GstSummaryReport> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    // Strip figures, left to right.
    enum { OUTPUT, INPUT, NET, SALES, EXEMPT, PURCHASE };

protected:
    Shape shape() const override;
    GstSummaryReport compute(const QString& from, const QString& to) const override;
    void present(const GstSummaryReport& d) override;
    Describe describe() const override;
};
