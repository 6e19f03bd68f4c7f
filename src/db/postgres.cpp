// PostgreSQL connections over libpq: statements are prepared once per connection (named after their
// position in the cache) and run with text parameters whose types the server infers.
#include <libpq-fe.h>

#include <string>
#include <unordered_map>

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
      out += "$" + std::to_string(++n);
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

class PgConnection : public Connection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override { PQfinish(conn_); }

  bool Broken() const override { return broken_ || PQstatus(conn_) != CONNECTION_OK; }

  void Run(std::string_view sql, std::span<const Param> params, bool want_insert_id, ResultSet& out) override {
    const std::string& name = Prepare(std::string(sql), params.size());

    std::vector<std::string> storage(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      switch (p.kind) {
        case Param::Kind::Null: continue;
        case Param::Kind::Int: storage[i] = std::to_string(p.i); break;
        case Param::Kind::Double: storage[i] = DoubleText(p.d); break;
        case Param::Kind::Bool: storage[i] = BoolLiteral(Dialect::Postgres, p.b); break;
        case Param::Kind::Time:
          CheckStorable(p.t);
          storage[i] = utils::FormatRfc3339(p.t);
          break;
        case Param::Kind::Text: storage[i] = p.s; break;
      }
      values[i] = storage[i].c_str();
    }
    PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr,
                                   nullptr, 0);
    Collect(res, want_insert_id, out);
  }

 private:
  const std::string& Prepare(const std::string& sql, size_t nparams) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return it->second;
    std::string name = "s" + std::to_string(prepared_.size());
    PGresult* res = PQprepare(conn_, name.c_str(), NumberPlaceholders(sql).c_str(), static_cast<int>(nparams), nullptr);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) Fail(res);
    PQclear(res);
    return prepared_.emplace(sql, std::move(name)).first->second;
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
  std::unordered_map<std::string, std::string> prepared_;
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
