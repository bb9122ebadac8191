#pragma once
// The vocabulary of every voucher: lines, drafts, posted vouchers, bill
// allocations and the validation errors.

#include "core/platform/money.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace voucher_type {
inline const QString PAYMENT = QStringLiteral("PAYMENT");
inline const QString RECEIPT = QStringLiteral("RECEIPT");
inline const QString CONTRA = QStringLiteral("CONTRA");
inline const QString JOURNAL = QStringLiteral("JOURNAL");
inline const QString SALES = QStringLiteral("SALES");
inline const QString PURCHASE = QStringLiteral("PURCHASE");
inline const QString DEBIT_NOTE = QStringLiteral("DEBIT_NOTE");
inline const QString CREDIT_NOTE = QStringLiteral("CREDIT_NOTE");
// The eight types, in the order screens list them.
inline const QStringList ALL = {PAYMENT, RECEIPT, CONTRA, JOURNAL, SALES, PURCHASE, DEBIT_NOTE, CREDIT_NOTE};
inline bool is_known(const QString& type) { return ALL.contains(type); }
} // namespace voucher_type

namespace voucher_source {
inline const QString MANUAL = QStringLiteral("MANUAL");
inline const QString AI_DOC = QStringLiteral("AI_DOC");
inline const QString MIGRATION = QStringLiteral("MIGRATION");
} // namespace voucher_source

struct VoucherLine {
    qint64 ledger_id = 0;
    QString ledger_name;
    double dr_amount = 0.0;
    double cr_amount = 0.0;
    QString cost_centre;
    QString bill_ref;
    bool is_tax_line = false;
    QString tax_type;
    double tax_rate = 0.0;
    QString line_narration;

    double net() const { return dr_amount - cr_amount; }
};

// A line debiting or crediting one ledger, every other field at its default.
inline VoucherLine dr_line(qint64 ledger_id, double amount)
{
    VoucherLine l;
    l.ledger_id = ledger_id;
    l.dr_amount = amount;
    return l;
}

inline VoucherLine cr_line(qint64 ledger_id, double amount)
{
    VoucherLine l;
    l.ledger_id = ledger_id;
    l.cr_amount = amount;
    return l;
}

// One bill-wise line of a voucher: "AGAINST" settles the bill named by
// bill_ref_id (or, without one, the party's open bill numbered bill_number),
// "NEW_REF" opens a bill of the amount numbered bill_number (the voucher's
// reference when empty), any other type is on account. The line belongs to
// the party ledger_id names, else to the voucher's first party line.
struct Allocation {
    std::optional<qint64> bill_ref_id;
    double amount = 0.0;
    QString alloc_type = QStringLiteral("AGAINST");
    QString bill_number = {};
    std::optional<qint64> ledger_id = std::nullopt;
};

struct VoucherDraft {
    QString voucher_type;
    QString voucher_date;
    QVector<VoucherLine> lines;
    QString narration;
    QString reference;
    QString source = voucher_source::MANUAL;
    std::optional<double> ai_confidence;
    QVector<Allocation> allocations;
    // The voucher the road showed the user as booking (or paying) this
    // draft's supplier bill already, once the user chose to post it anyway;
    // 0 while nobody has answered. The post refuses any other.
    qint64 same_bill_accepted = 0;

    double total_dr() const;
    double total_cr() const;
    // Equal totals in whole cents once each is rounded.
    bool is_balanced() const;
};

struct PostedVoucher {
    qint64 voucher_id = 0;
    QString voucher_number;
    QString voucher_type;
    QString voucher_date;
    double total_amount = 0.0;
    QVector<VoucherLine> lines;
};

// Every reason a draft was refused; its text is the reasons joined by " | ".
class VoucherValidationError : public std::runtime_error {
public:
    explicit VoucherValidationError(const QStringList& errors)
        : std::runtime_error(errors.join(QStringLiteral(" | ")).toStdString()), errors_(errors) {}
    const QStringList& errors() const { return errors_; }
    QString message() const { return errors_.join(QStringLiteral(" | ")); }

private:
    QStringList errors_;
};

// A date in a closed financial year or a locked period.
class PeriodLockedError : public VoucherValidationError {
public:
    using VoucherValidationError::VoucherValidationError;
};

// The shortest decimal text that reads back as the same double, a whole
// number keeping ".0" ("18.0", "9.0", "8.875", "0.1", "1e-05", "1e+16"): the
// form of rates in narrations and of numbers in audit snapshots.
QString decimal_text(double x);

// True for a real calendar date written exactly "YYYY-MM-DD".
bool is_iso_date(const QString& text);
