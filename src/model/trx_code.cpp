#include "model/trx_code.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "db/dialect.hpp"
#include "model/server.hpp"
#include "utils/time.hpp"
#include "utils/unique_code.hpp"

namespace kb::model {

namespace {

struct CodeSource {
  const char* prefix;
  const char* newest_sql;  // the newest code of the prefix in the kind's table: one '?', "<prefix>-%"
  // The columns that hold codes a new document of the kind must not take: its own headers, the
  // lines filed under a header's code (which may be stored ahead of it), and both debt tables (a
  // sale's receivable and a purchase's payable carry its code; a debt's code can be edited).
  std::vector<std::pair<const char*, const char*>> holders;
};

const CodeSource& SourceOf(CodeKind kind) {
  static const CodeSource kSources[] = {
      {"JLI",
       "SELECT trx_code FROM trx_jual WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1",
       {{"trx_jual", "trx_code"}, {"trx_jual_detail", "trx_jual_code"}, {"trx_piutang", "trx_code"},
        {"trx_hutang", "trx_code"}}},
      {"BLI",
       "SELECT trx_code FROM trx_beli WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1",
       {{"trx_beli", "trx_code"}, {"trx_beli_detail", "trx_beli_code"}, {"trx_hutang", "trx_code"},
        {"trx_piutang", "trx_code"}}},
      {"JSA",
       "SELECT jasa_trx_code FROM trx_jasa WHERE jasa_trx_code LIKE ? ORDER BY id DESC LIMIT 1",
       {{"trx_jasa", "jasa_trx_code"}, {"trx_jasa_detail", "jasa_trx_code"}, {"trx_hutang", "trx_code"},
        {"trx_piutang", "trx_code"}}},
      {"HUT",
       "SELECT trx_code FROM trx_hutang WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1",
       {{"trx_hutang", "trx_code"}, {"trx_piutang", "trx_code"}}},
      {"PIU",
       "SELECT trx_code FROM trx_piutang WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1",
       {{"trx_piutang", "trx_code"}, {"trx_hutang", "trx_code"}}},
  };
  return kSources[static_cast<int>(kind)];
}

constexpr const char* kLockCounter = "SELECT counter FROM trx_code_counter WHERE prefix = ? FOR UPDATE";
constexpr const char* kReadCounter = "SELECT counter FROM trx_code_counter WHERE prefix = ?";
constexpr const char* kAddCounter = "INSERT INTO trx_code_counter (prefix, counter) VALUES (?, 0)";
constexpr const char* kWriteCounter = "UPDATE trx_code_counter SET counter = ? WHERE prefix = ?";

// Candidate codes asked about in one statement when looking for one that nothing holds.
constexpr int kCandidates = 8;

// The counter of the newest well-formed code of the kind in its table; 0 when there is none.
int64_t NewestStoredCounter(db::Executor& ex, const CodeSource& source) {
  auto rows = ex.Query(source.newest_sql, {std::string(source.prefix) + "-%"});
  if (rows.empty() || rows.row(0).IsNull(0)) return 0;
  return utils::CodeCounter(rows.row(0).Text(0), source.prefix).value_or(0);
}

// The counter after `last`; a sequence at the int64 limit stays there (the unique code index then
// refuses the creation rather than the counter running backwards).
int64_t After(int64_t last) { return last == INT64_MAX ? last : last + 1; }

// "SELECT <col> FROM <table> WHERE <col> IN (?, ...) UNION ..." over the kind's holders, asking
// about kCandidates codes; the codes are bound once per holder.
const std::string& HeldSql(CodeKind kind) {
  static const auto kSql = [] {
    std::vector<std::string> out;
    for (CodeKind k : {CodeKind::Jual, CodeKind::Beli, CodeKind::Jasa, CodeKind::Hutang, CodeKind::Piutang}) {
      std::string in;
      for (int i = 0; i < kCandidates; ++i) in += i == 0 ? "?" : ", ?";
      std::string sql;
      for (const auto& [table, column] : SourceOf(k).holders) {
        if (!sql.empty()) sql += " UNION ";
        sql += std::string("SELECT ") + column + " FROM " + table + " WHERE " + column + " IN (" + in + ")";
      }
      out.push_back(std::move(sql));
    }
    return out;
  }();
  return kSql[static_cast<int>(kind)];
}

// The first counter from `from` on whose code (dated at the offset, at `now`) no header, line or
// debt holds, so that a new document never takes over rows filed under its code ahead of it, nor
// collides with a debt whose code was set by hand. Throws db::Error.
int64_t FirstFreeCounter(db::Executor& ex, CodeKind kind, int64_t from, int offset_hours, int64_t now) {
  const CodeSource& source = SourceOf(kind);
  for (int64_t first = from;;) {
    std::vector<std::string> codes;
    for (int64_t n = first; static_cast<int>(codes.size()) < kCandidates; n = After(n)) {
      codes.push_back(utils::MakeCode(source.prefix, n, offset_hours, now));
      if (n == INT64_MAX) break;
    }
    std::vector<db::Param> params;
    for (size_t h = 0; h < source.holders.size(); ++h) {
      for (int i = 0; i < kCandidates; ++i) params.emplace_back(codes[std::min<size_t>(i, codes.size() - 1)]);
    }
    auto held = ex.Query(HeldSql(kind), params);
    std::set<std::string, std::less<>> taken;
    for (size_t i = 0; i < held.rows(); ++i) taken.emplace(held.row(i).Text(0));
    for (size_t i = 0; i < codes.size(); ++i) {
      if (!taken.count(codes[i])) return first + static_cast<int64_t>(i);
    }
    // Every candidate is held: at the int64 limit the last one is given (its insert then fails).
    if (first > INT64_MAX - kCandidates) return INT64_MAX;
    first += kCandidates;
  }
}

}  // namespace

const char* CodePrefix(CodeKind kind) { return SourceOf(kind).prefix; }

Result<std::string> NextCodeTx(db::Executor& tx, CodeKind kind) {
  const CodeSource& source = SourceOf(kind);
  try {
    auto counter = tx.Query(kLockCounter, {source.prefix});
    if (counter.empty()) {
      // A database set up without the counter rows: add the kind's row, then lock it.
      tx.Exec(db::InsertIfAbsent(tx.dialect(), kAddCounter), {source.prefix});
      counter = tx.Query(kLockCounter, {source.prefix});
      if (counter.empty()) {
        NoteCause("the code counter row is missing");
        return Fail<std::string>(kInsertFailed);
      }
    }
    const int64_t now = utils::NowUtc().unix_seconds;
    const int64_t next = FirstFreeCounter(
        tx, kind, After(std::max(counter.row(0).Int(0), NewestStoredCounter(tx, source))), kCodeOffsetHours, now);
    tx.Exec(kWriteCounter, {next, source.prefix});
    return Ok(utils::MakeCode(source.prefix, next, kCodeOffsetHours, now));
  } catch (const db::Error& e) {
    return Fail<std::string>(kInsertFailed, e);
  }
}

Result<std::string> PreviewCode(db::Executor& ex, CodeKind kind, int offset_hours) {
  const CodeSource& source = SourceOf(kind);
  try {
    auto counter = ex.Query(kReadCounter, {source.prefix});
    const int64_t stored = counter.empty() ? 0 : counter.row(0).Int(0);
    const int64_t now = utils::NowUtc().unix_seconds;
    const int64_t next =
        FirstFreeCounter(ex, kind, After(std::max(stored, NewestStoredCounter(ex, source))), offset_hours, now);
    return Ok(utils::MakeCode(source.prefix, next, offset_hours, now));
  } catch (const db::Error& e) {
    return Fail<std::string>(kListFailed, e);
  }
}

Status CodeNotAheadTx(db::Executor& tx, std::string_view code) {
  for (CodeKind kind : {CodeKind::Jual, CodeKind::Beli, CodeKind::Jasa, CodeKind::Hutang, CodeKind::Piutang}) {
    const CodeSource& source = SourceOf(kind);
    const std::optional<int64_t> counter = utils::GeneratedCodeCounter(code, source.prefix);
    if (!counter) continue;
    try {
      auto stored = tx.Query(kReadCounter, {source.prefix});
      const int64_t issued = std::max(stored.empty() ? 0 : stored.row(0).Int(0), NewestStoredCounter(tx, source));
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
