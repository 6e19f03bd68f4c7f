#pragma once
// Document codes "<prefix>-<ddmmyyyy>-<counter>" (utils/unique_code.hpp), one sequence per document
// kind for the whole installation: JLI sales, BLI purchases, JSA service orders, HUT payables and
// PIU receivables.
//
// A creation takes its code inside its own transaction: it locks the kind's row of
// trx_code_counter (SELECT ... FOR UPDATE), takes the greater of the stored counter and the counter
// of the newest well-formed code of that prefix in the kind's table, adds one and writes the counter
// back. So two creations never derive the same code, and a deleted newest document never gives
// its code again. Codes of another prefix or of another shape (a payable carrying its purchase's BLI
// code, a debt edited to a strange code) never steer a sequence.
//
// The sequence steps past every code that a header of the kind, a line filed under a code, or a
// payable or receivable already holds: a new document never takes over lines stored ahead of it
// under its code, and no company's stored rows can make another company's creation collide. A
// debt's code may not be set to a code of the generator's own form that it has not issued yet
// (CodeNotAheadTx), so no company can claim the code another company's next document gets.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "utils/result.hpp"

namespace kb::model {

enum class CodeKind { Jual, Beli, Jasa, Hutang, Piutang };

// The hour offset of the date part of the codes that creations store.
inline constexpr int kCodeOffsetHours = 7;

// The prefix of the kind ("JLI", "BLI", "JSA", "HUT", "PIU").
const char* CodePrefix(CodeKind kind);

// The next code of the kind, reserved on the caller's transaction (the counter row stays locked
// until it ends), dated at UTC+7. kInsertFailed when a read or the counter write fails: the
// creation then fails too, never with a fresh first code.
Result<std::string> NextCodeTx(db::Executor& tx, CodeKind kind);

// The code the next creation would take if none came in between, dated at `offset_hours` from UTC.
// Reserves nothing and writes nothing. kListFailed when a read fails.
Result<std::string> PreviewCode(db::Executor& ex, CodeKind kind, int offset_hours);

// A code a debt may be given by an update: kUpdateFailed when it is of the generator's own form for
// one of the kinds with a counter beyond what that kind's sequence has issued.
Status CodeNotAheadTx(db::Executor& tx, std::string_view code);

}  // namespace kb::model
