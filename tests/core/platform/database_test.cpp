/*
 * Takes company files in a temporary environment through their whole life: made with the full
 * schema, upgraded from older layouts, written by nested and concurrent transactions,
 * checkpointed, and refused when foreign, damaged, locked or read-only. Many files are first built
 * or spoiled by hand through raw SQLite and then opened through Database, so that its set-up or
 * its refusal has real work to do. Set-up runs when a handle first connects, which any query
 * brings about, and not at construction. Refusals are checked by their kind, mostly by their
 * sentence too, and often by comparing the file's bytes before and after.
 */
#include "core/platform/company_slug.h"
#include "core/platform/database.h"
#include "core/platform/deferred_checkpoint.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/schema.h"
#include "tests/support/company_files.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Gives the names of all objects of one type, "table" or "index". Names that begin with sqlite_
// are left out, which drops SQLite's own tables and the automatic indexes behind UNIQUE
// constraints, so a count of the result covers only objects the schema names itself. On a new
// handle the query also connects, and so sets the file up.
QSet<QString> names_of(const Database& db, const char* type)
{
    QSet<QString> out;
    for (const Row& r : db.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE "
                                                  "'sqlite_%'"),
                                   {QString::fromLatin1(type)})
                            .rows())
        out.insert(r.text(u"name"));
    return out;
}

// Builds a file by hand, as an older build would have left it.
void write_raw(const QString& path, const char* sql)
{
    sqlite3* h = nullptr;
    // The file is created when it is absent and altered when it is there, so tests can call this
    // several times on one path to build it in steps. A failed ASSERT leaves only this helper: the
    // calling test is marked as failed but goes on.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
    char* err = nullptr;
    // Runs the statements of the script one after the other and stops at the first that fails, so
    // an early error also leaves out the statements behind it. On success err stays null, which
    // sqlite3_free accepts.
    int rc = sqlite3_exec(h, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

int company(const Database& db, const QString& name = QStringLiteral("Green Park"))
{
    return int(add_company(db, name));
}

} // namespace

TEST(Database, NewFileGetsFullEngineSchema)
{
    TempEnv env;
    Database db(QStringLiteral("green_park"));
    EXPECT_FALSE(QFile::exists(db.path())) << "construction touches no file";
    db.connect();
    EXPECT_EQ(QFileInfo(db.path()).absolutePath(), paths::companies_dir());

    const QSet<QString> tables = names_of(db, "table");
    // The loop below proves only that these tables are there. A table beyond the list does not
    // fail it, as ledger_charge_days, looked up further down, shows.
    const QStringList expected = {
        "companies", "users", "account_groups", "ledgers", "voucher_series", "vouchers", "voucher_lines",
        "bill_references", "bill_allocations", "cashflow_expectations", "financial_years", "period_locks",
        "audit_log", "bank_statements", "bank_statement_lines", "bank_feed_connections", "bank_reconciliations",
        "ledger_statements", "ledger_statement_lines", "ledger_reconciliations", "migration_runs",
        "inbox_documents", "ai_vendor_memory", "mileage_log"};
    EXPECT_EQ(expected.size(), 24);
    for (const QString& t : expected)
        EXPECT_TRUE(tables.contains(t)) << t.toStdString();

    // 15 indexes from the script, two for balances, three for the reports,
    // one each for the lines a bank statement and a party statement cleared,
    // one for the vouchers cancelled and edited, one for the TDS lines, one
    // for the lines of a paisa, one for what each voucher of a party
    // settled, three for the open bills (by party, by date, and those not
    // in whole paise), one for the ledgers by name with what the party
    // lists read of them, and one each for a voucher's own bills and for
    // what was settled on each bill. Each ledger's days that debited it are
    // a table of their own, not an index of its day sums.
    EXPECT_EQ(names_of(db, "index").size(), 32);
    // The exact count above fails on an index too many as well as on one too few. The names looked
    // up from here on tell which one went when the count is short.
    for (const char* open_bills : {"idx_bill_refs_open", "idx_bill_refs_open_dates", "idx_bill_refs_odd_paise"})
        EXPECT_TRUE(names_of(db, "index").contains(QString::fromLatin1(open_bills))) << open_bills;
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_vlines_paisa")));
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_ledgers_company_names")));
    EXPECT_FALSE(names_of(db, "index").contains(QStringLiteral("idx_ledger_day_debits")));
    EXPECT_TRUE(tables.contains(QStringLiteral("ledger_charge_days")));
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_bill_alloc_party_settled")));
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_vlines_tds")));
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_audit_voucher_changes")));
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_vlines_party_link")));
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_vlines_bank_stmt_line")));
    EXPECT_TRUE(names_of(db, "index").contains(QStringLiteral("idx_vlines_voucher_tax")));

    const QStringList lines = table_columns(db, QStringLiteral("voucher_lines"));
    // Compares the last six columns in their order, since ALTER TABLE can only append. One more
    // column at the end would shift the window by one: cleared_date would fall out of it, the new
    // name would come in, and the comparison would fail.
    EXPECT_EQ(lines.mid(lines.size() - 6),
              QStringList({"cleared_date", "bank_statement_line_id", "cleared_by_user_id", "party_cleared_date",
                           "ledger_statement_line_id", "party_cleared_by_user_id"}));
    const QStringList company_cols = table_columns(db, QStringLiteral("companies"));
    EXPECT_EQ(company_cols.mid(company_cols.size() - 3), QStringList({"sales_tax_rate", "ein", "us_state"}));
    EXPECT_EQ(table_columns(db, QStringLiteral("ledgers")).last(), "itc_taxable_only");
    EXPECT_EQ(db.execute(QStringLiteral("PRAGMA journal_mode")).scalar().toString(), "wal");
    // The file itself remembers its journal mode, but this switch belongs to the connection and
    // has to be turned on for each one. Without it the REFERENCES clauses of the schema would be
    // accepted and not enforced.
    EXPECT_EQ(db.execute(QStringLiteral("PRAGMA foreign_keys")).scalar().toInt(), 1);

    const int cid = company(db);
    const Row c = db.execute(QStringLiteral("SELECT * FROM companies WHERE id=?"), {cid}).rows().first();
    EXPECT_EQ(c.text(u"STATE_CODE"), "07") << "columns are read without regard to case";
    EXPECT_EQ(c.text(u"fy_start"), "04-01");
    EXPECT_FALSE(c.text(u"created_at").isEmpty());
}

// SQLite's temporary files are opened and unlinked at once; they show among
// the process's open files as "etilqs_…" (deleted).
int open_temp_files()
{
    int n = 0;
    // Linux lists the process's open descriptors here, each as a symbolic link to its file. The
    // link of an unlinked file still shows the old path, with " (deleted)" behind it, so the name
    // is searched for within the target and not compared whole.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because the link of an unlinked file counts as broken, and QDir
    // leaves broken links out when asked for plain files alone.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget().contains(QLatin1String("etilqs_")) ? 1 : 0;
    return n;
}

// A service's write runs inside its own transaction and the engine's nested
// one (a savepoint): its journal of changed pages stays in memory, where a
// temporary file per savepoint made such writes several times slower.
// The bank and party statement tables, exactly as every file has stored them
// from the start: their stored SQL is what older files hold, and the
// reconcilers' reads and writes name these columns.
TEST(Database, TheStatementTablesAreStoredAsTheyAlwaysWere)
{
    TempEnv env;
    Database db(QStringLiteral("statement_tables"));
    // SQLite keeps the text of a CREATE TABLE as it was typed, so the comparison below is of
    // characters: a changed blank or line break in the schema fails it just as a changed column
    // does. A column added later is written straight behind the last one, before the table's
    // constraints, which is why the two side columns of ledger_statements stand on the line of
    // raw_meta.
    const std::pair<const char*, const char*> tables[] = {
        {"bank_statements",
         "CREATE TABLE bank_statements (\n"
         "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "    company_id INTEGER NOT NULL REFERENCES companies(id),\n"
         "    bank_ledger_id INTEGER NOT NULL REFERENCES ledgers(id),\n"
         "    file_name TEXT NOT NULL,\n"
         "    file_hash TEXT NOT NULL,\n"
         "    period_from TEXT NOT NULL,\n"
         "    period_to TEXT NOT NULL,\n"
         "    statement_opening REAL,\n"
         "    statement_closing REAL,\n"
         "    import_method TEXT NOT NULL,\n"
         "    imported_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
         "    imported_by_user_id INTEGER REFERENCES users(id),\n"
         "    raw_meta TEXT,\n"
         "    UNIQUE(company_id, bank_ledger_id, file_hash)\n"
         ")"},
        {"bank_statement_lines",
         "CREATE TABLE bank_statement_lines (\n"
         "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "    statement_id INTEGER NOT NULL REFERENCES bank_statements(id) ON DELETE CASCADE,\n"
         "    line_index INTEGER NOT NULL,\n"
         "    txn_date TEXT NOT NULL,\n"
         "    amount REAL NOT NULL,\n"
         "    sign TEXT NOT NULL,\n"
         "    narration TEXT,\n"
         "    reference TEXT,\n"
         "    raw_extracted TEXT,\n"
         "    match_status TEXT NOT NULL DEFAULT 'UNMATCHED',\n"
         "    matched_voucher_line_id INTEGER REFERENCES voucher_lines(id),\n"
         "    resolved_at TEXT,\n"
         "    resolved_by_user_id INTEGER REFERENCES users(id),\n"
         "    notes TEXT\n"
         ")"},
        {"bank_reconciliations",
         "CREATE TABLE bank_reconciliations (\n"
         "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "    company_id INTEGER NOT NULL REFERENCES companies(id),\n"
         "    bank_ledger_id INTEGER NOT NULL REFERENCES ledgers(id),\n"
         "    statement_id INTEGER REFERENCES bank_statements(id),\n"
         "    as_of_date TEXT NOT NULL,\n"
         "    book_balance REAL NOT NULL,\n"
         "    statement_balance REAL NOT NULL,\n"
         "    reconciled_balance REAL NOT NULL,\n"
         "    matched_count INTEGER NOT NULL DEFAULT 0,\n"
         "    unmatched_stmt_count INTEGER NOT NULL DEFAULT 0,\n"
         "    unmatched_book_count INTEGER NOT NULL DEFAULT 0,\n"
         "    finalised_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
         "    reconciled_by_user_id INTEGER REFERENCES users(id),\n"
         "    notes TEXT\n"
         ")"},
        {"ledger_statements",
         "CREATE TABLE ledger_statements (\n"
         "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "    company_id INTEGER NOT NULL REFERENCES companies(id),\n"
         "    ledger_id INTEGER NOT NULL REFERENCES ledgers(id),\n"
         "    file_name TEXT NOT NULL,\n"
         "    file_hash TEXT NOT NULL,\n"
         "    period_from TEXT NOT NULL,\n"
         "    period_to TEXT NOT NULL,\n"
         "    statement_opening REAL,\n"
         "    statement_closing REAL,\n"
         "    sign_mode TEXT NOT NULL DEFAULT 'MIRROR',\n"
         "    import_method TEXT NOT NULL,\n"
         "    imported_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
         "    imported_by_user_id INTEGER REFERENCES users(id),\n"
         // The sides of a party's balances, added to files of every age alike.
         "    raw_meta TEXT, opening_side TEXT, closing_side TEXT,\n"
         "    UNIQUE(company_id, ledger_id, file_hash)\n"
         ")"},
        {"ledger_statement_lines",
         "CREATE TABLE ledger_statement_lines (\n"
         "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "    statement_id INTEGER NOT NULL REFERENCES ledger_statements(id) ON DELETE CASCADE,\n"
         "    line_index INTEGER NOT NULL,\n"
         "    txn_date TEXT NOT NULL,\n"
         "    amount REAL NOT NULL,\n"
         "    sign TEXT NOT NULL,\n"
         "    narration TEXT,\n"
         "    reference TEXT,\n"
         "    raw_extracted TEXT,\n"
         "    match_status TEXT NOT NULL DEFAULT 'UNMATCHED',\n"
         "    matched_voucher_line_id INTEGER REFERENCES voucher_lines(id),\n"
         "    resolved_at TEXT,\n"
         "    resolved_by_user_id INTEGER REFERENCES users(id),\n"
         "    notes TEXT\n"
         ")"},
        {"ledger_reconciliations",
         "CREATE TABLE ledger_reconciliations (\n"
         "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "    company_id INTEGER NOT NULL REFERENCES companies(id),\n"
         "    ledger_id INTEGER NOT NULL REFERENCES ledgers(id),\n"
         "    statement_id INTEGER REFERENCES ledger_statements(id),\n"
         "    as_of_date TEXT NOT NULL,\n"
         "    book_balance REAL NOT NULL,\n"
         "    statement_balance REAL NOT NULL,\n"
         "    matched_count INTEGER NOT NULL DEFAULT 0,\n"
         "    unmatched_stmt_count INTEGER NOT NULL DEFAULT 0,\n"
         "    unmatched_book_count INTEGER NOT NULL DEFAULT 0,\n"
         "    finalised_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
         "    reconciled_by_user_id INTEGER REFERENCES users(id),\n"
         "    notes TEXT\n"
         ")"},
    };
    for (const auto& [name, sql] : tables)
        EXPECT_EQ(db.execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                             {QString::fromLatin1(name)})
                      .scalar()
                      .toString(),
                  QString::fromLatin1(sql))
            << name;
}

TEST(Database, NestedTransactionsKeepTheirJournalInMemory)
{
    TempEnv env;
    Database db(QStringLiteral("green_park"));
    {
        // Filled and committed first, because a savepoint journals only pages that were there when
        // it began. The 400 rows of 1000 characters make about 400,000 bytes, or some 100 pages at
        // SQLite's default page size of 4096, and the update below rewrites all of them.
        Transaction tx(db);
        tx.execute(QStringLiteral("CREATE TABLE scratch (id INTEGER PRIMARY KEY, body TEXT)"));
        for (int i = 0; i < 400; ++i)
            tx.execute(QStringLiteral("INSERT INTO scratch (body) VALUES (?)"), {QString(1000, u'x')});
        tx.commit();
    }
    // The first scope is the real transaction; the second, opened while the first still stands,
    // becomes a savepoint within it. Both are needed, since it is the savepoint's journal that is
    // looked for.
    Transaction outer(db);
    Transaction inner(db);
    inner.execute(QStringLiteral("UPDATE scratch SET body = ?"), {QString(1000, u'y')});
    // Has to be asked between the update and the commits: once the savepoint is released its
    // journal is gone, and a temporary file would no longer show.
    EXPECT_EQ(open_temp_files(), 0);
    inner.commit();
    outer.commit();
    EXPECT_EQ(db.execute(QStringLiteral("SELECT COUNT(*) FROM scratch WHERE body LIKE 'y%'")).scalar().toInt(), 400);
}

// SQLite's count of its memory, a lock around each of its allocations, is
// off from the process's start: set any later, it would change nothing.
TEST(Database, SQLiteKeepsNoCountOfItsMemory)
{
    TempEnv env;
    Database db(QStringLiteral("green_park"));
    db.execute(QStringLiteral("SELECT COUNT(*) FROM ledgers")).scalar(); // SQLite has allocated
    // The figure is for the whole process and not for one connection. With the counting on, the
    // open connection and its page cache alone would lift it well above 0.
    EXPECT_EQ(sqlite3_memory_used(), 0);
}

TEST(Database, ConstraintsOfTheEngineSchemaAreEnforced)
{
    TempEnv env;
    Database db(QStringLiteral("constraints"));
    const int a = company(db, QStringLiteral("A"));
    const int b = company(db, QStringLiteral("B"));
    // Commits each group at once, so a later insert that fails stands alone in its transaction,
    // and the rollback after it does not take the earlier groups along.
    auto add_group = [&](int cid, const QString& name) {
        db.execute(QStringLiteral("INSERT INTO account_groups(company_id, name, nature) VALUES (?,?,'ASSET')"),
                   {cid, name});
        db.commit();
    };
    add_group(a, QStringLiteral("Assets"));
    // The same name under the other company has to pass: names are unique within a company and not
    // across the file. Only the repeat under the first company, below, is refused.
    add_group(b, QStringLiteral("Assets"));
    try {
        add_group(a, QStringLiteral("Assets"));
        FAIL() << "duplicate group name accepted";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.is_unique_violation());
        // The failed insert leaves the transaction that it opened standing. It is ended here, so
        // that the next case begins with none open.
        db.rollback();
    }
    try {
        // There is no user 7. The try holds no commit, so the error has to come from the insert
        // itself: the reference is checked when the statement ends and not put off to the commit.
        db.execute(QStringLiteral("INSERT INTO vouchers(company_id, voucher_type, voucher_number, voucher_date, "
                                  "created_by) VALUES (?, 'JOURNAL', 'JNL/1', '2025-04-01', 7)"),
                   {a});
        FAIL() << "voucher naming a missing user accepted";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.is_foreign_key_violation());
        db.rollback();
    }
}

TEST(Database, OlderFileIsUpgradedInPlaceWithoutLosingRows)
{
    TempEnv env;
    const QString path = paths::companies_dir() + QStringLiteral("/old_books.db");
    // Two tables in an older shape: companies lacks tan, sales_tax_rate, ein and us_state, and
    // bill_references lacks ref_type and created_at. The schema script run after this passes over
    // tables that exist, so both keep their old shape and the missing columns are left for the
    // open below to add.
    write_raw(path,
              "CREATE TABLE companies (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, gstin TEXT, "
              "pan TEXT, state_code TEXT NOT NULL DEFAULT '07', address TEXT, fy_start TEXT NOT NULL DEFAULT '04-01', "
              "created_at TEXT NOT NULL DEFAULT (datetime('now')), GST_USERNAME TEXT);"
              "INSERT INTO companies(name) VALUES ('Old Society');"
              "CREATE TABLE bill_references (id INTEGER PRIMARY KEY AUTOINCREMENT, company_id INTEGER NOT NULL, "
              "ledger_id INTEGER NOT NULL, bill_number TEXT NOT NULL, bill_date TEXT NOT NULL, bill_amount REAL NOT "
              "NULL, pending_amount REAL NOT NULL, voucher_id INTEGER);"
              "INSERT INTO bill_references(company_id, ledger_id, bill_number, bill_date, bill_amount, "
              "pending_amount) VALUES (1, 1, 'B-1', '2025-05-01', 100, 100);");
    // The rest of the tables as that build made them, so the file is ours.
    write_raw(path, SCHEMA);

    Database db(QStringLiteral("old_books"));
    const Row c = db.execute(QStringLiteral("SELECT * FROM companies")).rows().first();
    EXPECT_EQ(c.text(u"name"), "Old Society");
    // The added columns have no value for a society entered before they existed. Its row reads as
    // null there, not as 0 or an empty text.
    EXPECT_TRUE(c.is_null(u"tan"));
    EXPECT_TRUE(c.is_null(u"sales_tax_rate"));
    EXPECT_TRUE(c.is_null(u"ein"));
    EXPECT_TRUE(c.is_null(u"us_state"));
    // The column spelled in capitals is the same column: no second one is added.
    EXPECT_EQ(table_columns(db, QStringLiteral("companies")).filter(QStringLiteral("gst_username"), Qt::CaseInsensitive)
                  .size(),
              1);

    const Row b = db.execute(QStringLiteral("SELECT * FROM bill_references")).rows().first();
    EXPECT_EQ(b.text(u"bill_number"), "B-1");
    // This row is older than its ref_type column. The upgrade has to give such rows 'BILL' and not
    // leave them null.
    EXPECT_EQ(b.text(u"ref_type"), "BILL");
    // Names no created_at, to see what the column falls back to. SQLite refuses to add a column
    // whose default is an expression in brackets, such as (datetime('now')), to a table that holds
    // rows, so an upgraded file cannot get the default that a new file has.
    db.execute(QStringLiteral("INSERT INTO bill_references(company_id, ledger_id, bill_number, bill_date, "
                              "bill_amount, pending_amount) VALUES (1, 1, 'B-2', '2025-05-02', 5, 5)"));
    db.commit();
    // An added created_at has no default, unlike the column of a new file.
    EXPECT_TRUE(db.execute(QStringLiteral("SELECT created_at FROM bill_references WHERE bill_number='B-2'"))
                    .scalar()
                    .isNull());
    EXPECT_TRUE(names_of(db, "table").contains(QStringLiteral("vouchers")));

    // A second handle on the same file finds nothing to do.
    Database again(QStringLiteral("old_books"));
    // Compares the names with their order, so a column added twice, or one moved by building the
    // table anew, would show as well.
    EXPECT_EQ(table_columns(again, QStringLiteral("companies")), table_columns(db, QStringLiteral("companies")));
}

// Every posting writes each index of its lines and voucher. Indexes whose
// leading columns another index already holds serve no query the other
// cannot, so a file opened by an older build loses them, and the lookups
// they served still go through an index.
TEST(Database, IndexesThatAnotherIndexCoversAreDroppedFromOlderFiles)
{
    TempEnv env;
    const QString path = paths::companies_dir() + QStringLiteral("/older_indexes.db");
    write_raw(path, SCHEMA);
    // The script's voucher_lines has neither clearing date, so both columns are added before the
    // indexes that name them. The order matters because the script stops at its first error:
    // without the columns the last two indexes would never be made, and finding them gone would
    // prove nothing.
    write_raw(path, "CREATE INDEX IF NOT EXISTS idx_vouchers_type ON vouchers(company_id, voucher_type);"
                    "CREATE INDEX IF NOT EXISTS idx_vlines_ledger ON voucher_lines(ledger_id);"
                    "ALTER TABLE voucher_lines ADD COLUMN cleared_date TEXT;"
                    "ALTER TABLE voucher_lines ADD COLUMN party_cleared_date TEXT;"
                    "CREATE INDEX IF NOT EXISTS idx_vlines_cleared ON voucher_lines(ledger_id, cleared_date);"
                    "CREATE INDEX IF NOT EXISTS idx_vlines_party_cleared ON voucher_lines(ledger_id, party_cleared_date);");

    const Database db(QStringLiteral("older_indexes"));
    const QSet<QString> indexes = names_of(db, "index");
    for (const char* gone : {"idx_vouchers_type", "idx_vlines_ledger", "idx_vlines_cleared", "idx_vlines_party_cleared"})
        EXPECT_FALSE(indexes.contains(QString::fromLatin1(gone))) << gone;

    struct Case {
        const char* sql;
        const char* index; // the index its plan names
    };
    // Each query is a lookup that one of the dropped indexes served, paired with the index that
    // has to serve it now. The CROSS JOIN keeps SQLite from swapping the two tables, so
    // voucher_lines stays the one searched by ledger. The last name is the one SQLite itself gives
    // to the index behind a constraint of vouchers; it takes over the lookup by company and type.
    const Case cases[] = {
        {"SELECT id, cleared_date FROM voucher_lines WHERE ledger_id = 1", "idx_vlines_ledger_amounts"},
        {"SELECT SUM(vl.dr_amount) FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
         "WHERE vl.ledger_id = 1 AND v.company_id = 1 AND v.is_cancelled = 0",
         "idx_vlines_ledger_amounts"},
        {"SELECT id FROM voucher_lines WHERE voucher_id = 1", "idx_vlines_voucher"},
        {"SELECT id, narration FROM vouchers WHERE company_id = 1 AND voucher_type = 'RECEIPT'",
         "sqlite_autoindex_vouchers_1"},
    };
    for (const Case& c : cases) {
        QString plan;
        // EXPLAIN QUERY PLAN does not run the query. It gives one row for each step, whose detail
        // names the index used, so the tables can stay empty for this test. The steps are joined
        // into one text because the index may turn up in any of them.
        for (const Row& r : db.execute(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(c.sql)).rows())
            plan += r.text(u"detail") + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QString::fromLatin1(c.index))) << c.sql << "\n" << plan.toStdString();
    }
}

// A bank ledger's uncleared lines (auto-match, the review lists, the
// snapshot's counts) are read from the ledger index alone, without the
// table; an older file's index without the clearing date is built anew.
TEST(Database, TheLedgerIndexCarriesTheClearingDate)
{
    TempEnv env;
    const QString path = paths::companies_dir() + QStringLiteral("/older_ledger_index.db");
    write_raw(path, SCHEMA);
    // The old index has the same name as the present one and the same first four columns, and
    // lacks only cleared_date. A set-up that asked just whether the name exists would leave it as
    // it is, so this tests that the columns are looked at too.
    write_raw(path, "ALTER TABLE voucher_lines ADD COLUMN cleared_date TEXT;"
                    "CREATE INDEX idx_vlines_ledger_amounts ON voucher_lines(ledger_id, voucher_id, dr_amount, cr_amount);");

    const Database db(QStringLiteral("older_ledger_index"));
    QStringList columns;
    for (const Row& r : db.execute(QStringLiteral("PRAGMA index_info(idx_vlines_ledger_amounts)")).rows())
        columns << r.text(u"name");
    // The order is part of the rule. ledger_id has to come first for a search by ledger to use the
    // index at all; the columns behind it spare the step into the table.
    EXPECT_EQ(QStringList({"ledger_id", "voucher_id", "dr_amount", "cr_amount", "cleared_date"}), columns);

    QString plan;
    for (const Row& r : db.execute(QStringLiteral("EXPLAIN QUERY PLAN SELECT vl.id, v.voucher_date, vl.dr_amount, "
                                                  "vl.cr_amount FROM voucher_lines vl JOIN vouchers v ON v.id = "
                                                  "vl.voucher_id WHERE vl.ledger_id = 1 AND v.company_id = 1 AND "
                                                  "v.is_cancelled = 0 AND v.voucher_date BETWEEN '2024-04-01' AND "
                                                  "'2025-03-31' AND (vl.cleared_date IS NULL OR vl.cleared_date = '')"))
                            .rows())
        plan += r.text(u"detail") + QLatin1Char('\n');
    // The word COVERING says that SQLite takes all it needs of voucher_lines from the index. The
    // query also reads vl.id, which is not among the five columns: it is the rowid, and SQLite
    // keeps that in each index entry. One more column of voucher_lines in the query would bring
    // the table back in.
    EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX idx_vlines_ledger_amounts"))) << plan.toStdString();
}

// A statement line is looked up by its book line only once it has one: the
// open lines stay out of that index (pairing them writes one entry each),
// and an older file's index of every line is built anew. A book line's
// statement lines are still found through it.
TEST(Database, OnlyMatchedStatementLinesEnterTheBookLineIndex)
{
    TempEnv env;
    const QString path = paths::companies_dir() + QStringLiteral("/older_match_index.db");
    write_raw(path, SCHEMA);
    // The script already makes both indexes, so they are dropped and made again under the same
    // names without a condition. As with the ledger index above, the name alone does not tell the
    // old index from the new.
    write_raw(path, "DROP INDEX idx_bsl_match; DROP INDEX idx_lsl_match;"
                    "CREATE INDEX idx_bsl_match ON bank_statement_lines(matched_voucher_line_id);"
                    "CREATE INDEX idx_lsl_match ON ledger_statement_lines(matched_voucher_line_id);");

    const Database db(QStringLiteral("older_match_index"));
    for (const char* table : {"bank_statement_lines", "ledger_statement_lines"}) {
        // The table's first letter picks the index: 'b' of bank_statement_lines gives
        // idx_bsl_match, and ledger_statement_lines gets idx_lsl_match.
        const QString index =
            QString::fromLatin1(table).startsWith(u'b') ? QStringLiteral("idx_bsl_match") : QStringLiteral("idx_lsl_match");
        // Starts as false and is set only by the row of the index looked for, so an index that is
        // missing altogether fails the check just as one over all lines does.
        bool partial = false;
        for (const Row& r : db.execute(QStringLiteral("PRAGMA index_list(%1)").arg(QLatin1String(table))).rows())
            if (r.text(u"name") == index)
                partial = r.integer(u"partial") != 0;
        EXPECT_TRUE(partial) << table;
        // SQLite uses a partial index only where the query rules out the rows that the index
        // leaves out. Equality never holds for null, so a line without a book line cannot match
        // either lookup, and the index can serve both: the one compares with a fixed id, the other
        // with the id of an outer row.
        for (const char* lookup : {"SELECT id FROM %1 WHERE matched_voucher_line_id = 7",
                                   "SELECT COUNT(*) FROM voucher_lines vl WHERE vl.voucher_id = 3 AND "
                                   "EXISTS (SELECT 1 FROM %1 b WHERE b.matched_voucher_line_id = vl.id)"}) {
            QString plan;
            for (const Row& r : db.execute(QStringLiteral("EXPLAIN QUERY PLAN ")
                                               + QString::fromLatin1(lookup).arg(QLatin1String(table)))
                                    .rows())
                plan += r.text(u"detail") + QLatin1Char('\n');
            EXPECT_TRUE(plan.contains(index)) << lookup << "\n" << plan.toStdString();
        }
    }
}

TEST(Database, FailedSetUpIsRetriedByTheNextConnect)
{
    TempEnv env;
    const QString path = paths::companies_dir() + QStringLiteral("/broken.db");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One page's worth of the letter x. The file has a size but no SQLite header, so it can be
        // neither read as a database nor taken for a new, empty one.
        f.write(QByteArray(4096, 'x'));
    }
    Database db(QStringLiteral("broken"));
    EXPECT_THROW(db.connect(), CompanyFileError);
    EXPECT_THROW(db.connect(), CompanyFileError) << "no half-set-up connection is kept";
    QFile::remove(path);
    // The same handle is used again on purpose. It has to remember neither the failure nor the
    // file: with the file gone, this connect makes a new one and sets it up from the start, which
    // the table looked up next confirms.
    EXPECT_NO_THROW(db.connect());
    EXPECT_TRUE(names_of(db, "table").contains(QStringLiteral("ledgers")));
}

TEST(Database, RefusedSlugNeverCreatesAFile)
{
    TempEnv env;
    // The refused kinds: the empty slug, device names that Windows reserves, slashes, capitals, a
    // blank, and 31 letters, which are too many.
    const QStringList bad = {"", "con", "nul", "com1", "lpt9", "../escape", "a/b", "Upper", "with space",
                             QString(31, QLatin1Char('a'))};
    for (const QString& slug : bad) {
        // The braces matter. As a statement, Database(slug) would declare a new variable named
        // slug and never see the text that should be refused.
        EXPECT_THROW(Database{slug}, UserError) << slug.toStdString();
    }
    EXPECT_TRUE(QDir(paths::companies_dir()).entryList(QDir::Files).isEmpty());
    // The data directory is searched as well, because a slug such as ../escape names a place
    // outside the companies folder, where the check above would not notice a file.
    EXPECT_TRUE(QDir(env.data_dir()).entryList({"*.db"}, QDir::Files).isEmpty());
    // The reserved names are com1 to com9. com10 only begins like one, so the rule has to compare
    // the whole slug and not its beginning.
    EXPECT_NO_THROW(Database{QStringLiteral("com10")});
}

TEST(CompanySlug, NamesBecomeSlugs)
{
    // Each character that a slug cannot hold becomes one underscore, and runs are not merged: the
    // blank and the bracket in "Park (Phase" give two. Underscores at the ends are dropped, so
    // "(Old) Palm Grove" first gives _old__palm_grove and then old__palm_grove. The long name is
    // cut to 29 characters, with no underscore left at its end. "()" leaves nothing at all, and
    // the empty result is a slug that Database refuses.
    const std::pair<const char*, const char*> cases[] = {
        {"Green Park (Phase 2) CHS", "green_park__phase_2__chs"},
        {"Hill Crest Towers Phase Three Welfare Association", "hill_crest_towers_phase_three"},
        {"(Old) Palm Grove", "old__palm_grove"},
        {"  Green Park  ", "green_park"},
        {"A/B:C*D?", "a_b_c_d"},
        {"()", ""},
        {"Sector-21 RWA", "sector-21_rwa"},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(slug_from_name(QString::fromUtf8(name)), QString::fromUtf8(slug)) << name;
    // A name that would climb out of the folder is refused and not tidied up. A plain name is just
    // joined to the folder.
    EXPECT_THROW(path_inside(QStringLiteral("/tmp/x"), QStringLiteral("../y.db")), UserError);
    EXPECT_EQ(path_inside(QStringLiteral("/tmp/x"), QStringLiteral("y.db")), QStringLiteral("/tmp/x/y.db"));
}

TEST(Database, TransactionsCommitRollBackAndNest)
{
    TempEnv env;
    Database db(QStringLiteral("tx"));
    const int cid = company(db);
    auto count = [&] { return db.execute(QStringLiteral("SELECT COUNT(*) FROM financial_years")).scalar().toInt(); };
    auto add_year = [&](Transaction& tx, const QString& fy) {
        tx.execute(QStringLiteral("INSERT INTO financial_years(company_id, fy, start_date, end_date) VALUES "
                                  "(?,?,'2025-04-01','2026-03-31')"),
                   {cid, fy});
    };

    try {
        // tx is destroyed while the exception leaves the try block, before the catch runs, so the
        // rollback is already done when count() asks.
        Transaction tx(db);
        add_year(tx, QStringLiteral("2025-26"));
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(count(), 0) << "an exception rolls the scope back";
    // The rollback must also have ended the transaction. Were it still open, the outer scope below
    // would be nested in it, and its commit would not reach the file.
    EXPECT_FALSE(db.connect().in_transaction());

    {
        Transaction outer(db);
        add_year(outer, QStringLiteral("2025-26"));
        {
            Transaction inner(db);
            add_year(inner, QStringLiteral("2026-27"));
        } // not committed: only the inner work is undone
        {
            Transaction inner(db);
            add_year(inner, QStringLiteral("2027-28"));
            inner.commit();
        }
        outer.commit();
    }
    // 2025-26 from the outer scope and 2027-28 from the committed inner one remain; 2026-27 went
    // with its own scope. The rollback of one savepoint leaves the work before it standing and
    // lets later ones succeed.
    EXPECT_EQ(count(), 2);

    // A plain write opens a deferred transaction that rollback() discards.
    db.execute(QStringLiteral("DELETE FROM financial_years"));
    // The delete has taken effect only within this open transaction. Without it there would be
    // nothing for rollback() to undo, and the two years would be gone.
    EXPECT_TRUE(db.connect().in_transaction());
    db.rollback();
    EXPECT_EQ(count(), 2);
}

TEST(Database, TwoThreadsWritingAtOnceKeepTheirTransactionsWhole)
{
    TempEnv env;
    Database db(QStringLiteral("threads"));
    const int cid = company(db);
    // Atomic because the three threads raise it at the same time.
    std::atomic<int> started{0};

    // Writes 50 rows under one tag in a single transaction, then commits or gives up. Each thread
    // works through a connection of its own, and SQLite allows one writer at a time on a file, so
    // the three transactions have to take turns; a busy file must not cost one of them any rows.
    auto writer = [&](const QString& tag, bool keep) {
        try {
            Transaction tx(db);
            ++started;
            for (int i = 0; i < 50; ++i) {
                // The tag goes into file_name, by which the rows are counted afterwards, and the
                // running number into file_hash, so that the 50 rows of a writer differ from each
                // other.
                tx.execute(QStringLiteral("INSERT INTO migration_runs(company_id, source_type, file_name, "
                                          "file_hash) VALUES (?, 'CLOUD_CSV', ?, ?)"),
                           {cid, tag, QString::number(i)});
                // Lets the other threads run between two inserts, so that they come up against a
                // transaction that is half done.
                std::this_thread::yield();
            }
            // Gives up by an exception, as a failing service would. It has to be caught inside
            // this function, because an exception that leaves a thread's function ends the whole
            // process.
            if (!keep)
                throw std::runtime_error("abandon");
            tx.commit();
        } catch (const std::runtime_error&) {
        }
    };
    std::thread a(writer, QStringLiteral("kept"), true);
    std::thread b(writer, QStringLiteral("dropped"), false);
    std::thread c(writer, QStringLiteral("kept2"), true);
    a.join();
    b.join();
    c.join();
    // The counter is raised only behind an opened transaction, so 3 shows that no writer failed to
    // get one. The counts below then show that each came through whole or left nothing: 50, 50 and
    // 0.
    EXPECT_EQ(started.load(), 3);
    auto count = [&](const char* tag) {
        return db.execute(QStringLiteral("SELECT COUNT(*) FROM migration_runs WHERE file_name=?"),
                          {QString::fromLatin1(tag)})
            .scalar()
            .toInt();
    };
    EXPECT_EQ(count("kept"), 50);
    EXPECT_EQ(count("kept2"), 50);
    EXPECT_EQ(count("dropped"), 0);
}

TEST(Database, EachThreadHasItsOwnConnection)
{
    TempEnv env;
    Database db(QStringLiteral("per_thread"));
    Connection* main_conn = &db.connect();
    EXPECT_EQ(&db.connect(), main_conn);
    Database copy = db;
    EXPECT_EQ(&copy.connect(), main_conn) << "copies are the same handle";
    Connection* other = nullptr;
    std::thread t([&] { other = &db.connect(); });
    t.join();
    // Only the two addresses are compared. The thread that the other connection belonged to has
    // ended by now, so the pointer is not followed.
    EXPECT_NE(other, main_conn);
}

// Every road a write can take to the file moves the stamp the calling
// thread's connection reads; reads do not.
TEST(Database, ChangeStampMovesWithEveryWriteToTheFileAndOnlyThen)
{
    TempEnv env;
    const Database db(QStringLiteral("stamped"));
    company(db);
    // Leaves the id to the table, so the same text can be run by several roads without clashing
    // with a row already there.
    const QString insert = QStringLiteral("INSERT INTO companies (name) VALUES ('Other')");
    struct Road {
        const char* name;
        std::function<void()> write;
    };
    // The roads are taken in this order on the same file, and each is measured against the stamp
    // that the one before it left. The worker thread is joined within its own road, so its commit
    // is done when the stamp is read. The last road writes nothing: closing the connection is
    // enough to move the stamp, so nothing kept from the old connection passes for current on the
    // new one.
    const std::vector<Road> roads = {
        {"this connection, committed", [&] { Transaction tx(db); tx.execute(insert); tx.commit(); }},
        {"a worker thread's connection", [&] { std::thread([&] { Transaction tx(db); tx.execute(insert); tx.commit(); }).join(); }},
        {"another handle on this thread", [&] {
             const Database other = Database::at_path(db.path());
             Transaction tx(other);
             tx.execute(insert);
             tx.commit();
             other.close();
         }},
        {"another program", [&] { write_raw(db.path(), "INSERT INTO companies (name) VALUES ('Raw')"); }},
        // No row changes, only the schema: a read kept from before would miss the table.
        {"a table made on this connection", [&] { db.execute(QStringLiteral("CREATE TABLE stamped_extra (v INTEGER)")); }},
        {"the connection opened anew", [&] { db.close(); }},
    };
    // Counted for the calling thread alone, so it has to be read on the same thread before and
    // after taking the stamp.
    const quint64 statements = Database::statements_run_on_this_thread();
    ChangeStamp before = db.change_stamp();
    EXPECT_EQ(Database::statements_run_on_this_thread(), statements) << "the stamp costs no statement";
    for (const Road& road : roads) {
        // A read comes before each write to show that the stamp stands still without one.
        // Otherwise a stamp that simply changed on each call would pass the whole loop.
        db.execute(QStringLiteral("SELECT COUNT(*) FROM companies")).scalar();
        EXPECT_EQ(db.change_stamp(), before) << "a read, before " << road.name;
        road.write();
        const ChangeStamp after = db.change_stamp();
        EXPECT_NE(after, before) << road.name;
        // Without this step each road would be compared with the first stamp, and one that moved
        // nothing would pass on the strength of the roads before it.
        before = after;
    }
}

// A write of many pages leaves its copy into the file to the background: the
// commit itself copies nothing, then the copy lands behind the writer, the
// connection's own mark is back and the next write starts the log afresh
// instead of adding to it.
namespace {

// A table of a page a row, filled past SQLite's mark of 1000 pages in one
// commit under a deferred checkpoint; `meanwhile` runs after the commit,
// while the deferral still stands.
constexpr int DEFERRED_ROWS = 3000;
// Run both through the connection, which sees the log, and against the main file; the difference
// between the two answers is what still waits in the log.
const char* const DEFERRED_ROWS_SQL = "SELECT COUNT(*) FROM filler";

void fill_under_deferral(const Database& db, const std::function<void()>& meanwhile)
{
    // The table itself is committed and copied into the main file before the deferral begins. A
    // count of the main file then finds the table and answers 0, where it would otherwise fail for
    // want of the table.
    db.execute(QStringLiteral("CREATE TABLE filler (v BLOB)"));
    db.commit();
    // TRUNCATE copies the log into the file and cuts it to nothing, so whatever is in the log
    // later comes from the fill.
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // Lives until this function returns, so it still stands while meanwhile() runs, and the copy
    // is handed over only afterwards. Callers therefore wait for the checkpoint after the fill and
    // not inside the callback.
    const DeferredCheckpoint later(db);
    Transaction tx(db);
    for (int i = 0; i < DEFERRED_ROWS; ++i)
        tx.execute(QStringLiteral("INSERT INTO filler VALUES (zeroblob(3000))"));
    tx.commit();
    meanwhile();
}

} // namespace

TEST(Database, ADeferredCheckpointCopiesTheLogBehindTheWriterAndTheLogStartsAgain)
{
    TempEnv env;
    const Database db(QStringLiteral("deferred"));
    fill_under_deferral(db, [&] {
        EXPECT_EQ(count_in_main_file(db.path(), DEFERRED_ROWS_SQL), 0) << "the commit copied the log on the writer's time";
        // 3000 rows of 3000 bytes are 9,000,000 bytes of content, which must all lie in the log
        // still, so its size has to be beyond that.
        EXPECT_GT(QFileInfo(db.path() + QStringLiteral("-wal")).size(), qint64(DEFERRED_ROWS) * 3000);
    });
    // The deferral ended with the return of the fill, so the copy may be running in the background
    // by now. Counting without this wait could find the main file before the copy is complete.
    DeferredCheckpoint::wait_for(db.path());
    EXPECT_EQ(count_in_main_file(db.path(), DEFERRED_ROWS_SQL), DEFERRED_ROWS);
    // 1000 pages is SQLite's own mark for copying the log at a commit. Reading it here shows that
    // the deferral has put it back, so the small commits that follow are again checkpointed in the
    // ordinary way.
    EXPECT_EQ(db.execute(QStringLiteral("PRAGMA wal_autocheckpoint")).scalar().toInt(), 1000);
    db.execute(QStringLiteral("INSERT INTO filler VALUES (x'00')"));
    db.commit();
    const Row log = *db.execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")).fetchone();
    EXPECT_LT(log[1].toInt(), 10) << "frames in the log after one small write";
    EXPECT_EQ(count_in_main_file(db.path(), DEFERRED_ROWS_SQL), DEFERRED_ROWS + 1);
}

// A file held for a restore is not written into by a checkpoint handed over
// while it is held: its last commit stays in the log, whole.
TEST(Database, ADeferredCheckpointLeavesAHeldFileAlone)
{
    TempEnv env;
    const Database db(QStringLiteral("held"));
    // Declared out here so that the hold outlives the fill. It is taken after the commit but
    // before the deferral ends, so the copy is handed over while the file is already held.
    std::unique_ptr<WriteHold> hold;
    fill_under_deferral(db, [&] {
        hold = std::make_unique<WriteHold>(QStringList{db.path()}, QStringLiteral("Held for a restore."));
    });
    DeferredCheckpoint::wait_for(db.path());
    EXPECT_EQ(count_in_main_file(db.path(), DEFERRED_ROWS_SQL), 0) << "the held file was written";
    // The same count through the connection, which reads the log along with the file. All rows are
    // there although the main file has none of them.
    EXPECT_EQ(db.execute(QString::fromLatin1(DEFERRED_ROWS_SQL)).scalar().toInt(), DEFERRED_ROWS);
    hold.reset();
}

TEST(Paths, VoucherCountSkipsStoreFilesAndCancelledVouchers)
{
    TempEnv env;
    for (const char* slug : {"alpha", "beta"}) {
        Database db(QString::fromLatin1(slug));
        const int cid = company(db);
        Transaction tx(db);
        // The third voucher of each company, i == 2, is cancelled, which leaves two that count.
        for (int i = 0; i < 3; ++i)
            tx.execute(QStringLiteral("INSERT INTO vouchers(company_id, voucher_type, voucher_number, voucher_date, "
                                      "is_cancelled) VALUES (?, 'JOURNAL', ?, '2025-04-01', ?)"),
                       {cid, QString::number(i), i == 2 ? 1 : 0});
        tx.commit();
        // Closing the file's last connection copies its log into the file. The copy of beta below
        // takes the main file alone, so without this its vouchers could be missing there.
        db.close();
    }
    write_raw(paths::companies_dir() + QStringLiteral("/alpha_store.db"), "CREATE TABLE store_items(id INTEGER);");
    // '#', '?' and '%' mean something in a SQLite URI. If the path went into one unescaped, it
    // would be cut short or decoded to another name, and this file would be missed.
    QFile::copy(paths::companies_dir() + QStringLiteral("/beta.db"),
                paths::companies_dir() + QStringLiteral("/odd#name?%.db"));
    const auto [files, vouchers] = paths::all_companies_voucher_count();
    // alpha, beta and the copy of beta make three files; the store file is not one of them. Two
    // standing vouchers in each give 3 x 2 = 6, where counting the cancelled ones would give 9.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(vouchers, 6);
}

// ---------------------------------------------------------------------------
// Company files: ours only, private, and refused with a sentence when in trouble

namespace {

// Has to name the same place as a Database of that slug uses, because the tests build or spoil a
// file at this path and then open it by its slug.
QString company_path(const char* slug) { return paths::companies_dir() + QLatin1Char('/') + slug + ".db"; }

// A company file, closed so that everything is in the file itself.
void make_books(const char* slug)
{
    Database db{QString::fromLatin1(slug)};
    company(db);
    db.close();
}

// Runs f, which has to throw a CompanyFileError, and returns its kind, with the sentence in
// *message when a place for it is given. If f throws something else or nothing, there is no kind
// to return: the failure is recorded and an exception ends the test, so a caller never goes on
// with a made-up answer.
CompanyFileError::Kind refusal_of(const std::function<void()>& f, QString* message = nullptr)
{
    try {
        f();
    } catch (const CompanyFileError& e) {
        if (message)
            *message = e.message();
        return e.kind();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a CompanyFileError: " << e.what();
        throw;
    }
    ADD_FAILURE() << "nothing refused";
    throw std::logic_error("nothing refused");
}

} // namespace

TEST(CompanyFiles, MarkedAtCreationAndOnTheFirstOpenOfAnOlderFile)
{
    TempEnv env;
    make_books("fresh");
    EXPECT_EQ(application_id_of(company_path("fresh")), COMPANY_FILE_APPLICATION_ID);
    EXPECT_EQ(probe_company_file(company_path("fresh")).state, CompanyFileProbe::State::society);

    // An older build's file: the engine's tables and no mark.
    const QString older = company_path("older");
    write_raw(older, SCHEMA);
    write_raw(older, "INSERT INTO companies(name) VALUES ('Old Society');");
    // The premise of what follows: if the file made by hand already carried the mark, finding it
    // after the open would prove nothing.
    ASSERT_EQ(application_id_of(older), 0);
    EXPECT_EQ(probe_company_file(older).name, QStringLiteral("Old Society"));
    EXPECT_EQ(application_id_of(older), 0) << "probing writes nothing";
    // One connect through a passing handle is enough: the mark is written when the file is first
    // opened, before any query or write of the caller's.
    Database(QStringLiteral("older")).connect();
    EXPECT_EQ(application_id_of(older), COMPANY_FILE_APPLICATION_ID);
    // The version of the format goes beside the mark, on new and older files alike.
    EXPECT_EQ(format_version_of(company_path("fresh")), COMPANY_FILE_SCHEMA_VERSION);
    EXPECT_EQ(format_version_of(older), COMPANY_FILE_SCHEMA_VERSION);
}

TEST(CompanyFiles, AFileOfANewerVersionIsNeitherOpenedNorChanged)
{
    TempEnv env;
    make_books("newer");
    const QString path = company_path("newer");
    // make_books has given the file our mark and all our tables, so the format number is the one
    // thing that speaks against opening it.
    write_foreign_file(path, "PRAGMA user_version=99;");
    // Taken after the last change by hand, so any difference found later was made by the probing
    // or by one of the two opens.
    const QByteArray before = file_bytes(path);
    EXPECT_EQ(probe_company_file(path).state, CompanyFileProbe::State::not_ours);
    const Database db{QStringLiteral("newer")};
    // verify() and connect() are separate ways to a file, and both have to refuse it with the same
    // kind and sentence. The list spells out std::function because each lambda has a type of its
    // own.
    for (const auto& open : std::initializer_list<std::function<void()>>{[&] { db.verify(); }, [&] { db.connect(); }}) {
        QString message;
        EXPECT_EQ(refusal_of(open, &message), CompanyFileError::Kind::not_ours);
        // The sentence is compared whole: 99 is the number written into the file above, and the 1
        // is spelled out here, so it has to be changed together with the format that the program
        // reads up to.
        EXPECT_EQ(message, QStringLiteral("The company file %1 was made by a newer version of this program (its format 99, "
                                          "this one reads up to 1), so it is neither opened nor changed. Open it with the "
                                          "newer version.")
                               .arg(QDir::toNativeSeparators(path)));
    }
    EXPECT_EQ(file_bytes(path), before);
    // A connection that had switched to or written in WAL mode would have left this file beside
    // the database. The main file's bytes alone would not show that.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

TEST(CompanyFiles, FilesOfOtherProgramsAreNeitherOpenedNorChanged)
{
    TempEnv env;
    struct Case {
        const char* slug;
        const char* sql;
    };
    // Three degrees of likeness: nothing in common, one table name in common, and all our tables
    // under a different mark.
    const Case cases[] = {
        {"foreign_notes", "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes(body) VALUES ('x');"},
        {"foreign_crm", "CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE contacts(id INTEGER);"
                        "INSERT INTO companies(name) VALUES ('Acme Traders');"},
        // The engine's tables, but another program's mark.
        {"foreign_marked", "PRAGMA application_id=1234;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug);
        const QString path = company_path(c.slug);
        // This case needs our tables first, since its own script only sets the mark. That way the
        // mark alone decides, and it outweighs tables that match in full.
        if (QString::fromLatin1(c.slug) == QLatin1String("foreign_marked"))
            write_raw(path, SCHEMA);
        write_foreign_file(path, c.sql);
        const QByteArray before = file_bytes(path);
        EXPECT_EQ(probe_company_file(path).state, CompanyFileProbe::State::not_ours);

        QString message;
        Database db{QString::fromLatin1(c.slug)};
        EXPECT_EQ(refusal_of([&] { db.connect(); }, &message), CompanyFileError::Kind::not_ours);
        EXPECT_TRUE(message.startsWith(QStringLiteral("The file ") + QDir::toNativeSeparators(path)
                                       + QStringLiteral(" was not made by this program")))
            << message.toStdString();
        EXPECT_EQ(file_bytes(path), before);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    }
}

// Another program's file that merely shares our table names (not their
// columns) is neither listed as a society nor opened, and keeps every byte;
// one with our tables and columns but no mark is an older file of ours.
TEST(CompanyFiles, AnUnmarkedFileIsAdoptedOnlyWithOurColumnsToo)
{
    TempEnv env;
    // Five of our table names with other columns: title for name, label for name, and so on. The
    // row in companies gives the probe something that it could wrongly show as a society.
    const char* our_names =
        "CREATE TABLE companies(id INTEGER PRIMARY KEY, title TEXT);"
        "CREATE TABLE account_groups(id INTEGER PRIMARY KEY, label TEXT);"
        "CREATE TABLE ledgers(id INTEGER PRIMARY KEY, label TEXT);"
        "CREATE TABLE vouchers(id INTEGER PRIMARY KEY, amount REAL);"
        "CREATE TABLE voucher_lines(id INTEGER PRIMARY KEY, voucher INTEGER);"
        "INSERT INTO companies(title) VALUES ('Acme Traders');";
    struct Case {
        const char* slug;
        std::function<void(const QString&)> make;
        bool adopted;
    };
    const Case cases[] = {
        {"names_only", [&](const QString& path) { write_foreign_file(path, our_names); }, false},
        // Our tables, but one of them short of a column every file of ours has.
        {"one_column_short",
         [](const QString& path) {
             // The complete set of tables, less one column of one table. It shows that the columns
             // are checked one by one and that a near match is not enough.
             write_raw(path, SCHEMA);
             write_raw(path, "ALTER TABLE voucher_lines DROP COLUMN cr_amount;"
                             "INSERT INTO companies(name) VALUES ('Acme Traders');");
         },
         false},
        // An older build's file: no mark, and none of the columns added since.
        {"older",
         [](const QString& path) {
             write_raw(path, SCHEMA);
             write_raw(path, "ALTER TABLE companies DROP COLUMN tan;"
                             "ALTER TABLE ledgers DROP COLUMN hsn_code;"
                             "INSERT INTO companies(name) VALUES ('Old Society');");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug);
        const QString path = company_path(c.slug);
        c.make(path);
        ASSERT_EQ(application_id_of(path), 0);
        const QByteArray before = file_bytes(path);
        const CompanyFileProbe probe = probe_company_file(path);
        EXPECT_EQ(file_bytes(path), before) << "probing writes nothing";
        const Database db{QString::fromLatin1(c.slug)};
        // Adopting happens in steps: the probe and verify() recognise the file and leave its bytes
        // as they are, and only connect() writes the mark. A file that was merely listed or
        // checked therefore stays as the older build left it.
        if (c.adopted) {
            EXPECT_EQ(probe.state, CompanyFileProbe::State::society);
            EXPECT_NO_THROW(db.verify());
            EXPECT_EQ(file_bytes(path), before) << "checking writes nothing";
            db.connect();
            EXPECT_EQ(application_id_of(path), COMPANY_FILE_APPLICATION_ID);
            continue;
        }
        EXPECT_EQ(probe.state, CompanyFileProbe::State::not_ours);
        // Both refused files do hold a row in companies, so an empty name shows that the probe
        // takes nothing out of a file that is not ours.
        EXPECT_TRUE(probe.name.isEmpty());
        for (const auto& open : {std::function<void()>([&] { db.verify(); }), std::function<void()>([&] { db.connect(); })}) {
            QString message;
            EXPECT_EQ(refusal_of(open, &message), CompanyFileError::Kind::not_ours);
            EXPECT_TRUE(message.contains(QStringLiteral("was not made by this program"))) << message.toStdString();
            EXPECT_EQ(file_bytes(path), before);
            EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
        }
    }
}

// A file of ours whose books are gone is damaged: refused with the damaged
// sentence (restore from a backup), shown as damaged in the list, and its
// tables are never made anew.
TEST(CompanyFiles, AFileOfOursThatLostItsBooksIsDamaged)
{
    TempEnv env;
    struct Case {
        const char* slug;
        const char* drop;
        const char* named; // a lost table the sentence names
    };
    // With foreign keys enforced, DROP TABLE first deletes the rows and fails while others still
    // refer to them. So voucher_lines goes before the tables it points to, and for companies,
    // which many tables point to, the enforcement is switched off.
    const Case cases[] = {
        {"no_vouchers", "DROP TABLE voucher_lines; DROP TABLE vouchers;", "vouchers"},
        {"no_ledgers", "DROP TABLE voucher_lines; DROP TABLE ledgers;", "ledgers"},
        {"no_companies", "PRAGMA foreign_keys=OFF; DROP TABLE companies;", "companies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug);
        make_books(c.slug);
        const QString path = company_path(c.slug);
        write_raw(path, c.drop);
        // make_books has already opened this path in this process, while its tables were still
        // whole. The checks below have to judge the file as it is now and not by that earlier
        // set-up.
        Database::forget_setup(path);
        // The mark makes the difference between the two refusals. A file without it that lacks our
        // tables is called not ours, as in the test before; with it the file is known to be ours,
        // and the missing tables count as damage.
        ASSERT_EQ(application_id_of(path), COMPANY_FILE_APPLICATION_ID);
        const QByteArray before = file_bytes(path);
        EXPECT_EQ(probe_company_file(path).state, CompanyFileProbe::State::damaged);
        const Database db{QString::fromLatin1(c.slug)};
        for (const auto& open : {std::function<void()>([&] { db.verify(); }), std::function<void()>([&] { db.connect(); })}) {
            QString message;
            EXPECT_EQ(refusal_of(open, &message), CompanyFileError::Kind::damaged);
            EXPECT_TRUE(message.startsWith(QStringLiteral("The company file %1 is damaged and cannot be used")
                                               .arg(QDir::toNativeSeparators(path))))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.named))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("Restore it from a backup."))) << message.toStdString();
        }
        // A set-up that filled in what is missing would turn lost books into empty ones that look
        // sound. Unchanged bytes show that neither way of opening began to do so.
        EXPECT_EQ(file_bytes(path), before);
    }
}

// Checking a file never writes to it, not even to an empty one.
TEST(CompanyFiles, CheckingAnEmptyFileLeavesItEmpty)
{
    TempEnv env;
    const QString path = company_path("empty");
    {
        // Opening for writing and closing again leaves a file of 0 bytes. SQLite takes such a file
        // for a valid, empty database, so it raises no error of its own and the check has to
        // notice the emptiness itself.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString message;
    EXPECT_EQ(refusal_of([] { Database(QStringLiteral("empty")).verify(); }, &message), CompanyFileError::Kind::not_ours);
    EXPECT_TRUE(message.contains(QStringLiteral("holds no society"))) << message.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));

    // Nor does checking a file that is not there make one.
    EXPECT_EQ(refusal_of([] { Database(QStringLiteral("absent")).verify(); }), CompanyFileError::Kind::unreadable);
    // SQLite's plain open creates a missing file at the first write, so the check has to leave the
    // folder without one even though it was given a name.
    EXPECT_FALSE(QFile::exists(company_path("absent")));
}

TEST(CompanyFiles, CreatedReadableByTheUserAloneWithTheirJournals)
{
    TempEnv env;
    Database db(QStringLiteral("private"));
    company(db);
    db.execute(QStringLiteral("INSERT INTO financial_years(company_id, fy, start_date, end_date) VALUES "
                              "(1, '2025-26', '2025-04-01', '2026-03-31')"));
    db.commit();
    // The connection is still open and has just committed, so the log and the shared-memory file
    // are there beside the database. They would be gone after the last close, and the log holds
    // the same books as the file.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString f = db.path() + QLatin1String(suffix);
        ASSERT_TRUE(QFile::exists(f)) << suffix;
        // On Unix Qt reports the owner's rights a second time as those of the current user, hence
        // four flags for reading and writing. The comparison is for equality, so any right of the
        // group or of others fails it.
        EXPECT_EQ(QFile::permissions(f), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                             | QFileDevice::WriteUser)
            << suffix;
    }

    // A file an older build left readable by everyone is made private when opened.
    db.close_all();
    const QString older = company_path("shared");
    // Copied after close_all(), when the log has gone into the main file. The copy takes the
    // private rights along, so the wider ones have to be set by hand afterwards.
    QFile::copy(db.path(), older);
    QFile::setPermissions(older, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::ReadOther);
    Database(QStringLiteral("shared")).connect();
    EXPECT_FALSE(QFile::permissions(older) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST(CompanyFiles, DamagedFilesAreRefusedWithASentenceWhereverTheDamageLies)
{
    TempEnv env;
    make_books("front");

    // Garbage over the first pages: the header is gone.
    write_garbage(company_path("front"), 0, 3 * 4096);
    // Three pages of 4096 bytes are overwritten from the very start. With the header gone the mark
    // cannot be read either, yet the file has to be called damaged and not foreign.
    EXPECT_EQ(probe_company_file(company_path("front")).state, CompanyFileProbe::State::damaged);
    QString message;
    EXPECT_EQ(refusal_of([] { Database(QStringLiteral("front")).connect(); }, &message),
              CompanyFileError::Kind::damaged);
    EXPECT_TRUE(message.startsWith(QStringLiteral("The company file %1 is damaged and cannot be used. Restore it "
                                                  "from a backup.")
                                       .arg(QDir::toNativeSeparators(company_path("front")))))
        << message.toStdString();

    // Garbage over pages the listing and the set-up never read: the file still
    // opens, and the check before sign-in finds it.
    {
        const Database books(QStringLiteral("middle"));
        // The damage lies in pages of migration_runs, the table read at the end of this test.
        // Neither the probe nor connect() comes across them; verify() and that query do.
        damage_inside(books, company(books));
    }
    EXPECT_EQ(probe_company_file(company_path("middle")).state, CompanyFileProbe::State::society);
    const Database middle(QStringLiteral("middle"));
    // An ASSERT, because all that follows needs the open connection: damage like this must not be
    // met by opening alone.
    ASSERT_NO_THROW(middle.connect());
    EXPECT_EQ(refusal_of([&] { middle.verify(); }), CompanyFileError::Kind::damaged);

    // What SQLite reports later, anywhere, carries the same sentence.
    try {
        // Adds up a column over every row, so that the read has to come to the damaged pages.
        middle.execute(QStringLiteral("SELECT SUM(length(file_hash)) FROM migration_runs"));
        ADD_FAILURE() << "the damaged pages were read without complaint";
    } catch (const SqliteError& e) {
        // The connection is already open here, so the trouble arrives as the error of a statement
        // and not as a refusal to open. is_file_problem() lets a caller tell it from a broken
        // constraint or a faulty query.
        EXPECT_TRUE(e.is_file_problem());
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The company file "))) << e.message().toStdString();
    }
}

TEST(CompanyFiles, ReadOnlyAndLockedFilesAreRefusedBeforeAnythingIsWritten)
{
    TempEnv env;
    make_books("sound");
    // The counterpart to the refusals: an untouched file made in the same way passes, so the
    // refusals come from what was done to the other two.
    EXPECT_NO_THROW(Database(QStringLiteral("sound")).verify());

    make_books("readonly");
    {
        const QByteArray before = file_bytes(company_path("readonly"));
        // Stands until the end of this block, so both the refusal and the comparison of bytes
        // happen while the file is read-only.
        ReadOnlyFile read_only(company_path("readonly"));
        QString message;
        EXPECT_EQ(refusal_of([] { Database(QStringLiteral("readonly")).verify(); }, &message),
                  CompanyFileError::Kind::read_only);
        EXPECT_TRUE(message.contains(QStringLiteral("is read-only, so nothing can be saved in it")))
            << message.toStdString();
        EXPECT_EQ(file_bytes(company_path("readonly")), before);
    }

    make_books("locked");
    Database::forget_setup(company_path("locked"));
    // Held until the test ends, so verify() runs while another program's lock stands. make_books
    // has to come first, because it writes to the file itself.
    ForeignWriteLock lock(company_path("locked"));
    QString message;
    EXPECT_EQ(refusal_of([] { Database(QStringLiteral("locked")).verify(); }, &message),
              CompanyFileError::Kind::locked);
    EXPECT_TRUE(message.contains(QStringLiteral("is locked by another program"))) << message.toStdString();
}

TEST(CompanySlug, StoreSlugsAndGeneratedSlugs)
{
    // The ending counts with its underscore: green_store is a store, greenstore an ordinary
    // company. A company wrongly taken for a store would be left out of counts such as the one of
    // vouchers above.
    EXPECT_TRUE(is_store_slug(QStringLiteral("green_store")));
    EXPECT_FALSE(is_store_slug(QStringLiteral("greenstore")));
    const QString hindi = QStringLiteral("\u0939\u0930\u093f\u092f\u093e\u0932\u0940 \u0938\u094b\u0938\u093e\u0907\u091f\u0940");
    // The name itself does not show in the result, which is the prefix and eight hex digits, 16
    // characters here. It therefore stays a valid slug whatever letters or length the name has.
    const QString slug = generated_slug(QStringLiteral("society_"), hindi);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^society_[0-9a-f]{8}$")).match(slug).hasMatch()) << slug.toStdString();
    EXPECT_TRUE(is_valid_slug(slug));
    // Blanks in front do not count, and the same name gives the same slug each time, so it leads
    // back to the same file. Another name, even one that only adds a 2, has to give another slug.
    EXPECT_EQ(generated_slug(QStringLiteral("society_"), QStringLiteral("  ") + hindi), slug) << "stable";
    EXPECT_NE(generated_slug(QStringLiteral("society_"), hindi + QStringLiteral(" 2")), slug);
}
