#pragma once
// Read-only reports over the demand register: open demands, their aging,
// collections of converted demands and the adjustments log.

#include "core/books/company_session.h"
#include "core/platform/database.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct DuesRegisterRow {
    qint64 id = 0;
    qint64 flat_id = 0;
    QString pi_number;
    QString flat_no;
    QString invoice_date;
    double gross = 0.0;
    double paid = 0.0;
    double outstanding = 0.0;
    double gst = 0.0;
    QString lifecycle;
};

struct DuesRegister {
    QVector<DuesRegisterRow> rows;
    double total_outstanding = 0.0;
    double total_gross = 0.0;
    double total_paid = 0.0;
};

// Amounts per bucket, in the order of BillingReports::AGING_BUCKETS.
using DuesAgingBuckets = QList<QPair<QString, double>>;

struct FlatAgingRow {
    QString flat_no;
    DuesAgingBuckets buckets;
    double total = 0.0;
};

struct DuesAgingReport {
    QString as_of;
    DuesAgingBuckets buckets;
    QVector<FlatAgingRow> by_flat;
    double total = 0.0;
};

struct CollectionRow {
    QString pi_number;
    QString tax_invoice_number;
    QString flat_no;
    QString date;
    double base = 0.0;
    double gst = 0.0;
    double gross = 0.0;
};

struct CollectionReport {
    QVector<CollectionRow> rows;
    double total_collected = 0.0;
    double total_gst = 0.0;
    double total_base = 0.0;
};

struct AdjustmentLogRow {
    qint64 id = 0; // the adjustment row, for deciding a held one
    qint64 invoice_id = 0;
    QString flat_no;
    QString pi_number;
    QString type;
    double amount = 0.0;
    QString reason;
    QString status;
    QString created_by;
    QString approved_by;
    QString created_at;
};

struct AdjustmentsLog {
    QVector<AdjustmentLogRow> rows;
    QList<QPair<QString, double>> by_type; // applied totals, in order of first appearance
    double total_applied = 0.0;
};

class BillingReports {
public:
    static const QStringList AGING_BUCKETS;
    static const QStringList VALUE_TYPES;

    explicit BillingReports(const CompanySession& books) : db_(books.db), company_id_(books.company_id) {}

    // Open demands and converted ones still owed (invoice date on or before
    // as_of_date when given), by flat number, then date.
    DuesRegister dues_register(const QString& as_of_date = {}) const;
    // The open demands by age, each flat's advance taking its oldest first.
    DuesAgingReport aging(const QString& as_of_date) const;
    // Whether the society has raised any proforma demand, ever.
    bool has_demands() const;
    CollectionReport collection(const QString& from_date, const QString& to_date) const;
    AdjustmentsLog adjustments_log(const QString& from_date = {}, const QString& to_date = {},
                                   bool value_only = true) const;

private:
    // The first ten characters as an ISO date; none for anything else.
    static std::optional<QDate> iso_date(const QString& value);

    Database db_;
    qint64 company_id_;
};
