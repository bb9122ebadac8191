#pragma once
// The Schedule C (Form 1040, Part II) expense lines that a ledger can be
// tagged with in the United States edition. The tag stored on a ledger
// (ledgers.schedule_c_line) is a `code` of this table or missing. The ledger
// dialog offers line_choices; the Schedule C report totals by the same table.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QVector>

#include <array>
#include <utility>

namespace schedule_c {

struct ScheduleCLineDef {
    const char* code;  // the tag stored on ledgers
    const char* line;  // the form's line number; text, some carry a letter
    const char* label;
};

// In form order. Lines 12, 14 and 19 are not taggable.
inline constexpr std::array<ScheduleCLineDef, 18> SCHEDULE_C_LINES{{
    {"advertising", "8", "Advertising"},
    {"car_truck", "9", "Car and truck expenses"},
    {"commissions", "10", "Commissions and fees"},
    {"contract_labor", "11", "Contract labor (1099)"},
    {"depreciation", "13", "Depreciation / sec 179"},
    {"insurance", "15", "Insurance (other than health)"},
    {"interest", "16", "Interest"},
    {"legal_professional", "17", "Legal & professional services"},
    {"office", "18", "Office expense"},
    {"rent_lease", "20", "Rent or lease"},
    {"repairs", "21", "Repairs and maintenance"},
    {"supplies", "22", "Supplies"},
    {"taxes_licenses", "23", "Taxes and licenses"},
    {"travel", "24a", "Travel"},
    {"meals", "24b", "Deductible meals"},
    {"utilities", "25", "Utilities"},
    {"wages", "26", "Wages"},
    {"other", "27a", "Other expenses"},
}};

// The row of a code (exact), or nullptr.
const ScheduleCLineDef* find_line(const QString& code);

// "Uncategorised" for an empty code, the line's label for a known code, the
// code itself otherwise.
QString line_label(const QString& code);

// (code, "line 8 — Advertising") per row, in table order.
QVector<std::pair<QString, QString>> line_choices();

// Dollars per business mile when the report is given no rate.
inline constexpr double DEFAULT_MILEAGE_RATE = 0.7;

} // namespace schedule_c

struct MileageEntry {
    qint64 id = 0;
    QString trip_date;
    double miles = 0.0;
    QString purpose;
    QString vehicle;
};

// The business trips of one company (table mileage_log); each call commits.
// Anyone may read the log; add and remove need "edit_accounts" of the
// session's actor (refused with a UserError).
class MileageLog {
public:
    explicit MileageLog(const CompanySession& session) : session_(session) {}

    // The new trip's id. A date that is not ISO YYYY-MM-DD, or miles that are
    // not a finite number above zero, are refused with a UserError.
    qint64 add(const QString& trip_date, double miles, const QString& purpose = {}, const QString& vehicle = {}) const;
    // Trips dated from_date to to_date inclusive, by date then id.
    QVector<MileageEntry> entries(const QString& from_date, const QString& to_date) const;
    // Their miles summed, rounded to 1 place.
    double total_miles(const QString& from_date, const QString& to_date) const;
    // Another company's trip or a missing id deletes nothing.
    void remove(qint64 entry_id) const;

private:
    CompanySession session_;
};
