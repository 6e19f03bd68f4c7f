#pragma once
// The per-company row counts behind the totals of the paged lists (table row_counts). Each counted
// table has triggers that add and remove its rows' counts inside the writing transaction, so the
// counts are exact whenever the rows are; ListQuery::CountFrom (model/list.hpp) reads them.
//
// The schema files create all of it for a new database; `migrate` creates it in a database made
// before it existed and fills in the counts (RowCountsSchema and RecountStatement below), and a
// test keeps the schema files' statements equal to these.
#include <span>
#include <string>
#include <vector>

#include "db/dialect.hpp"

namespace kb::model {

// The counted tables: every one has a comp_id column and lists whose total counts all its rows of
// the caller's companies.
inline constexpr const char* kCountedTables[] = {
    "brand",      "model",       "kategori",   "m_kerusakan",    "m_alat",          "trx_jual",       "trx_beli",
    "trx_jasa",   "trx_hutang",  "trx_piutang", "payment_hutang", "payment_piutang", "trx_pengeluaran",
};

// The statements that create row_counts and every counted table's triggers, in order (without
// the closing semicolons). On PostgreSQL the three trigger functions come first.
std::vector<std::string> RowCountsSchema(db::Dialect d);

// Replaces the counts of one table by a count of its rows.
std::string RecountStatement(const char* table);

}  // namespace kb::model
