#include "core/platform/schema.h"

#include "core/platform/database.h"
#include "core/platform/row_reader.h"
#include "core/platform/row_writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The script up to the statement tables.
const char* const SCHEMA_HEAD = R"SQL(
PRAGMA journal_mode=WAL;
PRAGMA foreign_keys=ON;

CREATE TABLE IF NOT EXISTS companies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    gstin TEXT,
    gst_username TEXT,
    pan TEXT,
    tan TEXT,
    state_code TEXT NOT NULL DEFAULT '07',
    address TEXT,
    fy_start TEXT NOT NULL DEFAULT '04-01',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    username TEXT NOT NULL,
    password TEXT NOT NULL,
    role TEXT NOT NULL DEFAULT 'ACCOUNTANT',
    active INTEGER NOT NULL DEFAULT 1,
    UNIQUE(company_id, username)
);

CREATE TABLE IF NOT EXISTS account_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    parent_id INTEGER REFERENCES account_groups(id),
    nature TEXT NOT NULL,
    affects_gross_profit INTEGER NOT NULL DEFAULT 0,
    UNIQUE(company_id, name)
);

CREATE TABLE IF NOT EXISTS ledgers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    group_id INTEGER NOT NULL REFERENCES account_groups(id),
    name TEXT NOT NULL,
    code TEXT,
    opening_balance REAL NOT NULL DEFAULT 0.0,
    opening_type TEXT NOT NULL DEFAULT 'Dr',
    gstin TEXT,
    pan TEXT,
    state_code TEXT,
    hsn_code TEXT,
    is_tds_applicable INTEGER NOT NULL DEFAULT 0,
    tds_section TEXT,
    tds_rate REAL,
    bank_name TEXT,
    account_number TEXT,
    ifsc TEXT,
    is_bank INTEGER NOT NULL DEFAULT 0,
    is_cash INTEGER NOT NULL DEFAULT 0,
    is_gst_ledger INTEGER NOT NULL DEFAULT 0,
    gst_type TEXT,
    is_system INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1,
    UNIQUE(company_id, name)
);

CREATE TABLE IF NOT EXISTS voucher_series (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    voucher_type TEXT NOT NULL,
    prefix TEXT NOT NULL DEFAULT '',
    last_number INTEGER NOT NULL DEFAULT 0,
    fy TEXT NOT NULL,
    UNIQUE(company_id, voucher_type, fy)
);

CREATE TABLE IF NOT EXISTS vouchers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    voucher_type TEXT NOT NULL,
    voucher_number TEXT NOT NULL,
    voucher_date TEXT NOT NULL,
    narration TEXT,
    reference TEXT,
    total_amount REAL NOT NULL DEFAULT 0.0,
    is_cancelled INTEGER NOT NULL DEFAULT 0,
    created_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    source TEXT DEFAULT 'MANUAL',
    ai_confidence REAL,
    UNIQUE(company_id, voucher_type, voucher_number)
);

CREATE TABLE IF NOT EXISTS voucher_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    ledger_id INTEGER NOT NULL REFERENCES ledgers(id),
    dr_amount REAL NOT NULL DEFAULT 0.0,
    cr_amount REAL NOT NULL DEFAULT 0.0,
    cost_centre TEXT,
    bill_ref TEXT,
    is_tax_line INTEGER NOT NULL DEFAULT 0,
    tax_type TEXT,
    tax_rate REAL,
    line_narration TEXT
);

CREATE TABLE IF NOT EXISTS bill_references (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    ledger_id INTEGER NOT NULL REFERENCES ledgers(id),
    bill_number TEXT NOT NULL,
    bill_date TEXT NOT NULL,
    bill_amount REAL NOT NULL,
    pending_amount REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id),
    ref_type TEXT NOT NULL DEFAULT 'BILL',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_bill_refs_party ON bill_references(company_id, ledger_id, pending_amount);

CREATE TABLE IF NOT EXISTS bill_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    bill_ref_id INTEGER REFERENCES bill_references(id),
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id),
    ledger_id INTEGER NOT NULL REFERENCES ledgers(id),
    amount REAL NOT NULL,
    alloc_type TEXT NOT NULL DEFAULT 'AGAINST',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_bill_alloc_voucher ON bill_allocations(company_id, voucher_id);

CREATE TABLE IF NOT EXISTS cashflow_expectations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    ledger_id INTEGER NOT NULL REFERENCES ledgers(id),
    kind TEXT NOT NULL,
    period_start TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, ledger_id, kind)
);

CREATE TABLE IF NOT EXISTS financial_years (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    fy TEXT NOT NULL,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    is_closed INTEGER NOT NULL DEFAULT 0,
    UNIQUE(company_id, fy)
);

CREATE TABLE IF NOT EXISTS period_locks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    lock_from TEXT NOT NULL,
    lock_to TEXT NOT NULL,
    reason TEXT,
    locked_at TEXT NOT NULL DEFAULT (datetime('now')),
    locked_by INTEGER REFERENCES users(id)
);

CREATE TABLE IF NOT EXISTS audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL,
    user_id INTEGER,
    action TEXT NOT NULL,
    table_name TEXT NOT NULL,
    record_id INTEGER NOT NULL,
    old_data TEXT,
    new_data TEXT,
    timestamp TEXT NOT NULL DEFAULT (datetime('now'))
);

)SQL";

// The bank feed's links, between a bank statement's lines and its snapshots.
const char* const SCHEMA_FEED = R"SQL(CREATE TABLE IF NOT EXISTS bank_feed_connections (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    bank_ledger_id INTEGER NOT NULL REFERENCES ledgers(id),
    provider TEXT NOT NULL,
    access_token TEXT,
    feed_account_id TEXT,
    label TEXT DEFAULT '',
    last_pulled_at TEXT,
    created_at TEXT DEFAULT (datetime('now')),
    UNIQUE(company_id, bank_ledger_id, provider, feed_account_id)
);

)SQL";

// The script after the statement tables.
const char* const SCHEMA_TAIL = R"SQL(CREATE TABLE IF NOT EXISTS migration_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    source_type TEXT NOT NULL,
    source_label TEXT,
    file_name TEXT NOT NULL,
    file_hash TEXT NOT NULL,
    started_at TEXT NOT NULL DEFAULT (datetime('now')),
    completed_at TEXT,
    status TEXT NOT NULL DEFAULT 'IN_PROGRESS',
    counts TEXT,
    error_log TEXT,
    notes TEXT
);

CREATE TABLE IF NOT EXISTS inbox_documents (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    source TEXT NOT NULL DEFAULT 'MANUAL',
    orig_name TEXT,
    stored_name TEXT NOT NULL,
    stored_path TEXT NOT NULL,
    file_hash TEXT NOT NULL,
    email_meta TEXT,
    arrived_at TEXT NOT NULL DEFAULT (datetime('now')),
    status TEXT NOT NULL DEFAULT 'PENDING',
    doc_type TEXT,
    ai_confidence REAL,
    ai_meta TEXT,
    voucher_id INTEGER REFERENCES vouchers(id),
    bank_statement_id INTEGER REFERENCES bank_statements(id),
    error TEXT,
    reviewed_by_user_id INTEGER REFERENCES users(id),
    reviewed_at TEXT,
    notes TEXT,
    UNIQUE(company_id, file_hash)
);

CREATE INDEX IF NOT EXISTS idx_inbox_status ON inbox_documents(company_id, status);
CREATE INDEX IF NOT EXISTS idx_vouchers_date ON vouchers(company_id, voucher_date);
CREATE INDEX IF NOT EXISTS idx_vlines_voucher ON voucher_lines(voucher_id);
CREATE INDEX IF NOT EXISTS idx_ledgers_company ON ledgers(company_id);
CREATE INDEX IF NOT EXISTS idx_ledgers_company_names
    ON ledgers(company_id, name, active, group_id, opening_balance, opening_type);
CREATE INDEX IF NOT EXISTS idx_bsl_status ON bank_statement_lines(statement_id, match_status);
CREATE INDEX IF NOT EXISTS idx_bsl_match ON bank_statement_lines(matched_voucher_line_id)
    WHERE matched_voucher_line_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_bstmt_ledger ON bank_statements(company_id, bank_ledger_id);
CREATE INDEX IF NOT EXISTS idx_lsl_status ON ledger_statement_lines(statement_id, match_status);
CREATE INDEX IF NOT EXISTS idx_lsl_match ON ledger_statement_lines(matched_voucher_line_id)
    WHERE matched_voucher_line_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_lstmt_ledger ON ledger_statements(company_id, ledger_id);
CREATE INDEX IF NOT EXISTS idx_migration_company ON migration_runs(company_id, started_at);
CREATE INDEX IF NOT EXISTS idx_period_locks_company ON period_locks(company_id, lock_from, lock_to);

CREATE TABLE IF NOT EXISTS ai_vendor_memory (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL,
    vendor_key TEXT NOT NULL,
    voucher_type TEXT DEFAULT '',
    dr_ledger TEXT NOT NULL,
    cr_ledger TEXT NOT NULL,
    gst_rate REAL DEFAULT 0,
    hits INTEGER DEFAULT 1,
    updated_at TEXT DEFAULT (datetime('now')),
    UNIQUE(company_id, vendor_key)
);

CREATE TABLE IF NOT EXISTS mileage_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    trip_date TEXT NOT NULL,
    miles REAL NOT NULL,
    purpose TEXT DEFAULT '',
    vehicle TEXT DEFAULT '',
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_mileage_company_date ON mileage_log(company_id, trip_date);
)SQL";

// A statement world's three tables: its statements, their lines and the
// finalised snapshots. The bank's and a party's differ only in the ledger
// column's name and one column each of the statement and the snapshot.
struct StatementTables {
    const char* prefix;          // "bank" or "ledger"
    const char* ledger_column;   // the ledger reconciled
    const char* statement_extra; // a statement column after its closing, or ""
    const char* snapshot_extra;  // a snapshot column after its statement balance, or ""
};

constexpr StatementTables BANK_TABLES{"bank", "bank_ledger_id", "", "reconciled_balance REAL NOT NULL"};
constexpr StatementTables PARTY_TABLES{"ledger", "ledger_id", "sign_mode TEXT NOT NULL DEFAULT 'MIRROR'", ""};

std::string statements_table(const StatementTables& t)
{
    const std::string p = t.prefix;
    const std::string ledger = t.ledger_column;
    const std::string extra = *t.statement_extra ? std::string("    ") + t.statement_extra + ",\n" : std::string();
    return "CREATE TABLE IF NOT EXISTS " + p + "_statements (\n"
           "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
           "    company_id INTEGER NOT NULL REFERENCES companies(id),\n"
           "    " + ledger + " INTEGER NOT NULL REFERENCES ledgers(id),\n"
           "    file_name TEXT NOT NULL,\n"
           "    file_hash TEXT NOT NULL,\n"
           "    period_from TEXT NOT NULL,\n"
           "    period_to TEXT NOT NULL,\n"
           "    statement_opening REAL,\n"
           "    statement_closing REAL,\n" + extra +
           "    import_method TEXT NOT NULL,\n"
           "    imported_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
           "    imported_by_user_id INTEGER REFERENCES users(id),\n"
           "    raw_meta TEXT,\n"
           "    UNIQUE(company_id, " + ledger + ", file_hash)\n"
           ");\n\n";
}

std::string statement_lines_table(const StatementTables& t)
{
    const std::string p = t.prefix;
    return "CREATE TABLE IF NOT EXISTS " + p + "_statement_lines (\n"
           "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
           "    statement_id INTEGER NOT NULL REFERENCES " + p + "_statements(id) ON DELETE CASCADE,\n"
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
           ");\n\n";
}

std::string snapshots_table(const StatementTables& t)
{
    const std::string p = t.prefix;
    const std::string extra = *t.snapshot_extra ? std::string("    ") + t.snapshot_extra + ",\n" : std::string();
    return "CREATE TABLE IF NOT EXISTS " + p + "_reconciliations (\n"
           "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
           "    company_id INTEGER NOT NULL REFERENCES companies(id),\n"
           "    " + std::string(t.ledger_column) + " INTEGER NOT NULL REFERENCES ledgers(id),\n"
           "    statement_id INTEGER REFERENCES " + p + "_statements(id),\n"
           "    as_of_date TEXT NOT NULL,\n"
           "    book_balance REAL NOT NULL,\n"
           "    statement_balance REAL NOT NULL,\n" + extra +
           "    matched_count INTEGER NOT NULL DEFAULT 0,\n"
           "    unmatched_stmt_count INTEGER NOT NULL DEFAULT 0,\n"
           "    unmatched_book_count INTEGER NOT NULL DEFAULT 0,\n"
           "    finalised_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
           "    reconciled_by_user_id INTEGER REFERENCES users(id),\n"
           "    notes TEXT\n"
           ");\n\n";
}

// The whole script, in the order files have always been made in.
const std::string& engine_script()
{
    static const std::string script = std::string(SCHEMA_HEAD) + statements_table(BANK_TABLES) +
                                      statement_lines_table(BANK_TABLES) + SCHEMA_FEED +
                                      snapshots_table(BANK_TABLES) + statements_table(PARTY_TABLES) +
                                      statement_lines_table(PARTY_TABLES) + snapshots_table(PARTY_TABLES) +
                                      SCHEMA_TAIL;
    return script;
}

} // namespace

const char* const SCHEMA = engine_script().c_str();


const AdditiveColumn ADDITIVE_COLUMNS[] = {
    {"voucher_lines", "cleared_date", "TEXT"},
    {"voucher_lines", "bank_statement_line_id", "INTEGER"},
    {"voucher_lines", "cleared_by_user_id", "INTEGER"},
    {"voucher_lines", "party_cleared_date", "TEXT"},
    {"voucher_lines", "ledger_statement_line_id", "INTEGER"},
    {"voucher_lines", "party_cleared_by_user_id", "INTEGER"},
    {"companies", "tan", "TEXT"},
    {"companies", "gst_username", "TEXT"},
    {"companies", "sales_tax_rate", "REAL"},
    // The US edition's registration: employer identification number and state.
    {"companies", "ein", "TEXT"},
    {"companies", "us_state", "TEXT"},
    {"ledgers", "hsn_code", "TEXT"},
    {"ledgers", "schedule_c_line", "TEXT"},
    // An expense whose input tax serves taxable supplies alone: GSTR-3B
    // reverses none of it for the exempt ones (CGST Rules, rule 42).
    {"ledgers", "itc_taxable_only", "INTEGER NOT NULL DEFAULT 0"},
    {"bill_references", "ref_type", "TEXT NOT NULL DEFAULT 'BILL'"},
    {"bill_references", "created_at", "TEXT"},
    // The process that opened a migration run (migration::run_owner).
    {"migration_runs", "run_owner", "TEXT"},
    // The side a party statement wrote beside its opening and closing balance.
    {"ledger_statements", "opening_side", "TEXT"},
    {"ledger_statements", "closing_side", "TEXT"},
};
const int ADDITIVE_COLUMN_COUNT = int(sizeof(ADDITIVE_COLUMNS) / sizeof(ADDITIVE_COLUMNS[0]));

int add_missing_columns(Connection& conn, const AdditiveColumn* columns, int count)
{
    int added = 0;
    QString current_table;
    QSet<QString> names; // lower-case column names of current_table
    for (int i = 0; i < count; ++i) {
        const QString table = QString::fromLatin1(columns[i].table);
        if (table != current_table) {
            current_table = table;
            names.clear();
            for (const Row& r : conn.execute(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')).rows())
                names.insert(r.text(u"name").toLower());
        }
        const QString column = QString::fromLatin1(columns[i].column);
        if (names.contains(column.toLower()))
            continue;
        conn.execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column
                     + QLatin1Char(' ') + QString::fromLatin1(columns[i].declaration));
        names.insert(column.toLower());
        ++added;
    }
    return added;
}

static bool schema_index_has_column(Connection& conn, const QString& index, const QString& column)
{
    for (const Row& r : conn.execute(QStringLiteral("PRAGMA index_info(") + index + QLatin1Char(')')).rows())
        if (r.text(u"name").compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether the table's index of that name is partial (false when it has none).
static bool schema_index_is_partial(Connection& conn, const QString& table, const QString& index)
{
    for (const Row& r : conn.execute(QStringLiteral("PRAGMA index_list(") + table + QLatin1Char(')')).rows())
        if (r.text(u"name").compare(index, Qt::CaseInsensitive) == 0)
            return r.integer(u"partial") != 0;
    return false;
}

void apply_additive_columns(Connection& conn)
{
    add_missing_columns(conn, ADDITIVE_COLUMNS, ADDITIVE_COLUMN_COUNT);
    // Every posting writes each index of its lines and voucher. These served
    // only lookups by ledger, or by company and type, which the amounts index
    // and the voucher number's unique index serve as well; older files lose them.
    for (const char* redundant : {"idx_vlines_ledger", "idx_vlines_cleared", "idx_vlines_party_cleared",
                                  "idx_vouchers_type"})
        conn.execute(QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(redundant));
    // The all-ledger balance query reads only these two: every line's amounts,
    // and the few cancelled vouchers. The clearing date rides along so that a
    // bank ledger's uncleared lines (auto-match, the review lists) are read
    // from the index too; an older file's index without it is built anew.
    if (!schema_index_has_column(conn, QStringLiteral("idx_vlines_ledger_amounts"), QStringLiteral("cleared_date")))
        conn.execute(QStringLiteral("DROP INDEX IF EXISTS idx_vlines_ledger_amounts"));
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vlines_ledger_amounts "
                                "ON voucher_lines(ledger_id, voucher_id, dr_amount, cr_amount, cleared_date)"));
    // A statement line's book line is looked up only by its id: the open
    // lines, most of a fresh statement, stay out of the index, so pairing
    // them writes one entry each instead of moving one. An older file's
    // index of every line is built anew.
    for (const auto& [table, index] : {std::pair{"bank_statement_lines", "idx_bsl_match"},
                                       std::pair{"ledger_statement_lines", "idx_lsl_match"}}) {
        const QString name = QString::fromLatin1(index);
        if (!schema_index_is_partial(conn, QString::fromLatin1(table), name))
            conn.execute(QStringLiteral("DROP INDEX IF EXISTS ") + name);
        conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(matched_voucher_line_id) "
                                    "WHERE matched_voucher_line_id IS NOT NULL")
                         .arg(name, QString::fromLatin1(table)));
    }
    // What each voucher of a party set against its bills, read for the
    // party alone (a flat's credits at every billing run) off the index,
    // without a row of the table for each of its receipts (the filter's
    // column too, which SQLite needs to call the index covering).
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_alloc_party_settled ON bill_allocations("
                                "company_id, ledger_id, voucher_id, amount, bill_ref_id) WHERE bill_ref_id IS NOT NULL"));
    // A voucher's own bills, and what others settled on each: a cancel or an
    // edit reads them, and removing a bill has SQLite look for allocations
    // still naming it. Without these each of them passed over every bill and
    // allocation of the file (half a second a cancel in a township's books).
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_refs_voucher ON bill_references(voucher_id) "
                                "WHERE voucher_id IS NOT NULL"));
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_alloc_bill ON bill_allocations(bill_ref_id, "
                                "voucher_id, amount) WHERE bill_ref_id IS NOT NULL"));
    // The open bills alone (pending not rounding to 0.00), for Bill-wise
    // Outstanding: by party and date in the report's order, to read a
    // screenful of it; by date, to sum and age them without their rows; and
    // the few whose pending amount is not whole paise, which a sum by date
    // must round one by one.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_refs_open ON bill_references(company_id, "
                                "ledger_id, bill_date, id, pending_amount) "
                                "WHERE pending_amount >= 0.005 OR pending_amount <= -0.005"));
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_refs_open_dates ON bill_references(company_id, "
                                "bill_date, ledger_id, pending_amount) "
                                "WHERE pending_amount >= 0.005 OR pending_amount <= -0.005"));
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_refs_odd_paise ON bill_references(company_id, "
                                "bill_date, ledger_id, pending_amount) WHERE ROUND(pending_amount, 2) <> pending_amount"));
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vouchers_cancelled ON vouchers(company_id) "
                                "WHERE is_cancelled <> 0"));
    // The reports read every live voucher's date by company and date range
    // from this alone, without touching the table; the tax returns its type
    // too (with the filter's column, which SQLite needs to call the index
    // covering). An older file's index without the type is built anew.
    if (!schema_index_has_column(conn, QStringLiteral("idx_vouchers_live_date"), QStringLiteral("voucher_type")))
        conn.execute(QStringLiteral("DROP INDEX IF EXISTS idx_vouchers_live_date"));
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vouchers_live_date ON vouchers(company_id, voucher_date, "
                                "voucher_type, is_cancelled) WHERE is_cancelled = 0"));
    // The book lines a bank statement line cleared, found when the statement
    // is deleted or a match undone. Posted lines carry none, so posting never
    // writes this index.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vlines_bank_stmt_line ON voucher_lines(bank_statement_line_id) "
                                "WHERE bank_statement_line_id IS NOT NULL"));
    // Receipts and payments: count and total of one voucher type in a period;
    // the sales register: its documents' numbers, read off the index alone
    // (the filter's column too, which SQLite needs to call the index
    // covering). An older file's index without the number is built anew.
    if (!schema_index_has_column(conn, QStringLiteral("idx_vouchers_live_type"), QStringLiteral("voucher_number")))
        conn.execute(QStringLiteral("DROP INDEX IF EXISTS idx_vouchers_live_type"));
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vouchers_live_type ON vouchers(company_id, voucher_type, "
                                "voucher_date, total_amount, voucher_number, is_cancelled) WHERE is_cancelled = 0"));
    // Party reconciliation finds the book entries a statement line cleared;
    // only linked lines enter the index, so posting pays nothing for it.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vlines_party_link ON voucher_lines(ledger_statement_line_id) "
                                "WHERE ledger_statement_line_id IS NOT NULL"));
    // Drafts of inbox documents posted as vouchers, known by what the draft
    // says (not by its place in one reading), so a draft is posted once
    // whichever reading produced it, across restarts too.
    conn.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS inbox_posted_drafts ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "document_id INTEGER NOT NULL REFERENCES inbox_documents(id), "
                                "voucher_type TEXT NOT NULL, voucher_date TEXT NOT NULL, "
                                "amount_cents INTEGER NOT NULL, dr_ledger TEXT NOT NULL, cr_ledger TEXT NOT NULL, "
                                "occurrence INTEGER NOT NULL DEFAULT 0, "
                                "voucher_id INTEGER REFERENCES vouchers(id), "
                                "user_id INTEGER REFERENCES users(id), "
                                "posted_at TEXT NOT NULL, "
                                "UNIQUE(document_id, voucher_type, voucher_date, amount_cents, dr_ledger, cr_ledger, "
                                "occurrence))"));
    // The GST returns sum a period's lines by tax head and by the ledger's
    // nature; with every column they read here they skip the table's rows.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vlines_voucher_tax ON voucher_lines(voucher_id, "
                                "is_tax_line, tax_type, tax_rate, ledger_id, dr_amount, cr_amount)"));
    // The TDS report and register start from the few TDS lines, not from
    // every voucher of their period; only those lines enter the index.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vlines_tds ON voucher_lines(voucher_id, tax_type, "
                                "tax_rate, cr_amount) WHERE tax_type = 'TDS'"));
    // The aging counts a charge of a paisa left unsettled as settled: it
    // finds the few ledgers with such lines here, and ages the others by
    // their day sums.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_vlines_paisa ON voucher_lines(ledger_id) WHERE "
                                "((dr_amount > 0 AND dr_amount < 0.015) OR (cr_amount > 0 AND cr_amount < 0.015))"));
    // The record of a store posting whose vouchers these books hold, written
    // in the transaction that posts them: the books' own commit makes it
    // durable with them. The store's file is named by its file name.
    // The society's audit log reads the vouchers cancelled and edited, a few
    // among every posting's row.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_audit_voucher_changes ON audit_log(company_id, "
                                "timestamp) WHERE table_name = 'vouchers' AND action IN ('CANCEL', 'EDIT', "
                                "'EDIT_CONSTRAINED')"));
    conn.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS store_posting_intents (id INTEGER PRIMARY KEY, "
                                "store_file TEXT NOT NULL, intent TEXT NOT NULL)"));
}

namespace {

// Every ledger's lines on the live vouchers of each company, summed per day
// and per month in whole paise as the lines are written, so that a balance
// costs the days and months it spans instead of every line the ledger ever
// had. Triggers keep them, whatever writes the lines (posting, editing,
// cancelling, the migrator's own inserts); `odd` counts the lines that are
// not whole paise or whose voucher date is not an ISO date (month 01 to 12,
// day 01 to 31: the days of a month then all sort between its first and
// 31st), where a reader must sum the lines themselves. A day's first and last voucher ids bound the
// vouchers of every line it ever had (they only widen), so that a ledger's
// lines of a period are found in its line index without a look at the
// vouchers outside them.
const char* const LEDGER_DAY_SUMS_TABLE =
    "CREATE TABLE ledger_day_sums (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, day TEXT NOT NULL, "
    "dr INTEGER NOT NULL, cr INTEGER NOT NULL, lines INTEGER NOT NULL, odd INTEGER NOT NULL, "
    "first_voucher INTEGER NOT NULL, last_voucher INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, ledger_id, day)) WITHOUT ROWID";
const char* const LEDGER_MONTH_SUMS_TABLE =
    "CREATE TABLE ledger_month_sums (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, month TEXT NOT NULL, "
    "dr INTEGER NOT NULL, cr INTEGER NOT NULL, lines INTEGER NOT NULL, odd INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, ledger_id, month)) WITHOUT ROWID";
// The days that debited a ledger, which files of an earlier version
// indexed here, are kept in a table of their own (schema_charge_days.cpp).
const char* const DROP_LEDGER_DAY_DEBITS_INDEX = "DROP INDEX IF EXISTS idx_ledger_day_debits";
// And at any date, per voucher type: a ledger's balance, or what one type of
// voucher brought it, costs its few rows instead of its history.
const char* const LEDGER_TOTAL_SUMS_TABLE =
    "CREATE TABLE ledger_total_sums (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, "
    "voucher_type TEXT NOT NULL, dr INTEGER NOT NULL, cr INTEGER NOT NULL, lines INTEGER NOT NULL, "
    "odd INTEGER NOT NULL, PRIMARY KEY (company_id, ledger_id, voucher_type)) WITHOUT ROWID";

// A line's `odd` count: amounts that are not whole paise, a voucher date
// that is not an ISO date as SQLite's date() reads one.
QString sums_odd(const QString& line, const QString& voucher)
{
    return QStringLiteral("(round(%1.dr_amount * 100) / 100.0 <> %1.dr_amount) + (round(%1.cr_amount * 100) / 100.0 "
                          "<> %1.cr_amount) + (date(%2.voucher_date) IS NOT %2.voucher_date)")
        .arg(line, voucher);
}

// Adds to the three tables, `sign` times (1 or -1): one line `line` (NEW or OLD)
// with its voucher `v` read from the vouchers, or, `voucher` set (NEW or
// OLD), the lines of that voucher grouped by ledger. Only a live voucher's
// lines count.
QString sums_upserts(const QString& sign, const QString& line, const QString& voucher)
{
    const bool one = voucher.isEmpty();
    const QString v = one ? QStringLiteral("v") : voucher;
    const QString l = one ? line : QStringLiteral("vl");
    const auto agg = [&](const QString& x) { return one ? x : QStringLiteral("SUM(%1)").arg(x); };
    const QString amounts =
        QStringLiteral("%1 * %2, %1 * %3, %1 * %4, %1 * (%5)")
            .arg(sign, agg(QStringLiteral("CAST(round(%1.dr_amount * 100) AS INTEGER)").arg(l)),
                 agg(QStringLiteral("CAST(round(%1.cr_amount * 100) AS INTEGER)").arg(l)),
                 one ? QStringLiteral("1") : QStringLiteral("COUNT(*)"), agg(sums_odd(l, v)));
    const QString from =
        one ? QStringLiteral(" FROM vouchers v WHERE v.id = %1.voucher_id AND v.is_cancelled = 0").arg(line)
            : QStringLiteral(" FROM voucher_lines vl WHERE vl.voucher_id = %1.id AND %1.is_cancelled = 0 "
                             "GROUP BY vl.ledger_id")
                  .arg(voucher);
    const QString set = QStringLiteral(" DO UPDATE SET dr = dr + excluded.dr, cr = cr + excluded.cr, "
                                       "lines = lines + excluded.lines, odd = odd + excluded.odd");
    return QStringLiteral("INSERT INTO ledger_day_sums (company_id, ledger_id, day, dr, cr, lines, odd, first_voucher, "
                          "last_voucher) SELECT %1.company_id, %2.ledger_id, %1.voucher_date, %3, %1.id, %1.id%4 "
                          "ON CONFLICT (company_id, ledger_id, day)%5, first_voucher = min(first_voucher, "
                          "excluded.first_voucher), last_voucher = max(last_voucher, excluded.last_voucher); "
                          "INSERT INTO ledger_month_sums (company_id, ledger_id, month, dr, cr, lines, odd) "
                          "SELECT %1.company_id, %2.ledger_id, substr(%1.voucher_date, 1, 7), %3%4 "
                          "ON CONFLICT (company_id, ledger_id, month)%5; "
                          "INSERT INTO ledger_total_sums (company_id, ledger_id, voucher_type, dr, cr, lines, odd) "
                          "SELECT %1.company_id, %2.ledger_id, %1.voucher_type, %3%4 "
                          "ON CONFLICT (company_id, ledger_id, voucher_type)%5; ")
        .arg(v, l, amounts, from, set);
}

// The triggers that keep the sums, each with the text it is made with.
const std::vector<KeptTrigger>& ledger_sums_triggers()
{
    static const std::vector<KeptTrigger> triggers = [] {
        const QString plus = QStringLiteral("1"), minus = QStringLiteral("-1");
        const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD");
        return kept_triggers({
            {"trg_ledger_sums_line_insert", QStringLiteral("AFTER INSERT ON voucher_lines BEGIN ") +
                                                sums_upserts(plus, NEW, {})},
            {"trg_ledger_sums_line_delete", QStringLiteral("AFTER DELETE ON voucher_lines BEGIN ") +
                                                sums_upserts(minus, OLD, {})},
            {"trg_ledger_sums_line_update",
             QStringLiteral("AFTER UPDATE OF voucher_id, ledger_id, dr_amount, cr_amount ON voucher_lines BEGIN ") +
                 sums_upserts(minus, OLD, {}) + sums_upserts(plus, NEW, {})},
            // Before the row goes: the cascade then deletes lines whose
            // voucher is gone, which the line trigger leaves alone.
            {"trg_ledger_sums_voucher_delete", QStringLiteral("BEFORE DELETE ON vouchers BEGIN ") +
                                                   sums_upserts(minus, {}, OLD)},
            {"trg_ledger_sums_voucher_update",
             QStringLiteral("AFTER UPDATE OF company_id, voucher_date, voucher_type, is_cancelled ON vouchers "
                            "WHEN OLD.company_id IS NOT NEW.company_id OR OLD.voucher_date IS NOT NEW.voucher_date "
                            "OR OLD.voucher_type IS NOT NEW.voucher_type "
                            "OR OLD.is_cancelled IS NOT NEW.is_cancelled BEGIN ") +
                 sums_upserts(minus, {}, OLD) + sums_upserts(plus, {}, NEW)},
        });
    }();
    return triggers;
}

// One row of the sums: its company, ledger, day or month, then its numbers.
struct SumsRow {
    qint64 company;
    qint64 ledger;
    QString key;
    std::array<qint64, 6> numbers;
};

// Rows into one table, many to a statement: a statement a row cost more
// than the rows. flush() writes what is left.
class SumsRowWriter {
public:
    SumsRowWriter(Connection& conn, const char* into, int numbers)
        : conn_(conn), into_(QString::fromLatin1(into)), numbers_(numbers)
    {
        rows_.reserve(ROWS);
    }
    void add(SumsRow row)
    {
        rows_.push_back(std::move(row));
        if (rows_.size() == ROWS)
            flush();
    }
    void flush()
    {
        if (rows_.empty())
            return;
        RowWriter& w = writer(int(rows_.size()));
        for (const SumsRow& r : rows_) {
            w.bind(r.company).bind(r.ledger).bind(r.key);
            for (int i = 0; i < numbers_; ++i)
                w.bind(r.numbers[size_t(i)]);
        }
        rows_.clear();
        w.run();
    }

private:
    static constexpr size_t ROWS = 64;
    RowWriter& writer(int rows)
    {
        std::unique_ptr<RowWriter>& w = writers_[rows];
        if (!w) {
            QString group = QStringLiteral("(?, ?, ?");
            for (int i = 0; i < numbers_; ++i)
                group += QStringLiteral(", ?");
            group += QLatin1Char(')');
            QStringList groups;
            for (int i = 0; i < rows; ++i)
                groups << group;
            w = std::make_unique<RowWriter>(conn_, QStringLiteral("INSERT INTO ") + into_ + QStringLiteral(" VALUES ") +
                                                       groups.join(QStringLiteral(", ")));
        }
        return *w;
    }
    Connection& conn_;
    QString into_;
    int numbers_;
    std::map<int, std::unique_ptr<RowWriter>> writers_;
    std::vector<SumsRow> rows_;
};

// The sums of the live vouchers of one company (of every company when
// `company` is 0) made from their lines, into tables that hold none of
// them: the vouchers' dates by id first, then every line off the covering
// line index in ledger order, added up in memory per ledger and day. (A
// GROUP BY over the join sorts every line by ledger and day: several times
// as slow.) Paise and odd lines are counted by the triggers' own expressions.
void fill_ledger_sums(Connection& conn, qint64 company)
{
    struct Voucher {
        qint64 company = -1; // -1: not a live voucher counted here
        qint32 date = -1;    // place in `dates`
        qint32 type = -1;    // place in `types`
        bool odd_date = false;
    };
    // By id in a table where the ids run from 1 with few gaps, as the
    // program's own do; in a hash where a file holds others.
    std::vector<Voucher> vouchers;
    std::unordered_map<qint64, Voucher> sparse;
    bool dense = false;
    const auto voucher_at = [&](qint64 id) -> Voucher* {
        if (!dense) {
            const auto it = sparse.find(id);
            return it == sparse.end() ? nullptr : &it->second;
        }
        return id >= 0 && quint64(id) < vouchers.size() ? &vouchers[size_t(id)] : nullptr;
    };
    std::vector<QString> dates;
    std::vector<QString> types;
    {
        RowReader top(conn, QStringLiteral("SELECT COALESCE(MIN(id), 0), COALESCE(MAX(id), 0), COUNT(*) FROM vouchers"));
        top.next();
        dense = top.integer(0) >= 0 && top.integer(1) <= 2 * top.integer(2) + 4096;
        if (dense)
            vouchers.resize(size_t(top.integer(1)) + 1);
        QHash<QByteArray, qint32> date_places, type_places;
        RowReader live(conn,
                       QStringLiteral("SELECT id, company_id, voucher_date, date(voucher_date) IS NOT voucher_date, "
                                      "voucher_type "
                                      "FROM vouchers WHERE is_cancelled = 0 AND (?1 = 0 OR company_id = ?1)"),
                       {company});
        while (live.next()) {
            const QByteArray date = live.utf8(2).toByteArray();
            auto at = date_places.constFind(date);
            if (at == date_places.constEnd()) {
                at = date_places.insert(date, qint32(dates.size()));
                dates.push_back(QString::fromUtf8(date));
            }
            Voucher& v = dense ? vouchers[size_t(live.integer(0))] : sparse[live.integer(0)];
            v.company = live.integer(1);
            v.date = *at;
            v.odd_date = live.integer(3) != 0;
            const QByteArray type = live.utf8(4).toByteArray();
            auto type_at = type_places.constFind(type);
            if (type_at == type_places.constEnd()) {
                type_at = type_places.insert(type, qint32(types.size()));
                types.push_back(QString::fromUtf8(type));
            }
            v.type = *type_at;
        }
        // The dates' places in their order as text, so that the rows are
        // written in the order of their keys (appended, not inserted).
        std::vector<qint32> order(dates.size());
        for (qint32 i = 0; i < qint32(order.size()); ++i)
            order[size_t(i)] = i;
        std::sort(order.begin(), order.end(), [&](qint32 a, qint32 b) { return dates[size_t(a)] < dates[size_t(b)]; });
        std::vector<qint32> place(order.size());
        std::vector<QString> sorted(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            place[size_t(order[i])] = qint32(i);
            sorted[i] = std::move(dates[size_t(order[i])]);
        }
        dates = std::move(sorted);
        for (Voucher& v : vouchers)
            if (v.company >= 0)
                v.date = place[size_t(v.date)];
        for (auto& [id, v] : sparse)
            v.date = place[size_t(v.date)];
    }
    struct Sum {
        qint64 dr = 0, cr = 0, lines = 0, odd = 0;
        qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
        void add(const Sum& o)
        {
            // A sum past 64 bits is not kept: the row counts as odd.
            if (__builtin_add_overflow(dr, o.dr, &dr) || __builtin_add_overflow(cr, o.cr, &cr))
                ++odd;
            lines += o.lines;
            odd += o.odd;
            first = std::min(first, o.first);
            last = std::max(last, o.last);
        }
    };
    SumsRowWriter day_rows(conn, "ledger_day_sums (company_id, ledger_id, day, dr, cr, lines, odd, first_voucher, "
                                 "last_voucher)",
                           6);
    SumsRowWriter month_rows(conn, "ledger_month_sums (company_id, ledger_id, month, dr, cr, lines, odd)", 4);
    SumsRowWriter total_rows(conn, "ledger_total_sums (company_id, ledger_id, voucher_type, dr, cr, lines, odd)", 4);
    qint64 ledger = 0;
    std::map<std::pair<qint64, qint32>, Sum> days; // of `ledger`, by company and date
    std::map<std::pair<qint64, QString>, Sum> totals; // of `ledger`, by company and voucher type
    const auto write_ledger = [&] {
        for (const auto& [key, sum] : totals)
            total_rows.add({key.first, ledger, key.second, {sum.dr, sum.cr, sum.lines, sum.odd, 0, 0}});
        totals.clear();
        std::map<std::pair<qint64, QString>, Sum> months;
        for (const auto& [key, sum] : days) {
            const QString& date = dates[size_t(key.second)];
            day_rows.add({key.first, ledger, date, {sum.dr, sum.cr, sum.lines, sum.odd, sum.first, sum.last}});
            months[{key.first, date.left(7)}].add(sum);
        }
        for (const auto& [key, sum] : months)
            month_rows.add({key.first, ledger, key.second, {sum.dr, sum.cr, sum.lines, sum.odd, 0, 0}});
        days.clear();
    };
    RowReader lines(conn, QStringLiteral("SELECT ledger_id, voucher_id, CAST(round(dr_amount * 100) AS INTEGER), "
                                         "CAST(round(cr_amount * 100) AS INTEGER), "
                                         "(round(dr_amount * 100) / 100.0 <> dr_amount) + "
                                         "(round(cr_amount * 100) / 100.0 <> cr_amount) "
                                         "FROM voucher_lines INDEXED BY idx_vlines_ledger_amounts"));
    while (lines.next()) {
        if (lines.integer(0) != ledger) {
            write_ledger();
            ledger = lines.integer(0);
        }
        const qint64 id = lines.integer(1);
        const Voucher* found = voucher_at(id);
        if (!found || found->company < 0)
            continue;
        const Voucher& v = *found;
        Sum line;
        line.dr = lines.integer(2);
        line.cr = lines.integer(3);
        line.lines = 1;
        line.odd = lines.integer(4) + (v.odd_date ? 1 : 0);
        line.first = line.last = id;
        days[{v.company, v.date}].add(line);
        totals[{v.company, types[size_t(v.type)]}].add(line);
    }
    write_ledger();
    day_rows.flush();
    month_rows.flush();
    total_rows.flush();
}

} // namespace

void set_aside_ledger_sums(Connection& conn)
{
    drop_kept_triggers(conn, ledger_sums_triggers());
    set_aside_gst_sums(conn);
    set_aside_voucher_credits(conn);
    set_aside_charge_days(conn);
}

void restore_ledger_sums(Connection& conn, qint64 company_id)
{
    conn.execute(QStringLiteral("DELETE FROM ledger_day_sums WHERE company_id = ?"), {company_id});
    conn.execute(QStringLiteral("DELETE FROM ledger_month_sums WHERE company_id = ?"), {company_id});
    conn.execute(QStringLiteral("DELETE FROM ledger_total_sums WHERE company_id = ?"), {company_id});
    fill_ledger_sums(conn, company_id);
    make_kept_triggers(conn, ledger_sums_triggers());
    restore_gst_sums(conn, company_id);
    restore_voucher_credits(conn, company_id);
    restore_charge_days(conn, company_id);
}

bool schema_objects_as_made(Connection& conn, const std::vector<std::pair<QString, QString>>& objects)
{
    for (const auto& [name, sql] : objects) {
        const std::optional<Row> found =
            conn.execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).fetchone();
        if (!found || (*found)[0].toString() != sql)
            return false;
    }
    return true;
}

std::vector<KeptTrigger> kept_triggers(const std::vector<std::pair<const char*, QString>>& defs)
{
    std::vector<KeptTrigger> out;
    for (const auto& [name, body] : defs)
        out.push_back({QString::fromLatin1(name), QStringLiteral("CREATE TRIGGER %1 %2END").arg(QString::fromLatin1(name), body)});
    return out;
}

void drop_kept_triggers(Connection& conn, const std::vector<KeptTrigger>& triggers)
{
    for (const KeptTrigger& t : triggers)
        conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + t.name);
}

void make_kept_triggers(Connection& conn, const std::vector<KeptTrigger>& triggers)
{
    for (const KeptTrigger& t : triggers)
        conn.execute(t.sql);
}

bool kept_objects_as_made(Connection& conn, std::vector<std::pair<QString, QString>> tables,
                          const std::vector<KeptTrigger>& triggers)
{
    for (const KeptTrigger& t : triggers)
        tables.emplace_back(t.name, t.sql);
    return schema_objects_as_made(conn, tables);
}

void apply_ledger_sums(Connection& conn)
{
    // Each object as this version makes it; any other text (a file of an
    // older version, or one whose sums were not kept) and they are made
    // afresh from the lines, once.
    if (kept_objects_as_made(conn,
                             {{QStringLiteral("ledger_day_sums"), QString::fromLatin1(LEDGER_DAY_SUMS_TABLE)},
                              {QStringLiteral("ledger_month_sums"), QString::fromLatin1(LEDGER_MONTH_SUMS_TABLE)},
                              {QStringLiteral("ledger_total_sums"), QString::fromLatin1(LEDGER_TOTAL_SUMS_TABLE)}},
                             ledger_sums_triggers())) {
        conn.execute(QString::fromLatin1(DROP_LEDGER_DAY_DEBITS_INDEX));
        return;
    }
    set_aside_ledger_sums(conn);
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS ledger_day_sums"));
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS ledger_month_sums"));
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS ledger_total_sums"));
    conn.execute(QString::fromLatin1(LEDGER_DAY_SUMS_TABLE));
    conn.execute(QString::fromLatin1(LEDGER_MONTH_SUMS_TABLE));
    conn.execute(QString::fromLatin1(LEDGER_TOTAL_SUMS_TABLE));
    fill_ledger_sums(conn, 0);
    make_kept_triggers(conn, ledger_sums_triggers());
}

void apply_engine_schema(Connection& conn)
{
    conn.executescript(QString::fromUtf8(SCHEMA));
    apply_additive_columns(conn);
    apply_ledger_sums(conn);
    apply_gst_sums(conn);
    apply_voucher_credits(conn);
    apply_charge_days(conn);
    conn.commit();
}
