#pragma once
// The engine's tables in every company file.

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

// The whole engine set-up of a connection: script, additive step, commit.
void apply_engine_schema(Connection& conn);
