#pragma once
// Tax deducted at source over a period, by rate: the tax deducted and the
// number of vouchers that carried it; the total in the status line. No strip,
// and no row filter (a handful of rates).

#include "core/reports/reports_tds.h"
#include "ui/reports/tax_record_page.h"

class TDSReportPage : public TaxRecordPage<TdsReport> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

protected:
    Shape shape() const override;
    TdsReport compute(const QString& from, const QString& to) const override;
    void present(const TdsReport& d) override;
    Describe describe() const override;
};
