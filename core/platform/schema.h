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

// Sums kept beside the books' lines by triggers, described once by their
// owner as the society's tables are (the books' in core/books/kept_sums.h),
// and made, set aside and made again here from the description alone.
struct KeptSums {
    std::vector<std::pair<QString, QString>> tables; // (name, CREATE text)
    std::vector<KeptTrigger> triggers;
    // Fills the tables, which hold none of its rows, from the lines of one
    // company (of every company for 0).
    void (*fill)(Connection& conn, qint64 company);
    // What an earlier version made beside them, taken away at every set-up.
    std::vector<QString> retired;
    // The sums (earlier in the list) these are made from: made afresh
    // whenever those are.
    const KeptSums* made_from = nullptr;
};

// Each of `sums` as this version makes it (tables and triggers, compared by
// their text), or, any of it otherwise (a file of an older version, one
// whose sums were not kept), made afresh from the lines, once.
void apply_kept_sums(Connection& conn, const std::vector<const KeptSums*>& sums);
// For a large import inside one transaction: every trigger set aside while it
// writes its lines, then the company's sums made afresh from its lines and
// the triggers put back, before the transaction commits.
void set_aside_kept_sums(Connection& conn, const std::vector<const KeptSums*>& sums);
void restore_kept_sums(Connection& conn, const std::vector<const KeptSums*>& sums, qint64 company_id);

// The sums the books keep beside their lines, in the order they are made
// (core/books/kept_sums.cpp); the engine's set-up applies them.
const std::vector<const KeptSums*>& books_kept_sums();

// The whole engine set-up of a connection: script, additive step, commit.
void apply_engine_schema(Connection& conn);
