/*
 * Gives tests real PostgreSQL and MariaDB databases: it makes a uniquely named database on a
 * running server, hands out its connection settings, and drops it again at destruction. Server
 * addresses come from KB_TEST_ environment variables, read when a TestDatabase is constructed.
 * OwnDatabaseServer starts a separate server through shell scripts and points the port variable at
 * it, so it has to exist before the TestDatabase meant to live on it, and outlive it for the drop
 * to reach a running server. On PostgreSQL new databases are copied from a shared schema template;
 * on MariaDB the schema script runs each time.
 */
#include "db_support.hpp"

#include <libpq-fe.h>
#include <mysql.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kbtest {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string{} : std::string(v);
}

// The process id keeps parallel test processes apart and the counter keeps databases within one
// process apart, as in kbtest_4711_0_52341. The random part covers a process id used again while
// an older database still exists.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return "kbtest_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
}

}  // namespace

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code: a command that exits with 3 comes back as
  // 768 and is decoded to 3. Death by a signal, or no child at all, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackendName(Backend b) { return b == Backend::Postgres ? "postgres" : "mysql"; }

bool BackendAvailable(Backend b) {
  // Env turns an unset variable into an empty string, so unset and empty both mean that the
  // backend is not available.
  return !Env(b == Backend::Postgres ? "KB_TEST_PG_PORT" : "KB_TEST_MYSQL_PORT").empty();
}

// The databases are made and dropped over the client libraries, in the test's own process: a
// client program per step (a shell, the client, and Debian's Perl wrapper in front of psql) cost a
// test run more CPU than many of its cases.
namespace {

std::string ReadSchema(const std::string& file) {
  std::ifstream in(std::string(KB_SOURCE_DIR) + "/db/" + file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read db/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One PostgreSQL session; every statement must succeed.
class PgSession {
 public:
  PgSession(const std::string& host, const std::string& port, const std::string& user, const std::string& password,
            const std::string& database) {
    // Parallel arrays that libpq reads up to the null key, so an entry added to one needs its
    // partner at the same place in the other.
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {host.c_str(), port.c_str(), user.c_str(), password.c_str(), database.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The text belongs to the connection and must be copied before PQfinish frees it. The
      // destructor does not run when a constructor throws, so the connection is closed here.
      const std::string error = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw std::runtime_error("cannot reach the test PostgreSQL server: " + error);
    }
  }
  ~PgSession() { PQfinish(conn_); }
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Runs one statement or a script of several (as one simple query); gives the first row's first value.
  std::string Run(const std::string& sql) {
    // For a script, PQexec returns the result of the last statement run. Several statements in one
    // call share a transaction, which is why CREATE DATABASE and DROP DATABASE, refused inside
    // one, are each sent alone.
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string value;
    // Stays empty when there is no row; an SQL NULL also reads as empty.
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
    const std::string error = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(error);
    return value;
  }

 private:
  PGconn* conn_ = nullptr;
};

// One MariaDB session that takes scripts of several statements; every statement must succeed.
class MySqlSession {
 public:
  MySqlSession(const std::string& host, const std::string& port, const std::string& user,
               const std::string& password, const std::string& database) {
    conn_ = mysql_init(nullptr);
    // An empty database name becomes null, which opens a session with no default database, as
    // needed before the test's database exists. Without CLIENT_MULTI_STATEMENTS the server would
    // reject the schema script.
    if (conn_ == nullptr ||
        mysql_real_connect(conn_, host.c_str(), user.c_str(), password.c_str(),
                           database.empty() ? nullptr : database.c_str(), std::stoi(port), nullptr,
                           CLIENT_MULTI_STATEMENTS) == nullptr) {
      const std::string error = conn_ == nullptr ? "out of memory" : mysql_error(conn_);
      if (conn_ != nullptr) mysql_close(conn_);
      throw std::runtime_error("cannot reach the test MariaDB server: " + error);
    }
  }
  ~MySqlSession() { mysql_close(conn_); }
  MySqlSession(const MySqlSession&) = delete;
  MySqlSession& operator=(const MySqlSession&) = delete;

  void Run(const std::string& sql) {
    int status = mysql_real_query(conn_, sql.data(), sql.size());
    // Each result has to be taken and freed before the session accepts another command. The loop
    // also finds errors in later statements, since mysql_real_query reports only on the first: a
    // script of three good statements gives status 0, 0, 0 and then -1.
    while (status == 0) {
      if (MYSQL_RES* result = mysql_store_result(conn_)) mysql_free_result(result);
      status = mysql_next_result(conn_);  // 0: another result, -1: no more, >0: an error
    }
    if (status > 0) throw std::runtime_error(mysql_error(conn_));
  }

 private:
  MYSQL* conn_ = nullptr;
};

// A database on the PostgreSQL server that holds the schema, made once per server and schema text
// and copied by every test database after it (a copy costs a fraction of running the schema again).
// Test processes run side by side: an advisory lock lets one of them make it while the others wait.
std::string PostgresTemplate(PgSession& admin, const std::string& host, const std::string& port,
                             const std::string& user, const std::string& password) {
  static const std::string schema = ReadSchema("postgres.sql");
  // The digest is part of the template's name, so an edited schema gets a new template instead of
  // a stale copy.
  static const size_t digest = std::hash<std::string>{}(schema);
  char name[40];
  std::snprintf(name, sizeof name, "kbtest_schema_%016zx", digest);
  // Advisory lock keys are signed 64-bit numbers; clearing the top bit keeps any digest within
  // range and not negative.
  const std::string lock = std::to_string(static_cast<int64_t>(digest & 0x7fffffffffffffff));
  admin.Run("SELECT pg_advisory_lock(" + lock + ")");
  try {
    // Checked only once the lock is held, so a process that waited finds the finished template and
    // skips the work.
    if (admin.Run("SELECT count(*) FROM pg_database WHERE datname = '" + std::string(name) + "'") == "0") {
      // Made under another name and renamed when whole, so that a process that died half-way leaves
      // no template that looks ready.
      const std::string loading = std::string(name) + "_loading";
      admin.Run("DROP DATABASE IF EXISTS " + loading + " WITH (FORCE)");
      admin.Run("CREATE DATABASE " + loading);
      {
        // Scoped so that this session closes before the rename: PostgreSQL refuses to rename a
        // database that has sessions connected.
        PgSession load(host, port, user, password, loading);
        load.Run(schema);
      }
      admin.Run("ALTER DATABASE " + loading + " RENAME TO " + name);
    }
  } catch (...) {
    // The lock belongs to the session, not to a transaction, so a failed statement does not
    // release it, and the caller's session would go on holding it.
    admin.Run("SELECT pg_advisory_unlock(" + lock + ")");
    throw;
  }
  admin.Run("SELECT pg_advisory_unlock(" + lock + ")");
  return name;
}

}  // namespace

TestDatabase::TestDatabase(Backend backend, bool load_schema) : backend_(backend), name_(UniqueName()) {
  if (backend == Backend::Postgres) {
    host_ = Env("KB_TEST_PG_HOST");
    port_ = Env("KB_TEST_PG_PORT");
    user_ = Env("KB_TEST_PG_USER");
    password_ = Env("KB_TEST_PG_PASSWORD");
    PgSession admin(host_, port_, user_, password_, "postgres");
    try {
      // Without the schema the copy is made from template1, PostgreSQL's own default template.
      const std::string from = load_schema ? PostgresTemplate(admin, host_, port_, user_, password_) : "template1";
      admin.Run("CREATE DATABASE " + name_ + " TEMPLATE " + from);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("cannot create the test database on PostgreSQL: ") + e.what());
    }
  } else {
    host_ = Env("KB_TEST_MYSQL_HOST");
    port_ = Env("KB_TEST_MYSQL_PORT");
    user_ = Env("KB_TEST_MYSQL_USER");
    password_ = Env("KB_TEST_MYSQL_PASSWORD");
    static const std::string schema = ReadSchema("mysql.sql");
    try {
      MySqlSession admin(host_, port_, user_, password_, "");
      admin.Run("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
      if (load_schema) {
        // A second session with the new database as its default, so that the script's unqualified
        // names resolve there.
        MySqlSession load(host_, port_, user_, password_, name_);
        load.Run(schema);
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("cannot create the test database on MariaDB: ") + e.what());
    }
  }
}

TestDatabase::~TestDatabase() {
  // Closes the test's own connections before the drop.
  db_.reset();
  try {
    if (backend_ == Backend::Postgres) {
      // FORCE ends sessions still connected to the database, which would otherwise make PostgreSQL
      // refuse the drop.
      PgSession(host_, port_, user_, password_, "postgres").Run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } else {
      MySqlSession(host_, port_, user_, password_, "").Run("DROP DATABASE IF EXISTS " + name_);
    }
  } catch (const std::exception&) {
    // The server may be down on purpose (a test of an outage); its folder goes with it.
  }
}

kb::db::ConnectConfig TestDatabase::Config() const {
  kb::db::ConnectConfig c;
  c.dialect = backend_ == Backend::Postgres ? kb::db::Dialect::Postgres : kb::db::Dialect::MySql;
  c.host = host_;
  c.port = port_;
  c.user = user_;
  c.password = password_;
  c.database = name_;
  return c;
}

// The same settings as Config(), as environment lines; the two must agree for a server and its
// test to see the same data.
std::vector<std::string> TestDatabase::EnvLines() const {
  return {"MAIN_DB_DRIVER=" + BackendName(backend_), "MAIN_DB_USER=" + user_, "MAIN_DB_PASSWORD=" + password_,
          "MAIN_DB_HOST=" + host_,  "MAIN_DB_PORT=" + port_,  "MAIN_DB_NAME=" + name_,
          "MAIN_DB_IS_PORT=true"};
}

kb::db::Database& TestDatabase::Db() {
  // Connects on first use, so a test that never queries directly opens no pool here.
  if (!db_) db_ = std::make_unique<kb::db::Database>(Config());
  return *db_;
}

std::optional<std::string> DatabaseScript(const std::string& call) {
  // bash -c takes the argument after the script as $0, which is how the source folder gets in. The
  // call sits inside single quotes and so must not contain one itself.
  const std::string command = "bash -c 'source \"$0/scripts/lib/common.sh\" && source \"$0/scripts/lib/databases.sh\" && " +
                              call + "' " + KB_SOURCE_DIR + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  // Reads to the end before pclose, so a script with much output cannot block on a full pipe.
  // Error output is merged in and shows up in the failure text.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // Records a test failure as well as returning nothing, so a failed script fails the test even
    // where the caller ignores the result.
    ADD_FAILURE() << call << ":\n" << out;
    return std::nullopt;
  }
  return out;
}

OwnDatabaseServer::OwnDatabaseServer(Backend backend, std::string server_options)
    : backend_(backend), options_(std::move(server_options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kb-own-db.XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, hence the writable string.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  dir_ = pattern;
  auto port = DatabaseScript("kb_free_port");
  if (!port) throw std::runtime_error("no free port");
  // Keeps the first line only: "54321\n" gives "54321".
  port_ = port->substr(0, port->find('\n'));
  if (!Start()) throw std::runtime_error("the database server did not start");
  const char* name = PortVariable();
  // Copied before the variable is overwritten, because setenv may invalidate the pointer that
  // getenv returned.
  if (const char* old = std::getenv(name)) saved_port_ = old;
  ::setenv(name, port_.c_str(), 1);
}

OwnDatabaseServer::~OwnDatabaseServer() {
  if (saved_port_) ::setenv(PortVariable(), saved_port_->c_str(), 1);
  Stop();
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool OwnDatabaseServer::Start() {
  // Uses the same folder and port on every start, so clients find the server at its old address
  // after a Stop(). The extra options reach only the MySQL script.
  std::string call = backend_ == Backend::Postgres ? "kb_pg_start " + dir_ + " " + port_
                                                   : "kb_mysql_start " + dir_ + " " + port_ + " " + options_;
  return DatabaseScript(call).has_value();
}

bool OwnDatabaseServer::Stop() {
  return DatabaseScript(std::string(backend_ == Backend::Postgres ? "kb_pg_stop " : "kb_mysql_stop ") + dir_)
      .has_value();
}

int DatabaseServerPort(Backend b) {
  return std::atoi(Env(b == Backend::Postgres ? "KB_TEST_PG_PORT" : "KB_TEST_MYSQL_PORT").c_str());
}

PreparedStatements PreparedOn(kb::db::Executor& db) {
  PreparedStatements out;
  if (!db.IsMySql()) {
    // Covers the current session only. Each $n is shortened to ? before measuring, so "WHERE a =
    // $10" counts as 11 characters, not 13, against the limit.
    auto set = db.Query(
        "SELECT count(*), count(*) FILTER (WHERE length(regexp_replace(statement, '\\$[0-9]+', '?', 'g')) > ?) "
        "FROM pg_prepared_statements",
        {static_cast<int64_t>(kb::db::kMaxPreparedLength)});
    out.count = set.row(0).Int(0);
    out.too_long = set.row(0).Int(1);
    return out;
  }
  auto counts = db.Query("SHOW SESSION STATUS WHERE Variable_name IN ('Com_stmt_prepare', 'Com_stmt_close')");
  for (size_t i = 0; i < counts.rows(); ++i) {
    // Statements still open are prepares less closes: 5 prepared and 2 closed give 3. The sign
    // goes by the row's name, so row order does not matter.
    out.count += (counts.row(i).Text(0) == "Com_stmt_prepare" ? 1 : -1) * counts.row(i).Int(1);
  }
  return out;
}

// Tests compare whole response bodies with these two texts, so key order and spacing count.
const std::string kDatabaseUnavailable =
    R"({"meta":{"code":503,"status":"Error","message":"database unavailable","is_paginated":false},)"
    R"("pagination":null,"data":null})";
const std::string kWriteOutcomeUnknown =
    R"({"meta":{"code":503,"status":"Error","message":"database unavailable: outcome of the write unknown",)"
    R"("is_paginated":false},"pagination":null,"data":null})";

const char* OwnDatabaseServer::PortVariable() const {
  return backend_ == Backend::Postgres ? "KB_TEST_PG_PORT" : "KB_TEST_MYSQL_PORT";
}

}  // namespace kbtest
