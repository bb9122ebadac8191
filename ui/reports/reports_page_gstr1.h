#pragma once
// GSTR-1 working of a period: every sales invoice and credit note of taxable
// supplies with the number the customer holds, its party, GSTIN, place of
// supply, B2B/B2C category, taxable value and tax; the strip shows the B2B,
// B2C and total taxable values, the total tax and the exempt supplies of
// table 8.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_record_page.h"

class GSTR1Page : public TaxRecordPage<Gstr1Report> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    // Strip figures, left to right.
    enum { B2B, B2C, TAXABLE, TAX, EXEMPT };
    // Columns of the document table.
    enum { INVOICE, DATE, PARTY, GSTIN, POS, CAT, TAXABLE_COL, CGST, SGST, IGST };

protected:
    Shape shape() const override;
    Gstr1Report compute(const QString& from, const QString& to) const override;
    void present(const Gstr1Report& d) override;
    Describe describe() const override;
    // The period's register, its invoices read a window at a time as the
    // table shows them; a sorted or filtered table has them all read at
    // once, and the record kept then holds them (otherwise its figures
    // alone). An export reads the whole register on the worker.
    void load() override;
    ExportWrite export_write() const override;

private:
    void present_figures(const Gstr1Report& d);
};
