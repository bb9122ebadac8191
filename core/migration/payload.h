#pragma once
// What every book-migration source reader (Excel chart, cloud CSV, Tally XML,
// live Tally) hands to the migrator: one payload of groups, ledgers, company
// details and vouchers, plus the group-name rules readers and migrator share.

#include "core/platform/json_text.h"

#include <QString>
#include <QtGlobal>
#include <QStringList>
#include <QVector>

#include <optional>
#include <ostream>

namespace migration {

// The largest source a reader takes: a file, or one reply of a Tally server.
inline constexpr qint64 MAX_SOURCE_BYTES = qint64(1) << 30;

// An account group to create in the target company, or to match by name to
// one it already has.
struct GroupSpec {
    QString name{};
    std::optional<QString> parent_name{}; // absent: a top-level group
    QString nature{};                     // ASSET, LIABILITY, INCOME, EXPENSE or empty
    bool affects_gross_profit = false;

    bool operator==(const GroupSpec&) const = default;
    json_text::Members as_dict() const;
};

// A ledger master row; whatever the source lacks stays blank.
struct LedgerSpec {
    QString name{};
    QString group_name{}; // empty when the source has none
    double opening_balance = 0.0;
    QString opening_type = QStringLiteral("Dr");
    std::optional<QString> gstin{};
    std::optional<QString> pan{};
    std::optional<QString> state_code{};
    bool is_bank = false;
    bool is_cash = false;
    bool is_gst_ledger = false;
    std::optional<QString> gst_type{};
    std::optional<QString> bank_name{};
    std::optional<QString> account_number{};
    std::optional<QString> ifsc{};
    bool is_tds_applicable = false;
    std::optional<QString> tds_section{};
    std::optional<double> tds_rate{};

    bool operator==(const LedgerSpec&) const = default;
    json_text::Members as_dict() const;
};

// Company details a source may give; applied only where the company has none.
struct CompanySpec {
    std::optional<QString> name{};
    std::optional<QString> gstin{};
    std::optional<QString> pan{};
    std::optional<QString> state_code{};
    std::optional<QString> address{};
    std::optional<QString> fy_start{}; // "MM-DD"

    bool operator==(const CompanySpec&) const = default;
    json_text::Members as_dict() const;
};

// One bill-wise detail of a party's line (Tally's bill allocations): "New
// Ref" opens a bill of the party by that name, "Agst Ref" settles the
// party's bill of that name, "Advance" and "On Account" stay on account.
struct BillAllocationSpec {
    QString name{};
    QString type{}; // as the source names it
    double amount = 0.0;

    bool operator==(const BillAllocationSpec&) const = default;
    json_text::Members as_dict() const;
};

// One debit or credit line of a voucher.
struct VoucherLineSpec {
    QString ledger_name{};
    double amount = 0.0;
    QString dr_cr{}; // "Dr" or "Cr"
    std::optional<QString> narration{};
    std::optional<QString> gst_type{}; // CGST, SGST or IGST: a tax line of that kind
    std::optional<double> gst_rate{};
    std::optional<QString> tds_section{}; // without gst_type: a TDS tax line
    std::optional<double> tds_rate{};
    QVector<BillAllocationSpec> bill_allocations{};

    bool operator==(const VoucherLineSpec&) const = default;
    json_text::Members as_dict() const;
};

// One voucher to import, identified in a company by (type, stored number).
struct VoucherSpec {
    QString voucher_type{}; // PAYMENT, RECEIPT, JOURNAL, CONTRA, SALES, PURCHASE, DEBIT_NOTE, CREDIT_NOTE
    QString voucher_number{};
    QString date{}; // YYYY-MM-DD
    QString fy{};   // "2025-26"; a source that restarts numbers each year sets it
    QString narration{};
    std::optional<QString> party_ledger{};
    std::optional<QString> reference_number{};
    std::optional<QString> reference_date{};
    QVector<VoucherLineSpec> lines{};

    bool operator==(const VoucherSpec&) const = default;
    json_text::Members as_dict() const;
};

struct MigrationPayload {
    QString source_type{}; // TALLY_HTTP, TALLY_XML, EXCEL_COA or CLOUD_CSV
    QString source_label{};
    QString file_name{};
    QString file_hash{}; // SHA-256 of the source file; empty for the live pull
    CompanySpec company{};
    QVector<GroupSpec> groups{};
    QVector<LedgerSpec> ledgers{};
    QVector<VoucherSpec> vouchers{};
    QStringList notes{};

    bool operator==(const MigrationPayload&) const = default;
    // The whole payload as plain data, members in declaration order, absent
    // values as null.
    json_text::Members as_dict() const;
};

// The number a voucher is stored and de-duplicated under. Sources that restart
// their numbering each year set `fy`, so "<fy>/<number>" keeps a later year's
// voucher 1 from being taken for a duplicate of the first year's.
QString stored_voucher_number(const VoucherSpec& v);

// The number given to a voucher that arrives with neither a number nor any
// other identity: its place (from 1) among that day's unnumbered vouchers of
// its type, so a second pull of the same day book finds it again.
QString auto_voucher_number(const QString& iso_date, int place);

// Group-name rules. The canonical key: trimmed, lower-cased, inner white space
// runs made one blank; empty for an empty name. No plural handling.
QString canon_group_name(const QString& name);
// The key under which two group names are the same group: the canonical key
// with one final "s" dropped (but "ss" kept), so "Direct Incomes" folds onto
// "Direct Income".
QString group_dedup_key(const QString& name);
// The nature of a standard (Tally primary or common chart) group name, or
// empty text when the name is not one of them.
QString nature_for_group_name(const QString& name);

// The readable text form of a record, for test failures and logs.
template <typename Spec, typename = decltype(std::declval<const Spec&>().as_dict())>
std::ostream& operator<<(std::ostream& out, const Spec& spec)
{
    return out << json_text::dumps(spec.as_dict()).toStdString();
}

} // namespace migration
