#pragma once
// Schedule C (Form 1040) reporting aid of the US edition: the period's
// expenses by Schedule C line in form order, a row for expenses tagged to no
// line, and in the status line gross receipts, total expenses, net profit and
// the standard-mileage figure. The mileage rate beside the dates is the
// dollars per logged business mile; it starts at the engine's standard rate
// and keeps what the user sets while the window lives. Computes no tax and
// posts nothing.

#include "core/reports/report_export.h"
#include "core/reports/reports_us_tax.h"
#include "ui/reports/tax_record_page.h"

#include <functional>

class QDoubleSpinBox;

class ScheduleCPage : public TaxRecordPage<ScheduleCReport> {
    Q_OBJECT
public:
    using TaxRecordPage::TaxRecordPage;

    QDoubleSpinBox* rate_edit() const { return rate_; }
    // The record shown as export rows: its lines, the uncategorised total
    // when not zero, then total expenses, gross receipts and net profit,
    // each amount through fmt_amt.
    QList<TableRow> export_rows(const std::function<QVariant(double)>& fmt_amt) const;

protected:
    Shape shape() const override;
    void extra_filters(QHBoxLayout* row) override;
    ScheduleCReport compute(const QString& from, const QString& to) const override;
    void present(const ScheduleCReport& d) override;
    ExportWrite export_write() const override;

private:
    QDoubleSpinBox* rate_ = nullptr;
};
