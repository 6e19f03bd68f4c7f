#pragma once
// Document codes "<prefix>-<ddmmyyyy>-<counter>" (utils/unique_code.hpp), one sequence per document
// kind for the whole installation: JLI sales, BLI purchases, JSA service orders, HUT payables and
// PIU receivables.
//
// Each kind's counters come from a sequence of its own (trx_code_<prefix>_seq): a PostgreSQL
// sequence, or on MySQL a table whose AUTO_INCREMENT id gives them. Taking a counter locks nothing
// another creation waits on, so creations of different companies never queue on each other; it is
// not undone by a rollback, so a rolled-back creation leaves its code unused, and codes never
// repeat and never go back. The sequences are raised to the newest stored code of their prefix
// (and to the counter of trx_code_counter, where codes were counted before) by `migrate` and at
// server start (CatchUpCodeSequences), never per creation. Codes of another prefix or of another
// shape (a payable carrying its purchase's BLI code, a debt edited to a strange code) never steer a
// sequence.
//
// The sequence steps past every code that a header of the kind, a line filed under a code, or a
// payable or receivable already holds: a new document never takes over lines stored ahead of it
// under its code, and no company's stored rows can make another company's creation collide. A
// debt's code may not be set to a code of the generator's own form that it has not issued yet
// (CodeNotAheadTx), so no company can claim the code another company's next document gets.
#include <cstdint>
#include <string>
#include <string_view>

#include <optional>

#include "db/database.hpp"
#include "db/record.hpp"
#include "utils/result.hpp"

namespace kb::model {

enum class CodeKind { Jual, Beli, Jasa, Hutang, Piutang };

// The hour offset of the date part of the codes that creations store.
inline constexpr int kCodeOffsetHours = 7;

// The prefix of the kind ("JLI", "BLI", "JSA", "HUT", "PIU").
const char* CodePrefix(CodeKind kind);

// The next code of the kind, taken from its sequence on the caller's transaction (no second
// connection; nothing another creation waits on), dated at UTC+7: one statement on PostgreSQL (the counter and
// the held check together), two on MySQL, more only when the next code is held. kInsertFailed when
// a statement fails: the creation then fails too, never with a fresh first code.
Result<std::string> NextCodeTx(db::Executor& tx, CodeKind kind);

// The same, taken only when `when` holds (evaluated by the database): nothing, and no counter
// taken, when it does not. On PostgreSQL the condition is part of the one statement, so the code
// can go out in the same round trip as the locks that decide whether a creation goes ahead (a
// counter is never given back: a refused creation must not take one); elsewhere it is asked
// first, in a statement of its own. An empty condition always holds.
Result<std::optional<std::string>> NextCodeTx(db::Executor& tx, CodeKind kind, const db::Condition& when);

// The code of a creation whose refusals come from statements sent ahead (row locks, a check of its
// references: db::Executor::DeferQuery). While their answers have not come (`along`), the code is
// asked for at once, so that it goes out in their round trip, and taken only when `when` (what
// those statements must find for the creation to go ahead) holds. Otherwise (a database without
// pipeline, which has answered them already) nothing is sent until Take, after the refusals.
class CodeAlong {
 public:
  CodeAlong(db::Executor& tx, CodeKind kind, bool along, const db::Condition& when);
  // The code, once the creation has passed its refusals: the one taken along, or one taken now
  // when none was. kInsertFailed.
  Result<std::string> Take(db::Executor& tx);

 private:
  CodeKind kind_;
  std::optional<Result<std::optional<std::string>>> along_;
};

// The code the next creation would take if none came in between, dated at `offset_hours` from UTC:
// the sequence's next counter, stepped past held codes. Reserves nothing and writes nothing.
// kListFailed when a read fails.
Result<std::string> PreviewCode(db::Executor& ex, CodeKind kind, int offset_hours);

// A code a debt may be given by an update: kUpdateFailed when it is of the generator's own form for
// one of the kinds with a counter beyond what that kind's sequence has issued.
Status CodeNotAheadTx(db::Executor& tx, std::string_view code);

// Creates the kinds' sequences that the database lacks (`migrate`). Throws db::Error.
void CreateCodeSequences(db::Database& db);

// Raises each kind's sequence to the counter of the newest well-formed code of its prefix stored in
// the kind's table, and to its trx_code_counter row; never lowers one. Tables that are not there
// count as empty. Run by `migrate` and at server start. Throws db::Error.
void CatchUpCodeSequences(db::Database& db);

}  // namespace kb::model
