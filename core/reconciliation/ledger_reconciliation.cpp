/*
 * Imports a party's statement file and leaves the storing, matching and lookups to the shared
 * reconciler core, which is built for the party tables on each call. An import checks the request,
 * hashes the file, and then takes one of two paths. A file whose hash is known for the ledger
 * leads back to its stored statement, where at most the period and sign mode change. Any other
 * file is parsed, cut to its period, compared with stored statements and written. The list of
 * unread rows is the only thing an import leaves on the object itself.
 */
#include "core/reconciliation/ledger_reconciliation.h"

#include "core/platform/json_text.h"
#include "core/platform/money.h"
#include "core/reconciliation/ledger_reconciliation_detail.h"
#include "core/statements/local_statement_parser.h"

#include <QFileInfo>

namespace lreco = ledger_reco;
namespace lreco_d = ledger_reco::detail;

namespace {

// Shared by the three places that compare a start with an end: the request's own dates, the
// settled period of a new file, and the merged period of a reopened one.
const QString PERIOD_REVERSED = QStringLiteral("The period start is after its end.");

// Unset and empty mean the same, "not given", so an empty text is neither refused as a malformed
// date nor compared with a real one.
bool ledger_reco_date_given(const std::optional<QString>& d) { return d && !d->isEmpty(); }

// Used for the raw row of each line and for the statement's meta, so both are written in the same
// form.
json_text::Options ledger_reco_json_options()
{
    json_text::Options o;
    o.ascii = true; // every character outside ASCII as a \u escape
    return o;
}

// Lets a date that is not given pass, since the file or the stored statement supplies it later.
void ledger_reco_require_date(const std::optional<QString>& d, const QString& which)
{
    if (ledger_reco_date_given(d) && !is_iso_date(*d))
        throw UserError(QStringLiteral("The period %1 must be a date (YYYY-MM-DD), not \"%2\".").arg(which, *d));
}

} // namespace

// ------------------------------------------------------------------ helpers

lreco::AlreadyImported::AlreadyImported(const PriorStatement& prior_)
    : LedgerImportError(prior_.refusal(false)), prior(prior_)
{
}

// Differs from AlreadyImported in the flag given to refusal, which forms the message; the prior
// statement travels along for the catcher.
lreco::RepeatedStatement::RepeatedStatement(const PriorStatement& prior_)
    : LedgerImportError(prior_.refusal(true)), prior(prior_)
{
}

std::optional<QString> LedgerReconciler::statement_finalised_at(qint64 statement_id) const
{
    return core().finalised_at(statement_id);
}

std::optional<StatementRecord> LedgerReconciler::get_statement(qint64 statement_id) const
{
    return core().statement(statement_id);
}

reco_core::ReconcilerCore LedgerReconciler::core() const { return {db, company_id, reco_core::party_world(), actor}; }

// The company is part of the lookup, so another company's ledger gives the same "not found" as an
// id that does not exist.
void LedgerReconciler::check_ledger(qint64 ledger_id) const
{
    const auto row = db.execute(QStringLiteral("SELECT name, is_bank, is_cash FROM ledgers WHERE id = ? AND company_id = ?"),
                                {ledger_id, company_id})
                         .fetchone();
    if (!row)
        throw UserError(QStringLiteral("Ledger not found."));
    if (row->integer(u"is_bank") != 0 || row->integer(u"is_cash") != 0)
        throw UserError(QStringLiteral("%1 is a bank or cash ledger: reconcile it with its bank statement, "
                                       "not as a party.")
                            .arg(row->text(u"name")));
}

// ------------------------------------------------------------------ import

QString LedgerReconciler::sha256(const QString& file_path)
{
    return reco_core::file_sha256(reco_core::party_world(), file_path);
}

QVector<lreco::LineRecord> LedgerReconciler::lines_from_parsed(const QVector<statements::StatementLine>& rows)
{
    QVector<lreco::LineRecord> out;
    out.reserve(rows.size());
    for (const statements::StatementLine& r : rows) {
        // An empty raw row goes in as a null value, so each line's JSON has the raw_row key.
        const QVariant raw = r.raw_row.isEmpty() ? QVariant() : QVariant(r.raw_row);
        out.append({r.line_index, r.txn_date, round2(r.amount), r.sign, r.narration, r.reference,
                    json_text::dumps(json_text::Members{{QStringLiteral("raw_row"), raw}}, ledger_reco_json_options())});
    }
    return out;
}

QPair<QString, QString> LedgerReconciler::resolve_period(QVector<lreco::LineRecord>& records,
                                                         const std::optional<QString>& user_from,
                                                         const std::optional<QString>& user_to,
                                                         const std::optional<QString>& detected_from,
                                                         const std::optional<QString>& detected_to)
{
    // Empty dates become nullopt first; otherwise an empty text from the user would pass for a
    // chosen end of the period.
    const auto given = [](const std::optional<QString>& d) { return ledger_reco_date_given(d) ? d : std::nullopt; };
    const auto [from, to] =
        reco_core::resolve_period(records, given(user_from), given(user_to), given(detected_from), given(detected_to));
    return {from, to};
}

qint64 LedgerReconciler::import_statement(const lreco::ImportRequest& request)
{
    lreco_d::require_write(actor);
    // Cleared ahead of the checks below, so that a refusal or a reopened file does not leave the
    // rows of an earlier import on show.
    last_unread_rows.clear();
    check_ledger(request.ledger_id);
    if (request.sign_mode != lreco::MIRROR && request.sign_mode != lreco::SAME)
        throw UserError(QStringLiteral("Invalid sign_mode: ") + request.sign_mode);
    ledger_reco_require_date(request.period_from, QStringLiteral("start"));
    ledger_reco_require_date(request.period_to, QStringLiteral("end"));
    // ISO dates sort as text in calendar order, so "2024-04-01" > "2024-03-31" is refused without
    // parsing. With only one end given there is nothing to compare yet; that case waits for the
    // settled period.
    if (ledger_reco_date_given(request.period_from) && ledger_reco_date_given(request.period_to)
        && *request.period_from > *request.period_to)
        throw UserError(PERIOD_REVERSED);
    if (!QFileInfo::exists(request.file_path))
        throw UserError(QStringLiteral("File not found: ") + request.file_path);

    // The content identifies the file, not its name: a renamed copy has the same hash and is found
    // before any parsing.
    const QString hash = sha256(request.file_path);
    if (const std::optional<qint64> known = core().imported_with_hash(request.ledger_id, hash)) {
        const qint64 id = *known;
        const std::optional<PriorStatement> prior = prior_statements::read(db, prior_statements::PARTY, company_id, id);
        if (prior && !request.open_imported)
            throw lreco::AlreadyImported(*prior);
        // A finalised statement keeps the period and sign it was finalised with.
        if (prior && prior->finalised())
            return id;
        // The file is not parsed again on this path. The stored lines are reused, and
        // last_unread_rows stays empty.
        return reapply_period(id, request.period_from, request.period_to, request.sign_mode);
    }

    statements::LocalDocumentParser reader;
    reader.dates.chosen = request.date_order;
    reader.offers_ai = false;
    const statements::ParseResult parsed = reader.parse_bank_statement(request.file_path);
    if (!parsed.success)
        throw lreco::LocalParseFailed(parsed.error && !parsed.error->isEmpty()
                                   ? *parsed.error
                                   : QStringLiteral("Local parser could not read the file."),
                               parsed.file_text);
    // A date like 03/04/2024 may be 3 April or 4 March. The import stops before such dates can
    // decide the period, the repeat check or the stored lines.
    if (parsed.date_order.unsettled())
        throw statements::UnsettledDateOrder(parsed.date_order);

    QVector<lreco::LineRecord> records = lines_from_parsed(parsed.lines);
    // The records are trimmed in place, so the repeat check, the amount check and the write below
    // all work on the lines that remain.
    const auto [from, to] =
        resolve_period(records, request.period_from, request.period_to, parsed.period_from, parsed.period_to);
    // One end may come from the request and the other from the file, a pair the check at the top
    // could not compare.
    if (from > to)
        throw UserError(PERIOD_REVERSED);

    // Catches what the hash cannot: a different file with the same lines. It needs the settled
    // period and the trimmed records, so it cannot run earlier. A repeat that may be replaced
    // comes back as statement_id, which is stored below as replaces_statement_id.
    const auto repeat = core().repeat_of(request.ledger_id, from, to, records, request.replace_repeat);
    if (repeat.refused)
        throw lreco::RepeatedStatement(*repeat.refused);

    // A detail the reader did not find is kept as null, apart from one it read as empty text.
    const auto text_or_null = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    json_text::Members meta{{QStringLiteral("bank_name"), text_or_null(parsed.bank_name)},
                            {QStringLiteral("account_number"), text_or_null(parsed.account_number)},
                            {QStringLiteral("ext"), statements::file_type(request.file_path)}};
    // The rows left out stay with the statement, as the import named them.
    if (!parsed.unread_rows.isEmpty())
        meta.append({QStringLiteral("unread_rows"), QVariant(parsed.unread_rows)});
    if (!parsed.notes.isEmpty())
        meta.append({QStringLiteral("reader_notes"), parsed.notes});
    // Filled only after the period and repeat checks, so a refusal by either leaves the list
    // empty.
    last_unread_rows = parsed.unread_rows;
    reco_core::StoredStatement stored;
    stored.ledger_id = request.ledger_id;
    stored.file_name = QFileInfo(request.file_path).fileName();
    stored.file_hash = hash;
    stored.period_from = from;
    stored.period_to = to;
    // The balances as the party wrote them, each with its side: the reader
    // reads them as a bank prints its own.
    const reco_core::WrittenBalance opening = reco_core::written_balance(parsed.statement_opening);
    const reco_core::WrittenBalance closing = reco_core::written_balance(parsed.statement_closing);
    stored.opening = opening.amount;
    stored.opening_side = opening.side;
    stored.closing = closing.amount;
    stored.closing_side = closing.side;
    stored.import_method = QStringLiteral("LOCAL");
    stored.sign_mode = request.sign_mode;
    stored.raw_meta = json_text::dumps(meta, ledger_reco_json_options());
    stored.replaces_statement_id = repeat.statement_id;
    reco_core::require_amounts(stored.opening, stored.closing, records);
    return core().write_statement(stored, records);
}

// What is not given keeps its stored value: with 2024-04-01 to 2025-03-31 stored and only the end
// 2024-12-31 given, the period becomes 2024-04-01 to 2024-12-31. An id that is not the company's
// comes back with nothing changed.
qint64 LedgerReconciler::reapply_period(qint64 statement_id, const std::optional<QString>& period_from,
                                        const std::optional<QString>& period_to, const QString& sign_mode)
{
    const auto stored = db.execute(QStringLiteral("SELECT period_from, period_to, sign_mode FROM ledger_statements "
                                                  "WHERE id = ? AND company_id = ?"),
                                   {statement_id, company_id})
                            .fetchone();
    if (!stored)
        return statement_id;
    const QString from = ledger_reco_date_given(period_from) ? *period_from : stored->text(u"period_from");
    const QString to = ledger_reco_date_given(period_to) ? *period_to : stored->text(u"period_to");
    const QString mode = sign_mode.isEmpty() ? stored->text(u"sign_mode") : sign_mode;
    // Tested on the merged pair, because a given start can fall after the stored end.
    if (from > to)
        throw UserError(PERIOD_REVERSED);
    // Reopening with the stored settings writes nothing and opens no transaction.
    if (from == stored->text(u"period_from") && to == stored->text(u"period_to") && mode == stored->text(u"sign_mode"))
        return statement_id;

    // The lines and the header change together: if moving the lines throws, the header keeps its
    // old period as well. The update can go by id alone because the read above has already tied
    // the statement to the company.
    Transaction tx(db);
    core().move_lines_to_period(tx, statement_id, from, to);
    tx.execute(QStringLiteral("UPDATE ledger_statements SET period_from = ?, period_to = ?, sign_mode = ? WHERE id = ?"),
               {from, to, mode, statement_id});
    tx.commit();
    return statement_id;
}

// ------------------------------------------------------------------ auto-match

QVector<QPair<QString, double>> LedgerReconciler::book_keys(double dr_amount, double cr_amount, const QString& sign_mode)
{
    // A book entry with debit 0 and credit 500 gives (DR, 500) and (CR, 0) under MIRROR, where a
    // statement debit faces a book credit. Under SAME it gives (DR, 0) and (CR, 500). The DR pair
    // comes first in both modes.
    QVector<QPair<QString, double>> keys;
    for (const QString& sign : {QStringLiteral("DR"), QStringLiteral("CR")})
        keys.append({sign, reco_core::facing_column(reco_core::party_world(), sign, sign_mode) == u"dr_amount"
                               ? dr_amount
                               : cr_amount});
    return keys;
}

LedgerReconciler::AutoMatchResult LedgerReconciler::auto_match(qint64 statement_id)
{
    return core().auto_match(statement_id);
}
