#pragma once
// Fresh databases for tests on the PostgreSQL and MariaDB servers that scripts/test starts (their
// addresses come from KB_TEST_* variables), loaded from the schema files.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace kbtest {

enum class Backend { Postgres, MySql };

std::string BackendName(Backend b);
bool BackendAvailable(Backend b);

class TestDatabase {
 public:
  // Creates a database with a unique name; with load_schema the project's schema file is applied.
  TestDatabase(Backend backend, bool load_schema = true);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  Backend backend() const { return backend_; }
  const std::string& name() const { return name_; }
  kb::db::ConnectConfig Config() const;
  // The .env lines that point a server at this database over TCP.
  std::vector<std::string> EnvLines() const;
  // A connection pool of the test's own, for setting up rows and checking side effects.
  kb::db::Database& Db();

 private:
  Backend backend_;
  std::string host_, port_, user_, password_, name_;
  std::unique_ptr<kb::db::Database> db_;
};

// The port of the test database server of a backend (from its KB_TEST_* variable).
int DatabaseServerPort(Backend b);

// The statements that the connection this read runs on keeps prepared on the database server: on
// PostgreSQL its pg_prepared_statements (this read's own included), with how many have a text
// (written with '?' placeholders) longer than kb::db::kMaxPreparedLength; on MySQL the number its
// session prepared and has not closed.
struct PreparedStatements {
  int64_t count = 0;
  int64_t too_long = 0;
};
PreparedStatements PreparedOn(kb::db::Executor& db);

// The whole answers of a request while its database cannot be reached: the plain one, and that of a
// write whose COMMIT was sent and whose answer was lost (it may be stored).
extern const std::string kDatabaseUnavailable;
extern const std::string kWriteOutcomeUnknown;

// Runs a shell command; gives its exit status.
int Shell(const std::string& command);

// Runs a function of scripts/lib/databases.sh with the given arguments; gives its output (with
// its errors), or nothing when it failed (a test failure is noted then).
std::optional<std::string> DatabaseScript(const std::string& call);

// A database server of one backend in a temporary folder on a free loopback port, which the
// test's databases are made on (through the KB_TEST_* address that TestDatabase reads, set for
// the server's lifetime). MariaDB takes the given server options (such as "--sql-mode=") after
// its own.
class OwnDatabaseServer {
 public:
  explicit OwnDatabaseServer(Backend backend, std::string server_options = "");
  ~OwnDatabaseServer();
  OwnDatabaseServer(const OwnDatabaseServer&) = delete;
  OwnDatabaseServer& operator=(const OwnDatabaseServer&) = delete;

  bool Start();
  // An orderly shutdown (PostgreSQL's fast one ends the open sessions); returns when it has gone.
  bool Stop();

 private:
  const char* PortVariable() const;

  Backend backend_;
  std::string options_, dir_, port_;
  std::optional<std::string> saved_port_;
};

}  // namespace kbtest
