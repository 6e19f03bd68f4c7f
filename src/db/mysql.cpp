// MySQL / MariaDB connections over the MariaDB client library. Statements are not prepared on the
// server: each value is written into the text where its placeholder stands (Bind), a text quoted
// and escaped by the client library, never by callers. CLIENT_FOUND_ROWS makes "rows changed" mean
// "rows matched" as on PostgreSQL.
#include <mysql.h>
#include <poll.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "db/connection.hpp"
#include "db/placeholders.hpp"

namespace kb::db {

namespace {

std::string DateTimeText(const utils::Time& t) {
  // DATETIME columns hold UTC.
  utils::Time utc = utils::TimeFromUnix(t.unix_seconds, t.nanos, 0);
  std::string text = utils::FormatRfc3339(utc);  // 2026-12-16T08:04:05.123Z
  if (!text.empty() && text.back() == 'Z') text.pop_back();
  if (text.size() > 10) text[10] = ' ';
  return text;
}

class MySqlConnection : public Connection {
 public:
  explicit MySqlConnection(MYSQL* conn) : conn_(conn) {}
  ~MySqlConnection() override { mysql_close(conn_); }

  bool Broken() const override { return broken_; }

  void Run(std::string_view sql, std::span<const Param> params, bool want_insert_id, ResultSet& out) override {
    std::string text = Bind(sql, params);
    if (mysql_real_query(conn_, text.data(), text.size()) != 0) Fail();
    MYSQL_RES* res = mysql_store_result(conn_);
    if (res == nullptr) {
      if (mysql_field_count(conn_) != 0) Fail();
      out.Reset(0);
      out.affected = static_cast<int64_t>(mysql_affected_rows(conn_));
      if (want_insert_id) out.insert_id = static_cast<int64_t>(mysql_insert_id(conn_));
      return;
    }
    unsigned ncols = mysql_num_fields(res);
    out.Reset(ncols);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      unsigned long* lengths = mysql_fetch_lengths(res);
      for (unsigned c = 0; c < ncols; ++c) out.AddCell(row[c], row[c] ? lengths[c] : 0, row[c] == nullptr);
    }
    out.affected = static_cast<int64_t>(mysql_num_rows(res));
    mysql_free_result(res);
  }

  // Rows fetched from the connection as they are read (mysql_use_result), gathered into chunks.
  // When the reader stops, the rest is left unread: the socket is shut so that freeing the result
  // does not read it first, and the connection is marked broken, to be closed.
  void RunEach(std::string_view sql, std::span<const Param> params,
               utils::FunctionRef<bool(const ResultSet&)> chunk) override {
    std::string text = Bind(sql, params);
    if (mysql_real_query(conn_, text.data(), text.size()) != 0) Fail();
    MYSQL_RES* res = mysql_use_result(conn_);
    if (res == nullptr) {
      if (mysql_field_count(conn_) != 0) Fail();
      return;
    }
    const unsigned ncols = mysql_num_fields(res);
    ResultSet set;
    set.Reset(ncols);
    try {
      while (MYSQL_ROW row = mysql_fetch_row(res)) {
        unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned c = 0; c < ncols; ++c) set.AddCell(row[c], row[c] ? lengths[c] : 0, row[c] == nullptr);
        if (set.rows() >= kReadChunkRows) {
          if (!chunk(set)) return Abandon(res);
          set.Reset(ncols);
        }
      }
    } catch (...) {
      Abandon(res);
      throw;
    }
    // The end of the rows, or a failure on the way (the connection lost, the statement cancelled).
    if (unsigned code = mysql_errno(conn_); code != 0) {
      ErrorKind kind = KindOfMySqlError(code);
      Error error(kind, MySqlErrorText(code, mysql_error(conn_)));
      if (kind == ErrorKind::Connection) broken_ = true;
      mysql_free_result(res);
      throw error;
    }
    mysql_free_result(res);
    // Every row has been read: the connection is free whatever the reader does with the last ones.
    if (set.rows() > 0) chunk(set);
  }

  void Commit() override {
    if (broken_) throw Error(ErrorKind::Connection, "connection to the database lost");
    constexpr std::string_view kCommit = "COMMIT";
    if (mysql_real_query(conn_, kCommit.data(), kCommit.size()) == 0) return;
    unsigned code = mysql_errno(conn_);
    ErrorKind kind = KindOfMySqlError(code);
    if (kind == ErrorKind::Connection) broken_ = true;
    throw Error(kind, MySqlErrorText(code, mysql_error(conn_)), kind == ErrorKind::Connection);
  }

  bool ClosedByServer() override {
    if (broken_) return true;
    pollfd p{mysql_get_socket(conn_), POLLIN, 0};
    // The server sends an idle connection nothing but an error packet before it closes it.
    if (::poll(&p, 1, 0) > 0) broken_ = true;
    return broken_;
  }

 private:
  void Abandon(MYSQL_RES* res) {
    mariadb_cancel(conn_);
    mysql_free_result(res);
    broken_ = true;
  }

  [[noreturn]] void Fail() {
    unsigned code = mysql_errno(conn_);
    ErrorKind kind = KindOfMySqlError(code);
    if (kind == ErrorKind::Connection) broken_ = true;
    throw Error(kind, MySqlErrorText(code, mysql_error(conn_)));
  }

  // The value in single quotes, escaped by mysql_real_escape_string for the connection's character
  // set (utf8mb4, set before connecting, so the library reads the value's bytes as the server
  // does): no value ends its quotes, whatever bytes it holds.
  void AppendQuoted(std::string& out, const std::string& value) {
    std::string escaped(value.size() * 2 + 1, '\0');
    unsigned long n = mysql_real_escape_string(conn_, escaped.data(), value.data(), value.size());
    out.push_back('\'');
    out.append(escaped.data(), n);
    out.push_back('\'');
  }

  // The statement with each value written where its placeholder stands: numbers as their digits,
  // texts and times quoted and escaped by the client library (AppendQuoted).
  std::string Bind(std::string_view sql, std::span<const Param> params) {
    std::string out;
    out.reserve(sql.size() + params.size() * 16);
    const size_t placeholders = ExpandPlaceholders(sql, out, [&](size_t n, std::string& text) {
      if (n >= params.size()) throw Error(ErrorKind::Other, "statement has more placeholders than values");
      const Param& p = params[n];
      switch (p.kind) {
        case Param::Kind::Null: text += "NULL"; break;
        case Param::Kind::Int: text += std::to_string(p.i); break;
        case Param::Kind::Double: text += DoubleText(p.d); break;
        case Param::Kind::Bool: text += BoolLiteral(Dialect::MySql, p.b); break;
        case Param::Kind::Time:
          CheckStorable(p.t);
          AppendQuoted(text, DateTimeText(p.t));
          break;
        case Param::Kind::Text: AppendQuoted(text, p.s); break;
      }
    });
    if (placeholders != params.size()) throw Error(ErrorKind::Other, "statement has fewer placeholders than values");
    return out;
  }

  MYSQL* conn_;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<Connection> OpenMySql(const ConnectConfig& config) {
  MYSQL* conn = mysql_init(nullptr);
  if (conn == nullptr) throw Error(ErrorKind::Connection, "out of memory");
  unsigned timeout = 10;
  unsigned io_timeout = kStatementTimeoutSeconds + 5;
  mysql_options(conn, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(conn, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
  mysql_options(conn, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
  mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned port = 0;
  if (config.unix_socket.empty() && !config.port.empty()) {
    auto [end, err] = std::from_chars(config.port.data(), config.port.data() + config.port.size(), port);
    if (err != std::errc() || end != config.port.data() + config.port.size() || port > 65535) {
      mysql_close(conn);
      throw Error(ErrorKind::Connection, "invalid port \"" + config.port + "\"");
    }
  }
  const char* host = config.unix_socket.empty() ? config.host.c_str() : "localhost";
  const char* socket = config.unix_socket.empty() ? nullptr : config.unix_socket.c_str();
  if (mysql_real_connect(conn, host, config.user.c_str(), config.password.c_str(), config.database.c_str(), port,
                         socket, CLIENT_FOUND_ROWS) == nullptr) {
    std::string message = MySqlErrorText(mysql_errno(conn), mysql_error(conn));
    mysql_close(conn);
    throw Error(ErrorKind::Connection, message);
  }
  // Times are stored in UTC. The SQL mode is set here, whatever the server's own is: strict, so
  // that a value its column cannot hold (an over-long text, a number out of range) fails the
  // statement as on PostgreSQL instead of being cut and stored with a warning. The rest is
  // MariaDB's default mode without NO_AUTO_CREATE_USER, which only GRANT reads and MySQL 8 refuses.
  const char* setup =
      "SET time_zone = '+00:00', "
      "sql_mode = 'STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'";
  if (mysql_real_query(conn, setup, std::char_traits<char>::length(setup)) != 0) {
    std::string message = mysql_error(conn);
    mysql_close(conn);
    throw Error(ErrorKind::Connection, message);
  }
  // Statements are bounded like on PostgreSQL.
  std::string limit = "SET SESSION max_statement_time = " + std::to_string(kStatementTimeoutSeconds);
  if (mysql_real_query(conn, limit.data(), limit.size()) != 0) {
    std::string mysql_limit = "SET SESSION max_execution_time = " +
                              std::to_string(kStatementTimeoutSeconds * 1000);
    mysql_real_query(conn, mysql_limit.data(), mysql_limit.size());
  }
  return std::make_unique<MySqlConnection>(conn);
}

}  // namespace kb::db
