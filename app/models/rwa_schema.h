#pragma once
// The society's tables (rwa_*) in the company file.

#include "core/platform/schema.h"

class Connection;
class Database;

// The society schema script: 28 CREATE TABLE and 29 CREATE INDEX IF NOT EXISTS.
extern const char* const RWA_SCHEMA;
extern const AdditiveColumn RWA_ADDITIVE_COLUMNS[];
extern const int RWA_ADDITIVE_COLUMN_COUNT;

// Creates what is missing of the society schema and adds missing columns.
// Idempotent; raises the database error of the first statement that fails.
void apply_rwa_schema(const Database& db);
void apply_rwa_schema(Connection& conn);

// Registers the society schema with Database's once-per-file set-up, so every
// company file opened in this process carries it. Call once at start-up.
void install_rwa_schema();
