// The command words against both databases: migrate creates and completes the two debt tables
// (with their keys, indexes, triggers and row counts, as the schema file makes them), adds the
// dashboard's indexes and the document code sequences a database lacks, seed writes the
// default rows once and refuses a second run or an unusable password hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "auth/password.hpp"
#include "db_support.hpp"
#include "model/trx_code.hpp"
#include "utils/unique_code.hpp"
#include "support.hpp"

using kbtest::Backend;
using kbtest::ServerProcess;
using kbtest::TestDatabase;

namespace {

class Commands : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
  }
  // Runs the executable with the words and the database's settings; gives its exit status.
  int Run(TestDatabase& db, std::vector<std::string> words, std::vector<std::string> extra, std::string* out,
          std::string* err) {
    auto lines = db.EnvLines();
    lines.insert(lines.end(), extra.begin(), extra.end());
    ServerProcess process(lines, true, std::move(words));
    int status = process.WaitExit(120000);
    *out = process.Stdout();
    *err = process.Stderr();
    return status;
  }
  int64_t Count(TestDatabase& db, const std::string& sql) { return db.Db().Query(sql).row(0).Int(0); }
};

TEST_P(Commands, MigrateCreatesThenCompletesTheDebtTables) {
  TestDatabase db(GetParam(), false);
  std::string out, err;
  ASSERT_EQ(Run(db, {"migrate"}, {}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Migration successfully completed!"), std::string::npos);
  const std::string columns =
      GetParam() == Backend::MySql
          ? "SELECT count(*) FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = "
          : "SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ";
  EXPECT_EQ(Count(db, columns + "'trx_piutang'"), 15);
  EXPECT_EQ(Count(db, columns + "'trx_hutang'"), 16);

  // A table missing columns gets them added; nothing is dropped; a second run changes nothing.
  db.Db().Exec("INSERT INTO trx_hutang (trx_code, nominal) VALUES ('HUT-1', 10.5)");
  db.Db().Exec("ALTER TABLE trx_piutang DROP COLUMN outlet_id");
  ASSERT_EQ(Run(db, {"migrate", "migrate"}, {}, &out, &err), 0) << err;
  EXPECT_EQ(Count(db, columns + "'trx_piutang'"), 15);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM trx_hutang"), 1);
  EXPECT_EQ(db.Db().Query("SELECT nominal FROM trx_hutang").row(0).Double(0), 10.5);
}

// Each column migrate creates has the type the schema file gives the same kind of column in the
// other tables (ids, texts, times, money, references), down to precision, identity and collation.
TEST_P(Commands, MigrateCreatesColumnsOfTheSchemaFilesTypes) {
  TestDatabase db(GetParam());
  std::string out, err;
  ASSERT_EQ(Run(db, {"migrate"}, {}, &out, &err), 0) << err;
  const bool mysql = GetParam() == Backend::MySql;
  auto describe = [&](const std::string& table, const std::string& column) {
    auto set = db.Db().Query(
        mysql ? "SELECT column_type, extra, collation_name FROM information_schema.columns "
                "WHERE table_schema = DATABASE() AND table_name = ? AND column_name = ?"
              : "SELECT data_type, character_maximum_length, numeric_precision, datetime_precision, is_identity, "
                "collation_name FROM information_schema.columns "
                "WHERE table_schema = current_schema() AND table_name = ? AND column_name = ?",
        {table, column});
    if (set.empty()) return std::string("missing");
    std::string text;
    for (size_t i = 0; i < set.columns(); ++i) text += std::string(set.row(0).Text(i)) + "|";
    return text;
  };
  auto nullable = [&](const std::string& table, const std::string& column) {
    return db.Db()
        .Query(std::string("SELECT is_nullable FROM information_schema.columns WHERE table_schema = ") +
                   (mysql ? "DATABASE()" : "current_schema()") + " AND table_name = ? AND column_name = ?",
               {table, column})
        .row(0)
        .Text(0) == "YES";
  };
  struct Kind {
    std::vector<std::string> columns;
    const char* table;  // a schema-file column of the same kind
    const char* column;
  } kinds[] = {
      {{"id"}, "company", "id"},
      {{"trx_code", "nama_kreditur", "nama_debitur"}, "company", "comp_name"},
      {{"date", "due_date", "created_at", "updated_at", "deleted_at"}, "company", "deleted_at"},
      {{"nominal", "jmlh_terbayar", "sisa"}, "kas_laci", "saldo_awal"},
      {{"kreditur_id", "role_kreditur", "debitur_id", "role_debitur", "created_by", "comp_id", "outlet_id"},
       "company_user", "comp_id"},
  };
  for (const char* table : {"trx_piutang", "trx_hutang"}) {
    size_t checked = 0;
    for (const Kind& kind : kinds) {
      const std::string expected = describe(kind.table, kind.column);
      for (const std::string& column : kind.columns) {
        std::string got = describe(table, column);
        if (got == "missing") continue;  // a column of the other table
        ++checked;
        EXPECT_EQ(got, expected) << table << "." << column << " against " << kind.table << "." << kind.column;
        EXPECT_EQ(nullable(table, column), column != "id") << table << "." << column;
      }
    }
    EXPECT_EQ(checked, std::string(table) == "trx_piutang" ? 15u : 16u) << table;
  }
}

// The catalogue facts the server relies on, one line each: every table's columns, indexes (their
// uniqueness, columns and method) and triggers, the trigger functions, and the row counts.
std::string Catalogue(TestDatabase& db) {
  const std::vector<std::string> queries =
      db.backend() == Backend::MySql
          ? std::vector<std::string>{
                "SELECT 'table', table_name, engine, table_collation FROM information_schema.tables "
                "WHERE table_schema = DATABASE() ORDER BY table_name",
                "SELECT 'column', table_name, ordinal_position, column_name, column_type, is_nullable, "
                "column_default, extra, collation_name FROM information_schema.columns "
                "WHERE table_schema = DATABASE() ORDER BY table_name, ordinal_position",
                "SELECT 'index', table_name, index_name, non_unique, seq_in_index, column_name, sub_part, "
                "index_type FROM information_schema.statistics WHERE table_schema = DATABASE() "
                "ORDER BY table_name, index_name, seq_in_index",
                "SELECT 'trigger', event_object_table, trigger_name, action_timing, event_manipulation, "
                "action_orientation, action_statement FROM information_schema.triggers "
                "WHERE trigger_schema = DATABASE() ORDER BY event_object_table, trigger_name",
                "SELECT 'count', tbl, comp_id, n FROM row_counts ORDER BY tbl, comp_id"}
          : std::vector<std::string>{
                "SELECT 'column', table_name, ordinal_position, column_name, data_type, "
                "character_maximum_length, numeric_precision, datetime_precision, is_nullable, column_default, "
                "is_identity, identity_generation, collation_name FROM information_schema.columns "
                "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position",
                "SELECT 'index', tablename, indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                "ORDER BY tablename, indexname",
                "SELECT 'trigger', c.relname, t.tgname, pg_get_triggerdef(t.oid) FROM pg_trigger t "
                "JOIN pg_class c ON c.oid = t.tgrelid WHERE NOT t.tgisinternal "
                "AND c.relnamespace = current_schema()::regnamespace ORDER BY c.relname, t.tgname",
                "SELECT 'function', p.proname, pg_get_functiondef(p.oid) FROM pg_proc p "
                "WHERE p.pronamespace = current_schema()::regnamespace AND NOT EXISTS "
                "(SELECT 1 FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e') ORDER BY p.proname",
                "SELECT 'count', tbl, comp_id, n FROM row_counts ORDER BY tbl, comp_id"};
  std::string text;
  for (const std::string& sql : queries) {
    auto set = db.Db().Query(sql);
    for (size_t r = 0; r < set.rows(); ++r) {
      for (size_t c = 0; c < set.columns(); ++c) text += std::string(set.row(r).Text(c)) + "|";
      text += "\n";
    }
  }
  return text;
}

// What migrate leaves of the debt tables is what the schema file makes of them: in a database that
// has the rest of the schema (the row counts too) but not the two tables, and in one whose tables an
// earlier migrate made with their columns only, with rows in them. Columns, keys and indexes,
// triggers and the tables' row counts come out as in a database made from the file, and keep so
// through later writes; a code already in use is refused.
TEST_P(Commands, MigrateLeavesTheDebtTablesAsTheSchemaFileMakesThem) {
  const bool mysql = GetParam() == Backend::MySql;
  const char* const debts[] = {"trx_hutang", "trx_piutang"};
  auto add_rows = [&](TestDatabase& db, const std::string& tag) {
    for (const std::string table : debts) {
      db.Db().Exec("INSERT INTO " + table + " (trx_code, comp_id) VALUES (?, 1), (?, 1), (?, 2)",
                   {table + tag + "1", table + tag + "2", table + tag + "3"});
    }
  };
  // The names of the table's indexes but its primary key, and of its triggers.
  auto names = [&](TestDatabase& db, const std::string& table, bool triggers) {
    auto set = db.Db().Query(
        triggers ? std::string("SELECT DISTINCT trigger_name FROM information_schema.triggers WHERE trigger_schema = ") +
                       (mysql ? "DATABASE()" : "current_schema()") + " AND event_object_table = ?"
        : mysql ? "SELECT DISTINCT index_name FROM information_schema.statistics WHERE table_schema = DATABASE() "
                  "AND table_name = ? AND index_name <> 'PRIMARY'"
                : "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND tablename = ? "
                  "AND indexname NOT LIKE '%_pkey'",
        {table});
    std::vector<std::string> out;
    for (size_t r = 0; r < set.rows(); ++r) out.emplace_back(set.row(r).Text(0));
    return out;
  };
  struct Case {
    const char* name;
    bool rows_before;  // the rows are there before migrate runs
    std::function<void(TestDatabase&)> prepare;
  } cases[] = {
      {"no debt tables", false,
       [&](TestDatabase& db) {
         for (const std::string table : debts) db.Db().Exec("DROP TABLE " + table);
       }},
      {"debt tables of columns only", true,
       [&](TestDatabase& db) {
         for (const std::string table : debts) {
           for (const std::string& trigger : names(db, table, true)) {
             db.Db().Exec("DROP TRIGGER " + trigger + (mysql ? "" : " ON " + table));
           }
           for (const std::string& index : names(db, table, false)) {
             db.Db().Exec("DROP INDEX " + index + (mysql ? " ON " + table : ""));
           }
           db.Db().Exec("DELETE FROM row_counts WHERE tbl = ?", {table});
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDatabase schema(GetParam()), migrated(GetParam());
    if (c.rows_before) {
      add_rows(schema, "-a");
      add_rows(migrated, "-a");
    }
    c.prepare(migrated);
    ASSERT_NE(Catalogue(migrated), Catalogue(schema));
    std::string out, err;
    ASSERT_EQ(Run(migrated, {"migrate", "migrate"}, {}, &out, &err), 0) << err;
    if (!c.rows_before) {
      add_rows(schema, "-a");
      add_rows(migrated, "-a");
    }
    EXPECT_EQ(Catalogue(migrated), Catalogue(schema));

    for (TestDatabase* db : {&schema, &migrated}) {
      add_rows(*db, "-b");
      db->Db().Exec("DELETE FROM trx_piutang WHERE trx_code = 'trx_piutang-a1'");
      db->Db().Exec("UPDATE trx_hutang SET comp_id = 3 WHERE trx_code = 'trx_hutang-b2'");
      for (const std::string table : debts) {
        EXPECT_THROW(
            db->Db().Exec("UPDATE " + table + " SET trx_code = ? WHERE trx_code = ?", {table + "-b1", table + "-b3"}),
            kb::db::Error)
            << table;
      }
    }
    EXPECT_EQ(Catalogue(migrated), Catalogue(schema));
  }
}

// A database set up before the dashboard's indexes existed gets each one it lacks from migrate,
// defined as the schema file defines it; one it has is left as it is.
TEST_P(Commands, MigrateAddsTheDashboardIndexesADatabaseLacks) {
  TestDatabase db(GetParam());
  const bool mysql = GetParam() == Backend::MySql;
  const std::vector<std::pair<std::string, std::string>> indexes = {
      {"idx_trx_jual_day", "trx_jual"},
      {"idx_trx_jual_detail_day", "trx_jual_detail"},
      {"idx_trx_jual_detail_sub_total", "trx_jual_detail"},
      {"idx_trx_hutang_day", "trx_hutang"},
      {"idx_trx_piutang_day", "trx_piutang"},
      {"idx_trx_pengeluaran_day", "trx_pengeluaran"},
      {"idx_trx_jasa_day", "trx_jasa"}};
  // Every definition, one line per index column (MySQL) or index (PostgreSQL).
  auto definitions = [&] {
    std::string names;
    for (const auto& index : indexes) names += (names.empty() ? "'" : ", '") + index.first + "'";
    auto set = db.Db().Query(
        mysql ? "SELECT index_name, seq_in_index, column_name, non_unique FROM information_schema.statistics "
                "WHERE table_schema = DATABASE() AND index_name IN (" + names + ") ORDER BY index_name, seq_in_index"
              : "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() AND indexname IN (" +
                    names + ") ORDER BY indexname");
    std::string text;
    for (size_t r = 0; r < set.rows(); ++r) {
      for (size_t c = 0; c < set.columns(); ++c) text += std::string(set.row(r).Text(c)) + "|";
      text += "\n";
    }
    return text;
  };
  const std::string schema = definitions();
  ASSERT_EQ(std::count(schema.begin(), schema.end(), '\n'), mysql ? 20 : 7) << schema;

  // Three are gone; the others stay.
  for (size_t i : {0u, 1u, 6u}) {
    db.Db().Exec("DROP INDEX " + indexes[i].first + (mysql ? " ON " + indexes[i].second : std::string()));
  }
  ASSERT_NE(definitions(), schema);
  std::string out, err;
  ASSERT_EQ(Run(db, {"migrate"}, {}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Migration successfully completed!"), std::string::npos) << out;
  EXPECT_EQ(definitions(), schema);
  ASSERT_EQ(Run(db, {"migrate"}, {}, &out, &err), 0) << err;
  EXPECT_EQ(definitions(), schema);
}

// A database set up before the code sequences gets them from migrate, each raised to the greater of
// its trx_code_counter row and the newest well-formed stored code of its kind; a later run never
// lowers one, also when the stored codes are gone.
TEST_P(Commands, MigrateGivesTheCodeSequencesTheirStoredCounters) {
  TestDatabase db(GetParam());
  const bool mysql = GetParam() == Backend::MySql;
  auto& d = db.Db();
  for (const char* prefix : {"jli", "bli", "jsa", "hut", "piu"}) {
    d.Exec(std::string(mysql ? "DROP TABLE " : "DROP SEQUENCE ") + "trx_code_" + prefix + "_seq");
  }
  d.Exec("UPDATE trx_code_counter SET counter = 5 WHERE prefix = 'JLI'");
  d.Exec("UPDATE trx_code_counter SET counter = 7 WHERE prefix = 'HUT'");
  d.Exec("INSERT INTO trx_hutang (trx_code, comp_id) VALUES ('HUT-01012020-00000012', 1)");
  d.Exec("INSERT INTO trx_hutang (trx_code, comp_id) VALUES ('PIU-01012020-00000050', 1)");  // another kind's
  d.Exec("INSERT INTO trx_piutang (trx_code, comp_id) VALUES ('PIU-01012020-00000004', 1)");
  d.Exec("INSERT INTO trx_piutang (trx_code, comp_id) VALUES ('PIU-01012020-00000009', 1)");

  // The code each kind's next creation takes.
  auto next = [&](kb::model::CodeKind kind) {
    auto tx = d.Begin();
    auto code = kb::model::NextCodeTx(*tx, kind);
    tx->Rollback();
    EXPECT_TRUE(code.ok()) << code.error;
    return kb::utils::CodeCounter(code.value.value_or(""), kb::model::CodePrefix(kind)).value_or(-1);
  };
  ASSERT_FALSE([&] {
    auto tx = d.Begin();
    return kb::model::NextCodeTx(*tx, kb::model::CodeKind::Jual).ok();
  }());

  std::string out, err;
  ASSERT_EQ(Run(db, {"migrate"}, {}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Migration successfully completed!"), std::string::npos) << out;
  using kb::model::CodeKind;
  EXPECT_EQ(next(CodeKind::Jual), 6);
  EXPECT_EQ(next(CodeKind::Beli), 1);
  EXPECT_EQ(next(CodeKind::Jasa), 1);
  EXPECT_EQ(next(CodeKind::Hutang), 13);
  EXPECT_EQ(next(CodeKind::Piutang), 10);

  d.Exec("DELETE FROM trx_hutang");
  d.Exec("DELETE FROM trx_piutang");
  ASSERT_EQ(Run(db, {"migrate"}, {}, &out, &err), 0) << err;
  EXPECT_EQ(next(CodeKind::Hutang), 14);  // 13 was taken (and rolled back) above
  EXPECT_EQ(next(CodeKind::Piutang), 11);
}

TEST_P(Commands, SeedWritesTheDefaultRowsOnce) {
  TestDatabase db(GetParam());
  auto hash = kb::auth::HashPassword("rahasia-awal");
  ASSERT_TRUE(hash.ok());
  std::string out, err;

  // An unusable hash is refused before anything is written.
  EXPECT_EQ(Run(db, {"seed"}, {"SEED_PASSWORD_HASH=plain-text"}, &out, &err), 1);
  EXPECT_NE(err.find("SEED_PASSWORD_HASH"), std::string::npos);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM login"), 0);

  ASSERT_EQ(Run(db, {"seed"}, {"SEED_PASSWORD_HASH=" + *hash.value, "MAIN_DB_IS_PORT=false"}, &out, &err), 0) << err;
  for (const char* line : {"Creating Login data...", "Create Company data...", "Create Role Company data...",
                           "Create Role data...", "Create Shift data...", "Create Outlet data...",
                           "Create Company Assign data...", "Create default data successfully completed!"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  for (const char* table : {"login", "company", "m_role_company", "m_shift", "outlet", "company_user"}) {
    EXPECT_EQ(Count(db, std::string("SELECT count(*) FROM ") + table), 1) << table;
  }
  EXPECT_EQ(Count(db, "SELECT count(*) FROM m_role"), 3);
  auto account = db.Db().Query("SELECT l.id, l.password, l.role_id FROM login l JOIN company_user cu ON cu.user_id = l.id");
  ASSERT_EQ(account.rows(), 1u);
  EXPECT_TRUE(kb::auth::VerifyPassword(account.row(0).Text(1), "rahasia-awal").ok());
  EXPECT_EQ(account.row(0).Int(2), 1);

  // Ids continue after the seeded ones.
  db.Db().Exec("INSERT INTO company (comp_name) VALUES ('next')");
  db.Db().Exec("INSERT INTO m_role_company (nm) VALUES ('next')");
  db.Db().Exec("INSERT INTO m_role (nm) VALUES ('next')");
  db.Db().Exec("INSERT INTO m_shift (nm) VALUES ('next')");
  db.Db().Exec("INSERT INTO outlet (comp_id, outlet_name) VALUES (1, 'next')");
  db.Db().Exec("INSERT INTO company_user (comp_id, user_id, role_id) VALUES (1, 1, 1)");
  EXPECT_EQ(Count(db, "SELECT max(id) FROM m_role"), 4);

  // A second seed fails on the account and writes nothing.
  EXPECT_EQ(Run(db, {"seed"}, {"SEED_PASSWORD_HASH=" + *hash.value}, &out, &err), 1);
  EXPECT_NE(out.find("Creating Login data..."), std::string::npos);
  EXPECT_NE(err.find("Error creating login data: "), std::string::npos);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM login"), 1);
}

TEST_P(Commands, ConnectionFailureEndsWithItsLine) {
  std::string out, err;
  TestDatabase db(GetParam(), false);
  EXPECT_EQ(Run(db, {"migrate"}, {"MAIN_DB_PORT=1"}, &out, &err), 1);
  EXPECT_NE(err.find("Error connecting to the database: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Commands, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
