#pragma once
// The society's tables (rwa_*) in the company file.

#include "app/models/table_description.h"
#include "core/platform/schema.h"

#include <QString>
#include <QVector>

class Connection;
class Database;

// Every society table, in the order the schema script makes them.
QVector<const table_description::TableShape*> all_rwa_tables();
// The society schema script: each table's CREATE TABLE and its CREATE INDEX IF NOT EXISTS.
QString rwa_schema_script();
// The columns older files may lack, table by table in column order.
const QVector<AdditiveColumn>& rwa_additive_columns();

// Creates what is missing of the society schema and adds missing columns.
// Idempotent; raises the database error of the first statement that fails.
// The file is a society's books from then on, for this process.
void apply_rwa_schema(const Database& db);
void apply_rwa_schema(Connection& conn);

// Registers the society schema with Database's once-per-file set-up, so every
// company file opened in this process carries it. The society's back end
// does it at start-up with its rules (society_books::install).
void install_rwa_schema();

// True when this process set the file up as a society's books (the society
// schema was applied to it): the society's rules act on such files alone, so
// an engine company opened beside a society never gets them. Safe from any
// thread.
bool is_society_file(const Database& db);
