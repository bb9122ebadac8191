#pragma once
// The engine's tables in every company file.

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

class Connection;

// The engine schema script: WAL and foreign keys, then every CREATE TABLE /
// CREATE INDEX IF NOT EXISTS of the engine's 24 tables.
extern const char* const SCHEMA;

struct AdditiveColumn {
    const char* table;
    const char* column;
    const char* declaration;
};

// Columns added to existing tables when missing, in order.
extern const AdditiveColumn ADDITIVE_COLUMNS[];
extern const int ADDITIVE_COLUMN_COUNT;

// Adds the missing columns of `columns` (names compared without regard to
// letter case) and returns how many were added. Table names and declarations
// come only from constants in the code.
int add_missing_columns(Connection& conn, const AdditiveColumn* columns, int count);

// Engine additive columns, the indexes the reports read and the tables added
// since (the inbox's posted drafts).
void apply_additive_columns(Connection& conn);

// The kept per-day and per-month sums of every ledger's live lines and the
// triggers that keep them; made from the lines when a file has none.
void apply_ledger_sums(Connection& conn);
// For a large import inside one transaction: the triggers set aside while it
// writes its lines, then the company's sums made afresh from its lines and
// the triggers put back, before the transaction commits.
void set_aside_ledger_sums(Connection& conn);
void restore_ledger_sums(Connection& conn, qint64 company_id);

// Whether each (name, CREATE text) is in the file as this version makes it.
bool schema_objects_as_made(Connection& conn, const std::vector<std::pair<QString, QString>>& objects);

// A trigger that keeps sums beside the lines, with the text it is made with.
struct KeptTrigger {
    QString name;
    QString sql;
};
// Each (name, the trigger's text after its name up to its END) as made.
std::vector<KeptTrigger> kept_triggers(const std::vector<std::pair<const char*, QString>>& defs);
void drop_kept_triggers(Connection& conn, const std::vector<KeptTrigger>& triggers);
void make_kept_triggers(Connection& conn, const std::vector<KeptTrigger>& triggers);
// Whether the tables (name, CREATE text) and the triggers are in the file as
// this version makes them.
bool kept_objects_as_made(Connection& conn, std::vector<std::pair<QString, QString>> tables,
                          const std::vector<KeptTrigger>& triggers);

// The same for the kept per-day sums the GST returns read and the kept row
// per sales document the register and the HSN table read
// (schema_gst_sums.cpp); the ledger sums' set-aside and restore take them along.
void apply_gst_sums(Connection& conn);
void set_aside_gst_sums(Connection& conn);
void restore_gst_sums(Connection& conn, qint64 company_id);

// The same for what each voucher brought each ledger and set against its
// bills, which a party's unsettled credits are read from
// (schema_voucher_credits.cpp).
void apply_voucher_credits(Connection& conn);
void set_aside_voucher_credits(Connection& conn);
void restore_voucher_credits(Connection& conn, qint64 company_id);

// The same for each ledger's debits per day, which the receivables aging
// walks, and the newest of them kept in one row per ledger, up to this many
// (schema_charge_days.cpp).
constexpr int RECENT_CHARGE_DAYS = 16;
void apply_charge_days(Connection& conn);
void set_aside_charge_days(Connection& conn);
void restore_charge_days(Connection& conn, qint64 company_id);

// The whole engine set-up of a connection: script, additive step, commit.
void apply_engine_schema(Connection& conn);
