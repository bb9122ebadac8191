/*
 * Carries out the reconciliation work that bank and party statements share: the review lists, the
 * balances, finalising, unmatching and deleting. What differs between the two sits in a
 * StatementWorld, whose table names, column names and SQL fragments are put into the query text,
 * while ids and dates are bound as parameters. Reads select within the reconciler's company and
 * mostly return records through reco_reads. A match has two sides, the state of the statement line
 * and three clearing columns on the voucher lines, and the methods that undo one must reset both
 * in one transaction. Each public write asks for the permission first and commits last.
 */
#include "core/reconciliation/reconciler_core.h"

#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/reconciliation/reco_book_reads.h"
#include "core/platform/row_reader.h"
#include "core/books/ledger_sums.h"

namespace reco_core {

namespace {

// The three sets do not overlap, so a line is on one review list at most. review_order tests the
// same states in C++, and finalise and recent_imports spell some of them out again, so a new state
// has to be added there too.
const char* const CORE_MATCHED = "('AUTO_MATCHED', 'MANUAL_MATCHED', 'VOUCHER_CREATED')";
const char* const CORE_OPEN = "('UNMATCHED', 'FLAGGED')";
const char* const CORE_IGNORED = "('IGNORED')";

// Counts by adding 1 for each line in the states and 0 for the others, so several counts can share
// one pass over the lines. SUM over no rows is NULL, which COALESCE turns into 0 for a statement
// without lines.
QString core_count_of(const char* states)
{
    return QStringLiteral("COALESCE(SUM(CASE WHEN l.match_status IN %1 THEN 1 ELSE 0 END), 0)")
        .arg(QLatin1String(states));
}

// SQL cannot bind a table or column name as a parameter, so the world's names are placed in the
// query text through this.
QString core_name(const char* name) { return QString::fromLatin1(name); }

} // namespace

const StatementWorld& bank_world()
{
    // The values are given by position, so they must stay in the order StatementWorld declares its
    // fields; several neighbours are plain booleans that the compiler would let change places. The
    // two tie-breaks start with a comma because they are appended to a finished ORDER BY.
    static const StatementWorld world{prior_statements::BANK,
                                      "cleared_date",
                                      "bank_statement_line_id",
                                      "cleared_by_user_id",
                                      "reconcile bank statements",
                                      "s.statement_opening, s.statement_closing",
                                      ", s.id DESC",
                                      true,
                                      ", r.id DESC",
                                      true,
                                      "Delete the reconciliation snapshot(s) first.",
                                      false,
                                      false,
                                      true,
                                      nullptr,
                                      "One of the chosen ledger entries is already matched to a different bank line.",
                                      "Selected entries total %1, but the bank line is %2. Pick entries whose total "
                                      "matches the bank amount (within %3).",
                                      "Could not read %1: %2",
                                      "The tolerance",
                                      false};
    return world;
}

const StatementWorld& party_world()
{
    // The party world has clearing columns of its own on voucher_lines, so undoing a party match
    // leaves a bank match on the same entry as it was. The empty tie-breaks add nothing to the
    // ORDER BY.
    static const StatementWorld world{prior_statements::PARTY,
                                      "party_cleared_date",
                                      "ledger_statement_line_id",
                                      "party_cleared_by_user_id",
                                      "reconcile party statements",
                                      "s.sign_mode",
                                      "",
                                      false,
                                      "",
                                      false,
                                      "Delete the snapshot(s) first.",
                                      true,
                                      true,
                                      false,
                                      "One of the chosen ledger entries is not on the side of the books this "
                                      "statement line faces.",
                                      "One of the chosen ledger entries is already matched to a different statement "
                                      "line.",
                                      "Selected entries total %1, but the statement line is %2. Pick entries whose "
                                      "total matches (within %3).",
                                      "Could not read the file %1: %2",
                                      "Tolerance",
                                      true};
    return world;
}

// Both worlds ask for the same permission; the world supplies only the wording of what is being
// done.
void require_write(const StatementWorld& world, const Actor& actor)
{
    require_permission(actor, QStringLiteral("edit_accounts"), core_name(world.permission_what));
}

// The qualified name is needed: inside the class, the plain name would find this member instead of
// the free function.
void ReconcilerCore::require_write() const { reco_core::require_write(world_, actor_); }

QVariant ReconcilerCore::user_column_value() const { return engine_user_ref(db_, actor_); }

// ------------------------------------------------------------------ reading

std::optional<StatementRecord> ReconcilerCore::statement(qint64 statement_id) const
{
    // The company is part of the condition, so a statement of another company reads as not found.
    // With SELECT *, every column of the world's statement table needs an entry in
    // fields<StatementRecord>().
    const auto found = reco_reads::read_records<StatementRecord>(
        db_, QStringLiteral("SELECT * FROM %1 WHERE id = ? AND company_id = ?").arg(core_name(world_.tables.statements)),
        {statement_id, company_id_});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<QString> ReconcilerCore::finalised_at(qint64 statement_id) const
{
    // No company is passed here; finalise settles that beforehand by reading the header through
    // statement().
    return prior_statements::finalised_at(db_, world_.tables, statement_id);
}

namespace {

// What each statement list reads beside the line's own columns, and its states.
struct CoreListShape {
    // Starts with a comma, since it continues the fixed column list.
    const char* fields;
    // Either empty or ending in a space, since WHERE follows directly.
    const char* joins;
    const char* states;
};

} // namespace

// Returns an unfinished query that ends in "AND ": the caller adds the last condition and binds
// the company first, before its own values. lines_in, for example, adds the statement and binds
// {company_id_, statement_id}.
QString ReconcilerCore::lines_select(ReviewList list) const
{
    // The open list is the starting shape and the other two replace it. For the matched list the
    // voucher's company is tested in the join and not in WHERE, so a line whose voucher fails the
    // test stays listed with null voucher fields.
    CoreListShape shape{", l.match_status, l.notes", "", CORE_OPEN};
    if (list == ReviewList::Matched)
        // An outer join: a line whose book entry is gone is still listed.
        shape = {", l.match_status, l.matched_voucher_line_id, v.voucher_number, v.voucher_type",
                 "LEFT JOIN voucher_lines vl ON vl.id = l.matched_voucher_line_id "
                 "LEFT JOIN vouchers v ON v.id = vl.voucher_id AND v.company_id = s.company_id ",
                 CORE_MATCHED};
    else if (list == ReviewList::Ignored)
        shape = {world_.ignored_with_status ? ", l.match_status, l.notes" : ", l.notes", "", CORE_IGNORED};
    return QStringLiteral("SELECT l.id, l.txn_date, l.amount, l.sign, l.narration, l.reference")
        + QLatin1String(shape.fields)
        + QStringLiteral(" FROM %1 l JOIN %2 s ON s.id = l.statement_id ")
              .arg(core_name(world_.tables.lines), core_name(world_.tables.statements))
        + QLatin1String(shape.joins) + QStringLiteral("WHERE s.company_id = ? AND ");
}

StatementLineRecords ReconcilerCore::lines_in(qint64 statement_id, ReviewList list) const
{
    const char* states = list == ReviewList::Matched ? CORE_MATCHED
                         : list == ReviewList::Open  ? CORE_OPEN
                                                     : CORE_IGNORED;
    // The state test is added here because lines_select leaves it out. The sort keys are the ones
    // review_order uses, so a list read whole and a list read by ids come in the same order.
    return reco_reads::read_records<StatementLineRecord>(
        db_,
        lines_select(list) + QStringLiteral("l.statement_id = ? AND l.match_status IN ") + QLatin1String(states)
            + QStringLiteral(" ORDER BY l.txn_date, l.line_index"),
        {company_id_, statement_id});
}

StatementLineRecords ReconcilerCore::matched_lines(qint64 statement_id) const
{
    return lines_in(statement_id, ReviewList::Matched);
}

// Flagged lines are included as well as unmatched ones.
StatementLineRecords ReconcilerCore::unmatched_statement_lines(qint64 statement_id) const
{
    return lines_in(statement_id, ReviewList::Open);
}

StatementLineRecords ReconcilerCore::ignored_statement_lines(qint64 statement_id) const
{
    return lines_in(statement_id, ReviewList::Ignored);
}

QVector<StatementLineRecord> ReconcilerCore::statement_lines_by_id(ReviewList list, const QVector<qint64>& ids) const
{
    // The list chooses only the columns; no state is tested. A line whose state has changed since
    // its id was taken is still returned, so a page of ids keeps its length and order.
    return reco_reads::read_records_by_id<StatementLineRecord>(db_, lines_select(list) + QStringLiteral("l.id IN "),
                                                               {company_id_}, ids);
}

QVector<OpenBookLine> ReconcilerCore::book_lines_by_id(const QVector<qint64>& ids) const
{
    // Only the company is tested, not the clearing date or cancellation, so an entry cleared after
    // review_order ran is still found by its id. SQLite keeps the order of a CROSS JOIN, so the
    // lines are looked up by id first and each voucher after them.
    return reco_reads::read_records_by_id<OpenBookLine>(
        db_,
        QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, v.reference, "
                       "vl.dr_amount, vl.cr_amount FROM voucher_lines vl CROSS JOIN vouchers v "
                       "ON v.id = vl.voucher_id WHERE v.company_id = ? AND vl.id IN "),
        {company_id_}, ids);
}

ReviewOrder ReconcilerCore::review_order(qint64 statement_id, qint64 ledger_id, const QString& period_from,
                                         const QString& period_to) const
{
    ReviewOrder order;
    {
        // One pass over the statement's lines, each dealt to its list by
        // state; the states of no list left out.
        const QVector<std::pair<qint64, QString>> lines = reco_reads::read_line_states_by_day(
            db_,
            QStringLiteral("SELECT l.id, l.match_status, l.txn_date, l.line_index FROM %2 s "
                           "CROSS JOIN %1 l ON l.statement_id = s.id WHERE s.id = ? AND s.company_id = ?")
                .arg(core_name(world_.tables.lines), core_name(world_.tables.statements)),
            {statement_id, company_id_});
        for (const auto& [id, state] : lines) {
            QVector<qint64>* list = nullptr;
            if (state == QLatin1String("AUTO_MATCHED") || state == QLatin1String("MANUAL_MATCHED") ||
                state == QLatin1String("VOUCHER_CREATED"))
                list = &order.matched;
            else if (state == QLatin1String("UNMATCHED") || state == QLatin1String("FLAGGED"))
                list = &order.open;
            else if (state == QLatin1String("IGNORED"))
                list = &order.ignored;
            if (list)
                list->append(id);
        }
    }
    const auto [from, params] = open_book_lines(ledger_id, period_from, period_to);
    // Uses the same FROM text and parameters as unmatched_book_lines but selects only what the
    // ordering needs, so these ids stand for that method's lines in the same order.
    order.book = reco_reads::read_book_line_ids(db_, QStringLiteral("SELECT vl.id, v.voucher_date ") + from, params);
    return order;
}

// Takes four parameters in this order: ledger, company, first day, last day, both days included. A
// clearing date that is NULL and one that is an empty string both count as open.
QString ReconcilerCore::open_book_condition() const
{
    // Read from the ledger's lines (their amounts index carries the
    // clearing date), each voucher by its id: the date index would walk
    // every voucher of the company.
    return QStringLiteral("FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                          "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                          "AND v.voucher_date BETWEEN ? AND ? AND (vl.%1 IS NULL OR vl.%1 = '')")
        .arg(core_name(world_.cleared_date));
}

std::pair<QString, QVariantList> ReconcilerCore::open_book_lines(qint64 ledger_id, const QString& period_from,
                                                                 const QString& period_to) const
{
    // One parameter list serves both queries below: the first refers to the values by number, the
    // second takes them in the order of its question marks. The columns a caller puts in front
    // must therefore bind nothing themselves.
    QVariantList params{ledger_id, company_id_, period_from, period_to};
    // The choice changes the cost and the order in which lines arrive, not which lines are found.
    // INDEXED BY makes SQLite reject the query when the named index does not exist, so both
    // indexes must keep their names.
    if (open_lines_by_period(ledger_id, period_from, period_to))
        // The company's vouchers of the period by date and id, each met
        // with its lines on the ledger: they come in the order the reader
        // puts them in, and cost the period, not the ledger's history.
        return {QStringLiteral("FROM vouchers v INDEXED BY idx_vouchers_date CROSS JOIN voucher_lines vl "
                               "INDEXED BY idx_vlines_ledger_amounts ON vl.ledger_id = ?1 AND vl.voucher_id = v.id "
                               "WHERE v.company_id = ?2 AND v.voucher_date BETWEEN ?3 AND ?4 AND v.is_cancelled = 0 "
                               "AND (vl.%1 IS NULL OR vl.%1 = '')")
                    .arg(core_name(world_.cleared_date)),
                std::move(params)};
    // They come in voucher order and are put in date order by the reader,
    // which costs far less than SQLite's sorter on a year's lines.
    return {open_book_condition(), std::move(params)};
}

OpenBookLines ReconcilerCore::unmatched_book_lines(qint64 ledger_id, const QString& period_from,
                                                   const QString& period_to) const
{
    const auto [from, params] = open_book_lines(ledger_id, period_from, period_to);
    return reco_reads::read_book_lines(db_,
                                       QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, "
                                                      "v.voucher_type, v.narration, v.reference, vl.dr_amount, "
                                                      "vl.cr_amount ")
                                           + from,
                                       params);
}

bool ReconcilerCore::open_lines_by_period(qint64 ledger_id, const QString& period_from, const QString& period_to) const
{
    // The ledger's lines are walked for the voucher of each uncleared one,
    // whatever its date; the period's vouchers cost a look-up each on the
    // ledger's lines as well, and several steps along those lines cost what
    // one look-up does: they are read only when they are few beside the
    // ledger's lines (a month's statement on years of books).
    const auto kept = kept_ledger_period(db_, company_id_, ledger_id, period_from, period_to);
    // Without kept figures, or with no lines on the ledger, there is nothing to weigh the period
    // against, so the query that starts from the ledger is used and no vouchers are counted.
    if (!kept || kept->all_lines == 0)
        return false;
    // The period counts as small when it has fewer live vouchers than an eighth of the ledger's
    // lines. With 8000 lines the cap is 1000: 999 vouchers choose the period, 1000 do not. Below 8
    // lines the cap is 0, and the answer is false.
    const qint64 cap = kept->all_lines / 8;
    // The inner LIMIT stops the count at the cap, so a long period costs no more than that many
    // index steps. A result equal to the cap means "at least that many", which is why the
    // comparison below is strict.
    const qint64 vouchers =
        db_.execute(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM vouchers INDEXED BY idx_vouchers_live_date "
                                   "WHERE company_id = ? AND voucher_date BETWEEN ? AND ? AND is_cancelled = 0 "
                                   "LIMIT ?)"),
                    {company_id_, period_from, period_to, cap})
            .scalar()
            .toLongLong();
    return vouchers < cap;
}

double ReconcilerCore::book_balance(qint64 ledger_id, const QString& as_of_date) const
{
    return reco_reads::ledger_book_balance(db_, company_id_, ledger_id, as_of_date);
}

// Finds the entries that were still open at the end of the period but are not on its open list:
// those dated before it and not cleared by its end, and those dated within it but cleared later.
// For a period of days 31 to 60, an uncleared entry of day 20 and one of day 40 cleared on day 65
// are listed; an uncleared one of day 40 is not, nor is one of day 20 cleared on day 45. The last
// day is bound as ?3 and the first as ?4, the reverse of the other queries.
OpenBookLines ReconcilerCore::book_lines_outside(qint64 ledger_id, const QString& period_from,
                                                 const QString& period_to) const
{
    // The open ones first: most of a ledger's lines were cleared in time.
    return reco_reads::read_book_lines(
        db_,
        QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, v.reference, "
                       "vl.dr_amount, vl.cr_amount FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                       "WHERE vl.ledger_id = ?1 AND (vl.%1 IS NULL OR vl.%1 = '' OR vl.%1 > ?3) "
                       "AND v.company_id = ?2 AND v.is_cancelled = 0 AND v.voucher_date <= ?3 "
                       "AND (v.voucher_date < ?4 OR (vl.%1 IS NOT NULL AND vl.%1 <> ''))")
            .arg(core_name(world_.cleared_date)),
        {ledger_id, company_id_, period_to, period_from});
}

std::optional<QString> ReconcilerCore::last_cleared_date(qint64 ledger_id) const
{
    // MAX over no rows still returns one row, holding NULL, so isNull tells "nothing cleared" from
    // a date.
    const QVariant cleared =
        db_.execute(QStringLiteral("SELECT MAX(vl.%1) FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                   "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                                   "AND vl.%1 IS NOT NULL AND vl.%1 <> ''")
                        .arg(core_name(world_.cleared_date)),
                    {ledger_id, company_id_})
            .scalar();
    // An ignored line has been dealt with but is matched to no book entry, so its own date on the
    // statement is counted instead.
    const QVariant ignored =
        db_.execute(QStringLiteral("SELECT MAX(l.txn_date) FROM %1 l JOIN %2 s ON s.id = l.statement_id "
                                   "WHERE s.company_id = ? AND s.%3 = ? AND l.match_status = 'IGNORED'")
                        .arg(core_name(world_.tables.lines), core_name(world_.tables.statements),
                             core_name(world_.tables.ledger_column)),
                    {company_id_, ledger_id})
            .scalar();
    // A NULL turns into an empty string, which sorts before any date, so the one that exists wins.
    // With both present, the greater text is taken as the later date.
    if (!cleared.isNull() || !ignored.isNull())
        return std::max(cleared.toString(), ignored.toString());
    // Reached only when nothing is cleared or ignored: a snapshot may still exist for a statement
    // that had no such lines, and its date then answers.
    const QVariant snapshot = db_.execute(QStringLiteral("SELECT MAX(as_of_date) FROM %1 WHERE company_id = ? AND %2 = ?")
                                              .arg(core_name(world_.tables.snapshots),
                                                   core_name(world_.tables.ledger_column)),
                                          {company_id_, ledger_id})
                                  .scalar();
    if (snapshot.isNull())
        return std::nullopt;
    return snapshot.toString();
}

ImportedStatements ReconcilerCore::recent_imports(qint64 ledger_id) const
{
    const QString lines = core_name(world_.tables.lines);
    // The bracket is left open on purpose: each use below adds its own condition, if it has one,
    // and then closes it.
    const QString count = QStringLiteral("(SELECT COUNT(*) FROM %1 l WHERE l.statement_id = s.id").arg(lines);
    // Flagged lines are counted under resolved_other here, although the review shows them on the
    // open list. Six matched lines, one unmatched, two flagged and one ignored give 10, 6, 1 and
    // 3. The arg calls apply only to the literal directly before them, not to the whole text.
    return reco_reads::read_records<ImportedStatement>(
        db_,
        QStringLiteral("SELECT s.id, s.file_name, s.period_from, s.period_to, ") + QLatin1String(world_.imports_extra)
            + QStringLiteral(", s.import_method, s.imported_at, ") + count + QStringLiteral(") AS total_lines, ")
            + count + QStringLiteral(" AND l.match_status IN ") + QLatin1String(CORE_MATCHED)
            + QStringLiteral(") AS matched, ") + count
            + QStringLiteral(" AND l.match_status = 'UNMATCHED') AS unmatched, ") + count
            + QStringLiteral(" AND l.match_status IN ('IGNORED', 'FLAGGED')) AS resolved_other, "
                             "(SELECT COUNT(*) FROM %1 r WHERE r.statement_id = s.id) AS finalised "
                             "FROM %2 s WHERE s.company_id = ? AND s.%3 = ? ORDER BY s.imported_at DESC")
                  .arg(core_name(world_.tables.snapshots), core_name(world_.tables.statements),
                       core_name(world_.tables.ledger_column))
            + QLatin1String(world_.imports_tie),
        {company_id_, ledger_id});
}

ReconciliationHistory ReconcilerCore::history_for_ledger(qint64 ledger_id) const
{
    // Company and ledger are tested on the snapshot itself, so the outer join can lose the
    // statement without losing the history row.
    return reco_reads::read_records<ReconciliationRecord>(
        db_,
        QStringLiteral("SELECT r.id, r.statement_id, r.as_of_date, r.book_balance, r.statement_balance, ")
            + (world_.reconciled_balance ? QStringLiteral("r.reconciled_balance, ") : QString())
            + QStringLiteral("r.matched_count, r.unmatched_stmt_count, r.unmatched_book_count, r.finalised_at, "
                             "r.notes, s.statement_closing FROM %1 r LEFT JOIN %2 s ON s.id = r.statement_id "
                             "WHERE r.company_id = ? AND r.%3 = ? ORDER BY r.as_of_date DESC, r.finalised_at DESC")
                  .arg(core_name(world_.tables.snapshots), core_name(world_.tables.statements),
                       core_name(world_.tables.ledger_column))
            + QLatin1String(world_.history_tie),
        {company_id_, ledger_id});
}

// ------------------------------------------------------------------ writing

BalanceComparison ReconcilerCore::compare_balances(const StatementRecord& statement) const
{
    BalanceComparison out;
    // The balance is taken at the period's last day, the day the statement's closing speaks for.
    // It covers all live entries up to then, cleared or not.
    out.book = book_balance(statement.ledger_id, statement.period_to);
    out.statement = balance_in_books(world_, statement, statement.statement_closing, statement.closing_side);
    out.written = balance_as_written(world_, statement.statement_closing, statement.closing_side);
    return out;
}

qint64 ReconcilerCore::finalise(qint64 statement_id, const QString& notes)
{
    require_write();
    // Read through the company test, so the steps below can use the statement's id alone.
    const std::optional<StatementRecord> header = statement(statement_id);
    if (!header)
        throw UserError(QStringLiteral("Statement %1 not found.").arg(statement_id));
    // One snapshot per statement: the check and the figures are read under
    // the write lock, so two finalises cannot both pass it.
    Transaction tx(db_);
    if (const auto done = finalised_at(statement_id))
        throw UserError(QStringLiteral("This statement was finalised already, on %1.")
                            .arg(date_format::local_time_text(*done)));
    const qint64 ledger = header->ledger_id;
    const QString from = header->period_from;
    const QString to = header->period_to;
    // The statement's closing as the books compare it (a party's own
    // statement mirrored), so the snapshot's two balances agree when the
    // books do.
    const BalanceComparison balances = compare_balances(*header);
    const double book = balances.book;
    // A statement without a closing balance gets the book balance in its place, so a book balance
    // of 1250.00 is stored on both sides and the snapshot shows no difference.
    const double stated = balances.statement.value_or(book);
    // Ignored lines count as open here, unlike on the review's open list: six matched, one
    // unmatched, two flagged and one ignored give 6 and 4. An aggregate without GROUP BY returns
    // exactly one row, so the row is there even for a statement without lines.
    const auto counts = db_.execute(QStringLiteral("SELECT ") + core_count_of(CORE_MATCHED)
                                        + QStringLiteral(" AS matched, ")
                                        + core_count_of("('UNMATCHED', 'FLAGGED', 'IGNORED')")
                                        + QStringLiteral(" AS open FROM %1 l WHERE l.statement_id = ?")
                                              .arg(core_name(world_.tables.lines)),
                                    {statement_id})
                            .fetchone();
    // Uses the same test for an open entry as the review's book list, so the stored count agrees
    // with what that list holds at this moment.
    const qint64 book_open = db_.execute(QStringLiteral("SELECT COUNT(*) ") + open_book_condition(),
                                         {ledger, company_id_, from, to})
                                 .scalar()
                                 .toLongLong();
    // The values must follow the column order of the INSERT below. The optional reconciled balance
    // comes seventh, so a snapshot with it binds 12 values and one without it binds 11.
    QVariantList values{company_id_, ledger, statement_id, to, book, stated};
    if (world_.reconciled_balance)
        values << book;
    values << counts->integer(u"matched") << counts->integer(u"open") << book_open << user_column_value()
           << (notes.isEmpty() ? QVariant() : QVariant(notes));
    // The optional column name and its question mark depend on the same flag as the extra value
    // above; all three must change together.
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO %1 (company_id, %2, statement_id, as_of_date, book_balance, "
                                  "statement_balance, %3matched_count, unmatched_stmt_count, unmatched_book_count, "
                                  "reconciled_by_user_id, notes) VALUES (?, ?, ?, ?, ?, ?, %4?, ?, ?, ?, ?)")
                       .arg(core_name(world_.tables.snapshots), core_name(world_.tables.ledger_column),
                            world_.reconciled_balance ? QStringLiteral("reconciled_balance, ") : QString(),
                            world_.reconciled_balance ? QStringLiteral("?, ") : QString()),
                   values)
            .lastrowid();
    tx.commit();
    return id;
}

void ReconcilerCore::unmatch(qint64 statement_line_id)
{
    require_write();
    Transaction tx(db_);
    // A line that does not exist or belongs to another company ends the call quietly, with nothing
    // written.
    if (db_.execute(QStringLiteral("SELECT l.id FROM %1 l JOIN %2 s ON s.id = l.statement_id "
                                   "WHERE l.id = ? AND s.company_id = ?")
                        .arg(core_name(world_.tables.lines), core_name(world_.tables.statements)),
                    {statement_line_id, company_id_})
            .scalar()
            .isNull())
        return;
    // Has to come before the writes: a snapshot stores the counts of matched and open lines, which
    // an unmatch would make untrue.
    prior_statements::refuse_if_line_finalised(db_, world_.tables, statement_line_id);
    // The present state is not tested, so this also returns an ignored or flagged line to the
    // unmatched ones.
    tx.execute(QStringLiteral("UPDATE %1 SET match_status = 'UNMATCHED', matched_voucher_line_id = NULL, "
                              "resolved_at = NULL, resolved_by_user_id = NULL WHERE id = ?")
                   .arg(core_name(world_.tables.lines)),
               {statement_line_id});
    // The book entries are found through their own link to the statement line, so when a line was
    // matched to several entries all of them are released, not just the one named in
    // matched_voucher_line_id.
    release_book_links(world_, tx, statement_line_id);
    tx.commit();
}

// Undoes only the automatic matches of a statement; manual matches and lines with a created
// voucher keep their state and links. An unknown statement, or one of another company, gives 0.
int ReconcilerCore::unmatch_all_auto(qint64 statement_id)
{
    require_write();
    Transaction tx(db_);
    if (db_.execute(QStringLiteral("SELECT id FROM %1 WHERE id = ? AND company_id = ?")
                        .arg(core_name(world_.tables.statements)),
                    {statement_id, company_id_})
            .scalar()
            .isNull())
        return 0;
    prior_statements::refuse_if_finalised(db_, world_.tables, statement_id);
    // The book lines first: they are found through the state that the
    // second write takes away.
    tx.execute(QStringLiteral("UPDATE voucher_lines SET %1 = NULL, %2 = NULL, %3 = NULL WHERE %2 IN "
                              "(SELECT id FROM %4 WHERE statement_id = ? AND match_status = 'AUTO_MATCHED')")
                   .arg(core_name(world_.cleared_date), core_name(world_.cleared_link), core_name(world_.cleared_by),
                        core_name(world_.tables.lines)),
               {statement_id});
    // The result counts statement lines, not book entries: one line matched to three entries
    // counts as 1.
    const int reset = tx.execute(QStringLiteral("UPDATE %1 SET match_status = 'UNMATCHED', "
                                                "matched_voucher_line_id = NULL, resolved_at = NULL, "
                                                "resolved_by_user_id = NULL "
                                                "WHERE statement_id = ? AND match_status = 'AUTO_MATCHED'")
                                     .arg(core_name(world_.tables.lines)),
                                 {statement_id})
                          .rowcount();
    tx.commit();
    return reset;
}

void ReconcilerCore::delete_statement(qint64 statement_id)
{
    require_write();
    // Deleting a statement that is not there, or is another company's, does nothing and raises no
    // error.
    if (!statement(statement_id))
        return;
    const qint64 snapshots =
        db_.execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE statement_id = ?").arg(core_name(world_.tables.snapshots)),
                    {statement_id})
            .scalar()
            .toLongLong();
    if (snapshots > 0)
        throw UserError(QStringLiteral("This statement is referenced by %1 finalised reconciliation(s). ")
                            .arg(snapshots)
                        + QLatin1String(world_.delete_snapshots_first));
    Transaction tx(db_);
    // Releases the book entries and deletes the statement in the one transaction, so entries are
    // not left linked to a deleted statement.
    drop_statement(world_, tx, statement_id);
    tx.commit();
}

// Runs within the caller's transaction and does not commit. The caller must already have settled
// that the line belongs to its company, as no company is tested here.
void release_book_links(const StatementWorld& world, Transaction& tx, qint64 statement_line_id)
{
    tx.execute(QStringLiteral("UPDATE voucher_lines SET %1 = NULL, %2 = NULL, %3 = NULL WHERE %2 = ?")
                   .arg(core_name(world.cleared_date), core_name(world.cleared_link), core_name(world.cleared_by)),
               {statement_line_id});
}

void drop_statement(const StatementWorld& world, Transaction& tx, qint64 statement_id)
{
    // The links are released before the delete because they are found through the statement's
    // lines, which must still be present. Lines of every state are covered, not just the automatic
    // matches.
    tx.execute(QStringLiteral("UPDATE voucher_lines SET %1 = NULL, %2 = NULL, %3 = NULL WHERE %2 IN "
                              "(SELECT id FROM %4 WHERE statement_id = ?)")
                   .arg(core_name(world.cleared_date), core_name(world.cleared_link), core_name(world.cleared_by),
                        core_name(world.tables.lines)),
               {statement_id});
    tx.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(core_name(world.tables.statements)), {statement_id});
}

} // namespace reco_core
