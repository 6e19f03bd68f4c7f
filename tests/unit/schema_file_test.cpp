// The schema files' statements as migrate reads them: where a statement ends, which block it
// stands in and what it creates, the elements of a CREATE TABLE, and the files compiled into the
// executable as they are in db/.
#include "migration/schema_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "model/row_counts.hpp"

namespace kb::migration {
namespace {

// The text mixes both dialects on purpose of coverage: backticks, ENGINE and ON DUPLICATE KEY
// beside dollar quotes and operator classes. Semicolons and "--" also stand inside quotes, where
// they must not count. The last statement has no ";", so the end of the text has to close it. The
// tests below use positions in the parsed list, so a statement added before the index shifts
// statements[1] and statements[2].
const char* const kSchemaFixture = R"sql(-- A file's opening note; CREATE TABLE here is only words.
CREATE EXTENSION IF NOT EXISTS pg_trgm;

-- ===========================================================================
-- First block
-- ===========================================================================

-- ---------------------------------------------------------------------------
-- t: a table (the dashes above are no banner).
-- ---------------------------------------------------------------------------
CREATE TABLE `t` (
    id    BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    note  VARCHAR(255) NOT NULL DEFAULT 'a;b -- not a comment',  -- a comment
    price DECIMAL(10,2) DEFAULT 0,
    UNIQUE KEY uq_t_note (note),
    KEY idx_t_price (price, id),
    PRIMARY KEY (id)
) ENGINE=InnoDB;
CREATE UNIQUE INDEX uq_t_code ON t (note varchar_pattern_ops);
CREATE INDEX IF NOT EXISTS "idx t" ON ONLY t USING gin (lower(note) gin_trgm_ops);

-- ===========================================================================
-- Second block
-- ===========================================================================
CREATE FUNCTION counted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO c VALUES (1); -- inside the body
    RETURN NULL;
END $$;
CREATE TRIGGER t_moved AFTER UPDATE OF comp_id ON t FOR EACH ROW
    WHEN (OLD.comp_id IS DISTINCT FROM NEW.comp_id) EXECUTE FUNCTION counted();
CREATE TRIGGER t_added AFTER INSERT ON t FOR EACH ROW
    INSERT INTO c (tbl) SELECT 't' FROM DUAL ON DUPLICATE KEY UPDATE n = c.n + 1;
INSERT INTO counter (prefix) VALUES ('x;y'), ($tag$z;$tag$);
CREATE SEQUENCE s)sql";

// The section is the title between two lines of "=", and it holds until the next such title; the
// extension stands before the first one and so has an empty section. Lines of "-" do not open a
// block, so `t` stays in "First block". Names come back without their quotes: "idx t" and `t` are
// compared bare.
TEST(SchemaFile, SplitsClassifiesAndPlacesEachStatement) {
  const auto statements = ParseSchema(kSchemaFixture);
  struct Expected {
    SchemaObject object;
    const char* name;
    const char* table;
    const char* section;
    const char* starts;  // the statement's first characters
    const char* ends;    // and its last
  } expected[] = {
      {SchemaObject::kExtension, "pg_trgm", "", "", "CREATE EXTENSION", "pg_trgm"},
      {SchemaObject::kTable, "t", "t", "First block", "CREATE TABLE `t` (\n    id", ") ENGINE=InnoDB"},
      {SchemaObject::kIndex, "uq_t_code", "t", "First block", "CREATE UNIQUE INDEX", "varchar_pattern_ops)"},
      {SchemaObject::kIndex, "idx t", "t", "First block", "CREATE INDEX IF NOT EXISTS", "gin_trgm_ops)"},
      {SchemaObject::kFunction, "counted", "", "Second block", "CREATE FUNCTION",
       "-- inside the body\n    RETURN NULL;\nEND $$"},
      {SchemaObject::kTrigger, "t_moved", "t", "Second block", "CREATE TRIGGER t_moved", "FUNCTION counted()"},
      {SchemaObject::kTrigger, "t_added", "t", "Second block", "CREATE TRIGGER t_added", "n = c.n + 1"},
      {SchemaObject::kOther, "", "", "Second block", "INSERT INTO counter", "($tag$z;$tag$)"},
      {SchemaObject::kOther, "", "", "Second block", "CREATE SEQUENCE s", "CREATE SEQUENCE s"},
  };
  // A wrong split changes the count, and the loop indexes both lists by the same i, so a mismatch
  // has to stop the test here.
  ASSERT_EQ(statements.size(), std::size(expected));
  for (size_t i = 0; i < statements.size(); ++i) {
    const SchemaStatement& s = statements[i];
    const Expected& e = expected[i];
    EXPECT_EQ(s.object, e.object) << s.sql;
    EXPECT_EQ(s.name, e.name) << s.sql;
    EXPECT_EQ(s.table, e.table) << s.sql;
    EXPECT_EQ(s.section, e.section) << s.sql;
    // The two ends together pin the cut. The function must run to "END $$" although its body holds
    // semicolons, and the INSERT must reach "($tag$z;$tag$)" past the one in 'x;y'. The closing
    // ";" itself is not part of the statement.
    EXPECT_TRUE(s.sql.starts_with(e.starts)) << s.sql;
    EXPECT_TRUE(s.sql.ends_with(e.ends)) << s.sql;
  }
  // Comments outside quotes are left out, with the blanks before them; those inside stay.
  EXPECT_NE(statements[1].sql.find("'a;b -- not a comment',\n    price"), std::string::npos) << statements[1].sql;
  // The line break in the searched text matters: the quoted default also contains "a comment", but
  // there a quote follows it, so only the real comment could match.
  EXPECT_EQ(statements[1].sql.find("a comment\n"), std::string::npos) << statements[1].sql;
}

TEST(SchemaFile, TableElementsAreItsColumnsAndKeys) {
  const auto statements = ParseSchema(kSchemaFixture);
  // Index 1 is the CREATE TABLE, after the extension. Elements are split at the commas of the
  // outer parentheses only, so DECIMAL(10,2), KEY (price, id) and the quoted default each stay
  // whole.
  const auto elements = TableElements(statements[1]);
  struct Expected {
    const char* name;
    // True for a key clause and false for a column. The id column stays a column although it says
    // PRIMARY KEY inline, while the separate PRIMARY KEY clause is a key with an empty name.
    bool key;
    const char* sql;
  } expected[] = {
      {"id", false, "id    BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY"},
      {"note", false, "note  VARCHAR(255) NOT NULL DEFAULT 'a;b -- not a comment'"},
      {"price", false, "price DECIMAL(10,2) DEFAULT 0"},
      {"uq_t_note", true, "UNIQUE KEY uq_t_note (note)"},
      {"idx_t_price", true, "KEY idx_t_price (price, id)"},
      {"", true, "PRIMARY KEY (id)"},
  };
  ASSERT_EQ(elements.size(), std::size(expected));
  for (size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(elements[i].name, expected[i].name) << i;
    EXPECT_EQ(elements[i].key, expected[i].key) << i;
    EXPECT_EQ(elements[i].sql, expected[i].sql) << i;
  }
  EXPECT_TRUE(TableElements(statements[2]).empty());  // an index
}

TEST(SchemaFile, TextEndingInsideAQuoteIsRefused) {
  // The texts leave a single quote, a dollar quote and a backtick open, in that order. Their
  // semicolons lie inside the open quote, so none of them ends a statement, and throwing keeps
  // half a statement from being returned.
  for (const char* text : {"INSERT INTO t VALUES ('open);", "CREATE FUNCTION f() AS $$ BEGIN;", "SELECT `a;"}) {
    EXPECT_THROW(ParseSchema(text), std::runtime_error) << text;
  }
}

// The executable holds the files of db/ as they are, and in each the row-count block gives every
// counted table its three triggers (the lists' totals rely on them) and nothing else.
TEST(SchemaFile, CompiledTextIsTheFilesWithTheirRowCountsBlock) {
  for (auto [file, dialect] : {std::pair{"postgres.sql", db::Dialect::Postgres},
                               std::pair{"mysql.sql", db::Dialect::MySql}}) {
    // The file is read from the source tree when the test runs, and in binary mode, so the
    // comparison below is byte for byte, line ends included.
    std::ifstream in(std::string(KB_SOURCE_DIR) + "/db/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that cannot be opened also reads as empty text, so a wrong path stops here instead of
    // looking like changed content.
    ASSERT_FALSE(text.str().empty()) << file;
    EXPECT_TRUE(SchemaText(dialect) == text.str()) << file << " changed since the build: configure again";

    std::set<std::string> triggers, expected;
    for (const char* table : model::kCountedTables) {
      for (const char* suffix : {"_rows_added", "_rows_removed", "_rows_moved"}) {
        // A counted table x gives "x_rows_added ON x", "x_rows_removed ON x" and "x_rows_moved ON
        // x". The table is part of the text, so a trigger with the right name on the wrong table
        // fails too.
        expected.insert(table + std::string(suffix) + " ON " + table);
      }
    }
    size_t tables = 0;
    for (const SchemaStatement& s : SchemaStatements(dialect)) {
      // The title must match the banner in the schema files to the letter. If it is renamed there,
      // no table is counted and the last check fails.
      if (s.section != "Row counts of the paged lists") continue;
      if (s.object == SchemaObject::kTrigger) triggers.insert(s.name + " ON " + s.table);
      if (s.object == SchemaObject::kTable) {
        EXPECT_EQ(s.name, "row_counts") << file;
        ++tables;
      }
    }
    // Comparing whole sets catches both a counted table that lacks a trigger and a trigger left
    // over for a table no longer counted.
    EXPECT_EQ(triggers, expected) << file;
    EXPECT_EQ(tables, 1u) << file;
  }
}

}  // namespace
}  // namespace kb::migration
