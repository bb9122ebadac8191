#pragma once
// GSTR-1 working of a period: every sales invoice and credit note with its
// party, GSTIN, place of supply, B2B/B2C category, taxable value and tax;
// the strip shows the B2B, B2C and total taxable values and the total tax.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_report_base.h"

#include <memory>

class GSTR1Page : public TaxReportPage {
    Q_OBJECT
public:
    using TaxReportPage::TaxReportPage;
    ~GSTR1Page() override;

    QString title() const override { return QStringLiteral("GSTR-1"); }
    QString subtitle() const override { return QStringLiteral("Outward supplies \u2014 invoice-wise, B2B / B2C"); }

    // Strip figures, left to right.
    enum { B2B, B2C, TAXABLE, TAX };
    // Columns of the document table.
    enum { INVOICE, DATE, PARTY, GSTIN, POS, CAT, TAXABLE_COL, CGST, SGST, IGST };
    const Gstr1Report* data() const { return data_.get(); }

protected:
    Shape shape() const override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    std::unique_ptr<Gstr1Report> data_;
};
