/*
 * Builds one INSERT ... SELECT that counts a table's rows per company, leaving out rows without
 * one.
 */
#include "model/row_counts.hpp"

namespace kb::model {

std::string RecountStatement(const char* table) {
  return std::string("INSERT INTO row_counts (tbl, comp_id, n) SELECT '") + table + "', comp_id, COUNT(*) FROM " +
         table + " WHERE comp_id IS NOT NULL GROUP BY comp_id";
}

}  // namespace kb::model
