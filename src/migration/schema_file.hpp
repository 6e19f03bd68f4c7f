#pragma once
// The statements of the schema files (db/postgres.sql, db/mysql.sql). The build compiles both
// files into the executable, and `migrate` creates what it creates (the debt tables with their
// keys, indexes and triggers, the list counts, the dashboard indexes) from their own statements,
// so that a migrated database and one set up from the file cannot drift apart.
#include <string>
#include <string_view>
#include <vector>

#include "db/dialect.hpp"

namespace kb::migration {

enum class SchemaObject { kTable, kIndex, kTrigger, kFunction, kExtension, kOther };

// One statement of a schema file.
struct SchemaStatement {
  std::string sql;      // as the file writes it, without its comments and its closing semicolon
  std::string section;  // the title of the "-- ====" banner above it; empty before the first
  SchemaObject object = SchemaObject::kOther;  // what it creates
  std::string name;     // the name of what it creates (a table's, an index's...), unquoted
  std::string table;    // the table an index or a trigger is on; a table's own name
};

// One element of a CREATE TABLE's list: a column, or a key declared with the table (MySQL's
// `UNIQUE KEY uq (...)`, `KEY idx (...)`). A nameless key (PRIMARY KEY (...)) has no name.
struct TableElement {
  std::string sql;   // as written, e.g. "trx_code VARCHAR(255)" or "UNIQUE KEY uq_x (trx_code)"
  std::string name;  // the column's or the key's name, unquoted
  bool key = false;
};

// The statements of a schema text in file order. Comments (`--` to the end of the line) are left
// out; semicolons inside quotes, quoted names and dollar-quoted bodies do not end a statement.
// Throws std::runtime_error on text that ends inside a quote.
std::vector<SchemaStatement> ParseSchema(std::string_view text);

// The elements of a CREATE TABLE statement's list, in order; empty for any other statement.
std::vector<TableElement> TableElements(const SchemaStatement& create_table);

// The schema file of the dialect as the executable was built with it, parsed once.
const std::vector<SchemaStatement>& SchemaStatements(db::Dialect d);

// The text of the schema file of the dialect (generated at build time from db/).
std::string_view SchemaText(db::Dialect d);

}  // namespace kb::migration
