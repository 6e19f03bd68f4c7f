#include "model/trx_code.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "db/dialect.hpp"
#include "model/server.hpp"
#include "utils/unique_code.hpp"

namespace kb::model {

namespace {

struct CodeSource {
  const char* prefix;
  const char* newest_sql;  // the newest code of the prefix in the kind's table: one '?', "<prefix>-%"
};

const CodeSource& SourceOf(CodeKind kind) {
  static const CodeSource kSources[] = {
      {"JLI", "SELECT trx_code FROM trx_jual WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1"},
      {"BLI", "SELECT trx_code FROM trx_beli WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1"},
      {"JSA", "SELECT jasa_trx_code FROM trx_jasa WHERE jasa_trx_code LIKE ? ORDER BY id DESC LIMIT 1"},
      {"HUT", "SELECT trx_code FROM trx_hutang WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1"},
      {"PIU", "SELECT trx_code FROM trx_piutang WHERE trx_code LIKE ? ORDER BY id DESC LIMIT 1"},
  };
  return kSources[static_cast<int>(kind)];
}

constexpr const char* kLockCounter = "SELECT counter FROM trx_code_counter WHERE prefix = ? FOR UPDATE";
constexpr const char* kReadCounter = "SELECT counter FROM trx_code_counter WHERE prefix = ?";
constexpr const char* kAddCounter = "INSERT INTO trx_code_counter (prefix, counter) VALUES (?, 0)";
constexpr const char* kWriteCounter = "UPDATE trx_code_counter SET counter = ? WHERE prefix = ?";

// The counter of the newest well-formed code of the kind in its table; 0 when there is none.
int64_t NewestStoredCounter(db::Executor& ex, const CodeSource& source) {
  auto rows = ex.Query(source.newest_sql, {std::string(source.prefix) + "-%"});
  if (rows.empty() || rows.row(0).IsNull(0)) return 0;
  return utils::CodeCounter(rows.row(0).Text(0), source.prefix).value_or(0);
}

// The counter after `last`; a sequence at the int64 limit stays there (the unique code index then
// refuses the creation rather than the counter running backwards).
int64_t After(int64_t last) { return last == INT64_MAX ? last : last + 1; }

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
    const int64_t next = After(std::max(counter.row(0).Int(0), NewestStoredCounter(tx, source)));
    tx.Exec(kWriteCounter, {next, source.prefix});
    return Ok(utils::MakeCode(source.prefix, next, kCodeOffsetHours));
  } catch (const db::Error& e) {
    return Fail<std::string>(kInsertFailed, e);
  }
}

Result<std::string> PreviewCode(db::Executor& ex, CodeKind kind, int offset_hours) {
  const CodeSource& source = SourceOf(kind);
  try {
    auto counter = ex.Query(kReadCounter, {source.prefix});
    const int64_t stored = counter.empty() ? 0 : counter.row(0).Int(0);
    const int64_t next = After(std::max(stored, NewestStoredCounter(ex, source)));
    return Ok(utils::MakeCode(source.prefix, next, offset_hours));
  } catch (const db::Error& e) {
    return Fail<std::string>(kListFailed, e);
  }
}

}  // namespace kb::model
