/*
 * Turns a dialect into SQL fragments, and a database's error codes into the one ErrorKind that
 * both connection classes act on. The functions are pure text and value mappings with no shared
 * state, so they can be called in any order. Statement builders run before a connection expands
 * the placeholders; the error functions run after a failure.
 */
#include "db/dialect.hpp"

#include <string>

#include <errmsg.h>
#include <mysqld_error.h>

namespace kb::db {

std::string QuoteName(Dialect d, std::string_view name) {
  const char quote = d == Dialect::MySql ? '`' : '"';
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back(quote);
  out.append(name);
  out.push_back(quote);
  return out;
}

std::string_view BeginStatement(Dialect d) { return d == Dialect::MySql ? "START TRANSACTION" : "BEGIN"; }

// The PostgreSQL connection reads the id from the first column of the first row. RETURNING must
// come last, so apply this after InsertIfAbsent.
std::string InsertReturningId(Dialect d, std::string_view insert) {
  std::string out(insert);
  if (d == Dialect::Postgres) out += " RETURNING id";
  return out;
}

// The '?' stays inside the cast, to be numbered later: CAST(? AS BIGINT) is sent as CAST($1 AS
// BIGINT).
std::string TypedParam(Dialect d, ParamType type) {
  if (d == Dialect::MySql) return "?";
  return type == ParamType::Int ? "CAST(? AS BIGINT)" : "CAST(? AS DOUBLE PRECISION)";
}

std::string_view CurrentSchema(Dialect d) { return d == Dialect::MySql ? "DATABASE()" : "current_schema()"; }

std::string InsertIfAbsent(Dialect d, std::string_view insert) {
  // Cuts the seven characters "INSERT " and keeps the rest: "INSERT INTO t ..." becomes "INSERT
  // IGNORE INTO t ...".
  if (d == Dialect::MySql) return "INSERT IGNORE " + std::string(insert.substr(std::string_view("INSERT ").size()));
  return std::string(insert) + " ON CONFLICT DO NOTHING";
}

std::string_view BoolLiteral(Dialect d, bool value) {
  if (d == Dialect::MySql) return value ? "1" : "0";
  return value ? "true" : "false";
}

std::string ShopDayOf(Dialect d, std::string_view column) {
  if (d == Dialect::Postgres) return "DATE(" + std::string(column) + ")";
  // Shifts by 25200 seconds before taking the date: a stored 18:30 on 1 March becomes 01:30 on 2
  // March, so the day is 2 March.
  return "DATE(DATE_ADD(" + std::string(column) + ", INTERVAL " + std::to_string(kShopOffsetSeconds) + " SECOND))";
}

ErrorKind KindOfSqlState(std::string_view s) {
  if (s == "23505") return ErrorKind::Duplicate;
  if (s == "23503") return ErrorKind::ForeignKey;
  // The statement_timeout set when connecting cancels with this state. It does not match the "57P"
  // prefix below, so the connection stays usable.
  if (s == "57014") return ErrorKind::Timeout;
  // Connection exceptions, a server shutting down or starting up, too many connections.
  if (s.substr(0, 2) == "08" || s.substr(0, 3) == "57P" || s == "53300") return ErrorKind::Connection;
  return ErrorKind::Other;
}

// Client (CR_) and server (ER_) numbers do not overlap, so one switch serves both. A Connection
// result makes the connection mark itself broken.
ErrorKind KindOfMySqlError(unsigned number) {
  switch (number) {
    case ER_DUP_ENTRY:
    case ER_DUP_ENTRY_WITH_KEY_NAME:
      return ErrorKind::Duplicate;
    case ER_ROW_IS_REFERENCED:
    case ER_ROW_IS_REFERENCED_2:
    case ER_NO_REFERENCED_ROW:
    case ER_NO_REFERENCED_ROW_2:
      return ErrorKind::ForeignKey;
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
    case ER_CON_COUNT_ERROR:
      return ErrorKind::Connection;
    case 1969:  // statement time-out (MariaDB)
    case 3024:  // statement time-out (MySQL)
      return ErrorKind::Timeout;
    default:
      return ErrorKind::Other;
  }
}

std::string PostgresErrorText(std::string_view severity, std::string_view message, std::string_view sqlstate) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.remove_suffix(1);
  // A blank message comes out empty here, which LostText relies on to put its own wording in.
  if (sqlstate.empty()) return std::string(message);
  std::string out(severity.empty() ? "ERROR" : severity);
  out += ": ";
  out += message;
  out += " (SQLSTATE ";
  out += sqlstate;
  out += ")";
  return out;
}

std::string MySqlErrorText(unsigned number, std::string_view message) {
  return "Error " + std::to_string(number) + ": " + std::string(message);
}

}  // namespace kb::db
