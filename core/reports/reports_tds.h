#pragma once
// Tax deducted at source over a period: by rate (the TDS report) and by
// deductee and section (the TDS register).

#include "core/reports/reports_engine.h"

struct TdsRateRow {
    double tax_rate = 0.0;
    double tds_amount = 0.0; // credits on the rate's TDS lines, unrounded
    qint64 voucher_count = 0;
};

struct TdsReport {
    QVector<TdsRateRow> tds_lines; // ascending rate
    double total_tds = 0.0;        // 2 places
    QString from_date;
    QString to_date;
};

struct TdsRegisterParty {
    QString party;
    QString pan;
    QString section;
    double rate = 0.0;  // of the pair's earliest voucher
    double gross = 0.0; // 2 places, re-rounded per voucher
    double tds = 0.0;
    qint64 count = 0;
    QString section_desc;
};

struct TdsRegisterReport {
    QVector<TdsRegisterParty> parties; // by section, then party
    double total_gross = 0.0;
    double total_tds = 0.0;
    QString from_date;
    QString to_date;
};

class TdsReports {
public:
    static constexpr const char* UNKNOWN_PARTY = "(unknown)";

    explicit TdsReports(ReportsEngine engine) : engine_(std::move(engine)) {}

    TdsReport tds_report(const QString& from_date, const QString& to_date) const;
    TdsRegisterReport tds_register(const QString& from_date, const QString& to_date) const;

private:
    ReportsEngine engine_;
};

// The TDS reports' exports (core/reports/report_export.h).
struct ReportExport;
namespace report_export {
ReportExport tds_report_export(const TdsReport& report);
ReportExport tds_register_export(const TdsRegisterReport& report);
} // namespace report_export
