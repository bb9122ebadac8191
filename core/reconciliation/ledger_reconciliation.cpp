#include "core/reconciliation/ledger_reconciliation.h"

#include "core/platform/json_text.h"
#include "core/platform/money.h"
#include "core/reconciliation/ledger_reconciliation_detail.h"
#include "core/reconciliation/reco_book_reads.h"
#include "core/statements/local_statement_parser.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace lreco = ledger_reco;
namespace lreco_d = ledger_reco::detail;

namespace {

const QString PERIOD_REVERSED = QStringLiteral("The period start is after its end.");

bool ledger_reco_date_given(const std::optional<QString>& d) { return d && !d->isEmpty(); }

json_text::Options ledger_reco_json_options()
{
    json_text::Options o;
    o.ascii = true; // every character outside ASCII as a \u escape
    return o;
}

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

lreco::RepeatedStatement::RepeatedStatement(const PriorStatement& prior_)
    : LedgerImportError(prior_.refusal(true)), prior(prior_)
{
}

QVariant LedgerReconciler::user_ref(const Actor& actor) const { return core().user_column_value(actor); }

std::optional<QString> LedgerReconciler::statement_finalised_at(qint64 statement_id) const
{
    return core().finalised_at(statement_id);
}

std::optional<StatementRecord> LedgerReconciler::get_statement(qint64 statement_id) const
{
    return core().statement(statement_id);
}

reco_core::ReconcilerCore LedgerReconciler::core() const { return {db, company_id, reco_core::party_world()}; }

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
    QFile f(file_path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Could not read the file %1: %2").arg(file_path, f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!f.atEnd()) {
        const QByteArray block = f.read(65536);
        if (block.isEmpty() && f.error() != QFileDevice::NoError)
            throw UserError(QStringLiteral("Could not read the file %1: %2").arg(file_path, f.errorString()));
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QVector<lreco::LineRecord> LedgerReconciler::lines_from_parsed(const QVector<statements::StatementLine>& rows)
{
    QVector<lreco::LineRecord> out;
    out.reserve(rows.size());
    for (const statements::StatementLine& r : rows) {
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
    if (records.isEmpty())
        throw UserError(QStringLiteral("No transaction rows could be parsed."));
    QString earliest = records.first().txn_date;
    QString latest = earliest;
    for (const lreco::LineRecord& r : records) {
        earliest = std::min(earliest, r.txn_date);
        latest = std::max(latest, r.txn_date);
    }
    const QString from = ledger_reco_date_given(user_from)       ? *user_from
                         : ledger_reco_date_given(detected_from) ? *detected_from
                                                                 : earliest;
    const QString to = ledger_reco_date_given(user_to)       ? *user_to
                       : ledger_reco_date_given(detected_to) ? *detected_to
                                                             : latest;
    if (!ledger_reco_date_given(user_from) && !ledger_reco_date_given(user_to))
        return {from, to};
    QVector<lreco::LineRecord> kept;
    for (const lreco::LineRecord& r : records)
        if (r.txn_date >= from && r.txn_date <= to)
            kept.append(r);
    if (kept.isEmpty())
        throw UserError(
            QStringLiteral("No transaction rows fell within the selected period (%1 to %2).").arg(from, to));
    records = std::move(kept);
    return {from, to};
}

qint64 LedgerReconciler::import_statement(const lreco::ImportRequest& request, const Actor& actor)
{
    lreco_d::require_write(actor);
    last_unread_rows.clear();
    check_ledger(request.ledger_id);
    if (request.sign_mode != lreco::MIRROR && request.sign_mode != lreco::SAME)
        throw UserError(QStringLiteral("Invalid sign_mode: ") + request.sign_mode);
    ledger_reco_require_date(request.period_from, QStringLiteral("start"));
    ledger_reco_require_date(request.period_to, QStringLiteral("end"));
    if (ledger_reco_date_given(request.period_from) && ledger_reco_date_given(request.period_to)
        && *request.period_from > *request.period_to)
        throw UserError(PERIOD_REVERSED);
    if (!QFileInfo::exists(request.file_path))
        throw UserError(QStringLiteral("File not found: ") + request.file_path);

    const QString hash = sha256(request.file_path);
    const QVariant known = db.execute(QStringLiteral("SELECT id FROM ledger_statements WHERE company_id = ? "
                                                     "AND ledger_id = ? AND file_hash = ?"),
                                      {company_id, request.ledger_id, hash})
                               .scalar();
    if (!known.isNull()) {
        const qint64 id = known.toLongLong();
        const std::optional<PriorStatement> prior = prior_statements::read(db, prior_statements::PARTY, company_id, id);
        if (prior && !request.open_imported)
            throw lreco::AlreadyImported(*prior);
        // A finalised statement keeps the period and sign it was finalised with.
        if (prior && prior->finalised())
            return id;
        return reapply_period(id, request.period_from, request.period_to, request.sign_mode);
    }

    statements::LocalDocumentParser reader;
    reader.dates.chosen = request.date_order;
    const statements::ParseResult parsed = reader.parse_bank_statement(request.file_path);
    if (!parsed.success)
        throw lreco::LocalParseFailed(parsed.error && !parsed.error->isEmpty()
                                   ? *parsed.error
                                   : QStringLiteral("Local parser could not read the file."),
                               parsed.file_text);
    if (parsed.date_order.unsettled())
        throw statements::UnsettledDateOrder(parsed.date_order);

    QVector<lreco::LineRecord> records = lines_from_parsed(parsed.lines);
    const auto [from, to] =
        resolve_period(records, request.period_from, request.period_to, parsed.period_from, parsed.period_to);
    if (from > to)
        throw UserError(PERIOD_REVERSED);

    qint64 replaces = 0;
    if (const auto repeat = prior_statements::find_repeat(db, prior_statements::PARTY, company_id, request.ledger_id,
                                                          from, to, prior_statements::keys_of(records))) {
        const std::optional<PriorStatement> prior =
            prior_statements::read(db, prior_statements::PARTY, company_id, *repeat);
        if (prior && (!request.replace_repeat || prior->finalised()))
            throw lreco::RepeatedStatement(*prior);
        replaces = *repeat;
    }

    const auto text_or_null = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    json_text::Members meta{{QStringLiteral("bank_name"), text_or_null(parsed.bank_name)},
                            {QStringLiteral("account_number"), text_or_null(parsed.account_number)},
                            {QStringLiteral("ext"), statements::file_type(request.file_path)}};
    // The rows left out stay with the statement, as the import named them.
    if (!parsed.unread_rows.isEmpty())
        meta.append({QStringLiteral("unread_rows"), QVariant(parsed.unread_rows)});
    if (!parsed.notes.isEmpty())
        meta.append({QStringLiteral("reader_notes"), parsed.notes});
    const QString raw_meta = json_text::dumps(meta, ledger_reco_json_options());
    last_unread_rows = parsed.unread_rows;
    return persist_statement(request.ledger_id, QFileInfo(request.file_path).fileName(), hash, from, to,
                             parsed.statement_opening, parsed.statement_closing, request.sign_mode, user_ref(actor),
                             raw_meta, records, replaces);
}

qint64 LedgerReconciler::persist_statement(qint64 ledger_id, const QString& file_name, const QString& file_hash,
                                           const QString& period_from, const QString& period_to,
                                           const std::optional<double>& opening, const std::optional<double>& closing,
                                           const QString& sign_mode, const QVariant& imported_by,
                                           const QString& raw_meta, const QVector<lreco::LineRecord>& lines,
                                           qint64 replaces_statement_id)
{
    const auto number_or_null = [](const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); };
    if (opening)
        require_amount(*opening, QStringLiteral("The statement's opening balance"));
    if (closing)
        require_amount(*closing, QStringLiteral("The statement's closing balance"));
    for (const lreco::LineRecord& l : lines)
        require_amount(l.amount, QStringLiteral("Statement row %1's amount").arg(l.line_index + 1));
    Transaction tx(db);
    if (replaces_statement_id != 0) {
        // Checked again under the write lock: a snapshot taken meanwhile keeps it.
        if (prior_statements::finalised_at(db, prior_statements::PARTY, replaces_statement_id))
            throw UserError(QStringLiteral("The statement this one repeats was finalised; it is not replaced."));
        reco_core::drop_statement(reco_core::party_world(), tx, replaces_statement_id);
    }
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO ledger_statements (company_id, ledger_id, file_name, file_hash, "
                                  "period_from, period_to, statement_opening, statement_closing, sign_mode, "
                                  "import_method, imported_by_user_id, raw_meta) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'LOCAL', ?, ?)"),
                   {company_id, ledger_id, file_name, file_hash, period_from, period_to, number_or_null(opening),
                    number_or_null(closing), sign_mode, imported_by, raw_meta})
            .lastrowid();
    QVector<QVariantList> rows;
    rows.reserve(lines.size());
    for (const lreco::LineRecord& l : lines)
        rows << QVariantList{id, l.line_index, l.txn_date, l.amount, l.sign, l.narration, l.reference, l.raw_extracted};
    tx.conn().executemany(QStringLiteral("INSERT INTO ledger_statement_lines (statement_id, line_index, txn_date, "
                                         "amount, sign, narration, reference, raw_extracted) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          rows);
    tx.commit();
    return id;
}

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
    if (from > to)
        throw UserError(PERIOD_REVERSED);
    if (from == stored->text(u"period_from") && to == stored->text(u"period_to") && mode == stored->text(u"sign_mode"))
        return statement_id;

    const QString outside = QStringLiteral("statement_id = ? AND (txn_date < ? OR txn_date > ?)");
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, ledger_statement_line_id = NULL, "
                              "party_cleared_by_user_id = NULL WHERE id IN (SELECT matched_voucher_line_id FROM "
                              "ledger_statement_lines WHERE match_status = 'AUTO_MATCHED' AND ")
                   + outside + QStringLiteral(")"),
               {statement_id, from, to});
    tx.execute(QStringLiteral("DELETE FROM ledger_statement_lines WHERE match_status IN ('AUTO_MATCHED', 'UNMATCHED') "
                              "AND ")
                   + outside,
               {statement_id, from, to});
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, ledger_statement_line_id = NULL, "
                              "party_cleared_by_user_id = NULL WHERE id IN (SELECT matched_voucher_line_id FROM "
                              "ledger_statement_lines WHERE match_status = 'AUTO_MATCHED' AND statement_id = ?)"),
               {statement_id});
    tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'UNMATCHED', "
                              "matched_voucher_line_id = NULL, resolved_at = NULL, resolved_by_user_id = NULL "
                              "WHERE statement_id = ? AND match_status = 'AUTO_MATCHED'"),
               {statement_id});
    tx.execute(QStringLiteral("UPDATE ledger_statements SET period_from = ?, period_to = ?, sign_mode = ? WHERE id = ?"),
               {from, to, mode, statement_id});
    tx.commit();
    return statement_id;
}

// ------------------------------------------------------------------ auto-match

QVector<QPair<QString, double>> LedgerReconciler::book_keys(double dr_amount, double cr_amount, const QString& sign_mode)
{
    if (sign_mode == lreco::MIRROR)
        return {{QStringLiteral("DR"), cr_amount}, {QStringLiteral("CR"), dr_amount}};
    return {{QStringLiteral("DR"), dr_amount}, {QStringLiteral("CR"), cr_amount}};
}

namespace {

// The book entries of a ledger that a statement period can still match:
// live vouchers of the company in the period, not party-cleared. Read from
// the ledger's lines, each voucher by its id (a CROSS JOIN), not from every
// voucher of the company by date.
const QString LEDGER_RECO_OPEN_BOOK_WHERE =
    QStringLiteral("vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date >= ? "
                   "AND v.voucher_date <= ? AND (vl.party_cleared_date IS NULL OR vl.party_cleared_date = '')");

QString ledger_reco_key(const QString& date, double amount, const QString& sign)
{
    return date + QLatin1Char('|') + QString::number(to_cents(amount)) + QLatin1Char('|') + sign;
}

} // namespace

LedgerReconciler::AutoMatchResult LedgerReconciler::auto_match(qint64 statement_id, const Actor& actor)
{
    lreco_d::require_write(actor);
    const auto header = db.execute(QStringLiteral("SELECT ledger_id, period_from, period_to, sign_mode "
                                                  "FROM ledger_statements WHERE id = ? AND company_id = ?"),
                                   {statement_id, company_id})
                            .fetchone();
    if (!header)
        throw UserError(QStringLiteral("Statement %1 not found.").arg(statement_id));
    const QString mode = header->text(u"sign_mode").isEmpty() ? lreco::MIRROR : header->text(u"sign_mode");
    const QVariantList book_params{header->integer(u"ledger_id"), company_id, header->text(u"period_from"),
                                   header->text(u"period_to")};

    const QVector<Row> lines =
        db.execute(QStringLiteral("SELECT id, txn_date, amount, sign FROM ledger_statement_lines "
                                  "WHERE statement_id = ? AND match_status = 'UNMATCHED' ORDER BY line_index"),
                   {statement_id})
            .rows();
    QHash<QString, QVector<qint64>> book_index;
    for (const Row& b : db.execute(QStringLiteral("SELECT vl.id, v.voucher_date, vl.dr_amount, vl.cr_amount "
                                                  "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                                                  "WHERE ")
                                       + LEDGER_RECO_OPEN_BOOK_WHERE,
                                   book_params)
                           .rows())
        for (const auto& [sign, amount] : book_keys(b.real(u"dr_amount"), b.real(u"cr_amount"), mode))
            if (amount > 0)
                book_index[ledger_reco_key(b.text(u"voucher_date"), amount, sign)].append(b.integer(u"id"));
    QHash<QString, int> statement_keys;
    for (const Row& l : lines)
        ++statement_keys[ledger_reco_key(l.text(u"txn_date"), l.real(u"amount"), l.text(u"sign"))];

    AutoMatchResult result;
    const QVariant by_ref = user_ref(actor);
    const QVariant by_id = lreco_d::acting_user_id(actor);
    QSet<qint64> claimed; // an entry indexed under both signs must not serve two lines
    Transaction tx(db);
    for (const Row& l : lines) {
        const QString key = ledger_reco_key(l.text(u"txn_date"), l.real(u"amount"), l.text(u"sign"));
        const auto hit = book_index.constFind(key);
        if (hit == book_index.constEnd())
            continue;
        if (hit->size() > 1 || statement_keys.value(key) > 1 || claimed.contains(hit->first())) {
            ++result.ambiguous_skipped;
            continue;
        }
        const qint64 entry = hit->first();
        claimed.insert(entry);
        tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'AUTO_MATCHED', "
                                  "matched_voucher_line_id = ?, resolved_at = datetime('now'), "
                                  "resolved_by_user_id = ? WHERE id = ?"),
                   {entry, by_ref, l.integer(u"id")});
        tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = ?, ledger_statement_line_id = ?, "
                                  "party_cleared_by_user_id = ? WHERE id = ?"),
                   {l.text(u"txn_date"), l.integer(u"id"), by_id, entry});
        ++result.matched;
    }
    tx.commit();

    result.unmatched_stmt = int(db.execute(QStringLiteral("SELECT COUNT(*) FROM ledger_statement_lines "
                                                          "WHERE statement_id = ? AND match_status = 'UNMATCHED'"),
                                           {statement_id})
                                    .scalar()
                                    .toLongLong());
    result.unmatched_book =
        int(db.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                                      "WHERE ")
                           + LEDGER_RECO_OPEN_BOOK_WHERE,
                       book_params)
                .scalar()
                .toLongLong());
    return result;
}
