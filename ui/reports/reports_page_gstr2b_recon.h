#pragma once
// GSTR-2B reconciliation: a GSTR-2B file downloaded from the GST portal
// (.xlsx, .xls or .csv), loaded here, against the purchase books of the
// period. Every invoice is listed as matched, mismatched, only in the books
// or only in the 2B; the strip shows the counts, the ITC matched and the
// ITC at risk. The file is only read; its rows live as long as the page.
//
// A file that cannot be read, or that holds no invoice rows, leaves the
// rows loaded before (and their file name) in place. Without rows, Refresh
// shows an empty table, a strip of "—" and no record, so nothing can be
// exported or printed.

#include "core/reports/gst_import.h"
#include "core/reports/reports_gstr2b.h"
#include "ui/reports/tax_record_page.h"

class GSTR2BReconPage : public TaxRecordPage<Gstr2bReconciliation> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    // Strip figures, left to right.
    enum { MATCHED, MISMATCH, RISK, ONLY_2B, ITC };
    // Columns of the table.
    enum { STATUS, GSTIN, INVOICE, PARTY, BOOK_TAXABLE, B2B_TAXABLE, BOOK_TAX, B2B_TAX, DIFF };
    static constexpr const char* NOT_LOADED = "Load a GSTR-2B file (downloaded from the GST portal) to reconcile.";

    // The load button's action: asks for a file, reads it and, when it holds
    // rows, reconciles them.
    void load_2b();

    QPushButton* load_button() const { return load_btn_; }
    const QVector<Gstr2bRow>& portal_rows() const { return portal_rows_; }
    const QString& loaded_name() const { return loaded_name_; }

protected:
    Shape shape() const override;
    void extra_filters(QHBoxLayout* row) override;
    // No rows loaded: an empty table and no record.
    void load() override;
    Gstr2bReconciliation compute(const QString& from, const QString& to) const override;
    void present(const Gstr2bReconciliation& d) override;
    Describe describe() const override;

private:
    QPushButton* load_btn_ = nullptr;
    QVector<Gstr2bRow> portal_rows_;
    QString loaded_name_;
};
