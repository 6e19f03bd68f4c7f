/*
 * Builds a connection configuration from separate parameters, opens the database with it and keeps
 * the handle in the server object's DB member. Both initialisers end in the same open step, which
 * turns an exception into a failed result. Transactions start from that stored handle, so one of
 * the initialisers must have succeeded first. Commit and rollback work on the transaction passed
 * in and don't touch the handle.
 */
#include "model/server.hpp"

#include <algorithm>

namespace kb::model {

namespace {
Result<db::Database*> Open(Server& s, db::ConnectConfig config) {
  try {
    // The new database is constructed before reset runs, so a constructor that throws leaves the
    // earlier handle in place. DB keeps ownership; the pointer in the result is borrowed.
    s.DB.reset(new db::Database(std::move(config)));
    return Ok(s.DB.get());
  } catch (const std::exception& e) {
    return Fail<db::Database*>(e.what());
  }
}
}  // namespace

Result<db::Database*> Server::Initialize(const std::string& DbDriver, const std::string& DbUser,
                                         const std::string& DbPassword, const std::string& DbPort,
                                         const std::string& DbHost, const std::string& DbName, bool DbDebugMode) {
  std::string driver = DbDriver;
  // Lowercasing the copy lets "MySQL" match "mysql". The lambda takes unsigned char because
  // tolower is undefined for negative char values.
  std::transform(driver.begin(), driver.end(), driver.begin(), [](unsigned char ch) { return std::tolower(ch); });
  db::ConnectConfig config;
  if (driver == "mysql") {
    config.dialect = db::Dialect::MySql;
  } else if (driver == "postgres") {
    config.dialect = db::Dialect::Postgres;
  } else {
    return Fail<db::Database*>("unsupported database driver");
  }
  config.user = DbUser;
  config.password = DbPassword;
  config.port = DbPort;
  config.host = DbHost;
  config.database = DbName;
  config.debug = DbDebugMode;
  return Open(*this, std::move(config));
}

Result<db::Database*> Server::InitializeUnixSocket(const std::string& Dbdriver, const std::string& DbUser,
                                                   const std::string& DbPassword, const std::string& DbName,
                                                   const std::string& unixSocketPath) {
  db::ConnectConfig config;
  if (Dbdriver == "postgres") {
    config.dialect = db::Dialect::Postgres;
    // An instance name "a:b:c" becomes "/cloudsql/a:b:c"; the MySQL branch uses its path
    // unchanged.
    config.unix_socket = std::string(kCloudSqlSocketDir) + unixSocketPath;
  } else if (Dbdriver == "mysql") {
    config.dialect = db::Dialect::MySql;
    config.unix_socket = unixSocketPath;
  } else {
    return Fail<db::Database*>("unsupported database driver: " + Dbdriver);
  }
  config.user = DbUser;
  config.password = DbPassword;
  config.database = DbName;
  config.debug = false;  // this connection never logs statements
  return Open(*this, std::move(config));
}

db::Database& Server::Main() {
  if (!DB) throw db::NoDatabase();
  return *DB;
}

utils::Owned<db::Tx> Server::BeginTransaction() { return Main().Begin(); }

std::string Server::CommitTransaction(db::Tx& tx) { return tx.Commit(); }

void Server::RollbackTransaction(db::Tx& tx) { tx.Rollback(); }

}  // namespace kb::model
