#pragma once
// HSN summary of a period: outward supplies grouped by the HSN/SAC code of
// their sales ledger, with taxable value, the value of exempt supplies apart,
// the tax heads and their total; the strip counts the codes and gives the
// total taxable and exempt values and the tax.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_record_page.h"

class HSNSummaryPage : public TaxRecordPage<HsnSummaryReport> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    // Strip figures, left to right.
    enum { CODES, TAXABLE, EXEMPT, TAX };

protected:
    Shape shape() const override;
    HsnSummaryReport compute(const QString& from, const QString& to) const override;
    void present(const HsnSummaryReport& d) override;
    Describe describe() const override;
};
