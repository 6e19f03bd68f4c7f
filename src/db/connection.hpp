#pragma once
// The connections behind the pool, seen only by the database module's own sources (database.cpp
// and the two dialects): handlers reach the database through db/database.hpp alone.
#include <chrono>
#include <memory>

#include "db/database.hpp"

namespace kb::db {

// Every statement is cancelled by the server after this long.
inline constexpr int kStatementTimeoutSeconds = 30;

// One open connection of one dialect.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement with '?' placeholders; throws Error. With want_insert_id the statement is
  // an INSERT in the form InsertReturningId (db/dialect.hpp) gives, and out.insert_id gets the new id.
  virtual void Run(std::string_view sql, std::span<const Param> params, bool want_insert_id, ResultSet& out) = 0;
  virtual bool Broken() const = 0;
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
};

// Connection factories of the two dialects.
std::unique_ptr<Connection> OpenPostgres(const ConnectConfig& config);
std::unique_ptr<Connection> OpenMySql(const ConnectConfig& config);

}  // namespace kb::db
