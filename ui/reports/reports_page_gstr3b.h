#pragma once
// GSTR-3B working of a period: outward tax (3.1), input tax credit (4: the
// credit available, the part reversed for exempt supplies under rule 42 and
// the net eligible credit) and the net payable, per tax head with their
// totals; the strip shows the net eligible credit and adds
// the outward taxable value and that of nil-rated and exempt supplies
// (3.1(c)).

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_record_page.h"

class GSTR3BPage : public TaxRecordPage<Gstr3bReport> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    // Strip figures, left to right.
    enum { TAXABLE, EXEMPT, OUTPUT, ITC, NET };

protected:
    Shape shape() const override;
    Gstr3bReport compute(const QString& from, const QString& to) const override;
    void present(const Gstr3bReport& d) override;
    Describe describe() const override;
};
