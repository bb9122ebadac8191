#include "core/platform/schema.h"

#include "core/platform/database.h"

#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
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

namespace {

// Whether the sums are in the file as this version makes them.
bool kept_sums_as_made(Connection& conn, const KeptSums& sums)
{
    return kept_objects_as_made(conn, sums.tables, sums.triggers);
}

} // namespace

void apply_kept_sums(Connection& conn, const std::vector<const KeptSums*>& sums)
{
    // Which to make afresh, before any is touched: those made from sums made
    // afresh are made again after them.
    std::vector<const KeptSums*> afresh;
    for (const KeptSums* k : sums) {
        const bool source_afresh = k->made_from
                                   && std::find(afresh.begin(), afresh.end(), k->made_from) != afresh.end();
        if (source_afresh || !kept_sums_as_made(conn, *k))
            afresh.push_back(k);
    }
    for (const KeptSums* k : sums)
        for (const QString& sql : k->retired)
            conn.execute(sql);
    // Every trigger of those first: filling one table must not fire another's.
    for (const KeptSums* k : afresh)
        drop_kept_triggers(conn, k->triggers);
    for (const KeptSums* k : afresh) {
        for (const auto& [name, sql] : k->tables)
            conn.execute(QStringLiteral("DROP TABLE IF EXISTS ") + name);
        for (const auto& [name, sql] : k->tables)
            conn.execute(sql);
        k->fill(conn, 0);
        make_kept_triggers(conn, k->triggers);
    }
}

void set_aside_kept_sums(Connection& conn, const std::vector<const KeptSums*>& sums)
{
    for (const KeptSums* k : sums)
        drop_kept_triggers(conn, k->triggers);
}

void restore_kept_sums(Connection& conn, const std::vector<const KeptSums*>& sums, qint64 company_id)
{
    for (const KeptSums* k : sums) {
        for (const auto& [name, sql] : k->tables)
            conn.execute(QStringLiteral("DELETE FROM %1 WHERE company_id = ?").arg(name), {company_id});
        k->fill(conn, company_id);
        make_kept_triggers(conn, k->triggers);
    }
}

void apply_engine_schema(Connection& conn)
{
    conn.executescript(QString::fromUtf8(SCHEMA));
    apply_additive_columns(conn);
    apply_kept_sums(conn, books_kept_sums());
    conn.commit();
}
