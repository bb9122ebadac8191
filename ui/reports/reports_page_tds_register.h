#pragma once
// The working register of tax deducted at source: per deductee and section
// the PAN, the nature of the section, the rate, the gross paid, the tax
// deducted and the vouchers; a strip with the number of rows, the gross paid
// and the total TDS. The table sorts and takes the row filter.

#include "core/reports/reports_tds.h"
#include "ui/reports/tax_record_page.h"

class TDSRegisterPage : public TaxRecordPage<TdsRegisterReport> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    // Strip figures, left to right.
    enum { PARTIES, GROSS, TDS };

protected:
    Shape shape() const override;
    TdsRegisterReport compute(const QString& from, const QString& to) const override;
    void present(const TdsRegisterReport& d) override;
    Describe describe() const override;
};
