#pragma once
// GSTR-1 working of a period: every sales invoice and credit note of taxable
// supplies with the number the customer holds, its party, GSTIN, place of
// supply, B2B/B2C category, taxable value and tax; the strip shows the B2B,
// B2C and total taxable values, the total tax and the exempt supplies of
// table 8.

#include "core/reports/reports_gst.h"
#include "ui/reports/tax_record_page.h"

#include <memory>

class WorkProgress;

class GSTR1Page : public TaxRecordPage<Gstr1Report> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;
    ~GSTR1Page() override;

    // Strip figures, left to right.
    enum { B2B, B2C, TAXABLE, TAX, EXEMPT };
    // Columns of the document table.
    enum { INVOICE, DATE, PARTY, GSTIN, POS, CAT, TAXABLE_COL, CGST, SGST, IGST };

    // Every invoice of the shown register is being read on the worker (for
    // a sort or a filter that asked for them, or a refresh of a sorted or
    // filtered table).
    bool reading() const;
    // Shown while a sort, a filter or such a refresh waits for that read.
    WorkProgress* reading_progress() const { return reading_; }

    void refresh() override;

protected:
    Shape shape() const override;
    void build_shell() override;
    Gstr1Report compute(const QString& from, const QString& to) const override;
    void present(const Gstr1Report& d) override;
    Describe describe() const override;
    // The period's register, its invoices read a window at a time as the
    // table shows them; a sort or a filter asked for then waits for every
    // invoice, read on the worker, and the record kept then holds them
    // (before, its figures alone). A sorted or filtered table is refreshed
    // on the worker, the register shown staying until the new one is in.
    // An export of a register shown in windows reads it whole on the worker.
    void load() override;
    ExportWrite export_write() const override;
    // The print-out of many invoices made on the worker.
    std::function<print_pages::Document()> print_out_on_worker() const override;
    // A text typed while the invoices are read filters once they are in;
    // one set by the program filters at once.
    void on_search_changed(const QString& text) override;

private:
    struct Whole;
    void present_figures(const Gstr1Report& d);
    // Reads every invoice of `whole` (and its register first, when it has
    // none) on the worker: the read a sort or a filter waits for.
    void read_whole(const std::shared_ptr<Whole>& whole);
    // Every invoice read: the table shows them from memory from now on.
    void take_whole(const Whole& whole);
    // The read of every invoice given up, if one runs.
    void drop_whole();
    // Starts reading every invoice, if not yet, and says that a sort or a
    // filter waits for them ("sort", "filter").
    void wait_for_invoices(const QString& to_do);

    WorkProgress* reading_ = nullptr;
    // The table holds every invoice of its register (not windows of them).
    bool table_whole_ = false;
    // The filter box's text was changed by a key.
    bool typed_ = false;
    // The read of every invoice of the shown (or the coming) register.
    std::shared_ptr<Whole> whole_;
};
