#include "model/row_counts.hpp"

namespace kb::model {

namespace {

// One upsert adds a signed count per company, in company order so that two writers touching the
// same companies lock their rows in the same order.
constexpr const char* kPgTable =
    "CREATE TABLE row_counts (\n"
    "    tbl     varchar(64) NOT NULL,\n"
    "    comp_id bigint NOT NULL,\n"
    "    n       bigint NOT NULL DEFAULT 0,\n"
    "    PRIMARY KEY (tbl, comp_id)\n"
    ")";

std::string PgStatementFunction(const char* name, const char* count) {
  return std::string("CREATE FUNCTION ") + name +
         "() RETURNS trigger LANGUAGE plpgsql AS $$\n"
         "BEGIN\n"
         "    INSERT INTO row_counts AS c (tbl, comp_id, n)\n"
         "        SELECT TG_TABLE_NAME, comp_id, " +
         count +
         " FROM changed_rows\n"
         "        WHERE comp_id IS NOT NULL GROUP BY comp_id ORDER BY comp_id\n"
         "        ON CONFLICT (tbl, comp_id) DO UPDATE SET n = c.n + EXCLUDED.n;\n"
         "    RETURN NULL;\n"
         "END $$";
}

constexpr const char* kPgMoved =
    "CREATE FUNCTION row_counts_moved() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    "    INSERT INTO row_counts AS c (tbl, comp_id, n)\n"
    "        SELECT TG_TABLE_NAME, m.comp_id, m.delta\n"
    "        FROM (VALUES (OLD.comp_id::bigint, -1::bigint), (NEW.comp_id::bigint, 1::bigint)) AS m (comp_id, delta)\n"
    "        WHERE m.comp_id IS NOT NULL ORDER BY m.comp_id\n"
    "        ON CONFLICT (tbl, comp_id) DO UPDATE SET n = c.n + EXCLUDED.n;\n"
    "    RETURN NULL;\n"
    "END $$";

constexpr const char* kMyTable =
    "CREATE TABLE row_counts (\n"
    "    tbl     VARCHAR(64) NOT NULL,\n"
    "    comp_id BIGINT NOT NULL,\n"
    "    n       BIGINT NOT NULL DEFAULT 0,\n"
    "    PRIMARY KEY (tbl, comp_id)\n"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci";

}  // namespace

std::vector<std::string> RowCountsSchema(db::Dialect d) {
  std::vector<std::string> out;
  if (d == db::Dialect::Postgres) {
    out.emplace_back(kPgTable);
    // Inserted and deleted rows are counted per statement from its transition table, so that a
    // bulk load costs one upsert per company rather than one per row.
    out.push_back(PgStatementFunction("row_counts_added", "count(*)"));
    out.push_back(PgStatementFunction("row_counts_removed", "-count(*)"));
    out.emplace_back(kPgMoved);
    for (std::string t : kCountedTables) {
      out.push_back("CREATE TRIGGER " + t + "_rows_added AFTER INSERT ON " + t +
                    " REFERENCING NEW TABLE AS changed_rows\n"
                    "    FOR EACH STATEMENT EXECUTE FUNCTION row_counts_added()");
      out.push_back("CREATE TRIGGER " + t + "_rows_removed AFTER DELETE ON " + t +
                    " REFERENCING OLD TABLE AS changed_rows\n"
                    "    FOR EACH STATEMENT EXECUTE FUNCTION row_counts_removed()");
      out.push_back("CREATE TRIGGER " + t + "_rows_moved AFTER UPDATE OF comp_id ON " + t +
                    " FOR EACH ROW\n"
                    "    WHEN (OLD.comp_id IS DISTINCT FROM NEW.comp_id) EXECUTE FUNCTION row_counts_moved()");
    }
    return out;
  }
  // MySQL has row triggers only; each body is one statement, so loading needs no DELIMITER.
  out.emplace_back(kMyTable);
  for (std::string t : kCountedTables) {
    out.push_back("CREATE TRIGGER " + t + "_rows_added AFTER INSERT ON " + t +
                  " FOR EACH ROW\n"
                  "    INSERT INTO row_counts (tbl, comp_id, n) SELECT '" +
                  t +
                  "', NEW.comp_id, 1 FROM DUAL WHERE NEW.comp_id IS NOT NULL\n"
                  "    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n)");
    out.push_back("CREATE TRIGGER " + t + "_rows_removed AFTER DELETE ON " + t +
                  " FOR EACH ROW\n"
                  "    INSERT INTO row_counts (tbl, comp_id, n) SELECT '" +
                  t +
                  "', OLD.comp_id, -1 FROM DUAL WHERE OLD.comp_id IS NOT NULL\n"
                  "    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n)");
    out.push_back("CREATE TRIGGER " + t + "_rows_moved AFTER UPDATE ON " + t +
                  " FOR EACH ROW\n"
                  "    INSERT INTO row_counts (tbl, comp_id, n)\n"
                  "    SELECT '" +
                  t +
                  "', m.c, m.d FROM (SELECT OLD.comp_id AS c, -1 AS d UNION ALL SELECT NEW.comp_id, 1) AS m\n"
                  "    WHERE m.c IS NOT NULL AND NOT (OLD.comp_id <=> NEW.comp_id) ORDER BY m.c\n"
                  "    ON DUPLICATE KEY UPDATE n = row_counts.n + VALUES(n)");
  }
  return out;
}

std::string RecountStatement(const char* table) {
  return std::string("INSERT INTO row_counts (tbl, comp_id, n) SELECT '") + table + "', comp_id, COUNT(*) FROM " +
         table + " WHERE comp_id IS NOT NULL GROUP BY comp_id";
}

}  // namespace kb::model
