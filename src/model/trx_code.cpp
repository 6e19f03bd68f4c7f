#include "model/trx_code.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/dialect.hpp"
#include "model/server.hpp"
#include "utils/time.hpp"
#include "utils/unique_code.hpp"

namespace kb::model {

namespace {

constexpr CodeKind kKinds[] = {CodeKind::Jual, CodeKind::Beli, CodeKind::Jasa, CodeKind::Hutang, CodeKind::Piutang};

struct Holder {
  const char* table;
  const char* column;
  // The column has a unique b-tree index (varchar_pattern_ops). The check then asks for the code
  // with the pattern operators, which only that index serves: a plain "=" could also be served by
  // a trigram index on the bare column, and the planner has taken one before, reading its whole
  // pending list for every creation.
  bool unique;
};

struct CodeSource {
  const char* prefix;
  const char* statement;  // the name of the statements that take a code (db::Named)
  // The kind's sequence: a PostgreSQL sequence, or on MySQL a table whose AUTO_INCREMENT id gives
  // the counters (one row per code taken).
  const char* sequence;
  const char* table;   // the kind's own documents
  const char* column;  // their code
  // The columns that hold codes a new document of the kind must not take: its own headers, the
  // lines filed under a header's code (which may be stored ahead of it), and both debt tables (a
  // sale's receivable and a purchase's payable carry its code; a debt's code can be edited).
  std::vector<Holder> holders;
};

const CodeSource& SourceOf(CodeKind kind) {
  static const CodeSource kSources[] = {
      {"JLI", "trx_jual.code", "trx_code_jli_seq", "trx_jual", "trx_code",
       {{"trx_jual", "trx_code", true}, {"trx_jual_detail", "trx_jual_code", false},
        {"trx_piutang", "trx_code", true}, {"trx_hutang", "trx_code", true}}},
      {"BLI", "trx_beli.code", "trx_code_bli_seq", "trx_beli", "trx_code",
       {{"trx_beli", "trx_code", true}, {"trx_beli_detail", "trx_beli_code", false},
        {"trx_hutang", "trx_code", true}, {"trx_piutang", "trx_code", true}}},
      {"JSA", "trx_jasa.code", "trx_code_jsa_seq", "trx_jasa", "jasa_trx_code",
       {{"trx_jasa", "jasa_trx_code", true}, {"trx_jasa_detail", "jasa_trx_code", false},
        {"trx_hutang", "trx_code", true}, {"trx_piutang", "trx_code", true}}},
      {"HUT", "trx_hutang.code", "trx_code_hut_seq", "trx_hutang", "trx_code",
       {{"trx_hutang", "trx_code", true}, {"trx_piutang", "trx_code", true}}},
      {"PIU", "trx_piutang.code", "trx_code_piu_seq", "trx_piutang", "trx_code",
       {{"trx_piutang", "trx_code", true}, {"trx_hutang", "trx_code", true}}},
  };
  return kSources[static_cast<int>(kind)];
}

bool IsMySql(db::Dialect d) { return d == db::Dialect::MySql; }

// Candidate codes asked about in one statement when stepping past held codes.
constexpr int kCandidates = 8;

// The counter after `last`; a sequence at the int64 limit stays there (the unique code index then
// refuses the creation rather than the counter running backwards).
int64_t After(int64_t last) { return last == INT64_MAX ? last : last + 1; }

// "SELECT c.v, <held> AS held FROM (SELECT n.v, <code of n.v> AS code FROM (<counters>) n) c ORDER BY c.v":
// for each counter that `counters` gives (a column v), whether a holder of the kind holds its code.
// The one '?' before `counters` is the date part of the code. The code is built in SQL (the counter
// as "%08d", more digits when it has them), so the counter may come from the sequence in the same
// statement; every holder is asked through a b-tree index.
std::string HeldSql(db::Dialect d, CodeKind kind, std::string_view counters) {
  const CodeSource& source = SourceOf(kind);
  std::string held;
  for (const Holder& h : source.holders) {
    held += held.empty() ? "" : " OR ";
    held += std::string("EXISTS (SELECT 1 FROM ") + h.table + " WHERE ";
    if (h.unique && !IsMySql(d)) {
      held += std::string(h.column) + " ~>=~ c.code AND " + h.column + " ~<=~ c.code)";
    } else {
      held += std::string(h.column) + " = c.code)";
    }
  }
  const std::string prefix = std::string("'") + source.prefix + "-'";
  const std::string code =
      IsMySql(d) ? "CONCAT(" + prefix + ", ?, '-', LPAD(n.v, GREATEST(8, CHAR_LENGTH(n.v)), '0'))"
                 : prefix + " || CAST(? AS text) || '-' || "
                            "lpad(CAST(n.v AS text), greatest(8, length(CAST(n.v AS text))), '0')";
  return "SELECT c.v, " + held + " AS held FROM (SELECT n.v, " + code + " AS code FROM (" + std::string(counters) +
         ") n) c ORDER BY c.v";
}

// The statements of one kind and dialect, built once.
struct Statements {
  std::string take;       // PostgreSQL: the next counter and whether its code is held ('?': date)
  std::string take_many;  // PostgreSQL: kCandidates next counters, each with whether it is held
  std::string add;        // MySQL: takes the next counter (the new row's id)
  std::string given;      // MySQL: whether the code of a counter is held ('?': date, counter)
  std::string candidates;  // whether each of kCandidates counters' codes is held ('?': date, counters)
  std::string next;        // the counter the sequence gives next, unreserved, and whether it is held
  std::string issued;      // the last counter the sequence has given, 0 before the first
};

const Statements& StatementsOf(db::Dialect d, CodeKind kind) {
  static const auto kAll = [] {
    std::vector<Statements> out;
    for (db::Dialect dialect : {db::Dialect::Postgres, db::Dialect::MySql}) {
      const bool mysql = IsMySql(dialect);
      const char* cast = mysql ? "CAST(? AS SIGNED)" : "CAST(? AS bigint)";
      std::string bound;
      for (int i = 0; i < kCandidates; ++i) {
        bound += std::string(i == 0 ? "SELECT " : " UNION ALL SELECT ") + cast + " AS v";
      }
      for (CodeKind k : kKinds) {
        const std::string seq = SourceOf(k).sequence;
        Statements s;
        if (mysql) {
          s.add = "INSERT INTO " + seq + " () VALUES ()";
          s.given = HeldSql(dialect, k, std::string("SELECT ") + cast + " AS v");
          // The table's AUTO_INCREMENT also counts the ids of creations still open or rolled back.
          // MySQL may answer it from a cache that lags behind (information_schema_stats_expiry),
          // never ahead; the newest stored id bounds it from below.
          const std::string next = "GREATEST(COALESCE(MAX(id), 0) + 1, COALESCE((SELECT AUTO_INCREMENT FROM "
                                   "information_schema.tables WHERE table_schema = DATABASE() AND table_name = '" +
                                   seq + "'), 0))";
          s.next = HeldSql(dialect, k, "SELECT " + next + " AS v FROM " + seq);
          s.issued = "SELECT " + next + " - 1 FROM " + seq;
        } else {
          s.take = HeldSql(dialect, k, "SELECT nextval('" + seq + "') AS v");
          s.take_many = HeldSql(dialect, k,
                                "SELECT nextval('" + seq + "') AS v FROM generate_series(1, " +
                                    std::to_string(kCandidates) + ")");
          s.next = HeldSql(dialect, k,
                           "SELECT CASE WHEN is_called AND last_value < 9223372036854775807 THEN last_value + 1 "
                           "ELSE last_value END AS v FROM " + seq);
          s.issued = "SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM " + seq;
        }
        s.candidates = HeldSql(dialect, k, bound);
        out.push_back(std::move(s));
      }
    }
    return out;
  }();
  return kAll[(IsMySql(d) ? std::size(kKinds) : 0) + static_cast<size_t>(kind)];
}

// The first counter of a held-check answer (in counter order) whose code nothing holds.
std::optional<int64_t> FirstFree(const db::ResultSet& rows) {
  for (size_t i = 0; i < rows.rows(); ++i) {
    if (!rows.row(i).Bool(1)) return rows.row(i).Int(0);
  }
  return std::nullopt;
}

// The first counter from `from` on whose code (dated `date`) no header, line or debt holds, so that
// a new document never takes over rows filed under its code ahead of it, nor collides with a debt
// whose code was set by hand. Reserves nothing. Throws db::Error.
int64_t FirstFreeCounter(db::Executor& ex, CodeKind kind, int64_t from, const std::string& date) {
  const std::string& sql = StatementsOf(ex.dialect(), kind).candidates;
  for (int64_t first = from;;) {
    std::vector<db::Param> params{date};
    for (int64_t i = 0, n = first; i < kCandidates; ++i, n = After(n)) params.emplace_back(n);
    if (auto free = FirstFree(ex.Query(sql, params))) return *free;
    // Every candidate is held: at the int64 limit the last one is given (its insert then fails).
    if (first > INT64_MAX - kCandidates) return INT64_MAX;
    first += kCandidates;
  }
}

// A counter of the sequence, taken on the caller's transaction, whose code nothing holds, when
// `when` holds; nothing otherwise. Counters taken for held codes are passed over for good. Throws
// db::Error.
std::optional<int64_t> TakeFreeCounter(db::Executor& tx, CodeKind kind, const std::string& date,
                                       const db::Condition& when) {
  const Statements& s = StatementsOf(tx.dialect(), kind);
  if (tx.IsMySql()) {
    if (!when.empty() && tx.Query(when.Check(), when.params).row(0).Int(0) != 1) {
      return std::nullopt;
    }
    // The insert's auto-increment value is not held until commit (InnoDB hands it out under a short
    // mutex in its default lock modes), and the new row locks nothing another creation touches.
    for (;;) {
      const int64_t n = tx.Insert(s.add, std::span<const db::Param>());
      if (FirstFree(tx.Query(s.given, {date, n}))) return n;
    }
  }
  db::ResultSet rows;
  if (when.empty()) {
    rows = tx.Query(s.take, {date});
  } else {
    // The counter is taken in the one row that the condition lets through, or in none.
    std::vector<db::Param> params{date};
    params.insert(params.end(), when.params.begin(), when.params.end());
    rows = tx.Query(HeldSql(tx.dialect(), kind, "SELECT nextval('" + std::string(SourceOf(kind).sequence) +
                                                    "') AS v WHERE " + when.sql),
                    params);
    if (rows.empty()) return std::nullopt;
  }
  for (;;) {
    if (auto free = FirstFree(rows)) return *free;
    rows = tx.Query(s.take_many, {date});
  }
}

// The counter of the newest well-formed code of the kind in its table; 0 when there is none.
int64_t NewestStoredCounter(db::Executor& ex, const CodeSource& source) {
  auto rows = ex.Query(std::string("SELECT ") + source.column + " FROM " + source.table + " WHERE " + source.column +
                           " LIKE ? ORDER BY id DESC LIMIT 1",
                       {std::string(source.prefix) + "-%"});
  if (rows.empty() || rows.row(0).IsNull(0)) return 0;
  return utils::CodeCounter(rows.row(0).Text(0), source.prefix).value_or(0);
}

bool TableExists(db::Executor& ex, const char* table) {
  auto rows = ex.Query("SELECT count(*) FROM information_schema.tables WHERE table_schema = " +
                           std::string(db::CurrentSchema(ex.dialect())) + " AND table_name = ?",
                       {table});
  return rows.row(0).Int(0) > 0;
}

}  // namespace

const char* CodePrefix(CodeKind kind) { return SourceOf(kind).prefix; }

void CreateCodeSequences(db::Database& db) {
  for (CodeKind kind : kKinds) {
    const std::string seq = SourceOf(kind).sequence;
    if (db.IsMySql()) {
      db.Exec("CREATE TABLE IF NOT EXISTS " + seq +
              " (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    } else {
      db.Exec("CREATE SEQUENCE IF NOT EXISTS " + seq);
    }
  }
}

// Each sequence is raised to the greatest of the old counter row and the newest stored code of its
// kind, never lowered. Two processes may start (or migrate) together, also beside a running one.
// On MySQL the raise is an insert of an explicit id, which InnoDB only ever moves the counter up
// with, so nothing of that race remains. On PostgreSQL the sequence has no "raise to at least":
// the read of its value and the setval are one statement but not one step, so a process whose
// creations take the counter past the target between the two would see setval move it back to the
// target, and the counters after it come again. A code given twice that way is stepped past by the
// held check once the first is stored, and refused by the unique code index while the first
// creation is still open; it needs another process to take codes beyond the target within that one
// statement, right after its own catch-up.
void CatchUpCodeSequences(db::Database& db) {
  const bool counters = TableExists(db, "trx_code_counter");
  for (CodeKind kind : kKinds) {
    const CodeSource& source = SourceOf(kind);
    int64_t target = 0;
    if (counters) {
      auto row = db.Query("SELECT counter FROM trx_code_counter WHERE prefix = ?", {source.prefix});
      if (!row.empty()) target = row.row(0).Int(0);
    }
    if (TableExists(db, source.table)) target = std::max(target, NewestStoredCounter(db, source));
    if (target <= 0) continue;
    if (db.IsMySql()) {
      // An explicit id above the auto-increment counter moves it past that id; one below leaves it.
      if (db.Query(StatementsOf(db.dialect(), kind).issued).row(0).Int(0) < target) {
        db.Exec(std::string("INSERT IGNORE INTO ") + source.sequence + " (id) VALUES (?)", {target});
      }
    } else {
      db.Query(std::string("SELECT setval('") + source.sequence + "', ?) FROM " + source.sequence +
                   " WHERE CASE WHEN is_called THEN last_value ELSE last_value - 1 END < ?",
               {target, target});
    }
  }
}

Result<std::optional<std::string>> NextCodeTx(db::Executor& tx, CodeKind kind, const db::Condition& when) {
  using R = std::optional<std::string>;
  const CodeSource& source = SourceOf(kind);
  const db::Named name(source.statement);
  try {
    const int64_t now = utils::NowUtc().unix_seconds;
    const std::optional<int64_t> next = TakeFreeCounter(tx, kind, utils::CodeDate(now, kCodeOffsetHours), when);
    if (!next) return Ok(R());
    return Ok(R(utils::MakeCode(source.prefix, *next, kCodeOffsetHours, now)));
  } catch (const db::Error& e) {
    return Fail<R>(kInsertFailed, e);
  }
}

Result<std::string> NextCodeTx(db::Executor& tx, CodeKind kind) {
  auto code = NextCodeTx(tx, kind, db::Condition{});
  if (!code.ok()) return Fail<std::string>(code.error);
  return Ok(std::move(**code.value));
}

CodeAlong::CodeAlong(db::Executor& tx, CodeKind kind, bool along, const db::Condition& when) : kind_(kind) {
  if (along) along_ = NextCodeTx(tx, kind, when);
}

Result<std::string> CodeAlong::Take(db::Executor& tx) {
  if (!along_ || (along_->ok() && !*along_->value)) return NextCodeTx(tx, kind_);
  if (!along_->ok()) return Fail<std::string>(along_->error);
  return Ok(std::move(**along_->value));
}

Result<std::string> PreviewCode(db::Executor& ex, CodeKind kind, int offset_hours) {
  const CodeSource& source = SourceOf(kind);
  try {
    const int64_t now = utils::NowUtc().unix_seconds;
    const std::string date = utils::CodeDate(now, offset_hours);
    auto next = ex.Query(StatementsOf(ex.dialect(), kind).next, {date});
    if (next.empty()) {
      NoteCause("the code sequence has no row");
      return Fail<std::string>(kListFailed);
    }
    std::optional<int64_t> free = FirstFree(next);
    if (!free) free = FirstFreeCounter(ex, kind, After(next.row(0).Int(0)), date);
    return Ok(utils::MakeCode(source.prefix, *free, offset_hours, now));
  } catch (const db::Error& e) {
    return Fail<std::string>(kListFailed, e);
  }
}

Status CodeNotAheadTx(db::Executor& tx, std::string_view code) {
  for (CodeKind kind : kKinds) {
    const CodeSource& source = SourceOf(kind);
    const std::optional<int64_t> counter = utils::GeneratedCodeCounter(code, source.prefix);
    if (!counter) continue;
    try {
      const int64_t issued = tx.Query(StatementsOf(tx.dialect(), kind).issued).row(0).Int(0);
      if (*counter > issued) {
        NoteCause("the code is ahead of its sequence");
        return Fail(kUpdateFailed);
      }
    } catch (const db::Error& e) {
      return Fail(kUpdateFailed, e);
    }
    return OkStatus();
  }
  return OkStatus();
}

}  // namespace kb::model
