#include "migration/migration.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/start_app.hpp"
#include "auth/password.hpp"
#include "common/settings.hpp"
#include "db/record.hpp"
#include "migration/schema_file.hpp"
#include "model/row_counts.hpp"
#include "model/server.hpp"
#include "model/trx_code.hpp"

namespace kb::migration {

namespace {

// The tables migrate creates or completes, in this order, with the record type each one stands
// for (named in failure lines).
struct DebtTable {
  const char* record;
  const char* table;
};
constexpr DebtTable kDebtTables[] = {{"TrxPiutangTables", "trx_piutang"}, {"TrxHutangTables", "trx_hutang"}};

// The schema files' blocks that migrate brings to a database that lacks them.
constexpr const char* kRowCountsSection = "Row counts of the paged lists";
constexpr const char* kDashboardSection = "Dashboard indexes";

std::string Schema(db::Dialect d) { return std::string(db::CurrentSchema(d)); }

// Whether a catalogue count finds anything.
bool Found(db::Executor& ex, const std::string& count, std::initializer_list<db::Param> params) {
  return ex.Query(count, params).row(0).Int(0) > 0;
}

bool TableExists(db::Executor& ex, db::Dialect d, const std::string& table) {
  return Found(ex,
               "SELECT count(*) FROM information_schema.tables WHERE table_schema = " + Schema(d) +
                   " AND table_name = ?",
               {table});
}

bool IndexExists(db::Executor& ex, db::Dialect d, const std::string& table, const std::string& index) {
  return Found(ex,
               d == db::Dialect::MySql
                   ? "SELECT count(*) FROM information_schema.statistics WHERE table_schema = DATABASE() "
                     "AND table_name = ? AND index_name = ?"
                   : "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = ? "
                     "AND indexname = ?",
               {table, index});
}

bool TriggerExists(db::Executor& ex, db::Dialect d, const std::string& table, const std::string& trigger) {
  return Found(ex,
               "SELECT count(*) FROM information_schema.triggers WHERE trigger_schema = " + Schema(d) +
                   " AND event_object_table = ? AND trigger_name = ?",
               {table, trigger});
}

const SchemaStatement& CreateTableStatement(db::Dialect d, const std::string& table) {
  for (const SchemaStatement& s : SchemaStatements(d)) {
    if (s.object == SchemaObject::kTable && s.table == table) return s;
  }
  throw std::runtime_error("the schema file has no table " + table);
}

// Creates each index of the schema file on the table that the table lacks: the keys its CREATE
// TABLE declares (MySQL) and the CREATE INDEX statements on it anywhere in the file. On PostgreSQL
// the file's extensions (pg_trgm, of the search indexes) come first.
void MigrateTableIndexes(db::Database& database, const std::string& table) {
  db::Dialect d = database.dialect();
  std::vector<std::string> missing;
  for (const TableElement& e : TableElements(CreateTableStatement(d, table))) {
    if (e.key && !e.name.empty() && !IndexExists(database, d, table, e.name)) {
      missing.push_back("ALTER TABLE " + db::QuoteName(d, table) + " ADD " + e.sql);
    }
  }
  for (const SchemaStatement& s : SchemaStatements(d)) {
    if (s.object == SchemaObject::kIndex && s.table == table && !IndexExists(database, d, table, s.name)) {
      missing.push_back(s.sql);
    }
  }
  if (missing.empty()) return;
  for (const SchemaStatement& s : SchemaStatements(d)) {
    if (s.object == SchemaObject::kExtension) database.Exec(s.sql);
  }
  for (const std::string& sql : missing) database.Exec(sql);
}

// Creates the table as the schema file does, or adds the columns it lacks (nothing is dropped);
// then the indexes it lacks.
void MigrateTable(db::Database& database, const std::string& table) {
  db::Dialect d = database.dialect();
  const SchemaStatement& create = CreateTableStatement(d, table);
  auto existing = database.Query(
      "SELECT column_name FROM information_schema.columns WHERE table_schema = " + Schema(d) + " AND table_name = ?",
      {table});
  if (existing.empty()) {
    database.Exec(create.sql);
  } else {
    for (const TableElement& column : TableElements(create)) {
      if (column.key) continue;
      bool present = false;
      for (size_t r = 0; r < existing.rows(); ++r) present = present || existing.row(r).Text(0) == column.name;
      if (!present) database.Exec("ALTER TABLE " + db::QuoteName(d, table) + " ADD COLUMN " + column.sql);
    }
  }
  MigrateTableIndexes(database, table);
}

// The lists' row counts as the schema file's block sets them up: row_counts (and on PostgreSQL its
// trigger functions) when a database lacks it, and every trigger of the block that a table there
// lacks, each such table counted afresh. A database without row_counts gets it only when it has
// every counted table (migrate on an empty database leaves it out: there is nothing to count).
// On PostgreSQL it happens in one transaction that holds off the changed tables' writers
// (SHARE ROW EXCLUSIVE), so no write falls between a table's triggers and its count; MySQL commits
// each CREATE on its own, so there it wants no server writing meanwhile (as the README says).
void MigrateRowCounts(db::Database& database) {
  db::Dialect d = database.dialect();
  std::vector<const SchemaStatement*> setup, triggers;
  std::vector<std::string> counted;  // the tables with triggers in the block, in file order
  for (const SchemaStatement& s : SchemaStatements(d)) {
    if (s.section != kRowCountsSection) continue;
    if (s.object != SchemaObject::kTrigger) {
      setup.push_back(&s);
      continue;
    }
    triggers.push_back(&s);
    if (std::find(counted.begin(), counted.end(), s.table) == counted.end()) counted.push_back(s.table);
  }
  if (setup.empty() || triggers.empty()) throw std::runtime_error("the schema file has no row counts block");
  std::string counts_table;
  for (const SchemaStatement* s : setup) {
    if (s->object == SchemaObject::kTable) counts_table = s->table;
  }

  const bool set_up = TableExists(database, d, counts_table);
  std::vector<std::string> present;
  for (const std::string& table : counted) {
    if (TableExists(database, d, table)) present.push_back(table);
  }
  if (!set_up && present.size() != counted.size()) return;
  std::vector<const SchemaStatement*> missing;
  std::vector<std::string> changed;  // the tables that get triggers, to be counted again
  for (const SchemaStatement* s : triggers) {
    if (std::find(present.begin(), present.end(), s->table) == present.end()) continue;
    if (set_up && TriggerExists(database, d, s->table, s->name)) continue;
    missing.push_back(s);
    if (std::find(changed.begin(), changed.end(), s->table) == changed.end()) changed.push_back(s->table);
  }
  if (set_up && missing.empty()) return;

  auto run = [&](db::Executor& ex) {
    if (!set_up) {
      for (const SchemaStatement* s : setup) ex.Exec(s->sql);
    }
    for (const SchemaStatement* s : missing) ex.Exec(s->sql);
    for (const std::string& table : changed) {
      ex.Exec("DELETE FROM " + counts_table + " WHERE tbl = ?", {table});
      ex.Exec(model::RecountStatement(table.c_str()));
    }
  };
  if (d == db::Dialect::MySql) {
    run(database);
    return;
  }
  auto tx = database.Begin();
  try {
    for (const std::string& table : changed) tx->Exec("LOCK TABLE " + table + " IN SHARE ROW EXCLUSIVE MODE");
    run(*tx);
  } catch (...) {
    tx->Rollback();
    throw;
  }
  std::string error = tx->Commit();
  if (!error.empty()) throw db::Error(db::ErrorKind::Other, error);
}

// Creates each index of the schema file's dashboard block that its table lacks; a table that is
// not there is left alone.
void MigrateIndexes(db::Database& database) {
  db::Dialect d = database.dialect();
  for (const SchemaStatement& s : SchemaStatements(d)) {
    if (s.section != kDashboardSection || s.object != SchemaObject::kIndex) continue;
    if (!TableExists(database, d, s.table) || IndexExists(database, d, s.table, s.name)) continue;
    database.Exec(s.sql);
  }
}

db::Database& Connect() {
  auto connected = model::Model.Initialize(common::Dbdriver, common::Username, common::Password, common::Db_port,
                                           common::Host, common::Database, common::Dbdebugbool);
  if (!connected.ok()) app::Fatal("Error connecting to the database: " + connected.error);
  return model::Model.Main();
}

// The placeholder owner that seed writes; sign in with it and change it.
constexpr const char* kDefaultName = "Pemilik Toko";
constexpr const char* kDefaultEmail = "owner@kiravbooks.local";
constexpr const char* kDefaultPhoneLocal = "081200000000";
constexpr const char* kDefaultPhoneInternational = "+6281200000000";

struct SeedStep {
  const char* progress;
  const char* failure;
};

}  // namespace

void Migrate() {
  db::Database& database = Connect();
  for (const DebtTable& debt : kDebtTables) {
    try {
      MigrateTable(database, debt.table);
    } catch (const std::exception& e) {
      app::Fatal(std::string("Error migrating table ") + debt.record + "{" + debt.table + "}: " + e.what());
    }
  }
  try {
    MigrateRowCounts(database);
  } catch (const std::exception& e) {
    app::Fatal(std::string("Error migrating table RowCounts{row_counts}: ") + e.what());
  }
  try {
    MigrateIndexes(database);
  } catch (const std::exception& e) {
    app::Fatal(std::string("Error migrating the dashboard indexes: ") + e.what());
  }
  try {
    model::CreateCodeSequences(database);
    model::CatchUpCodeSequences(database);
  } catch (const std::exception& e) {
    app::Fatal(std::string("Error migrating the document code sequences: ") + e.what());
  }
  std::cout << "Migration successfully completed!" << std::endl;
}

void CreateDefaultData() {
  db::Database& database = Connect();
  // Refused before anything is written: an account that cannot sign in is no use.
  if (!auth::LooksLikeBcryptHash(common::Seedpasswordhash)) {
    app::Fatal("Error creating login data: SEED_PASSWORD_HASH must hold a bcrypt hash of the default password");
  }
  const bool mysql = database.dialect() == db::Dialect::MySql;
  auto tx = database.Begin();
  const SeedStep* step = nullptr;
  try {
    static const SeedStep kLogin = {"Creating Login data...", "Error creating login data: "};
    static const SeedStep kCompany = {"Create Company data...", "Error creating company data: "};
    static const SeedStep kRoleCompany = {"Create Role Company data...", "Error creating company role data: "};
    static const SeedStep kRole = {"Create Role data...", "Error creating role data: "};
    static const SeedStep kShift = {"Create Shift data...", "Error creating shift data: "};
    static const SeedStep kOutlet = {"Create Outlet data...", "Error creating outlet data: "};
    static const SeedStep kAssign = {"Create Company Assign data...", "Error creating company assign data: "};
    auto begin = [&](const SeedStep& s) {
      step = &s;
      std::cout << s.progress << std::endl;
    };

    begin(kLogin);
    int64_t user_id = tx->Insert("INSERT INTO login (email, password, nama, hp, role_id) VALUES (?, ?, ?, ?, 1)",
                                 {kDefaultEmail, db::Secret(common::Seedpasswordhash), kDefaultName,
                                  kDefaultPhoneInternational});
    begin(kCompany);
    tx->Exec("INSERT INTO company (id, comp_name, comp_alamat, comp_email, comp_image, comp_phone) "
             "VALUES (1, ?, ?, ?, '', ?)",
             {kDefaultName, kDefaultName, kDefaultEmail, kDefaultPhoneLocal});
    begin(kRoleCompany);
    tx->Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (1, 'admin', 'admin')");
    begin(kRole);
    // Registration (2) and Google sign-up (3) give their accounts these general roles.
    tx->Exec("INSERT INTO m_role (id, nm, ket) VALUES (1, 'admin', 'admin'), (2, 'user', 'user'), "
             "(3, 'google user', 'google user')");
    begin(kShift);
    tx->Exec("INSERT INTO m_shift (id, nm) VALUES (1, 'admin')");
    begin(kOutlet);
    tx->Exec("INSERT INTO outlet (id, comp_id, outlet_name, outlet_alamat, outlet_phone) VALUES (1, 1, ?, ?, ?)",
             {kDefaultName, kDefaultName, kDefaultPhoneLocal});
    begin(kAssign);
    tx->Exec("INSERT INTO company_user (id, comp_id, user_id, outlet_id, shift_id, role_id) VALUES (1, 1, ?, 1, 1, 1)",
             {user_id});
    // The explicit ids above leave PostgreSQL's sequences behind; move them past the rows.
    if (!mysql) {
      for (const char* table : {"company", "m_role_company", "m_role", "m_shift", "outlet", "company_user"}) {
        tx->Query(std::string("SELECT setval(pg_get_serial_sequence('") + table + "', 'id'), (SELECT max(id) FROM " +
                  table + "))");
      }
    }
  } catch (const db::Error& e) {
    tx->Rollback();
    app::Fatal(std::string(step != nullptr ? step->failure : "Error creating login data: ") + e.what());
  }
  std::string error = tx->Commit();
  if (!error.empty()) app::Fatal("Error creating company assign data: " + error);
  std::cout << "Create default data successfully completed!" << std::endl;
}

}  // namespace kb::migration
