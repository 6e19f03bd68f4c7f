#include "db_support.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace kbtest {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string{} : std::string(v);
}

std::string UniqueName() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return "kbtest_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
}

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char ch : s) {
    if (ch == '\'') {
      out += "'\\''";
    } else {
      out.push_back(ch);
    }
  }
  return out + "'";
}

}  // namespace

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackendName(Backend b) { return b == Backend::Postgres ? "postgres" : "mysql"; }

bool BackendAvailable(Backend b) {
  return !Env(b == Backend::Postgres ? "KB_TEST_PG_PORT" : "KB_TEST_MYSQL_PORT").empty();
}

TestDatabase::TestDatabase(Backend backend, bool load_schema) : backend_(backend), name_(UniqueName()) {
  const std::string schema_dir = std::string(KB_SOURCE_DIR) + "/db/";
  if (backend == Backend::Postgres) {
    host_ = Env("KB_TEST_PG_HOST");
    port_ = Env("KB_TEST_PG_PORT");
    user_ = Env("KB_TEST_PG_USER");
    password_ = Env("KB_TEST_PG_PASSWORD");
    std::string base = "PGPASSWORD=" + Quoted(password_) + " psql -q -X -v ON_ERROR_STOP=1 -h " + host_ + " -p " +
                       port_ + " -U " + Quoted(user_);
    if (Shell(base + " -d postgres -c 'CREATE DATABASE " + name_ + "' >/dev/null") != 0) {
      throw std::runtime_error("cannot create the test database on PostgreSQL");
    }
    if (load_schema && Shell(base + " -d " + name_ + " -f " + schema_dir + "postgres.sql >/dev/null") != 0) {
      throw std::runtime_error("cannot load db/postgres.sql");
    }
  } else {
    host_ = Env("KB_TEST_MYSQL_HOST");
    port_ = Env("KB_TEST_MYSQL_PORT");
    user_ = Env("KB_TEST_MYSQL_USER");
    password_ = Env("KB_TEST_MYSQL_PASSWORD");
    std::string base = "mariadb -h " + host_ + " -P " + port_ + " -u " + Quoted(user_) + " -p" + Quoted(password_);
    if (Shell(base + " -e 'CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci'") != 0) {
      throw std::runtime_error("cannot create the test database on MariaDB");
    }
    if (load_schema && Shell(base + " " + name_ + " < " + schema_dir + "mysql.sql") != 0) {
      throw std::runtime_error("cannot load db/mysql.sql");
    }
  }
}

TestDatabase::~TestDatabase() {
  db_.reset();
  if (backend_ == Backend::Postgres) {
    Shell("PGPASSWORD=" + Quoted(password_) + " psql -q -X -h " + host_ + " -p " + port_ + " -U " + Quoted(user_) +
          " -d postgres -c 'DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)' >/dev/null 2>&1");
  } else {
    Shell("mariadb -h " + host_ + " -P " + port_ + " -u " + Quoted(user_) + " -p" + Quoted(password_) +
          " -e 'DROP DATABASE IF EXISTS " + name_ + "' >/dev/null 2>&1");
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

std::vector<std::string> TestDatabase::EnvLines() const {
  return {"MAIN_DB_DRIVER=" + BackendName(backend_), "MAIN_DB_USER=" + user_, "MAIN_DB_PASSWORD=" + password_,
          "MAIN_DB_HOST=" + host_,  "MAIN_DB_PORT=" + port_,  "MAIN_DB_NAME=" + name_,
          "MAIN_DB_IS_PORT=true"};
}

kb::db::Database& TestDatabase::Db() {
  if (!db_) db_ = std::make_unique<kb::db::Database>(Config());
  return *db_;
}

std::optional<std::string> DatabaseScript(const std::string& call) {
  const std::string command = "bash -c 'source \"$0/scripts/lib/common.sh\" && source \"$0/scripts/lib/databases.sh\" && " +
                              call + "' " + KB_SOURCE_DIR + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << call << ":\n" << out;
    return std::nullopt;
  }
  return out;
}

OwnDatabaseServer::OwnDatabaseServer(Backend backend, std::string server_options)
    : backend_(backend), options_(std::move(server_options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kb-own-db.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  dir_ = pattern;
  auto port = DatabaseScript("kb_free_port");
  if (!port) throw std::runtime_error("no free port");
  port_ = port->substr(0, port->find('\n'));
  if (!Start()) throw std::runtime_error("the database server did not start");
  const char* name = PortVariable();
  if (const char* old = std::getenv(name)) saved_port_ = old;
  ::setenv(name, port_.c_str(), 1);
}

OwnDatabaseServer::~OwnDatabaseServer() {
  if (saved_port_) ::setenv(PortVariable(), saved_port_->c_str(), 1);
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool OwnDatabaseServer::Start() {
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
