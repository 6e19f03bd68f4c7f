#pragma once
// The connections behind the pool, seen only by the database module's own sources (database.cpp
// and the two dialects): handlers reach the database through db/database.hpp alone.
#include <chrono>
#include <memory>
#include <optional>

#include "db/database.hpp"

namespace kb::db {

// Every statement is cancelled by the server after this long.
inline constexpr int kStatementTimeoutSeconds = 30;

// A statement sent in a pipeline (Connection::RunPiped): its text and values, whether it is an
// INSERT that gives its new id, and where its answer goes (nowhere when `out` is null).
struct Piped {
  std::string_view sql;
  std::span<const Param> params;
  bool want_insert_id = false;
  ResultSet* out = nullptr;
  const char* name = nullptr;  // the statement's name in the log (db::Named)
};

// The first statement of a pipeline that failed, and why; the ones after it did not run.
struct PipedFailure {
  size_t index;
  Error error;
};

// One open connection of one dialect.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement with '?' placeholders; throws Error. With want_insert_id the statement is
  // an INSERT in the form InsertReturningId (db/dialect.hpp) gives, and out.insert_id gets the new id.
  virtual void Run(std::string_view sql, std::span<const Param> params, bool want_insert_id, ResultSet& out) = 0;
  // Runs one read and hands its rows to `chunk` as they arrive, at most kReadChunkRows at a time
  // in one set that each call refills; throws Error. When `chunk` returns false or throws, the
  // rest is left unread and the connection is Broken() from then on: it is closed, never used
  // again with rows pending.
  virtual void RunEach(std::string_view sql, std::span<const Param> params,
                       utils::FunctionRef<bool(const ResultSet&)> chunk) = 0;
  // Runs two reads; where the dialect can, both are sent before either answer is awaited. A
  // failure of the first throws Error (the second is not reported). The second's failure, or a
  // dialect that runs only the first, gives false with `second_out` untouched; the second's
  // error, if any, is put in `second_error`. The default runs only the first.
  virtual bool RunPair(std::string_view first_sql, std::span<const Param> first_params, ResultSet& first_out,
                       std::string_view second_sql, std::span<const Param> second_params, ResultSet& second_out,
                       std::optional<Error>& second_error) {
    (void)second_sql, (void)second_params, (void)second_out, (void)second_error;
    Run(first_sql, first_params, false, first_out);
    return false;
  }
  // Runs the statements in order; where the dialect can, all are sent before any answer is read
  // (a PostgreSQL pipeline with one sync: one round trip). Stops at the first failure, which it
  // gives back; a statement whose answer never came (the connection was lost) fails as a
  // connection error. The default runs them one by one.
  virtual std::optional<PipedFailure> RunPiped(std::span<const Piped> statements) {
    for (size_t i = 0; i < statements.size(); ++i) {
      ResultSet scratch;
      try {
        Run(statements[i].sql, statements[i].params, statements[i].want_insert_id,
            statements[i].out != nullptr ? *statements[i].out : scratch);
      } catch (const Error& e) {
        return PipedFailure{i, e};
      }
    }
    return std::nullopt;
  }
  // Runs `before` (as RunPiped does) and then COMMIT, where the dialect can in the same round
  // trip. A failure of one of `before` is given back: nothing after it ran, COMMIT neither, and
  // the transaction is left for a ROLLBACK. COMMIT's own failure throws as Commit() does.
  virtual std::optional<PipedFailure> CommitAfter(std::span<const Piped> before) {
    if (auto failed = RunPiped(before)) return failed;
    Commit();
    return std::nullopt;
  }
  // Sends COMMIT as a statement of its own and reads its answer; throws Error. A failure once any
  // byte of the COMMIT may have left (it was handed to the client library, whose failed send may
  // have put part of it on the wire) that brings no refusal of the database's own (the connection
  // was lost, or the server ended the session instead of answering) carries Error::outcome_unknown;
  // so does one of CommitAfter. A connection already known to be broken sends nothing and fails
  // plainly: the server rolls back.
  virtual void Commit() = 0;
  // Whether the server has ended this idle connection (a shutdown, a restart, a killed session):
  // an idle connection has nothing to read but the server's farewell. Asked, without waiting,
  // before a write on the main handle, which is never sent twice.
  virtual bool ClosedByServer() = 0;
  virtual bool Broken() const = 0;
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
};

// Connection factories of the two dialects.
std::unique_ptr<Connection> OpenPostgres(const ConnectConfig& config);
std::unique_ptr<Connection> OpenMySql(const ConnectConfig& config);

}  // namespace kb::db
