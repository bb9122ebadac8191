#pragma once
// The United States edition's tax reports: what was paid to 1099
// contractors, and Schedule C (Form 1040, Part II) totals with the
// standard-mileage alternative for the car and truck line.

#include "core/reports/reports_engine.h"

#include <optional>

struct Form1099Contractor {
    qint64 ledger_id = 0;
    QString name;
    QString form_type;       // the ledger's tds_section, "1099-NEC" when empty
    double total_paid = 0.0; // 2 places
    bool reportable = false;
};

struct Form1099Report {
    QVector<Form1099Contractor> contractors; // largest payment first
    double total_paid = 0.0;                 // every listed contractor, reportable or not
    qint64 reportable_count = 0;
    double threshold = 0.0;
    QString from_date;
    QString to_date;
};

struct ScheduleCLine {
    QString code;
    QString line;
    QString label;
    double amount = 0.0; // 2 places
};

struct MileageSummary {
    double miles = 0.0; // 1 place
    double rate = 0.0;
    double amount = 0.0; // 2 places
};

struct ScheduleCReport {
    double gross_receipts = 0.0;
    QVector<ScheduleCLine> lines; // non-zero lines, in form order
    double uncategorised = 0.0;
    double total_expenses = 0.0;
    double net_profit = 0.0;
    MileageSummary mileage;
    QString from_date;
    QString to_date;
};

class UsTaxReports {
public:
    explicit UsTaxReports(ReportsEngine engine) : engine_(std::move(engine)) {}

    static constexpr double DEFAULT_1099_THRESHOLD = 600.0;

    // Debits less credits on the period's live PAYMENT vouchers, per ledger
    // flagged as a contractor (is_tds_applicable); only positive totals are
    // listed, active flag ignored.
    Form1099Report form_1099(const QString& from_date, const QString& to_date,
                             double threshold = DEFAULT_1099_THRESHOLD) const;

    // Expense ledgers whose tag is missing, empty or not a line of the table
    // count as uncategorised, so every expense reaches total_expenses. When
    // no ledger carries a car-and-truck amount, logged business miles times
    // the rate (DEFAULT_MILEAGE_RATE when absent) stand in for it. A rate
    // that is not finite is refused with a UserError.
    ScheduleCReport schedule_c(const QString& from_date, const QString& to_date,
                               std::optional<double> mileage_rate = std::nullopt) const;

private:
    ReportsEngine engine_;
};
