/*
 * Takes a bank statement file into the books: import_statement hashes the file, settles whether it
 * is known, reads it, picks the ledger's statement, checks whose it is, fixes the period and hands
 * the result to persist_statement, which tests the balance and writes through core(). Refusals a
 * user can answer are typed exceptions, and the answer comes back as a flag or index in a new
 * request. last_balance_check and last_unread_rows are shared state about the latest import. The
 * date and amount readers at the end stand apart from that path and work on single texts.
 */
#include "core/reconciliation/bank_reconciliation.h"

#include "core/country/money_text.h"
#include "core/platform/json_text.h"
#include "core/platform/money.h"
#include "core/platform/record_changes.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/statement_values.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace bank_reco {

namespace {

QVariant reco_or_null(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// Empty text counts as no period end.
std::optional<QString> reco_period_end(const std::optional<QString>& v)
{
    if (!v || v->trimmed().isEmpty())
        return std::nullopt;
    return v->trimmed();
}

// The pattern fixes the width and QDate checks the calendar: 2024-02-30 has the right shape but is
// refused as no real day. The fixed width is also what lets periods be compared as plain text,
// here and in the SQL.
bool reco_is_iso_date(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return iso.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

// The user's period, checked before anything is written.
void reco_check_user_period(const std::optional<QString>& from, const std::optional<QString>& to)
{
    if (from && !reco_is_iso_date(*from))
        throw UserError(QStringLiteral("The period start is not a date (YYYY-MM-DD)."));
    if (to && !reco_is_iso_date(*to))
        throw UserError(QStringLiteral("The period end is not a date (YYYY-MM-DD)."));
    if (from && to && *from > *to)
        throw UserError(QStringLiteral("The period start is after its end."));
}

QString reco_gap_text(const BalanceCheck& check)
{
    return fmt_money(std::abs(check.gap.value_or(0.0)));
}

} // namespace

// ------------------------------------------------------------------ errors

BalanceMismatch::BalanceMismatch(const BalanceCheck& check_)
    : ImportError(QStringLiteral("Statement does not balance (off by ") + reco_gap_text(check_) + QStringLiteral(").")),
      check(check_)
{
}

// Carries the text the parser got out of the file along with the message, so whoever catches it
// need not read the file again.
LocalParseFailed::LocalParseFailed(const QString& message, const QString& file_text_)
    : ImportError(message), file_text(file_text_)
{
}

AccountMismatch::AccountMismatch(const QString& ledger_account_, const QString& file_account_)
    : ImportError(QStringLiteral("Statement is for account ") + file_account_
                  + QStringLiteral("; the picked ledger has account ") + ledger_account_ + QStringLiteral(".")),
      ledger_account(ledger_account_), file_account(file_account_)
{
}

AccountUnsetWithFileNumber::AccountUnsetWithFileNumber(const QString& file_account_)
    : ImportError(QStringLiteral("This bank ledger has no account number set, but the statement file says it's for account ")
                  + file_account_ + QStringLiteral(".")),
      file_account(file_account_)
{
}

BankNameMismatch::BankNameMismatch(const QString& ledger_name_, const QString& file_bank_name_)
    : ImportError(QStringLiteral("Statement looks like it's from ") + file_bank_name_
                  + QStringLiteral(", but the picked ledger is '") + ledger_name_ + QStringLiteral("'.")),
      ledger_name(ledger_name_), file_bank_name(file_bank_name_)
{
}

UnverifiedStatement::UnverifiedStatement(const QString& ledger_name_)
    : ImportError(QStringLiteral("The statement file doesn't show a recognisable bank name or account number. "
                                 "Confirm it's for ledger '")
                  + ledger_name_ + QStringLiteral("'.")),
      ledger_name(ledger_name_)
{
}

StatementChoiceNeeded::StatementChoiceNeeded(const QString& ledger_name_, const QVector<StatementChoice>& choices_)
    : ImportError(QStringLiteral("Choose which statement of the file to import for ledger '") + ledger_name_
                  + QStringLiteral("'.")),
      ledger_name(ledger_name_), choices(choices_)
{
}

OtherLedgersStatement::OtherLedgersStatement(qint64 owner_ledger_id_, const QString& owner_name_,
                                             const PriorStatement& prior_)
    : ImportError(QStringLiteral("This file was imported already for the bank ledger '%1': %2, %3. A statement file "
                                 "belongs to one bank account.")
                      .arg(owner_name_, prior_.imported_text(), prior_.state_text())),
      owner_ledger_id(owner_ledger_id_), owner_name(owner_name_), prior(prior_)
{
}

OtherLedgersStatement::OtherLedgersStatement(qint64 owner_ledger_id_, const QString& owner_name_,
                                             const QString& file_account, const QString& ledger_name)
    : ImportError(QStringLiteral("This statement is for account %1, which is the account of the bank ledger '%2', "
                                 "not of '%3'.")
                      .arg(file_account, owner_name_, ledger_name)),
      owner_ledger_id(owner_ledger_id_), owner_name(owner_name_)
{
}

// Thrown when the same file, by its hash, is stored for this ledger already; RepeatedStatement is
// for lines and a period that core() finds to repeat a stored statement. Both take their sentence
// from the prior statement.
AlreadyImported::AlreadyImported(const PriorStatement& prior_) : ImportError(prior_.refusal(false)), prior(prior_) {}

RepeatedStatement::RepeatedStatement(const PriorStatement& prior_) : ImportError(prior_.refusal(true)), prior(prior_) {}

// ------------------------------------------------------------------ construction

BankReconciler::BankReconciler(const CompanySession& session)
    : db(session.db), company_id(session.company_id), tree(*session.tree), actor(session.actor)
{
}

// Non-finite numbers are written as null because JSON has no form for NaN or infinity. The
// escaping keeps the stored text plain ASCII whatever script the statement uses.
QString meta_json(const json_text::Members& members)
{
    json_text::Options options;
    options.ascii = true;
    options.non_finite = json_text::NonFinite::Null;
    return json_text::dumps(members, options);
}

QVariant BankReconciler::user_column_value() const { return core().user_column_value(); }

void BankReconciler::require_can_reconcile() const
{
    reco_core::require_write(reco_core::bank_world(), actor);
}

// The company is part of the lookup, so a ledger of another company is reported as not found
// rather than as the wrong kind.
void BankReconciler::require_bank_ledger(qint64 bank_ledger_id) const
{
    const auto row = db.execute(QStringLiteral("SELECT name, is_bank FROM ledgers WHERE id = ? AND company_id = ?"),
                                {bank_ledger_id, company_id})
                         .fetchone();
    if (!row)
        throw UserError(QStringLiteral("Bank ledger not found."));
    if (row->integer(u"is_bank") == 0)
        throw UserError(QStringLiteral("'%1' is not a bank ledger.").arg(row->text(u"name")));
}

// ------------------------------------------------------------------ import

qint64 BankReconciler::import_statement(const StatementImport& request_in)
{
    // Cleared before the first check that can throw, so that a refused import does not leave the
    // figures of the one before it on show.
    last_balance_check.reset();
    last_unread_rows.clear();
    require_can_reconcile();
    StatementImport request = request_in;
    request.period_from = reco_period_end(request.period_from);
    request.period_to = reco_period_end(request.period_to);
    reco_check_user_period(request.period_from, request.period_to);
    require_bank_ledger(request.bank_ledger_id);

    if (!QFileInfo::exists(request.file_path))
        throw UserError(QStringLiteral("File not found: ") + request.file_path);
    const QString hash = sha256(request.file_path);

    // The same bytes for the same ledger are settled here without being parsed again. Unless
    // open_imported is set, a prior statement that can be read is refused; with it, a finalised
    // one is returned as it stands and another takes the period given in the request.
    if (const std::optional<qint64> known = core().imported_with_hash(request.bank_ledger_id, hash)) {
        const qint64 id = *known;
        const std::optional<PriorStatement> prior = prior_statements::read(db, prior_statements::BANK, company_id, id);
        if (prior && !request.open_imported)
            throw AlreadyImported(*prior);
        // A finalised statement keeps the period it was finalised for.
        if (prior && prior->finalised())
            return id;
        return reapply_period(id, request.period_from, request.period_to);
    }

    statements::LocalDocumentParser reader;
    reader.dates.chosen = request.date_order;
    reader.progress = request.progress;
    statements::ParseResult parsed = reader.parse_bank_statement(request.file_path);
    // A file of one statement is one account's: stored for another ledger,
    // it is that ledger's. A download of several accounts serves each of
    // them; the account numbers tell whose statement of it this is.
    if (parsed.statements.isEmpty())
        refuse_file_of_other_ledger(request.bank_ledger_id, hash);
    else
        parsed = statement_for_ledger(parsed, request);
    // A failed read ends here, one way or the other. The AI path starts from the request and the
    // hash alone, with none of the checks further down applied yet.
    if (!parsed.success) {
        if (request.allow_ai)
            return import_via_ai(request, hash);
        const QString error = parsed.error.value_or(QString());
        throw LocalParseFailed(error.isEmpty() ? QStringLiteral("Local parser could not read the file.") : error,
                               parsed.file_text);
    }

    // Each flag answers one refusal of the ownership check and has no bearing on the others'
    // cases, except that force_mismatch_override serves both a differing account number and a
    // differing bank name.
    OwnershipConfirmations confirmations;
    confirmations.confirm_account_population = request.confirm_account_population;
    confirmations.force_mismatch_override = request.force_mismatch_override;
    confirmations.confirm_unverified = request.confirm_unverified;
    validate_statement_ownership(request.bank_ledger_id, parsed.account_number, parsed.bank_name, confirmations);
    // Asked of a file that is the ledger's, before anything of it is stored.
    if (parsed.date_order.unsettled())
        throw statements::UnsettledDateOrder(parsed.date_order);

    // The period step takes the lines by mutable reference. The repeat check, the balance check
    // and the storing must therefore come after it and use this same vector.
    QVector<LineRecord> lines = lines_from_parsed(parsed.lines);
    const auto [from, to] =
        resolve_period(lines, request.period_from, request.period_to, parsed.period_from, parsed.period_to);
    last_unread_rows = parsed.unread_rows;

    StatementHeader header;
    // Needs the resolved period, not the one asked for, since a repeat is looked for by ledger,
    // period and lines together. The id found goes along in the header for the write to act on.
    header.replaces_statement_id = repeat_to_replace(request, lines, from, to);
    header.bank_ledger_id = request.bank_ledger_id;
    header.file_name = QFileInfo(request.file_path).fileName();
    header.file_hash = hash;
    header.period_from = from;
    header.period_to = to;
    header.statement_opening = parsed.statement_opening;
    header.statement_closing = parsed.statement_closing;
    header.import_method = QString::fromLatin1(import_method::LOCAL);
    // Keeps what the file itself said, including its own period, next to the header's resolved
    // period, which may come from the user. A value the file lacks is stored as null, so it stays
    // distinct from empty text.
    json_text::Members meta{
        {QStringLiteral("bank_name"), reco_or_null(parsed.bank_name)},
        {QStringLiteral("account_number"), reco_or_null(parsed.account_number)},
        {QStringLiteral("detected_period"),
         QVariantList{reco_or_null(parsed.period_from), reco_or_null(parsed.period_to)}},
        {QStringLiteral("ext"), statements::file_type(request.file_path)},
    };
    // The rows left out stay with the statement, as the import named them.
    if (!parsed.unread_rows.isEmpty())
        meta.append({QStringLiteral("unread_rows"), QVariant(parsed.unread_rows)});
    if (!parsed.notes.isEmpty())
        meta.append({QStringLiteral("reader_notes"), parsed.notes});
    header.raw_meta = meta_json(meta);
    return persist_statement(header, lines, request.confirm_balance_mismatch);
}

// The common last step of an import: permission, then amounts, then balance, then the write. The
// amounts are vetted first because the balance check sums them.
qint64 BankReconciler::persist_statement(const StatementHeader& header, const QVector<LineRecord>& lines,
                                          bool confirm_balance_mismatch)
{
    require_can_reconcile();
    reco_core::require_amounts(header.statement_opening, header.statement_closing, lines);

    // Recorded before the refusal, so a caller that catches BalanceMismatch can still read the
    // figures from last_balance_check. A statement without both an opening and a closing is not
    // checkable and goes on to be stored without a confirmation.
    const BalanceCheck check = balance_check_of(header, lines);
    last_balance_check = check;
    if (check.checkable && !check.balanced && !confirm_balance_mismatch)
        throw BalanceMismatch(check);

    reco_core::StoredStatement stored;
    stored.ledger_id = header.bank_ledger_id;
    stored.file_name = header.file_name;
    stored.file_hash = header.file_hash;
    stored.period_from = header.period_from;
    stored.period_to = header.period_to;
    stored.opening = header.statement_opening;
    stored.closing = header.statement_closing;
    stored.import_method = header.import_method;
    stored.raw_meta = header.raw_meta;
    stored.replaces_statement_id = header.replaces_statement_id;
    return core().write_statement(stored, lines);
}

// All or nothing: the first row without a date, without a sign or with an unacceptable amount
// throws, and no lines are returned. Row order is kept, and line_index is copied from the parser,
// not counted anew.
QVector<LineRecord> BankReconciler::lines_from_parsed(const QVector<statements::StatementLine>& parsed_lines)
{
    QVector<LineRecord> out;
    out.reserve(parsed_lines.size());
    for (const statements::StatementLine& row : parsed_lines) {
        if (row.txn_date.isEmpty())
            throw UserError(QStringLiteral("Statement row %1 has no txn_date.").arg(row.line_index));
        if (row.sign.isEmpty())
            throw UserError(QStringLiteral("Statement row %1 has no sign.").arg(row.line_index));
        // Checked before round2, so that rounding only ever sees an amount that passed.
        require_amount(row.amount, QStringLiteral("Statement row %1's amount").arg(row.line_index + 1));
        LineRecord r;
        r.line_index = row.line_index;
        r.txn_date = row.txn_date;
        r.amount = round2(row.amount);
        r.sign = row.sign;
        // Stored as empty text, never NULL.
        r.narration = row.narration.isNull() ? QStringLiteral("") : row.narration;
        r.reference = row.reference.isNull() ? QStringLiteral("") : row.reference;
        // The row as the parser saw it is kept beside the cleaned values, so a stored line can be
        // traced back to its source. An empty row becomes null.
        r.raw_extracted = meta_json(
            {{QStringLiteral("raw_row"), row.raw_row.isEmpty() ? QVariant() : QVariant(row.raw_row)}});
        out.append(std::move(r));
    }
    return out;
}

QString BankReconciler::sha256(const QString& path) { return reco_core::file_sha256(reco_core::bank_world(), path); }

// Asks core() whether these lines over this period are already stored for the ledger. A refusal
// becomes RepeatedStatement; otherwise the id it returns names the statement the new one replaces.
// The request's replace_repeat flag is passed on and decides nothing here.
qint64 BankReconciler::repeat_to_replace(const StatementImport& request, const QVector<LineRecord>& lines,
                                         const QString& from, const QString& to)
{
    const auto repeat = core().repeat_of(request.bank_ledger_id, from, to, lines, request.replace_repeat);
    if (repeat.refused)
        throw RepeatedStatement(*repeat.refused);
    return repeat.statement_id;
}

// ------------------------------------------------------------------ ownership and balance

void BankReconciler::validate_statement_ownership(qint64 bank_ledger_id, const std::optional<QString>& file_account_in,
                                                   const std::optional<QString>& file_bank_name_in,
                                                   const OwnershipConfirmations& confirmations)
{
    // The strongest evidence decides alone. If the file gives an account number, the bank name is
    // not looked at; only without a number does the name count, and only without either does
    // confirm_unverified. Returning means accepted and each refusal throws, so there is no result
    // to test.
    const auto row = db.execute(QStringLiteral("SELECT name, account_number, bank_name FROM ledgers "
                                               "WHERE id = ? AND company_id = ?"),
                                {bank_ledger_id, company_id})
                         .fetchone();
    if (!row)
        return;
    const QString ledger_name = row->text(u"name").trimmed();
    const QString ledger_account = row->text(u"account_number").trimmed();
    const QString ledger_bank = row->text(u"bank_name").trimmed();
    const QString file_account = file_account_in.value_or(QString()).trimmed();
    const QString file_bank = file_bank_name_in.value_or(QString()).trimmed();

    if (!file_account.isEmpty()) {
        if (!ledger_account.isEmpty() && account_numbers_match(file_account, ledger_account))
            return;
        // Another ledger's account: neither overridden nor copied onto this one.
        if (const auto owner = other_owner_of_account(bank_ledger_id, file_account))
            throw OtherLedgersStatement(owner->first, owner->second, file_account, ledger_name);
        // The ledger has a number and it differs. The override accepts the statement but leaves
        // the ledger's own number as it is, so the next such file will ask again.
        if (!ledger_account.isEmpty()) {
            if (confirmations.force_mismatch_override)
                return;
            throw AccountMismatch(ledger_account, file_account);
        }
        if (!confirmations.confirm_account_population)
            throw AccountUnsetWithFileNumber(file_account);
        // From here the check turns into a write to the ledger, hence the permission. The number
        // is stored in a transaction of its own, committed before the statement is, and so does
        // not depend on the later steps.
        require_can_reconcile();
        Transaction tx(db);
        tx.execute(QStringLiteral("UPDATE ledgers SET account_number = ? WHERE id = ? AND company_id = ?"),
                   {file_account, bank_ledger_id, company_id});
        RecordChanges::raise(db, RecordKind::Ledgers);
        tx.commit();
        return;
    }
    if (!file_bank.isEmpty()) {
        if (bank_name_matches_ledger(file_bank, ledger_name, ledger_bank) || confirmations.force_mismatch_override)
            return;
        throw BankNameMismatch(ledger_name, file_bank);
    }
    if (confirmations.confirm_unverified)
        return;
    throw UnverifiedStatement(ledger_name);
}

// Compared in code rather than in SQL because a masked or shortened number must match too, by its
// last digits. If several ledgers match, the order by name and then id makes the answer the same
// each time.
std::optional<std::pair<qint64, QString>> BankReconciler::other_owner_of_account(qint64 bank_ledger_id,
                                                                                 const QString& account) const
{
    for (const Row& r : db.execute(QStringLiteral("SELECT id, name, account_number FROM ledgers WHERE company_id = ? "
                                                  "AND is_bank = 1 AND id <> ? AND account_number IS NOT NULL "
                                                  "AND TRIM(account_number) <> '' ORDER BY name, id"),
                                   {company_id, bank_ledger_id})
                            .rows())
        if (account_numbers_match(account, r.text(u"account_number")))
            return std::pair{r.integer(u"id"), r.text(u"name")};
    return std::nullopt;
}

// Looks for the same file bytes under another ledger of the company and names the earliest such
// statement. It serves single-statement files only; a download of several accounts may properly be
// stored once for each ledger.
void BankReconciler::refuse_file_of_other_ledger(qint64 bank_ledger_id, const QString& hash) const
{
    const std::optional<Row> other =
        db.execute(QStringLiteral("SELECT s.id, s.bank_ledger_id, l.name FROM bank_statements s "
                                  "JOIN ledgers l ON l.id = s.bank_ledger_id WHERE s.company_id = ? "
                                  "AND s.file_hash = ? AND s.bank_ledger_id <> ? ORDER BY s.id LIMIT 1"),
                   {company_id, hash, bank_ledger_id})
            .fetchone();
    if (!other)
        return;
    if (const std::optional<PriorStatement> prior =
            prior_statements::read(db, prior_statements::BANK, company_id, other->integer(u"id")))
        throw OtherLedgersStatement(other->integer(u"bank_ledger_id"), other->text(u"name"), *prior);
}

// Narrows a file of several statements to the one for this ledger. An explicit index wins, then a
// single match on account number, then a single statement with lines; anything still open is put
// to the user through StatementChoiceNeeded. The result then goes through the ownership check like
// any other.
statements::ParseResult BankReconciler::statement_for_ledger(const statements::ParseResult& file,
                                                             const StatementImport& request) const
{
    const QVector<statements::AccountStatement>& all = file.statements;
    // The index counts from 0 and the message from 1: index 2 in a file of two statements is
    // refused as statement 3.
    if (request.statement_index) {
        if (*request.statement_index < 0 || *request.statement_index >= all.size())
            throw UserError(QStringLiteral("The file holds no statement %1.").arg(*request.statement_index + 1));
        return statements::statement_of(file, *request.statement_index);
    }
    const auto row =
        db.execute(QStringLiteral("SELECT name, account_number FROM ledgers WHERE id = ? AND company_id = ?"),
                   {request.bank_ledger_id, company_id})
            .fetchone();
    const QString ledger_name = row ? row->text(u"name").trimmed() : QString();
    const QString ledger_account = row ? row->text(u"account_number").trimmed() : QString();
    // Holds positions in the file's list, not copies, because the choice shown to the user must
    // come back as such an index. It is filled by account number first and, only if that finds
    // none, by every statement that has lines.
    QVector<int> offered;
    if (!ledger_account.isEmpty())
        for (int i = 0; i < all.size(); ++i)
            if (account_numbers_match(all[i].account_number.value_or(QString()), ledger_account))
                offered << i;
    if (offered.size() == 1)
        return statements::statement_of(file, offered.first());
    // Must be read before the second loop fills the list, since afterwards a non-empty list no
    // longer means that an account number matched.
    const bool matched = !offered.isEmpty();
    if (!matched)
        for (int i = 0; i < all.size(); ++i)
            if (!all[i].lines.isEmpty())
                offered << i;
    // No match and no statement with lines: the file's result is handed back unchanged, and its
    // own success flag and account details decide what happens next.
    if (offered.isEmpty())
        return file;
    if (!matched && !ledger_account.isEmpty() && !request.force_mismatch_override) {
        // Whichever the user picked, the ownership check would refuse it.
        QStringList accounts;
        for (int i : offered)
            if (const QString a = all[i].account_number.value_or(QString()).trimmed(); !a.isEmpty())
                accounts << a;
        // The last account is taken off to be joined with "or": three accounts A, B and C read "A,
        // B or C", and a single one stands alone. When none of the statements shows a number there
        // is no mismatch to report, and the choice goes on below.
        if (!accounts.isEmpty()) {
            const QString last = accounts.takeLast();
            const QString named =
                accounts.isEmpty() ? last : accounts.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
            throw AccountMismatch(ledger_account, named);
        }
    }
    // A lone candidate is taken without asking, although no number matched; the ownership check
    // that follows still has to accept it. Several matches on the ledger's own number, such as two
    // months of one account, go to the choice instead.
    if (!matched && offered.size() == 1)
        return statements::statement_of(file, offered.first());
    QVector<StatementChoice> choices;
    for (int i : offered) {
        const statements::AccountStatement& st = all[i];
        choices.append({i, statements::statement_name(st), st.period_from, st.period_to, int(st.lines.size()),
                        st.statement_closing});
    }
    throw StatementChoiceNeeded(ledger_name, choices);
}

// Compares digits only, so spaces, dashes and mask letters drop out. XX-4821 matches 50100034821
// because the longer number ends in 4821. With fewer than four digits on either side only equality
// counts, as so short an ending would fit too many accounts: 821 does not match 4821. A text
// without digits matches nothing, not even itself.
bool BankReconciler::account_numbers_match(const QString& a, const QString& b)
{
    static const QRegularExpression non_digit(QStringLiteral("[^0-9]"));
    QString da = a;
    QString db_ = b;
    da.remove(non_digit);
    db_.remove(non_digit);
    if (da.isEmpty() || db_.isEmpty())
        return false;
    if (da == db_)
        return true;
    if (da.size() >= 4 && db_.size() >= 4)
        return da.endsWith(db_) || db_.endsWith(da);
    return false;
}

// Case is ignored and the tests go from strict to loose: the ledger's bank name containing the
// file's or contained in it, then the ledger's name containing the file's, then the first word of
// the ledger's name found in the file's. A ledger called "Sample current" thus accepts "Sample
// Bank Ltd" by the word "sample".
bool BankReconciler::bank_name_matches_ledger(const QString& file_bank_name, const QString& ledger_name,
                                               const QString& ledger_bank_name)
{
    const QString file = file_bank_name.toLower().trimmed();
    const QString name = ledger_name.toLower().trimmed();
    const QString bank = ledger_bank_name.toLower().trimmed();
    if (file.isEmpty())
        return false;
    if (!bank.isEmpty() && (bank.contains(file) || file.contains(bank)))
        return true;
    if (!name.isEmpty() && name.contains(file))
        return true;
    const QStringList words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return !words.isEmpty() && file.contains(words.first());
}

BalanceCheck BankReconciler::balance_check_of(const StatementHeader& header, const QVector<LineRecord>& lines)
{
    // An opening stated in the file goes before anything carried over, so the database is not
    // asked at all.
    if (header.statement_opening)
        return compute_balance_check(header.statement_opening, header.statement_closing, lines);
    // Files that give only a closing (OFX's ledger balance, a feed's balance)
    // carry on from the statement the user last finalised.
    const std::optional<Row> prior =
        db.execute(QStringLiteral("SELECT s.statement_closing, s.period_to FROM bank_statements s "
                                  "WHERE s.company_id = ? AND s.bank_ledger_id = ? AND s.period_to < ? "
                                  "AND EXISTS (SELECT 1 FROM bank_reconciliations r WHERE r.statement_id = s.id) "
                                  "ORDER BY s.period_to DESC, s.id DESC LIMIT 1"),
                   {company_id, header.bank_ledger_id, header.period_from})
            .fetchone();
    // Only a statement with a reconciliation that ended before this one begins can lend its
    // closing, the latest first. If that one has no closing, the search does not go further back:
    // an older figure would leave out the movements between, so the check is left uncheckable.
    if (!prior || prior->is_null(u"statement_closing"))
        return compute_balance_check(std::nullopt, header.statement_closing, lines);
    BalanceCheck check = compute_balance_check(round2(prior->real(u"statement_closing")), header.statement_closing,
                                                lines);
    // Marks the opening as carried over, with the end date of the statement it came from, so that
    // it can be told from one the file stated.
    check.opening_carried_from = prior->text(u"period_to");
    return check;
}

// Opening plus credits less debits, set against the stated closing. Opening 1000.00 with credits
// 250.50 and debits 100.25 gives 1150.25; a stated 1150.20 leaves a gap of 0.05, positive when the
// lines give more than the bank states. Without an opening there is no computed closing, and
// without both ends no gap.
BalanceCheck BankReconciler::compute_balance_check(const std::optional<double>& opening,
                                                    const std::optional<double>& stated_closing,
                                                    const QVector<LineRecord>& lines)
{
    double credits = 0;
    double debits = 0;
    // Amounts are added as they stand, and the sign text alone picks the side. A line with any
    // other sign joins neither total but is still in txn_count.
    for (const LineRecord& line : lines) {
        if (line.sign == QLatin1String("CR"))
            credits += line.amount;
        else if (line.sign == QLatin1String("DR"))
            debits += line.amount;
    }
    BalanceCheck check;
    check.opening = opening;
    check.stated_closing = stated_closing;
    // Rounded once after summing, so tiny binary remainders of many lines do not reach the closing
    // or the gap.
    check.total_credits = round2(credits);
    check.total_debits = round2(debits);
    check.checkable = opening.has_value() && stated_closing.has_value();
    if (opening)
        check.computed_closing = round2(*opening + check.total_credits - check.total_debits);
    if (check.checkable)
        check.gap = round2(*check.computed_closing - *stated_closing);
    // Compared in cents, so a gap of exactly the tolerance balances; a gap
    // beyond it by more than a unit is refused first, so no gap too large for
    // 64-bit cents is ever converted or negated.
    if (check.checkable) {
        const double gap = std::abs(*check.gap);
        check.balanced = gap <= BALANCE_TOLERANCE + 1.0 && to_cents(gap) <= to_cents(BALANCE_TOLERANCE);
    }
    check.txn_count = int(lines.size());
    return check;
}

// ------------------------------------------------------------------ period

std::pair<QString, QString> BankReconciler::resolve_period(QVector<LineRecord>& lines,
                                                            const std::optional<QString>& user_from_in,
                                                            const std::optional<QString>& user_to_in,
                                                            const std::optional<QString>& detected_from_in,
                                                            const std::optional<QString>& detected_to_in)
{
    // A blank end is turned into an absent one on both sides first, so that empty text is not
    // taken for a date.
    return reco_core::resolve_period(lines, reco_period_end(user_from_in), reco_period_end(user_to_in),
                                     reco_period_end(detected_from_in), reco_period_end(detected_to_in));
}

// Changes the period of a stored statement and returns its id in every case that does not throw.
// Nothing is written when no end is given, the statement is not found or the period is the same as
// before.
qint64 BankReconciler::reapply_period(qint64 statement_id, const std::optional<QString>& period_from_in,
                                       const std::optional<QString>& period_to_in)
{
    const auto period_from = reco_period_end(period_from_in);
    const auto period_to = reco_period_end(period_to_in);
    if (!period_from && !period_to)
        return statement_id;
    const auto stored = db.execute(QStringLiteral("SELECT period_from, period_to FROM bank_statements "
                                                  "WHERE id = ? AND company_id = ?"),
                                   {statement_id, company_id})
                            .fetchone();
    if (!stored)
        return statement_id;
    // An end that was not given is filled from the stored one. With 2024-04-01 to 2024-04-30
    // stored and only a new start of 2024-05-05 given, the pair is out of order and is refused
    // before the transaction opens.
    const QString start = period_from.value_or(stored->text(u"period_from"));
    const QString end = period_to.value_or(stored->text(u"period_to"));
    if (start == stored->text(u"period_from") && end == stored->text(u"period_to"))
        return statement_id;
    // Only a whole new period reaches the writes: one end given alone can
    // still land before the other, stored end.
    reco_check_user_period(start, end);
    require_can_reconcile();

    // The lines and the statement's own period change in one transaction, so a failure between the
    // two leaves both as they were.
    Transaction tx(db);
    core().move_lines_to_period(tx, statement_id, start, end);
    tx.execute(QStringLiteral("UPDATE bank_statements SET period_from = ?, period_to = ? WHERE id = ?"),
               {start, end, statement_id});
    tx.commit();
    return statement_id;
}

// ------------------------------------------------------------------ date and amount texts

namespace {

// A strptime-like layout as a pattern: %d and %m one or two digits, %Y four,
// %y two, %b and %B English month names, a blank one or more blanks.
QRegularExpression reco_layout_pattern(const QString& layout)
{
    // The anchors make the whole text fit the layout, so a date with a time behind it does not
    // match. Each part is captured under its own code letter, which is how _parse_date finds it:
    // %d-%b-%Y gives the groups d, b and Y.
    QString pattern = QStringLiteral("^");
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const QChar c = layout[i];
        if (c == u'%' && i + 1 < layout.size()) {
            // Steps over the code letter as well, so the loop does not take it for literal text. A
            // percent sign at the very end has no code and is escaped like any other character.
            const QChar code = layout[++i];
            if (code == u'd' || code == u'm')
                pattern += QStringLiteral("(?<%1>\\d{1,2})").arg(code);
            else if (code == u'Y')
                pattern += QStringLiteral("(?<Y>\\d{4})");
            else if (code == u'y')
                pattern += QStringLiteral("(?<y>\\d{2})");
            else
                pattern += QStringLiteral("(?<%1>[A-Za-z]+)").arg(code);
        } else if (c == u' ') {
            pattern += QStringLiteral(" +");
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression(pattern + QStringLiteral("$"));
}

// Returns 1 to 12, or 0 for an unknown name, which later makes the date invalid. The short form is
// exactly three letters: "Sep" gives 9, "Sept" gives 0.
int reco_month_of(const QString& name, bool full)
{
    static const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
    const QString lower = name.toLower();
    for (int m = 0; m < 12; ++m) {
        const QString month = QString::fromLatin1(months[m]);
        if (full ? lower == month : lower == month.left(3))
            return m + 1;
    }
    return 0;
}

} // namespace

// Tries the layouts in order and returns the first real date as ISO text. Day comes before month,
// so 03/04/2024 is 2024-04-03; 04/25/2024 fails there, as there is no month 25, and the later
// month-first layout makes it 2024-04-25. Changing the order of the list changes what ambiguous
// dates mean.
std::optional<QString> _parse_date(const std::optional<QString>& raw)
{
    const QString text = raw.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Built once, on the first call, as compiling fifteen patterns for each date would be
    // wasteful.
    static const QVector<QRegularExpression> layouts = [] {
        QVector<QRegularExpression> out;
        for (const char* l : {"%Y-%m-%d", "%d/%m/%Y", "%d-%m-%Y", "%d-%b-%Y", "%d/%m/%y", "%d-%m-%y", "%Y/%m/%d",
                              "%d %b %Y", "%d-%B-%Y", "%d %B %Y", "%m/%d/%Y", "%d-%b-%y", "%d-%B-%y", "%d %b %y",
                              "%d %B %y"})
            out.append(reco_layout_pattern(QString::fromLatin1(l)));
        return out;
    }();
    for (const QRegularExpression& re : layouts) {
        const auto m = re.match(text);
        if (!m.hasMatch())
            continue;
        int year = 0;
        if (!m.captured(u"Y").isEmpty()) {
            year = m.captured(u"Y").toInt();
        } else {
            const int yy = m.captured(u"y").toInt();
            // Two-digit years turn at 69: 69 becomes 1969 and 68 becomes 2068.
            year = yy >= 69 ? 1900 + yy : 2000 + yy;
        }
        // A layout with a month name has no group m, so this gives 0 until one of the name groups
        // below replaces it.
        int month = m.captured(u"m").toInt();
        if (!m.captured(u"b").isEmpty())
            month = reco_month_of(m.captured(u"b"), false);
        if (!m.captured(u"B").isEmpty())
            month = reco_month_of(m.captured(u"B"), true);
        const QDate date(year, month, m.captured(u"d").toInt());
        // A text that fits a layout but names no real day is not a failure yet; the loop goes on
        // to the next layout.
        if (date.isValid())
            return date.toString(Qt::ISODate);
    }
    return std::nullopt;
}

// A missing value gives nullopt rather than zero, so that "no amount" is not mistaken for an
// amount of 0. Numbers and text both go through the statement parser's text reader, so they follow
// the same rules.
std::optional<double> _parse_amount(const QVariant& raw)
{
    if (raw.isNull() || !raw.isValid())
        return std::nullopt;
    return statements::parse_amount(raw.toString());
}

} // namespace bank_reco
