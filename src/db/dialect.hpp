#pragma once
// What differs between PostgreSQL and MySQL, in one place: identifier quotes, the statements and
// clauses that are spelled differently, how a new row's id comes back, and what the databases'
// error codes (SQLSTATE, MySQL error numbers) mean. Code outside src/db/ asks this module instead
// of testing the dialect itself.
//
// Times: PostgreSQL sessions run in the Asia/Jakarta zone (timestamptz), MySQL sessions in UTC
// (DATETIME(6) holding UTC). A bound date-time is an instant on both; a date written as text (a
// day's bounds, a bucket by day or month) means a local day on PostgreSQL and a UTC day on MySQL,
// so functions that turn days into statement text belong here.
#include <cstdint>
#include <string>
#include <string_view>

namespace kb::db {

enum class Dialect { Postgres, MySql };

// What a refused statement means to its caller.
enum class ErrorKind { Other, Connection, Duplicate, ForeignKey, Timeout };

// A table or column name in the dialect's identifier quotes (some names, such as groups, are
// reserved words on MySQL). Names are constants of the code, never request text.
std::string QuoteName(Dialect d, std::string_view name);

// The statement that opens a transaction.
std::string_view BeginStatement(Dialect d);

// An INSERT whose run gives the new row's id: PostgreSQL returns it (RETURNING id); on MySQL the
// client reads LAST_INSERT_ID() of the same connection straight after the INSERT, so the text stays.
std::string InsertReturningId(Dialect d, std::string_view insert);

// An INSERT ... VALUES statement that does nothing when the row's unique key is already taken
// (ON CONFLICT DO NOTHING / INSERT IGNORE). `insert` starts with "INSERT INTO ".
std::string InsertIfAbsent(Dialect d, std::string_view insert);

// A bound value where the statement alone does not tell PostgreSQL its type (a CASE branch, a
// select list): the placeholder cast to the type there, the bare placeholder on MySQL, whose client
// writes the value into the text.
enum class ParamType { Int, Double };
std::string TypedParam(Dialect d, ParamType type);

// The schema that unqualified table names resolve in, for information_schema look-ups.
std::string_view CurrentSchema(Dialect d);

// A boolean written into statement text (MySQL's client-side binding, the statement log).
std::string_view BoolLiteral(Dialect d, bool value);

// The shop's days: Asia/Jakarta, the PostgreSQL sessions' zone, is seven hours ahead of UTC all year
// round, so a shop day runs for 24 hours from its midnight there.
inline constexpr int32_t kShopOffsetSeconds = 7 * 60 * 60;
// The shop's calendar day of a date-time column, as a DATE expression of statement text (the
// session's own day on PostgreSQL; on MySQL the stored UTC value moved into the shop's zone).
// `column` is constant text of the caller's.
std::string ShopDayOf(Dialect d, std::string_view column);

// The meaning of a PostgreSQL SQLSTATE and of a MySQL / MariaDB error number (server or client).
ErrorKind KindOfSqlState(std::string_view sqlstate);
ErrorKind KindOfMySqlError(unsigned number);

// The text a db::Error carries for a refused statement: "ERROR: <message> (SQLSTATE 23505)" on
// PostgreSQL, "Error 1062: <message>" on MySQL. Without a SQLSTATE (a lost connection) the
// PostgreSQL text is the message alone.
std::string PostgresErrorText(std::string_view severity, std::string_view message, std::string_view sqlstate);
std::string MySqlErrorText(unsigned number, std::string_view message);

}  // namespace kb::db
