#pragma once
// The per-company row counts behind the totals of the paged lists (table row_counts). Each counted
// table has triggers that add and remove its rows' counts inside the writing transaction, so the
// counts are exact whenever the rows are; ListQuery::CountFrom (model/list.hpp) reads them.
//
// The schema files create all of it (their "Row counts of the paged lists" block); `migrate` runs
// that block's statements on a database that lacks them and counts the rows already there
// (RecountStatement below).
#include <string>

namespace kb::model {

// The counted tables: every one has a comp_id column and lists whose total counts all its rows of
// the caller's companies. A test holds the schema files' row-count triggers to exactly these.
inline constexpr const char* kCountedTables[] = {
    "brand",      "model",       "kategori",   "m_kerusakan",    "m_alat",          "trx_jual",       "trx_beli",
    "trx_jasa",   "trx_hutang",  "trx_piutang", "payment_hutang", "payment_piutang", "trx_pengeluaran",
};

// Adds the counts of one table's rows to row_counts, one row per company (the table's rows there
// are expected to be gone).
std::string RecountStatement(const char* table);

}  // namespace kb::model
