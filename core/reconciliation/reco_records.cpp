/*
 * Ties each record type to the SQL columns it can be read from: one table per type pairs a column
 * name with the member that keeps it. Each table is a function static, built at the first call of
 * its fields() and then shared. Records goes through the same tables in the other direction when
 * it turns records back into rows. The two records built on StatementFile take its columns from
 * one common helper and add their own. The reader notes are the exception: they are unpacked from
 * JSON text on demand.
 */
#include "core/reconciliation/reco_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Needs no error handling: text that is empty or not JSON gives an empty object, a missing key an
// empty array, and so an empty list. An entry that is not a string becomes an empty string, so
// ["a", 5] gives "a" and "".
QStringList StatementRecord::reader_notes() const
{
    QStringList out;
    const QJsonArray notes =
        QJsonDocument::fromJson(raw_meta.toUtf8()).object().value(QLatin1String("reader_notes")).toArray();
    for (const QJsonValue& note : notes)
        out.append(note.toString());
    return out;
}

namespace reco_records {

template <>
const std::vector<Field<OpenBookLine>>& fields<OpenBookLine>()
{
    using R = OpenBookLine;
    static const std::vector<Field<R>> all = {
        {"id", &R::id},
        {"voucher_date", &R::voucher_date},
        {"voucher_number", &R::voucher_number},
        {"voucher_type", &R::voucher_type},
        {"narration", &R::narration},
        {"reference", &R::reference},
        {"dr_amount", &R::dr_amount},
        {"cr_amount", &R::cr_amount},
    };
    return all;
}

template <>
const std::vector<Field<StatementLineRecord>>& fields<StatementLineRecord>()
{
    using R = StatementLineRecord;
    // One table serves all three review lists. Each list selects only some of these columns, and
    // the fields it leaves out keep their defaults.
    static const std::vector<Field<R>> all = {
        {"id", &R::id},
        {"txn_date", &R::txn_date},
        {"amount", &R::amount},
        {"sign", &R::sign},
        {"narration", &R::narration},
        {"reference", &R::reference},
        {"match_status", &R::match_status},
        {"notes", &R::notes},
        {"matched_voucher_line_id", &R::matched_voucher_line_id},
        {"voucher_number", &R::voucher_number},
        {"voucher_type", &R::voucher_type},
    };
    return all;
}

namespace {

// The columns of what a statement says of itself, for a record built on it.
template <class R>
std::vector<Field<R>> statement_file_fields(std::initializer_list<Field<R>> more)
{
    using F = StatementFile;
    // The casts turn a pointer to a StatementFile member into a pointer to a member of R, the kind
    // Member<R> holds. They are valid only while R derives from StatementFile.
    std::vector<Field<R>> all = {
        {"id", static_cast<qint64 R::*>(&F::id)},
        {"file_name", static_cast<QString R::*>(&F::file_name)},
        {"period_from", static_cast<QString R::*>(&F::period_from)},
        {"period_to", static_cast<QString R::*>(&F::period_to)},
        {"statement_opening", static_cast<std::optional<double> R::*>(&F::statement_opening)},
        {"statement_closing", static_cast<std::optional<double> R::*>(&F::statement_closing)},
        {"opening_side", static_cast<QString R::*>(&F::opening_side)},
        {"closing_side", static_cast<QString R::*>(&F::closing_side)},
        {"sign_mode", static_cast<QString R::*>(&F::sign_mode)},
        {"import_method", static_cast<QString R::*>(&F::import_method)},
        {"imported_at", static_cast<QString R::*>(&F::imported_at)},
    };
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

} // namespace

template <>
const std::vector<Field<StatementRecord>>& fields<StatementRecord>()
{
    using R = StatementRecord;
    // Two names lead to ledger_id because the header row is read with SELECT *, which brings the
    // ledger under the name its table uses.
    static const std::vector<Field<R>> all = statement_file_fields<R>({
        {"company_id", &R::company_id},
        {"bank_ledger_id", &R::ledger_id},
        {"ledger_id", &R::ledger_id},
        {"file_hash", &R::file_hash},
        {"imported_by_user_id", &R::imported_by_user_id},
        {"raw_meta", &R::raw_meta},
    });
    return all;
}

template <>
const std::vector<Field<ImportedStatement>>& fields<ImportedStatement>()
{
    using R = ImportedStatement;
    // These names are the aliases recent_imports gives its counts, so the two must change
    // together.
    static const std::vector<Field<R>> all = statement_file_fields<R>({
        {"total_lines", &R::total_lines},
        {"matched", &R::matched},
        {"unmatched", &R::unmatched},
        {"resolved_other", &R::resolved_other},
        {"finalised", &R::finalised},
    });
    return all;
}

template <>
const std::vector<Field<ReconciliationRecord>>& fields<ReconciliationRecord>()
{
    using R = ReconciliationRecord;
    // statement_closing comes from the joined statement, the rest from the snapshot row.
    // reconciled_balance stays 0.0 where the history query does not select it.
    static const std::vector<Field<R>> all = {
        {"id", &R::id},
        {"statement_id", &R::statement_id},
        {"as_of_date", &R::as_of_date},
        {"book_balance", &R::book_balance},
        {"statement_balance", &R::statement_balance},
        {"reconciled_balance", &R::reconciled_balance},
        {"matched_count", &R::matched_count},
        {"unmatched_stmt_count", &R::unmatched_stmt_count},
        {"unmatched_book_count", &R::unmatched_book_count},
        {"finalised_at", &R::finalised_at},
        {"notes", &R::notes},
        {"statement_closing", &R::statement_closing},
    };
    return all;
}

} // namespace reco_records
