#pragma once
// The handler's first read, sent with the session check in one round trip where the database
// allows (a PostgreSQL pipeline; on MySQL the check runs alone).
//
// A route whose handler starts with a plain read declares it as a FirstRead: the statement the
// handler will send for this request within a given scope. The session check builds it with the
// caller it predicts for the session (the one it loaded for that session last time), sends both,
// and keeps the read's rows only when the check's own rows show the session live and the caller
// equal to the prediction. The handler then reads through WithKeptRead, which hands over those
// rows for that exact statement (same text, same values) once and runs anything else as usual;
// when nothing was kept, or the handler's statement differs, the handler's read simply runs.
#include <optional>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "http/context.hpp"

namespace kb::auth {

// The handler's first statement for this request within `scope`, or nothing when the request
// would not reach it (an unreadable id, say) or it is no speculative read.
using FirstRead = std::optional<db::SpeculativeRead> (*)(http::Context& c, const Scope& scope);

// The read's rows that the session check kept for the request's handler, from the session check
// until the handler has returned (the scope of one request on one thread).
class KeptReadScope {
 public:
  explicit KeptReadScope(const http::Context& c);
  ~KeptReadScope();
  KeptReadScope(const KeptReadScope&) = delete;
  KeptReadScope& operator=(const KeptReadScope&) = delete;

  void Keep(db::SpeculativeRead read, db::ResultSet rows);
  bool Holds() const { return read_.has_value(); }
  // The rows when `sql` with `params` is the kept statement; they are handed over once.
  std::optional<db::ResultSet> Take(const http::Context& c, std::string_view sql, std::span<const db::Param> params);

 private:
  const http::Context& context_;
  KeptReadScope* outer_;
  std::optional<db::SpeculativeRead> read_;
  db::ResultSet rows_;
};

// The main handle as the handler sees it: a query that is the kept read takes its rows; every other
// statement runs on the main handle.
class WithKeptRead : public db::Executor {
 public:
  WithKeptRead(http::Context& c, db::Database& main) : c_(c), main_(main) {}
  db::Dialect dialect() const override { return main_.dialect(); }
  db::ResultSet Query(std::string_view sql, std::span<const db::Param> params) override;
  int64_t Insert(std::string_view sql, std::span<const db::Param> params) override { return main_.Insert(sql, params); }
  void QueryEach(std::string_view sql, std::span<const db::Param> params, db::EachRow each) override {
    main_.QueryEach(sql, params, each);
  }
  using Executor::Exec;
  using Executor::Insert;
  using Executor::Query;
  using Executor::QueryEach;

 private:
  http::Context& c_;
  db::Database& main_;
};

}  // namespace kb::auth
