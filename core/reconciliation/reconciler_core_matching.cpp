// The reconciler core's writes from a statement line: storing a read
// statement, candidates and matches by hand, setting a line aside, clearing
// a book line alone and linking a posted voucher.

#include "core/reconciliation/reconciler_core.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/reconciliation/reco_book_reads.h"

#include <QCryptographicHash>
#include <QFile>

#include <cmath>
#include <cstdlib>

namespace reco_core {

namespace {

// Table and column names cannot be bound as parameters, so they come from the world's constants
// and are put into the SQL text; values go in as bound parameters.
QString matching_name(const char* name) { return QString::fromLatin1(name); }

// An absent amount becomes an invalid QVariant, which is bound as NULL, so a statement that gave
// no balance stays distinct from one whose balance is 0.00.
QVariant matching_or_null(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// "?, ?, ?" for n values.
QString matching_marks(qsizetype n)
{
    // For n = 0 the text is empty and would leave "IN ()"; match_by_hand refuses an empty choice
    // before it gets here.
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

// The result is one of two literals, which match_by_hand puts straight into its SQL as a column
// name. Traced: a bank "CR" gives money_in true and same false, so dr_amount. A party "DR" gives
// money_in false; under MIRROR same is false, so cr_amount, and under SAME same is true, so
// dr_amount.
QString facing_column(const StatementWorld& world, const QString& sign, const QString& sign_mode)
{
    // The worlds differ on a sign that is neither text: with sign modes anything but "DR" counts
    // as money in, without them anything but "CR" counts as money out.
    const bool money_in = world.sign_mode ? sign != QLatin1String("DR") : sign == QLatin1String("CR");
    // A party's own copy of our ledger of it faces the same side.
    const bool same = world.sign_mode && !sign_mode.isEmpty() && sign_mode != QLatin1String("MIRROR");
    // The two flags are combined as an exclusive or: "same" flips the side that money_in alone
    // would give. An empty sign mode leaves it unflipped, as MIRROR does.
    return money_in != same ? QStringLiteral("dr_amount") : QStringLiteral("cr_amount");
}

// Derived from the column rather than worked out again, so a change to the rule in facing_column
// reaches both forms.
QString facing_side(const StatementWorld& world, const QString& sign, const QString& sign_mode)
{
    return facing_column(world, sign, sign_mode) == QLatin1String("dr_amount") ? QStringLiteral("DR")
                                                                               : QStringLiteral("CR");
}

WrittenBalance written_balance(const std::optional<double>& read)
{
    if (!read)
        return {};
    // A read -250.00 becomes 250.00 "DR", a read 250.00 becomes 250.00 "CR", and zero counts as
    // "CR". The amount never carries a sign here; the side alone tells the direction.
    return {std::abs(*read), *read < 0 ? QStringLiteral("DR") : QStringLiteral("CR")};
}

// Turns the stored pair into one signed figure, debit positive, which is the opposite of the
// reader's credit-positive sign. 250.00 with "DR" gives 250.00 and with "CR" gives -250.00;
// -250.00 without a side gives 250.00. Where a side is known, the sign of the stored amount is
// ignored.
std::optional<double> balance_as_written(const StatementWorld& world, const std::optional<double>& amount,
                                         const QString& side)
{
    // In a world that does not keep balances as written the stored figure is already in the books'
    // terms, and the side is not looked at.
    if (!amount || !world.balances_as_written)
        return amount;
    // One stored before its side was kept holds the reader's credit-positive figure.
    return side == QLatin1String("DR")   ? std::abs(*amount)
           : side == QLatin1String("CR") ? -std::abs(*amount)
                                         : -*amount;
}

// Example for a party closing of 500.00 "CR": as written it is -500.00. Under MIRROR a "DR" line
// faces our credit, so the sign turns and the books' figure is 500.00; under SAME it stays
// -500.00.
std::optional<double> balance_in_books(const StatementWorld& world, const StatementFile& statement,
                                       const std::optional<double>& amount, const QString& side)
{
    const std::optional<double> written = balance_as_written(world, amount, side);
    if (!written || !world.balances_as_written)
        return written;
    // A debit balance as written faces the side its debit lines face.
    return facing_side(world, QStringLiteral("DR"), statement.sign_mode) == QLatin1String("DR") ? *written : -*written;
}

std::optional<double> BalanceComparison::difference() const
{
    if (!statement)
        return std::nullopt;
    // Rounding removes the binary residue of subtracting two doubles, so that equal balances give
    // 0 and not a tiny remainder.
    return round2(book - *statement);
}

bool BalanceComparison::differs() const
{
    const std::optional<double> d = difference();
    // The figure is already rounded, so one cent is the smallest difference that counts: 0.004 has
    // become 0 and does not differ. Without a closing there is nothing to disagree with and the
    // answer is false.
    return d && std::abs(*d) >= 0.01;
}

QString file_sha256(const StatementWorld& world, const QString& path)
{
    QFile file(path);
    // A lambda, so that errorString is read at the moment of failure, whether opening or reading
    // failed.
    const auto refused = [&] {
        return UserError(QString::fromLatin1(world.unreadable_file).arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::ReadOnly))
        throw refused();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray block = file.read(65536);
        // An empty block can mean a failed read or the end of the file. The error is asked first;
        // otherwise a half-read file would get a hash as if it were whole.
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            throw refused();
        // Ends the loop when nothing more comes although atEnd has not said so; without it the
        // loop could spin forever.
        if (block.isEmpty())
            break;
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

void require_amounts(const std::optional<double>& opening, const std::optional<double>& closing,
                     const QVector<LineRecord>& lines)
{
    if (opening)
        require_amount(*opening, QStringLiteral("The statement's opening balance"));
    if (closing)
        require_amount(*closing, QStringLiteral("The statement's closing balance"));
    // The stored index counts from 0 and the message from 1, so line_index 0 is reported as row 1.
    for (const LineRecord& line : lines)
        require_amount(line.amount, QStringLiteral("Statement row %1's amount").arg(line.line_index + 1));
}

// Each end is settled separately. Say the lines run from the 5th to the 20th, nothing was detected
// and the user gives only a start, the 10th: the period becomes the 10th to the 20th and the
// earlier lines are dropped.
std::pair<QString, QString> resolve_period(QVector<LineRecord>& lines, const std::optional<QString>& user_from,
                                           const std::optional<QString>& user_to,
                                           const std::optional<QString>& detected_from,
                                           const std::optional<QString>& detected_to)
{
    if (lines.isEmpty())
        throw UserError(QStringLiteral("No transaction rows could be parsed."));
    // ISO dates sort as text in date order, so plain string comparison finds the earliest and
    // latest and later tests the period.
    QString earliest = lines.first().txn_date;
    QString latest = earliest;
    for (const LineRecord& line : lines) {
        earliest = std::min(earliest, line.txn_date);
        latest = std::max(latest, line.txn_date);
    }
    // Without a user end every line is kept, even one outside the period the statement itself
    // names.
    if (!user_from && !user_to)
        return {detected_from.value_or(earliest), detected_to.value_or(latest)};

    const QString start = user_from ? *user_from : detected_from.value_or(earliest);
    const QString end = user_to ? *user_to : detected_to.value_or(latest);
    QVector<LineRecord> kept;
    // Both ends belong to the period. A start later than the end keeps nothing and ends in the
    // refusal below.
    for (const LineRecord& line : lines)
        if (line.txn_date >= start && line.txn_date <= end)
            kept.append(line);
    if (kept.isEmpty())
        throw UserError(QStringLiteral("No transaction rows fell within the selected period (%1 to %2).")
                            .arg(date_format::format_iso(start), date_format::format_iso(end)));
    // The caller's lines are replaced only here, after the last check, so a refusal leaves them as
    // they were.
    lines = std::move(kept);
    return {start, end};
}

QVariant ReconcilerCore::book_user_value() const
{
    if (world_.book_user_engine_ref)
        return user_column_value();
    // An id of 0 or below stands for no user and is stored as NULL.
    return actor_.user_id > 0 ? QVariant(actor_.user_id) : QVariant();
}

// ------------------------------------------------------------------ storing

std::optional<qint64> ReconcilerCore::imported_with_hash(qint64 ledger_id, const QString& file_hash) const
{
    // The search is limited to one ledger of the company, so the same file stored under another
    // ledger is not reported.
    const QVariant known = db_.execute(QStringLiteral("SELECT id FROM %1 WHERE company_id = ? AND %2 = ? AND file_hash = ?")
                                           .arg(matching_name(world_.tables.statements),
                                                matching_name(world_.tables.ledger_column)),
                                       {company_id_, ledger_id, file_hash})
                           .scalar();
    if (known.isNull())
        return std::nullopt;
    return known.toLongLong();
}

// There are three outcomes: id 0 when nothing is repeated; an id with `refused` filled when the
// earlier statement must stay; an id with `refused` empty when it may be replaced. Nothing is
// written here, and write_statement tests the finalising again, since it can happen between the
// two calls.
ReconcilerCore::Repeat ReconcilerCore::repeat_of(qint64 ledger_id, const QString& from, const QString& to,
                                                 const QVector<LineRecord>& lines, bool replace) const
{
    const std::optional<qint64> repeat = prior_statements::find_repeat(db_, world_.tables, company_id_, ledger_id, from,
                                                                       to, prior_statements::keys_of(lines));
    if (!repeat)
        return {};
    const std::optional<PriorStatement> prior = prior_statements::read(db_, world_.tables, company_id_, *repeat);
    if (!prior)
        return {};
    // A finalised statement is refused even when the caller asked to replace; otherwise the
    // missing request is the reason.
    if (!replace || prior->finalised())
        return {*repeat, prior};
    return {*repeat, std::nullopt};
}

// The removal of the replaced statement, the new header and its lines all come before the single
// commit, so the old statement is not lost without the new one taking its place.
qint64 ReconcilerCore::write_statement(const StoredStatement& header, const QVector<LineRecord>& lines)
{
    Transaction tx(db_);
    if (header.replaces_statement_id != 0) {
        // Checked again under the write lock: a snapshot taken meanwhile keeps it.
        if (finalised_at(header.replaces_statement_id))
            throw UserError(QStringLiteral("The statement this one repeats was finalised; it is not replaced."));
        drop_statement(world_, tx, header.replaces_statement_id);
    }
    // The order of the values must follow the column list below: these eight, then the world's
    // extra columns, then the last three. A column added to one must be added at the same place in
    // the other.
    QVariantList values{company_id_,         header.ledger_id, header.file_name, header.file_hash, header.period_from,
                        header.period_to,    matching_or_null(header.opening),   matching_or_null(header.closing)};
    QString extra_columns, extra_marks;
    // Adds column, mark and value together so that the three cannot drift apart. Each piece ends
    // in a comma, so the texts fit in front of import_method and may also be empty. A world with
    // both policies gets "sign_mode, opening_side, closing_side, " and "?, ?, ?, ".
    const auto extra = [&](const char* column, const QVariant& value) {
        extra_columns += QLatin1String(column) + QStringLiteral(", ");
        extra_marks += QStringLiteral("?, ");
        values << value;
    };
    if (world_.sign_mode)
        extra("sign_mode", header.sign_mode);
    if (world_.balances_as_written) {
        // The side is stored only beside an amount. An amount with an empty side gets NULL, and
        // balance_as_written then reads it as the reader's credit-positive figure.
        const auto side_of = [](const std::optional<double>& amount, const QString& side) {
            return amount && !side.isEmpty() ? QVariant(side) : QVariant();
        };
        extra("opening_side", side_of(header.opening, header.opening_side));
        extra("closing_side", side_of(header.closing, header.closing_side));
    }
    values << header.import_method << user_column_value() << header.raw_meta;
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO %1 (company_id, %2, file_name, file_hash, period_from, period_to, "
                                  "statement_opening, statement_closing, %3import_method, imported_by_user_id, "
                                  "raw_meta) VALUES (?, ?, ?, ?, ?, ?, ?, ?, %4?, ?, ?)")
                       .arg(matching_name(world_.tables.statements), matching_name(world_.tables.ledger_column),
                            extra_columns, extra_marks),
                   values)
            .lastrowid();
    // The rows carry the new statement's id, so they can be built only after the header is
    // inserted.
    QVector<QVariantList> rows;
    rows.reserve(lines.size());
    for (const LineRecord& line : lines)
        rows.append({id, line.line_index, line.txn_date, round2(line.amount), line.sign, line.narration,
                     line.reference, line.raw_extracted});
    tx.conn().executemany(QStringLiteral("INSERT INTO %1 (statement_id, line_index, txn_date, amount, sign, "
                                         "narration, reference, raw_extracted) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                              .arg(matching_name(world_.tables.lines)),
                          rows);
    tx.commit();
    return id;
}

// The order of the four steps matters: book lines are found through matched_voucher_line_id of the
// statement's lines, so each clearing must be taken back before those lines are deleted or reset.
// Only lines and clearings change here; the statement's own period columns are left to the caller.
void ReconcilerCore::move_lines_to_period(Transaction& tx, qint64 statement_id, const QString& from,
                                          const QString& to)
{
    const QString lines = matching_name(world_.tables.lines);
    // Lines dated on either end of the new period count as inside.
    const QString outside = QStringLiteral(" AND (txn_date < ? OR txn_date > ?)");
    // The text is left without its closing parenthesis so that the outside condition can be added
    // within the subquery; both uses close it themselves. Going by the single matched id is enough
    // because an automatic pair has one book line.
    const QString unclear = QStringLiteral("UPDATE voucher_lines SET %1 = NULL, %2 = NULL, %3 = NULL WHERE id IN "
                                           "(SELECT matched_voucher_line_id FROM %4 WHERE statement_id = ? "
                                           "AND match_status = 'AUTO_MATCHED'")
                                .arg(matching_name(world_.cleared_date), matching_name(world_.cleared_link),
                                     matching_name(world_.cleared_by), lines);
    tx.execute(unclear + outside + QStringLiteral(")"), {statement_id, from, to});
    // Lines matched by hand, resolved by a voucher, ignored or flagged are not named here, so they
    // stay even when dated outside the period.
    tx.execute(QStringLiteral("DELETE FROM %1 WHERE statement_id = ? AND match_status IN ('AUTO_MATCHED', 'UNMATCHED')")
                       .arg(lines)
                   + outside,
               {statement_id, from, to});
    // The automatic pairs left by now all lie inside the period. They are undone as well, and
    // their lines are open again for a new run of auto_match.
    tx.execute(unclear + QStringLiteral(")"), {statement_id});
    tx.execute(QStringLiteral("UPDATE %1 SET match_status = 'UNMATCHED', matched_voucher_line_id = NULL, "
                              "resolved_at = NULL, resolved_by_user_id = NULL "
                              "WHERE statement_id = ? AND match_status = 'AUTO_MATCHED'")
                   .arg(lines),
               {statement_id});
}

// ------------------------------------------------------------------ by hand

std::optional<Row> ReconcilerCore::company_line(qint64 statement_line_id) const
{
    // A line of another company gives no row, just like an unknown id. The sign_mode column is
    // selected only in a world that has it, so a reader of the row must test the world first, as
    // match_by_hand does.
    return db_
        .execute(QStringLiteral("SELECT l.*, s.%1 AS ledger_id%2 FROM %3 l JOIN %4 s ON s.id = l.statement_id "
                                "WHERE l.id = ? AND s.company_id = ?")
                     .arg(matching_name(world_.tables.ledger_column),
                          world_.sign_mode ? QStringLiteral(", s.sign_mode") : QString(),
                          matching_name(world_.tables.lines), matching_name(world_.tables.statements)),
                 {statement_line_id, company_id_})
        .fetchone();
}

OpenBookLines ReconcilerCore::candidate_book_lines(qint64 ledger_id, const QDate& around, double amount,
                                                   const QString& column, int days, double amount_tolerance,
                                                   bool split_mode) const
{
    // Widens a narrow window only: 5 days become 14, 30 stay 30.
    if (split_mode)
        days = std::max(days, 14);
    // For 100.00 with a tolerance of 0.50 the range is 99.50 to 100.50; in split mode it is 0 to
    // 100.50, as each piece may be small. The lower end never falls below 0, and the "> 0" in the
    // query keeps out lines with nothing on this side.
    const double low = split_mode ? 0.0 : std::max(0.0, round2(amount - amount_tolerance));
    const double high = round2(amount + amount_tolerance);
    // The column becomes part of the SQL text, so it must be a name such as facing_column returns,
    // not entered text.
    const QString side = QStringLiteral("vl.") + column;
    return reco_reads::read_records<OpenBookLine>(
        db_,
        QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, "
                       "vl.dr_amount, vl.cr_amount FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                       "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                       "AND v.voucher_date BETWEEN ? AND ? AND (vl.%1 IS NULL OR vl.%1 = '') AND ")
                .arg(matching_name(world_.cleared_date))
            + side + QStringLiteral(" > 0 AND ") + side + QStringLiteral(" BETWEEN ? AND ? ORDER BY v.voucher_date"),
        {ledger_id, company_id_, around.addDays(-days).toString(Qt::ISODate), around.addDays(days).toString(Qt::ISODate),
         low, high});
}

// Every refusal comes before the first write and inside the same transaction, so the book lines
// written at the end are the ones that were checked.
void ReconcilerCore::match_by_hand(qint64 statement_line_id, const QVector<qint64>& ids,
                                   std::optional<double> tolerance)
{
    require_write();
    if (ids.isEmpty())
        throw UserError(QStringLiteral("Pick at least one ledger entry to match."));
    if (tolerance)
        require_finite(*tolerance, QString::fromLatin1(world_.tolerance_name));
    Transaction tx(db_);
    const auto line = company_line(statement_line_id);
    if (!line)
        throw UserError(QStringLiteral("Statement line not found."));
    const QString side = facing_column(world_, line->text(u"sign"), world_.sign_mode ? line->text(u"sign_mode") : QString());
    const QString link = matching_name(world_.cleared_link);

    QVariantList params;
    // Parameters are bound by position: the ids for the IN list first, then ledger and company.
    for (qint64 id : ids)
        params << id;
    params << line->integer(u"ledger_id") << company_id_;
    // Without a refusal of its own, a line on the other side is not loaded.
    const QVector<Row> book =
        tx.execute(QStringLiteral("SELECT vl.id, vl.%1 AS amount, vl.%2 AS link FROM voucher_lines vl "
                                  "JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.id IN (")
                           .arg(side, link)
                       + matching_marks(ids.size())
                       + QStringLiteral(") AND vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0")
                       + (world_.wrong_side ? QString() : QStringLiteral(" AND vl.%1 > 0").arg(side)),
                   params)
            .rows();
    // A line on another ledger, of another company or on a cancelled voucher is missing from the
    // result and so refuses the whole match. The same id given twice does too: ids 7 and 7 yield
    // one row against two ids.
    if (book.size() != ids.size())
        throw UserError(QStringLiteral("One or more ledger entries could not be loaded."));
    // The sum is kept in whole cents, so a split of many pieces gathers no rounding error.
    qint64 total_cents = 0;
    for (const Row& r : book) {
        // A link to this very line is accepted, so a matched line can be matched again with some
        // of its present partners.
        if (!r.is_null(u"link") && r.integer(u"link") != statement_line_id)
            throw UserError(QString::fromLatin1(world_.taken));
        if (world_.wrong_side && !(r.real(u"amount") > 0))
            throw UserError(QString::fromLatin1(world_.wrong_side));
        total_cents += to_cents(r.real(u"amount"));
    }
    const qint64 line_cents = to_cents(line->real(u"amount"));
    // Pieces of 60.00 and 39.98 against a line of 100.00 miss by 2 cents and pass with a tolerance
    // of 0.05. Without a tolerance the amounts are not compared at all.
    if (tolerance && std::llabs(total_cents - line_cents) > to_cents(*tolerance))
        throw UserError(QString::fromLatin1(world_.split_total)
                            .arg(fmt_money(double(total_cents) / 100.0), fmt_money(double(line_cents) / 100.0),
                                 fmt_money(*tolerance)));

    // The line's earlier partners go first, so none is left pointing at it.
    release_book_links(world_, tx, statement_line_id);
    // The statement line can name only one book line, so it keeps the first id chosen. The full
    // set of a split is known only from the cleared link on the book lines, written next.
    tx.execute(QStringLiteral("UPDATE %1 SET match_status = 'MANUAL_MATCHED', matched_voucher_line_id = ?, "
                              "resolved_at = datetime('now'), resolved_by_user_id = ? WHERE id = ?")
                   .arg(matching_name(world_.tables.lines)),
               {ids.first(), user_column_value(), statement_line_id});
    // The book lines are cleared as of the statement line's own date, not the day of the match.
    // The three values come before the ids, as the SET clause stands before the IN list.
    QVariantList update{line->text(u"txn_date"), statement_line_id, book_user_value()};
    for (qint64 id : ids)
        update << id;
    tx.execute(QStringLiteral("UPDATE voucher_lines SET %1 = ?, %2 = ?, %3 = ? WHERE id IN (")
                       .arg(matching_name(world_.cleared_date), link, matching_name(world_.cleared_by))
                   + matching_marks(ids.size()) + QStringLiteral(")"),
               update);
    tx.commit();
}

// A line that is not the company's is passed over without an error and nothing is written.
// Committing is the caller's part.
void ReconcilerCore::set_aside(Transaction& tx, qint64 statement_line_id, const QString& state, const QVariant& note)
{
    if (!company_line(statement_line_id))
        return;
    // No book line stays cleared by a line that no longer counts as matched.
    release_book_links(world_, tx, statement_line_id);
    // The note replaces whatever was there, and a null one empties it. A flagged line also gets
    // its resolved stamp, although open_line still counts it as open.
    tx.execute(QStringLiteral("UPDATE %1 SET match_status = ?, matched_voucher_line_id = NULL, "
                              "resolved_at = datetime('now'), resolved_by_user_id = ?, notes = ? WHERE id = ?")
                   .arg(matching_name(world_.tables.lines)),
               {state, user_column_value(), note, statement_line_id});
}

// The link column is not written, as no statement line stands behind this clearing. An id that is
// not the company's matches no row and passes without an error.
void ReconcilerCore::clear_book_line(qint64 voucher_line_id, const QString& as_of_date)
{
    Transaction tx(db_);
    // The line's own voucher looked up: "IN (the company's vouchers)" had
    // SQLite gather every voucher of the books first.
    tx.execute(QStringLiteral("UPDATE voucher_lines SET %1 = ?, %2 = ? WHERE id = ? AND EXISTS (SELECT 1 FROM "
                              "vouchers v WHERE v.id = voucher_lines.voucher_id AND v.company_id = ?)")
                   .arg(matching_name(world_.cleared_date), matching_name(world_.cleared_by)),
               {as_of_date, book_user_value(), voucher_line_id, company_id_});
    tx.commit();
}

// ------------------------------------------------------------------ vouchers

Row ReconcilerCore::open_line(qint64 statement_line_id, qint64 ledger_id) const
{
    const auto line = company_line(statement_line_id);
    // A line of another ledger gets the same answer as one that does not exist.
    if (!line || line->integer(u"ledger_id") != ledger_id)
        throw UserError(QStringLiteral("Statement line not found."));
    const QString state = line->text(u"match_status");
    // Flagged lines still wait for an answer and count as open; a matched, ignored or voucher-made
    // line must be released before it can be resolved anew.
    if (state != QLatin1String("UNMATCHED") && state != QLatin1String("FLAGGED"))
        throw UserError(
            QStringLiteral("Line %1 (%2): already resolved.").arg(statement_line_id).arg(line->text(u"txn_date")));
    return *line;
}

// A voucher may have several lines on the ledger; the lowest id is taken. MIN yields a row even
// when nothing fits, so the result is then null and the caller must test for it.
QVariant ReconcilerCore::first_line_on(qint64 voucher_id, qint64 ledger_id) const
{
    return db_
        .execute(QStringLiteral("SELECT MIN(vl.id) FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                "WHERE vl.voucher_id = ? AND vl.ledger_id = ? AND v.company_id = ?"),
                 {voucher_id, ledger_id, company_id_})
        .scalar();
}

// Expects a line that open_line let through, since it does not release earlier partners itself,
// and an id that is not null: with NULL the second update would match no row, leaving the line
// resolved but no book line cleared.
void ReconcilerCore::link_voucher_line(Transaction& tx, const Row& line, const QVariant& voucher_line_id)
{
    tx.execute(QStringLiteral("UPDATE %1 SET match_status = 'VOUCHER_CREATED', matched_voucher_line_id = ?, "
                              "resolved_at = datetime('now'), resolved_by_user_id = ? WHERE id = ?")
                   .arg(matching_name(world_.tables.lines)),
               {voucher_line_id, user_column_value(), line.integer(u"id")});
    // The link back to the statement line completes the pair; release_book_links finds the book
    // line by it when the match is undone. The cleared date is again the statement line's.
    tx.execute(QStringLiteral("UPDATE voucher_lines SET %1 = ?, %2 = ?, %3 = ? WHERE id = ?")
                   .arg(matching_name(world_.cleared_date), matching_name(world_.cleared_link),
                        matching_name(world_.cleared_by)),
               {line.text(u"txn_date"), line.integer(u"id"), book_user_value(), voucher_line_id});
}

} // namespace reco_core
