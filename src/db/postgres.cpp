// PostgreSQL connections over libpq: statements are prepared once per connection and run by name
// with text parameters whose types the server infers. A connection keeps a bounded set prepared
// (kMaxPreparedStatements, least recently used released first); a text longer than
// kMaxPreparedLength is sent whole each time as the unnamed statement, which nothing keeps.
#include <libpq-fe.h>
#include <poll.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.hpp"

namespace kb::db {

namespace {

// '?' placeholders become $1, $2, ... (outside quoted text).
std::string NumberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char ch : sql) {
    if (quote != 0) {
      if (ch == quote) quote = 0;
      out.push_back(ch);
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
      out.push_back(ch);
    } else if (ch == '?') {
      out.push_back('$');
      out.append(std::to_string(++n));
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

ErrorKind KindOf(PGconn* conn, const PGresult* res) {
  if (PQstatus(conn) != CONNECTION_OK) return ErrorKind::Connection;
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  if (state == nullptr) return ErrorKind::Connection;
  return KindOfSqlState(state);
}

// The error of a refused statement (or of a connection lost on the way): its kind from the
// SQLSTATE, its text with the SQLSTATE and the primary message.
Error StatementError(PGconn* conn, const PGresult* res) {
  ErrorKind kind = KindOf(conn, res);
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (state != nullptr && primary != nullptr) {
    const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
    return Error(kind, PostgresErrorText(severity != nullptr ? severity : "", primary, state));
  }
  const char* message = res ? PQresultErrorMessage(res) : "";
  if (message == nullptr || *message == '\0') message = PQerrorMessage(conn);
  return Error(kind, PostgresErrorText("", message, ""));
}

// The text forms of the parameters, as libpq takes them (nullptr for NULL).
class TextParams {
 public:
  explicit TextParams(std::span<const Param> params) : storage_(params.size()), values_(params.size(), nullptr) {
    for (size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      switch (p.kind) {
        case Param::Kind::Null: continue;
        case Param::Kind::Int: storage_[i] = std::to_string(p.i); break;
        case Param::Kind::Double: storage_[i] = DoubleText(p.d); break;
        case Param::Kind::Bool: storage_[i] = BoolLiteral(Dialect::Postgres, p.b); break;
        case Param::Kind::Time:
          CheckStorable(p.t);
          storage_[i] = utils::FormatRfc3339(p.t);
          break;
        case Param::Kind::Text: storage_[i] = p.s; break;
      }
      values_[i] = storage_[i].c_str();
    }
  }
  int count() const { return static_cast<int>(values_.size()); }
  const char* const* data() const { return values_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<const char*> values_;
};

class PgConnection : public Connection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override { PQfinish(conn_); }

  bool Broken() const override { return broken_ || PQstatus(conn_) != CONNECTION_OK; }

  void Run(std::string_view sql, std::span<const Param> params, bool want_insert_id, ResultSet& out) override {
    ++operation_;
    const Statement statement = Ready(sql, params.size());
    TextParams values(params);
    PGresult* res = statement.name.empty()
                        ? PQexecParams(conn_, statement.text.c_str(), values.count(), nullptr, values.data(), nullptr,
                                       nullptr, 0)
                        : PQexecPrepared(conn_, statement.name.c_str(), values.count(), values.data(), nullptr,
                                         nullptr, 0);
    Collect(res, want_insert_id, out);
  }

  // Rows one by one as the server sends them (single-row mode), gathered into chunks. Every
  // answer is read to its end unless the reader stops, which leaves the rest unread: the
  // connection is then marked broken, and closed instead of pooled.
  void RunEach(std::string_view sql, std::span<const Param> params,
               utils::FunctionRef<bool(const ResultSet&)> chunk) override {
    ++operation_;
    const Statement statement = Ready(sql, params.size());
    TextParams values(params);
    if (Send(statement, values) != 1) {
      if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
      throw Error(ErrorKind::Connection, LostText());
    }
    // Should the mode be refused, the rows come in one answer, still handed over in chunks.
    PQsetSingleRowMode(conn_);
    ResultSet set;
    std::optional<Error> failure;
    try {
      while (PGresult* next = PQgetResult(conn_)) {
        ResultPtr res(next);
        ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
          if (failure) continue;
          if (!Gather(next, set, chunk, status == PGRES_TUPLES_OK)) {
            broken_ = true;
            return;
          }
        } else if (status != PGRES_COMMAND_OK && !failure) {
          failure = StatementError(conn_, next);
        }
      }
    } catch (...) {
      broken_ = true;
      throw;
    }
    if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
    if (failure) {
      if (failure->kind() == ErrorKind::Connection) broken_ = true;
      throw *failure;
    }
  }

  // Both reads in one pipeline: sent together with one sync, so that one round trip answers both.
  // Every answer up to the sync is read whatever happened, so that the connection leaves pipeline
  // mode with nothing pending; one that cannot (the server went away) is marked broken.
  bool RunPair(std::string_view first_sql, std::span<const Param> first_params, ResultSet& first_out,
               std::string_view second_sql, std::span<const Param> second_params, ResultSet& second_out,
               std::optional<Error>& second_error) override {
    ++operation_;
    const Statement first = Ready(first_sql, first_params.size());
    std::optional<Statement> second;
    try {
      second = Ready(second_sql, second_params.size());
    } catch (const Error& e) {
      if (e.kind() == ErrorKind::Connection) throw;
      second_error = e;  // refused while preparing: the first runs alone
    }
    if (!second || PQenterPipelineMode(conn_) != 1) {
      Run(first_sql, first_params, false, first_out);
      return false;
    }
    TextParams first_values(first_params);
    TextParams second_values(second_params);
    bool sent = Send(first, first_values) == 1 && Send(*second, second_values) == 1 && PQpipelineSync(conn_) == 1;
    ResultPtr first_res;
    ResultPtr second_res;
    if (sent) {
      first_res = TakeStatementResult();
      second_res = TakeStatementResult();
      ResultPtr sync(PQgetResult(conn_));
      if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) broken_ = true;
    }
    if (!sent || PQexitPipelineMode(conn_) != 1) broken_ = true;
    if (!sent || !first_res) {
      broken_ = true;
      throw Error(ErrorKind::Connection, PostgresErrorText("", PQerrorMessage(conn_), ""));
    }
    Collect(first_res.release(), false, first_out);  // throws the first's failure
    if (!second_res) {
      second_error = Error(ErrorKind::Connection, PostgresErrorText("", PQerrorMessage(conn_), ""));
      return false;
    }
    ExecStatusType status = PQresultStatus(second_res.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      second_error = StatementError(conn_, second_res.get());
      if (second_error->kind() == ErrorKind::Connection) broken_ = true;
      return false;
    }
    Collect(second_res.release(), false, second_out);
    return true;
  }

  std::optional<PipedFailure> RunPiped(std::span<const Piped> statements) override {
    return Pipeline(statements, false);
  }

  std::optional<PipedFailure> CommitAfter(std::span<const Piped> before) override {
    if (before.empty()) {
      Commit();
      return std::nullopt;
    }
    return Pipeline(before, true);
  }

  // A simple query, so that every answer to it is looked at: the first one decides. libpq's own
  // PQexec gives the last, and a server that ends the session right after committing would make
  // a committed transaction read as failed. An aborted transaction's COMMIT answers "ROLLBACK".
  void Commit() override {
    if (Broken()) throw Error(ErrorKind::Connection, LostText());
    // On a connection that was open, a failed send may have come after COMMIT was queued, with
    // part of it already on the wire: the outcome is unknown (see Pipeline).
    if (PQsendQuery(conn_, "COMMIT") != 1) {
      broken_ = true;
      throw Error(ErrorKind::Connection, LostText(), true);
    }
    enum class Answer { None, Committed, RolledBack, Refused } answer = Answer::None;
    std::optional<Error> refusal;
    while (PGresult* next = PQgetResult(conn_)) {
      ResultPtr res(next);
      if (answer == Answer::None) {
        if (PQresultStatus(next) == PGRES_COMMAND_OK) {
          answer = std::string_view(PQcmdStatus(next)) == "ROLLBACK" ? Answer::RolledBack : Answer::Committed;
        } else {
          answer = Answer::Refused;
          refusal = StatementError(conn_, next);
        }
      }
      if (PQstatus(conn_) != CONNECTION_OK) break;
    }
    if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
    switch (answer) {
      case Answer::Committed: return;
      case Answer::RolledBack:
        throw Error(ErrorKind::Other, "COMMIT answered ROLLBACK: the transaction had failed and was rolled back");
      case Answer::Refused:
        if (refusal->kind() != ErrorKind::Connection) throw *refusal;
        broken_ = true;
        throw Error(ErrorKind::Connection, refusal->what(), true);
      case Answer::None: break;
    }
    broken_ = true;
    throw Error(ErrorKind::Connection, LostText(), true);
  }

  bool ClosedByServer() override {
    if (Broken()) return true;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // Something to read on an idle connection: a notice, or the server's farewell and the end.
    if (PQconsumeInput(conn_) != 1 || PQstatus(conn_) != CONNECTION_OK) broken_ = true;
    return broken_;
  }

 private:
  std::string LostText() const {
    std::string text = PostgresErrorText("", PQerrorMessage(conn_), "");
    return text.empty() ? "connection to the database lost" : text;
  }

  struct ClearResult {
    void operator()(PGresult* res) const { PQclear(res); }
  };
  using ResultPtr = std::unique_ptr<PGresult, ClearResult>;

  // A statement as it is sent: by the name it is prepared under, or, without a name, whole (its
  // numbered text) as the unnamed statement.
  struct Statement {
    std::string name;
    std::string text;
  };

  // A statement prepared on this connection, and the operation (a call that sends statements) that
  // used it last.
  struct Prepared {
    std::string sql;
    std::string name;
    uint64_t used = 0;
  };

  // The statement for the text, prepared first when this connection has not prepared it yet (a
  // round trip, once). When kMaxPreparedStatements are kept, the least recently used go with it
  // (DEALLOCATE, in the same round trip), but never one the current operation sends.
  Statement Ready(std::string_view sql, size_t nparams) {
    if (sql.size() > kMaxPreparedLength) return {std::string(), NumberPlaceholders(sql)};
    if (auto it = prepared_.find(sql); it != prepared_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      it->second->used = operation_;
      return {it->second->name, std::string()};
    }
    std::vector<std::list<Prepared>::iterator> leaving;
    // A failed transaction refuses DEALLOCATE as it refuses the preparation: nothing is released,
    // and the preparation's refusal is the one given.
    if (PQtransactionStatus(conn_) != PQTRANS_INERROR) {
      for (auto at = lru_.end(); at != lru_.begin() && lru_.size() - leaving.size() >= kMaxPreparedStatements;) {
        if ((--at)->used == operation_) break;
        leaving.push_back(at);
      }
    }
    std::string name = "s" + std::to_string(++named_);
    const std::string text = NumberPlaceholders(sql);
    if (leaving.empty() || PQenterPipelineMode(conn_) != 1) {
      PGresult* res = PQprepare(conn_, name.c_str(), text.c_str(), static_cast<int>(nparams), nullptr);
      if (PQresultStatus(res) != PGRES_COMMAND_OK) Fail(res);
      PQclear(res);
    } else {
      PrepareReleasing(name, text, nparams, leaving);
    }
    lru_.push_front(Prepared{std::string(sql), name, operation_});
    prepared_.emplace(lru_.front().sql, lru_.begin());
    return {std::move(name), std::string()};
  }

  // In one pipeline: DEALLOCATE of each statement leaving, then the preparation of `text` under
  // `name`. Forgets each statement released; throws the first failure.
  void PrepareReleasing(const std::string& name, const std::string& text, size_t nparams,
                        const std::vector<std::list<Prepared>::iterator>& leaving) {
    bool sent = true;
    for (size_t i = 0; i < leaving.size() && sent; ++i) {
      const std::string release = "DEALLOCATE " + leaving[i]->name;
      sent = PQsendQueryParams(conn_, release.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    }
    if (sent) sent = PQsendPrepare(conn_, name.c_str(), text.c_str(), static_cast<int>(nparams), nullptr) == 1;
    if (sent) sent = PQpipelineSync(conn_) == 1;
    if (!sent) {
      broken_ = true;
      PQexitPipelineMode(conn_);
      throw Error(ErrorKind::Connection, LostText());
    }
    std::optional<Error> failure;
    for (size_t i = 0; i <= leaving.size(); ++i) {
      ResultPtr res = TakeStatementResult();
      if (!res) {
        broken_ = true;
        failure = Error(ErrorKind::Connection, LostText());
        break;
      }
      if (PQresultStatus(res.get()) == PGRES_COMMAND_OK) {
        if (i < leaving.size()) {
          prepared_.erase(leaving[i]->sql);
          lru_.erase(leaving[i]);
        }
      } else if (PQresultStatus(res.get()) != PGRES_PIPELINE_ABORTED && !failure) {
        failure = StatementError(conn_, res.get());
      }
    }
    if (!broken_) {
      ResultPtr sync(PQgetResult(conn_));
      if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) broken_ = true;
    }
    if (PQexitPipelineMode(conn_) != 1 || PQstatus(conn_) != CONNECTION_OK) broken_ = true;
    if (failure) {
      if (failure->kind() == ErrorKind::Connection) broken_ = true;
      throw *failure;
    }
  }

  // Sends the statement with its values, by name or whole; 1 when it was sent.
  int Send(const Statement& statement, const TextParams& values) {
    if (statement.name.empty()) {
      return PQsendQueryParams(conn_, statement.text.c_str(), values.count(), nullptr, values.data(), nullptr, nullptr,
                               0);
    }
    return PQsendQueryPrepared(conn_, statement.name.c_str(), values.count(), values.data(), nullptr, nullptr, 0);
  }

  // The statements (and COMMIT after them, with `commit`) in one pipeline with one sync: one round
  // trip. Texts new to this connection are prepared first (Ready), each costing a round trip once.
  // Every answer up to the sync is read whatever happened, so that the connection leaves pipeline
  // mode with nothing pending; after a failure the server skips the rest (COMMIT too) up to the sync.
  std::optional<PipedFailure> Pipeline(std::span<const Piped> statements, bool commit) {
    if (Broken()) {
      Error lost(ErrorKind::Connection, LostText());
      if (commit) throw lost;
      return PipedFailure{0, lost};
    }
    ++operation_;
    std::vector<Statement> ready;
    std::vector<TextParams> values;
    ready.reserve(statements.size());
    values.reserve(statements.size());
    for (size_t i = 0; i < statements.size(); ++i) {
      try {
        ready.push_back(Ready(statements[i].sql, statements[i].params.size()));
        values.emplace_back(statements[i].params);
      } catch (const Error& e) {
        if (commit && e.kind() == ErrorKind::Connection) throw;
        return PipedFailure{i, e};
      }
    }
    if (PQenterPipelineMode(conn_) != 1) {
      if (commit) return Connection::CommitAfter(statements);
      return Connection::RunPiped(statements);
    }
    bool sent = true;
    for (size_t i = 0; i < statements.size() && sent; ++i) {
      sent = Send(ready[i], values[i]) == 1;
    }
    // libpq sends what it holds whenever enough waits, so a send that fails may have put any part
    // of what was queued before it on the wire, and the server runs each statement as it arrives:
    // COMMIT commits there, before the sync. Once COMMIT is queued (libpq queues nothing on a
    // connection it knows to be closed), a failed send leaves the commit's outcome unknown.
    bool commit_queued = false;
    if (sent && commit) {
      commit_queued = PQstatus(conn_) == CONNECTION_OK;
      sent = PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    }
    if (sent) sent = PQpipelineSync(conn_) == 1;
    if (!sent) {
      // Before COMMIT was queued nothing is committed: the server rolls back when the connection ends.
      broken_ = true;
      PQexitPipelineMode(conn_);
      Error lost(ErrorKind::Connection, LostText(), commit_queued);
      if (commit) throw lost;
      return PipedFailure{0, lost};
    }
    std::optional<PipedFailure> failed;
    bool lost = false;
    for (size_t i = 0; i < statements.size() && !lost; ++i) {
      ResultPtr res = TakeStatementResult();
      if (!res) {
        lost = true;
        if (!failed) failed = PipedFailure{i, Error(ErrorKind::Connection, LostText())};
        break;
      }
      ExecStatusType status = PQresultStatus(res.get());
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        ResultSet scratch;
        Collect(res.release(), statements[i].want_insert_id, statements[i].out != nullptr ? *statements[i].out : scratch);
      } else if (status != PGRES_PIPELINE_ABORTED && !failed) {
        failed = PipedFailure{i, StatementError(conn_, res.get())};
        if (failed->error.kind() == ErrorKind::Connection) lost = true;
      }
    }
    enum class Answer { None, Committed, RolledBack, Skipped, Refused } answer = Answer::None;
    std::optional<Error> refusal;
    if (commit && !lost) {
      ResultPtr res = TakeStatementResult();
      if (!res) {
        lost = true;
      } else if (PQresultStatus(res.get()) == PGRES_PIPELINE_ABORTED) {
        answer = Answer::Skipped;
      } else if (PQresultStatus(res.get()) == PGRES_COMMAND_OK) {
        answer = std::string_view(PQcmdStatus(res.get())) == "ROLLBACK" ? Answer::RolledBack : Answer::Committed;
      } else {
        answer = Answer::Refused;
        refusal = StatementError(conn_, res.get());
        if (refusal->kind() == ErrorKind::Connection) lost = true;
      }
    }
    if (!lost) {
      ResultPtr sync(PQgetResult(conn_));
      if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) lost = true;
    }
    if (lost || PQexitPipelineMode(conn_) != 1) broken_ = true;
    if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
    if (!commit) return failed;
    // A statement before COMMIT that failed leaves COMMIT skipped: nothing was committed.
    if (failed && failed->error.kind() != ErrorKind::Connection) return failed;
    switch (answer) {
      case Answer::Committed: return std::nullopt;
      case Answer::RolledBack:
        throw Error(ErrorKind::Other, "COMMIT answered ROLLBACK: the transaction had failed and was rolled back");
      case Answer::Refused:
        if (refusal->kind() != ErrorKind::Connection) throw *refusal;
        throw Error(ErrorKind::Connection, refusal->what(), true);
      case Answer::Skipped:
        if (failed) return failed;
        break;
      case Answer::None: break;
    }
    // The connection was lost with COMMIT sent: it may have been committed or not.
    broken_ = true;
    throw Error(ErrorKind::Connection, LostText(), true);
  }

  // The answer to the next statement of a pipeline, with the end marker (nothing) that follows it;
  // nothing when the connection failed before it came.
  ResultPtr TakeStatementResult() {
    ResultPtr res(PQgetResult(conn_));
    if (!res) return res;
    if (PGresult* extra = PQgetResult(conn_)) {
      // A statement of ours gives one answer: anything more means the protocol is out of step.
      PQclear(extra);
      broken_ = true;
    }
    return res;
  }

  // Adds the answer's rows to `set`, handing it to `chunk` whenever it is full and, after the last
  // answer, what is left. false: the reader stopped.
  static bool Gather(const PGresult* res, ResultSet& set, utils::FunctionRef<bool(const ResultSet&)> chunk,
                     bool last) {
    const int nrows = PQntuples(res);
    const int ncols = PQnfields(res);
    if (set.rows() == 0) set.Reset(static_cast<size_t>(ncols));
    for (int r = 0; r < nrows; ++r) {
      for (int c = 0; c < ncols; ++c) {
        set.AddCell(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c)), PQgetisnull(res, r, c) != 0);
      }
      if (set.rows() >= kReadChunkRows) {
        if (!chunk(set)) return false;
        set.Reset(static_cast<size_t>(ncols));
      }
    }
    if (last && set.rows() > 0) {
      if (!chunk(set)) return false;
      set.Reset(static_cast<size_t>(ncols));
    }
    return true;
  }

  [[noreturn]] void Fail(PGresult* res) {
    Error error = StatementError(conn_, res);
    PQclear(res);
    if (error.kind() == ErrorKind::Connection) broken_ = true;
    throw error;
  }

  void Collect(PGresult* res, bool want_insert_id, ResultSet& out) {
    ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(res);
    int nrows = PQntuples(res);
    int ncols = PQnfields(res);
    out.Reset(static_cast<size_t>(ncols));
    for (int r = 0; r < nrows; ++r) {
      for (int c = 0; c < ncols; ++c) {
        bool null = PQgetisnull(res, r, c) != 0;
        out.AddCell(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c)), null);
      }
    }
    const char* tuples = PQcmdTuples(res);
    out.affected = (tuples != nullptr && *tuples != '\0') ? std::stoll(tuples) : nrows;
    if (want_insert_id && nrows > 0 && ncols > 0) out.insert_id = std::stoll(PQgetvalue(res, 0, 0));
    PQclear(res);
  }

  PGconn* conn_;
  bool broken_ = false;
  // The statements prepared on this connection, the most recently used first, and each by its text
  // (the keys are those of the list's entries).
  std::list<Prepared> lru_;
  std::unordered_map<std::string_view, std::list<Prepared>::iterator> prepared_;
  uint64_t operation_ = 0;  // counts the calls that send statements
  uint64_t named_ = 0;      // the last statement name's number
};

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const ConnectConfig& config) {
  // Separate key/value parameters: a password with blanks or quotes needs no escaping.
  std::string options = "-c TimeZone=Asia/Jakarta -c statement_timeout=" +
                        std::to_string(kStatementTimeoutSeconds * 1000);
  std::string host = config.unix_socket.empty() ? config.host : config.unix_socket;
  std::vector<const char*> keys = {"host", "user", "password", "dbname", "sslmode", "options", "connect_timeout",
                                   "application_name"};
  std::vector<const char*> values = {host.c_str(),     config.user.c_str(), config.password.c_str(),
                                     config.database.c_str(), "disable",   options.c_str(),
                                     "10",             "kiravbooks"};
  if (config.unix_socket.empty()) {
    keys.push_back("port");
    values.push_back(config.port.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  if (conn == nullptr) throw Error(ErrorKind::Connection, "out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string message = PostgresErrorText("", PQerrorMessage(conn), "");
    PQfinish(conn);
    throw Error(ErrorKind::Connection, message);
  }
  return std::make_unique<PgConnection>(conn);
}

}  // namespace kb::db
