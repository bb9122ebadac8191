#pragma once
// The one confirmation before a scheduled billing run, the launch catch-up or
// a late-fee assessment: the periods to bill with their flat counts and
// totals, the late fees to charge (how many, and what they come to), the
// documents it would date in past months, and "Generate & post" or "Not now".
// The dialog writes nothing.

#include "app/services/dues/dues_service.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>
#include <QVector>

namespace record_table {
class RecordTable;
}

class CatchUpConfirmDialog : public QDialog {
    Q_OBJECT
public:
    // `basis` is the schedule's billing basis ("ACCRUAL" or "PROFORMA"); it
    // decides what the heading says a confirmation will do.
    CatchUpConfirmDialog(const QVector<BillingPreview>& previews, const QVector<LateFeeAssessment>& fee_previews,
                         const QString& basis, QWidget* parent = nullptr);

    QLabel* heading() const { return heading_; }
    // The documents it would date in past months (none: null).
    QLabel* past_months_note() const { return past_note_; }
    record_table::RecordTable* billing_table() const { return billing_table_; }
    record_table::RecordTable* fee_table() const { return fee_table_; }
    QLabel* totals_label() const { return totals_; }
    // Flats billed by area that lack it, and the tick that accepts the
    // default amount for them (none when every flat has its area).
    QLabel* area_note() const { return area_note_; }
    QCheckBox* fallback_box() const { return fallback_; }
    bool area_fallback_confirmed() const;

    // What confirming does: bill the periods (on the basis) and post
    // `fees` late fees of `fee_total` in all.
    static QString heading_text(bool billing, const QString& basis, int fees = 0, double fee_total = 0.0);

private:
    QLabel* heading_ = nullptr;
    QLabel* past_note_ = nullptr;
    record_table::RecordTable* billing_table_ = nullptr;
    record_table::RecordTable* fee_table_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* area_note_ = nullptr;
    QCheckBox* fallback_ = nullptr;
};
