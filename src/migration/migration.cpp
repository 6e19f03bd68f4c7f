#include "migration/migration.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "app/start_app.hpp"
#include "auth/password.hpp"
#include "common/settings.hpp"
#include "db/record.hpp"
#include "model/server.hpp"

namespace kb::migration {

namespace {

struct Column {
  const char* name;
  const char* postgres;
  const char* mysql;
};

struct TableSpec {
  const char* record;  // the record type, named in failure lines
  const char* table;
  std::vector<Column> columns;  // in creation order; "id" first
};

const Column kId = {"id", "bigserial PRIMARY KEY", "bigint NOT NULL AUTO_INCREMENT PRIMARY KEY"};
const char* const kPgTime = "timestamptz";
const char* const kMyTime = "datetime(3) NULL";

const TableSpec kReceivables = {"TrxPiutangTables",
                                "trx_piutang",
                                {kId,
                                 {"trx_code", "varchar(255)", "varchar(255)"},
                                 {"due_date", kPgTime, kMyTime},
                                 {"kreditur_id", "bigint", "bigint"},
                                 {"nama_kreditur", "varchar(255)", "varchar(255)"},
                                 {"role_kreditur", "bigint", "bigint"},
                                 {"nominal", "decimal", "double"},
                                 {"jmlh_terbayar", "decimal", "double"},
                                 {"sisa", "decimal", "double"},
                                 {"created_at", kPgTime, kMyTime},
                                 {"updated_at", kPgTime, kMyTime},
                                 {"deleted_at", kPgTime, kMyTime},
                                 {"created_by", "bigint", "bigint"},
                                 {"comp_id", "bigint", "bigint"},
                                 {"outlet_id", "bigint", "bigint"}}};

const TableSpec kPayables = {"TrxHutangTables",
                             "trx_hutang",
                             {kId,
                              {"trx_code", "varchar(255)", "varchar(255)"},
                              {"date", kPgTime, kMyTime},
                              {"due_date", kPgTime, kMyTime},
                              {"debitur_id", "bigint", "bigint"},
                              {"nama_debitur", "varchar(255)", "varchar(255)"},
                              {"role_debitur", "bigint", "bigint"},
                              {"nominal", "decimal", "double"},
                              {"jmlh_terbayar", "decimal", "double"},
                              {"sisa", "decimal", "double"},
                              {"created_by", "bigint", "bigint"},
                              {"created_at", kPgTime, kMyTime},
                              {"updated_at", kPgTime, kMyTime},
                              {"deleted_at", kPgTime, kMyTime},
                              {"comp_id", "bigint", "bigint"},
                              {"outlet_id", "bigint", "bigint"}}};

std::string Quote(db::Dialect d, std::string_view name) {
  return d == db::Dialect::MySql ? "`" + std::string(name) + "`" : "\"" + std::string(name) + "\"";
}

// Creates the table, or adds the columns it lacks; nothing is dropped.
void MigrateTable(db::Database& database, const TableSpec& spec) {
  db::Dialect d = database.dialect();
  auto existing = database.Query(
      d == db::Dialect::MySql
          ? "SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = ?"
          : "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
            "table_name = ?",
      {spec.table});
  if (existing.empty()) {
    std::string sql = "CREATE TABLE " + Quote(d, spec.table) + " (";
    for (size_t i = 0; i < spec.columns.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += Quote(d, spec.columns[i].name) + " " + (d == db::Dialect::MySql ? spec.columns[i].mysql : spec.columns[i].postgres);
    }
    sql += ")";
    database.Exec(sql);
    return;
  }
  for (const auto& column : spec.columns) {
    bool present = false;
    for (size_t r = 0; r < existing.rows(); ++r) present = present || existing.row(r).Text(0) == column.name;
    if (present) continue;
    database.Exec("ALTER TABLE " + Quote(d, spec.table) + " ADD COLUMN " + Quote(d, column.name) + " " +
                  (d == db::Dialect::MySql ? column.mysql : column.postgres));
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
  for (const TableSpec* spec : {&kReceivables, &kPayables}) {
    try {
      MigrateTable(database, *spec);
    } catch (const std::exception& e) {
      app::Fatal(std::string("Error migrating table ") + spec->record + "{" + spec->table + "}: " + e.what());
    }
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
