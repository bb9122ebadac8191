#pragma once
// Form 1099-NEC preparation (US edition): every contractor paid in the
// period, largest first, with the form, the total paid and whether it
// reaches the reporting threshold (the engine's, $600); the status line
// counts the reportable ones. Exports list the contractors in the engine's
// order, whatever order the table was sorted into.

#include "core/reports/report_export.h"
#include "core/reports/reports_us_tax.h"
#include "ui/reports/tax_record_page.h"

#include <functional>

class Form1099Page : public TaxRecordPage<Form1099Report> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    // One row per contractor of the record shown, numbered in the engine's
    // order: number, name, form, fmt_amt of the total paid, "Yes" or "No".
    QList<TableRow> export_rows(const std::function<QVariant(double)>& fmt_amt) const;

protected:
    Shape shape() const override;
    Form1099Report compute(const QString& from, const QString& to) const override;
    void present(const Form1099Report& d) override;
    ExportWrite export_write() const override;
};
