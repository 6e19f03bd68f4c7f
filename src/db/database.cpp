#include "db/database.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "db/connection.hpp"
#include "db/placeholders.hpp"

namespace kb::db {

namespace {

bool ParseInt(std::string_view text, int64_t& out) {
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return err == std::errc() && end == text.data() + text.size();
}

// Half-written statements of a broken connection must not be retried inside a transaction, but a
// read on the main handle that failed because its pooled connection had died is run once more. A
// statement whose outcome is unknown is never run again.
bool Retryable(const Error& e) { return e.kind() == ErrorKind::Connection && !e.outcome_unknown(); }

thread_local const char* t_statement_name = nullptr;

// One line of the statement log: the statement with its values, its time, its row count or (when
// `error` is given) its failure, and its name (db::Named) when it has one, last:
//   [db] <statement> | <ms>ms | rows:<n> | <name>
void LogStatementLine(const ConnectConfig& config, std::string_view sql, std::span<const Param> params,
                      std::chrono::steady_clock::duration elapsed, int64_t rows, const char* error,
                      const char* name = Named::Current()) {
  double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  std::string line = "[db] " + StatementForLog(sql, params, config.dialect);
  char tail[96];
  if (error == nullptr) {
    std::snprintf(tail, sizeof tail, " | %.3fms | rows:%lld", ms, static_cast<long long>(rows));
    line += tail;
  } else {
    std::snprintf(tail, sizeof tail, " | %.3fms | error: ", ms);
    line += tail;
    line += error;
  }
  if (name != nullptr) line.append(" | ").append(name);
  line += "\n";
  ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

void LogStatement(const ConnectConfig& config, std::string_view sql, std::span<const Param> params,
                  std::chrono::steady_clock::duration elapsed, const ResultSet* result, const char* error,
                  const char* name = Named::Current()) {
  int64_t rows = 0;
  if (result != nullptr) rows = result->rows() > 0 ? static_cast<int64_t>(result->rows()) : result->affected;
  LogStatementLine(config, sql, params, elapsed, rows, result != nullptr ? nullptr : error, name);
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The text as MySQL's client escapes it into the statement (and so as a syntax error quotes it).
std::string MySqlEscaped(std::string_view value) {
  std::string out;
  for (char ch : value) {
    switch (ch) {
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\x1a': out += "\\Z"; break;
      case '\\': case '\'': case '"': out.push_back('\\'); out.push_back(ch); break;
      default: out.push_back(ch);
    }
  }
  return out;
}

// A refused statement's text may quote a bound value: MySQL's "Duplicate entry '...'" and its
// syntax errors (which quote up to 80 characters of the statement, a value cut off included), a
// value PostgreSQL could not convert. Values marked Secret never leave in it: each is masked
// whole, escaped, and as a cut-off head of at least 8 characters.
std::string WithoutSecrets(std::string text, std::span<const Param> params) {
  constexpr size_t kShortestHead = 8;
  for (const Param& p : params) {
    if (!p.secret || p.kind != Param::Kind::Text || p.s.empty()) continue;
    for (const std::string& form : {p.s, MySqlEscaped(p.s)}) {
      ReplaceAll(text, form, "***");
      for (size_t n = form.size() - 1; n >= kShortestHead && n < form.size(); --n) {
        ReplaceAll(text, std::string_view(form).substr(0, n), "***");
      }
    }
  }
  return text;
}

bool HasSecret(std::span<const Param> params) {
  for (const Param& p : params) {
    if (p.secret) return true;
  }
  return false;
}

// Runs the statement on the connection (an INSERT in the dialect's form that gives the new id),
// logs it when statement logging is on, and keeps secret values out of a failure's text.
void RunLogged(const ConnectConfig& config, Connection& conn, std::string_view sql, std::span<const Param> params,
               bool insert, ResultSet& out) {
  std::string returning;
  if (insert) {
    returning = InsertReturningId(config.dialect, sql);
    sql = returning;
  }
  auto start = config.debug ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  try {
    conn.Run(sql, params, insert, out);
  } catch (const Error& e) {
    const Error masked = HasSecret(params) ? Error(e.kind(), WithoutSecrets(e.what(), params)) : e;
    if (config.debug) LogStatement(config, sql, params, std::chrono::steady_clock::now() - start, nullptr, masked.what());
    throw masked;
  }
  if (config.debug) LogStatement(config, sql, params, std::chrono::steady_clock::now() - start, &out, nullptr);
}

// The chunks of a streaming read, handed on to its reader row by row; `handed` counts the rows
// that reached it.
struct ChunkReader {
  EachRow each;
  int64_t& handed;
  bool operator()(const ResultSet& set) const {
    for (size_t i = 0; i < set.rows(); ++i) {
      ++handed;
      if (!each(set.row(i))) return false;
    }
    return true;
  }
};

// A streaming read on the connection, logged (with the rows handed over) and with secret values
// kept out of a failure's text, as RunLogged does.
void RunEachLogged(const ConnectConfig& config, Connection& conn, std::string_view sql, std::span<const Param> params,
                   EachRow each, int64_t& handed) {
  auto start = config.debug ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  const ChunkReader reader{each, handed};
  try {
    conn.RunEach(sql, params, reader);
  } catch (const Error& e) {
    const Error masked = HasSecret(params) ? Error(e.kind(), WithoutSecrets(e.what(), params)) : e;
    if (config.debug) {
      LogStatementLine(config, sql, params, std::chrono::steady_clock::now() - start, handed, masked.what());
    }
    throw masked;
  } catch (...) {
    if (config.debug) {
      LogStatementLine(config, sql, params, std::chrono::steady_clock::now() - start, handed, "stopped by its reader");
    }
    throw;
  }
  if (config.debug) LogStatementLine(config, sql, params, std::chrono::steady_clock::now() - start, handed, nullptr);
}

// The last failure handed to a caller of this thread because the database could not be reached or
// did not answer in time (TakeUnavailable); one whose outcome is unknown is not replaced.
thread_local std::optional<Unavailable> t_unavailable;

void NoteUnavailable(const Error& e) {
  if (!e.unavailable() || (t_unavailable && t_unavailable->outcome_unknown)) return;
  t_unavailable = Unavailable{e.what(), e.outcome_unknown()};
}

// Whether the statement is a SELECT: anything else on the main handle counts as a write, which is
// never sent twice.
bool StartsWithSelect(std::string_view sql) {
  size_t at = sql.find_first_not_of(" \t\r\n(");
  if (at == std::string_view::npos || sql.size() - at < 6) return false;
  constexpr std::string_view kSelect = "SELECT";
  for (size_t i = 0; i < kSelect.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(sql[at + i])) != kSelect[i]) return false;
  }
  return true;
}

// A statement of a transaction: there is no retry, so each failure reaches the caller.
void RunInTransaction(const ConnectConfig& config, Connection& conn, std::string_view sql,
                      std::span<const Param> params, bool insert, ResultSet& out) {
  try {
    RunLogged(config, conn, sql, params, insert, out);
  } catch (const Error& e) {
    NoteUnavailable(e);
    throw;
  }
}

bool SameParam(const Param& a, const Param& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Param::Kind::Null: return true;
    case Param::Kind::Int: return a.i == b.i;
    case Param::Kind::Double: return a.d == b.d;
    case Param::Kind::Bool: return a.b == b.b;
    case Param::Kind::Text: return a.s == b.s;
    case Param::Kind::Time:
      return a.t.unix_seconds == b.t.unix_seconds && a.t.nanos == b.t.nanos && a.t.offset_seconds == b.t.offset_seconds;
  }
  return false;
}

// Words that make a SELECT more than a read, or that no read sent ahead needs: row locks, SELECT
// INTO (creates a table), sequence changes, advisory locks and other server functions, large
// objects, notifications, a second statement. Checked on the upper-case text, so that any spelling
// is caught; a read that merely mentions one of them is refused too, which costs it only the round
// trip it would have saved.
constexpr std::string_view kNotSpeculative[] = {
    ";", " FOR ", " INTO ", "NEXTVAL", "SETVAL", "LOCK", "PG_", "LO_", "NOTIFY", "DBLINK", "SLEEP", "SET_CONFIG",
};

bool IsPlainRead(std::string_view sql) {
  std::string upper(sql.size(), ' ');
  for (size_t i = 0; i < sql.size(); ++i) {
    char ch = sql[i];
    // Every blank reads as a space, so that " FOR " is found whatever separates the words.
    upper[i] = (ch == '\n' || ch == '\r' || ch == '\t') ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (upper.rfind("SELECT ", 0) != 0) return false;
  for (std::string_view word : kNotSpeculative) {
    if (upper.find(word) != std::string::npos) return false;
  }
  return true;
}

// The verdict depends on the text alone (values are bound apart), and a route sends the same few
// texts with every request: each thread remembers the verdicts of the texts it checked last.
bool IsPlainReadRemembered(std::string_view sql) {
  struct Slot {
    bool used = false;
    bool plain = false;
    std::string sql;
  };
  thread_local std::array<Slot, 32> slots;
  Slot& slot = slots[std::hash<std::string_view>{}(sql) % slots.size()];
  if (slot.used && slot.sql == sql) return slot.plain;
  slot.plain = IsPlainRead(sql);
  slot.sql.assign(sql);
  slot.used = true;
  return slot.plain;
}

}  // namespace

Pending Pending::Of(ResultSet rows) {
  Pending out = Waiting();
  out.state_->rows = std::move(rows);
  out.state_->answered = true;
  return out;
}

Pending Pending::Waiting() {
  Pending out;
  out.state_ = std::make_shared<State>();
  return out;
}

const ResultSet& Pending::rows() const {
  if (!state_) throw Error(ErrorKind::Other, "no answer: no statement");
  if (!state_->answered) throw Error(ErrorKind::Other, state_->missing);
  return state_->rows;
}

Pending Executor::Ahead(std::string_view sql, std::span<const Param> params, const char* failure, bool insert) {
  (void)failure;
  if (!insert) return Pending::Of(Query(sql, params));
  ResultSet out;
  out.insert_id = Insert(sql, params);
  out.affected = 1;
  return Pending::Of(std::move(out));
}

std::optional<SpeculativeRead> SpeculativeRead::Of(std::string sql, std::vector<Param> params) {
  if (!IsPlainReadRemembered(sql)) return std::nullopt;
  return SpeculativeRead(std::move(sql), std::move(params));
}

bool SpeculativeRead::Same(std::string_view sql, std::span<const Param> params) const {
  if (sql != sql_ || params.size() != params_.size()) return false;
  for (size_t i = 0; i < params.size(); ++i) {
    if (!SameParam(params[i], params_[i])) return false;
  }
  return true;
}

std::optional<Unavailable> TakeUnavailable() { return std::exchange(t_unavailable, std::nullopt); }

void CheckStorable(const utils::Time& t) {
  if (!utils::Storable(t)) {
    throw Error(ErrorKind::Other, "date-time at unix second " + std::to_string(t.unix_seconds) + " cannot be stored");
  }
}

std::string DoubleText(double v) {
  char buf[64];
  auto [end, err] = std::to_chars(buf, buf + sizeof buf, v);
  return err == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string StatementForLog(std::string_view sql, std::span<const Param> params, Dialect dialect) {
  std::string out;
  ExpandPlaceholders(sql, out, [&](size_t n, std::string& text) {
    if (n >= params.size()) {
      text.push_back('?');
      return;
    }
    const Param& p = params[n];
    if (p.secret) {
      text += "'***'";
      return;
    }
    switch (p.kind) {
      case Param::Kind::Null: text += "NULL"; break;
      case Param::Kind::Int: text += std::to_string(p.i); break;
      case Param::Kind::Double: text += DoubleText(p.d); break;
      case Param::Kind::Bool: text += BoolLiteral(dialect, p.b); break;
      case Param::Kind::Time:
        text.push_back('\'');
        text.append(utils::FormatRfc3339(p.t));
        text.push_back('\'');
        break;
      case Param::Kind::Text: {
        text.push_back('\'');
        for (char c : p.s) {
          if (c == '\'') text.push_back('\'');
          text.push_back(c);
        }
        text.push_back('\'');
        break;
      }
    }
  });
  return out;
}

// Row accessors.

bool Row::IsNull(size_t col) const { return set_.cells_[index_ * set_.columns_ + col].null; }

std::string_view Row::Text(size_t col) const {
  const auto& cell = set_.cells_[index_ * set_.columns_ + col];
  if (cell.null) return {};
  return std::string_view(set_.data_).substr(cell.offset, cell.length);
}

int64_t Row::Int(size_t col) const {
  std::string_view t = Text(col);
  int64_t v = 0;
  if (t.empty()) return 0;
  if (ParseInt(t, v)) return v;
  // Booleans and numeric texts of either dialect.
  if (t == "t" || t == "true") return 1;
  if (t == "f" || t == "false") return 0;
  double d = 0;
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (err == std::errc()) return static_cast<int64_t>(d);
  return 0;
}

double Row::Double(size_t col) const {
  std::string_view t = Text(col);
  double v = 0;
  if (t.empty()) return 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

bool Row::Bool(size_t col) const {
  std::string_view t = Text(col);
  return t == "t" || t == "true" || t == "1";
}

std::optional<utils::Time> Row::Time(size_t col) const {
  if (IsNull(col)) return std::nullopt;
  auto t = utils::ParseTimestamp(Text(col));
  if (!t) {
    std::string message = "unreadable date-time \"" + std::string(Text(col)) + "\" in column " + std::to_string(col + 1);
    std::string line = "[db] " + message + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    throw Error(ErrorKind::Other, message);
  }
  // An offset with seconds (a zone's mean solar time of old dates) has no RFC 3339 form, and an
  // answer would name another instant: such a time is shown in UTC.
  if (t->offset_seconds % 60 != 0) t->offset_seconds = 0;
  return t;
}

std::optional<int64_t> Row::OptInt(size_t col) const {
  if (IsNull(col)) return std::nullopt;
  return Int(col);
}

std::optional<std::string> Row::OptText(size_t col) const {
  if (IsNull(col)) return std::nullopt;
  return std::string(Text(col));
}

// The pool.

// A caller's connections in a pool, counted while they are held or awaited.
struct CallerHolder {
  uint64_t key = 0;
  int held = 0;
  int waiting = 0;
  std::condition_variable turn;
};

namespace {

// The caller the thread serves a request of (CallerOnThread) and, once its first connection of a
// pool with a limit per caller was counted, the connections it holds of that pool, the count they
// are counted in and that pool's lock, which guards the count.
struct ThreadCaller {
  bool named = false;
  uint64_t key = 0;
  int held = 0;
  CallerHolder* holder = nullptr;
  std::mutex* lock = nullptr;
};
thread_local ThreadCaller t_caller;

// Under the holder's lock: the thread's count given back.
void GiveBack(ThreadCaller& me) {
  --me.holder->held;
  me.holder->turn.notify_one();
  me.holder = nullptr;
  me.lock = nullptr;
  me.held = 0;
}

}  // namespace

struct Database::Pool {
  static constexpr int kMaxOpen = 50;
  static constexpr size_t kMaxIdle = 25;
  static constexpr auto kMaxLifetime = std::chrono::minutes(10);
  static constexpr auto kAcquireTimeout = std::chrono::seconds(30);
  // The callers' counts. There are never more callers holding than connections open; callers past
  // the table's room are bounded by the pool alone.
  static constexpr size_t kHolders = 64;

  explicit Pool(const ConnectConfig& config) : config(config) {}

  std::unique_ptr<Connection> Open();
  std::unique_ptr<Connection> Acquire();
  void Release(std::unique_ptr<Connection> conn);
  // Closes every idle connection: after one of them found the server gone (a restart), the others
  // opened before are dead too.
  void DropIdle();
  // Forgets a connection that was closed instead of released.
  void Discard();

  // Under the lock. The count of the caller, found or made; null when the table is full.
  CallerHolder* HolderOf(uint64_t key);
  // Counts a connection the thread takes in its caller's count, waiting for the first while the
  // caller holds per_caller; throws Error (Timeout) past the deadline. A thread that holds one
  // already never waits, and nothing is counted for a thread that serves no named caller.
  void EnterCaller(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);
  // Gives the thread's count back when its last connection is given back (or was never had).
  void LeaveCaller();

  const ConnectConfig& config;
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<std::unique_ptr<Connection>> idle;
  int open = 0;
  int per_caller = 0;
  std::array<CallerHolder, kHolders> holders;
};

Database::Database(ConnectConfig config) : config_(std::move(config)), pool_(new Pool(config_)) {
  auto first = pool_->Open();
  std::lock_guard lock(pool_->mutex);
  ++pool_->open;
  pool_->idle.push_back(std::move(first));
}

Database::~Database() = default;

void Database::LimitPerCaller(int connections) {
  std::lock_guard lock(pool_->mutex);
  pool_->per_caller = std::max(0, connections);
}

CallerOnThread::CallerOnThread(uint64_t caller) { t_caller = ThreadCaller{true, caller, 0, nullptr, nullptr}; }

CallerOnThread::~CallerOnThread() {
  // A connection still held (a request that kept one past its end) no longer counts for its caller.
  ThreadCaller& me = t_caller;
  if (me.lock != nullptr) {
    std::lock_guard lock(*me.lock);
    GiveBack(me);
  }
  me = ThreadCaller{};
}

std::unique_ptr<Connection> Database::Pool::Open() {
  try {
    return config.dialect == Dialect::Postgres ? OpenPostgres(config) : OpenMySql(config);
  } catch (const Error& e) {
    // Neither client quotes the password today; a failure text must not start to.
    if (config.password.empty()) throw;
    const Param password[] = {Secret(config.password)};
    throw Error(e.kind(), WithoutSecrets(e.what(), password));
  }
}

CallerHolder* Database::Pool::HolderOf(uint64_t key) {
  CallerHolder* free = nullptr;
  for (CallerHolder& h : holders) {
    if (h.held == 0 && h.waiting == 0) {
      if (free == nullptr) free = &h;
    } else if (h.key == key) {
      return &h;
    }
  }
  if (free != nullptr) free->key = key;
  return free;
}

void Database::Pool::EnterCaller(std::unique_lock<std::mutex>& lock,
                                 std::chrono::steady_clock::time_point deadline) {
  ThreadCaller& me = t_caller;
  if (!me.named || per_caller == 0) return;
  // Counted already: one more connection of the same count here; another pool's count is its own.
  if (me.lock != nullptr) {
    if (me.lock == &mutex) ++me.held;
    return;
  }
  CallerHolder* h = HolderOf(me.key);
  if (h == nullptr) return;
  ++h->waiting;
  while (h->held >= per_caller) {
    if (h->turn.wait_until(lock, deadline) == std::cv_status::timeout && h->held >= per_caller) {
      --h->waiting;
      throw Error(ErrorKind::Timeout, "timed out waiting for a free database connection");
    }
  }
  --h->waiting;
  ++h->held;
  me.holder = h;
  me.lock = &mutex;
  me.held = 1;
}

void Database::Pool::LeaveCaller() {
  ThreadCaller& me = t_caller;
  if (me.lock != &mutex || --me.held > 0) return;
  GiveBack(me);
}

std::unique_ptr<Connection> Database::Pool::Acquire() {
  {
    std::unique_lock lock(mutex);
    auto deadline = std::chrono::steady_clock::now() + kAcquireTimeout;
    EnterCaller(lock, deadline);
    for (;;) {
      while (!idle.empty()) {
        auto conn = std::move(idle.back());
        idle.pop_back();
        if (!conn->Broken() && std::chrono::steady_clock::now() - conn->opened < kMaxLifetime) return conn;
        --open;
      }
      if (open < kMaxOpen) {
        ++open;
        break;
      }
      if (freed.wait_until(lock, deadline) == std::cv_status::timeout && idle.empty() && open >= kMaxOpen) {
        LeaveCaller();
        throw Error(ErrorKind::Timeout, "timed out waiting for a free database connection");
      }
    }
  }
  // Opening happens outside the lock; a failure gives the slot back.
  try {
    return Open();
  } catch (...) {
    std::lock_guard lock(mutex);
    --open;
    LeaveCaller();
    freed.notify_one();
    throw;
  }
}

void Database::Pool::Release(std::unique_ptr<Connection> conn) {
  if (!conn) return;
  std::unique_ptr<Connection> closing;
  {
    std::lock_guard lock(mutex);
    LeaveCaller();
    bool expired = std::chrono::steady_clock::now() - conn->opened >= kMaxLifetime;
    if (conn->Broken() || expired || idle.size() >= kMaxIdle) {
      --open;
      closing = std::move(conn);
    } else {
      idle.push_back(std::move(conn));
    }
  }
  freed.notify_one();
}

void Database::Pool::DropIdle() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex);
    closing.swap(idle);
    open -= static_cast<int>(closing.size());
  }
  freed.notify_all();
}

void Database::Pool::Discard() {
  {
    std::lock_guard lock(mutex);
    --open;
    LeaveCaller();
  }
  freed.notify_one();
}

// Runs `run` on a pooled connection; a read that failed because that connection had died is run
// once more on another. A write commits on its own, so it is sent once: a pooled connection the
// server has ended is replaced before the write is sent, and a connection lost after it was sent
// leaves its outcome unknown. Only the failure the caller gets is noted as unavailability: one
// that the retry made good is not. Anything else thrown on the way (by a streaming read's reader)
// gives the connection back, which the pool closes when the read left it broken.
template <class Run>
void Database::WithRetry(bool writes, Run&& run, const int64_t* handed_over) {
  try {
    for (int attempt = 0;; ++attempt) {
      auto conn = pool_->Acquire();
      if (writes && conn->ClosedByServer()) {
        pool_->Release(std::move(conn));
        pool_->DropIdle();
        conn = pool_->Acquire();
      }
      try {
        run(*conn);
        pool_->Release(std::move(conn));
        return;
      } catch (const Error& e) {
        pool_->Release(std::move(conn));
        if (writes && e.kind() == ErrorKind::Connection) throw Error(e.kind(), e.what(), true);
        if (attempt == 0 && Retryable(e) && (handed_over == nullptr || *handed_over == 0)) {
          pool_->DropIdle();
          continue;
        }
        throw;
      } catch (...) {
        pool_->Release(std::move(conn));
        throw;
      }
    }
  } catch (const Error& e) {
    NoteUnavailable(e);
    throw;
  }
}

ResultSet Database::RunWithRetry(std::string_view sql, std::span<const Param> params, bool insert) {
  ResultSet out;
  const bool writes = insert || !StartsWithSelect(sql);
  WithRetry(writes, [&](Connection& conn) { RunLogged(config_, conn, sql, params, insert, out); });
  return out;
}

ReadPair Database::QueryWithRead(const SpeculativeRead& first, const SpeculativeRead& second) {
  ReadPair out;
  WithRetry(false, [&](Connection& conn) {
    out.first = ResultSet();
    out.second.reset();
    ResultSet second_set;
    std::optional<Error> second_error;
    auto start = config_.debug ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    bool ran = false;
    try {
      ran = conn.RunPair(first.sql(), first.params(), out.first, second.sql(), second.params(), second_set,
                         second_error);
    } catch (const Error& e) {
      const Error masked = HasSecret(first.params()) ? Error(e.kind(), WithoutSecrets(e.what(), first.params())) : e;
      if (config_.debug) {
        LogStatement(config_, first.sql(), first.params(), std::chrono::steady_clock::now() - start, nullptr,
                     masked.what());
      }
      throw masked;
    }
    if (config_.debug) {
      // Both statements of one round trip share its time.
      auto elapsed = std::chrono::steady_clock::now() - start;
      LogStatement(config_, first.sql(), first.params(), elapsed, &out.first, nullptr);
      if (ran) LogStatement(config_, second.sql(), second.params(), elapsed, &second_set, nullptr);
      if (second_error) {
        const Error masked = HasSecret(second.params())
                                 ? Error(second_error->kind(), WithoutSecrets(second_error->what(), second.params()))
                                 : *second_error;
        LogStatement(config_, second.sql(), second.params(), elapsed, nullptr, masked.what());
      }
    }
    if (ran) out.second = std::move(second_set);
  });
  return out;
}

ResultSet Database::Query(std::string_view sql, std::span<const Param> params) {
  return RunWithRetry(sql, params, false);
}

int64_t Database::Insert(std::string_view sql, std::span<const Param> params) {
  return RunWithRetry(sql, params, true).insert_id;
}

void Database::QueryEach(std::string_view sql, std::span<const Param> params, EachRow each) {
  int64_t handed = 0;
  WithRetry(!StartsWithSelect(sql), [&](Connection& conn) { RunEachLogged(config_, conn, sql, params, each, handed); },
            &handed);
}

utils::Owned<Tx> Database::Begin() {
  std::unique_ptr<Connection> conn;
  std::string error;
  // PostgreSQL's BEGIN waits for the transaction's first statement and goes out with it (Tx::Send).
  const bool now = config_.dialect != Dialect::Postgres;
  // Nothing has run yet when BEGIN fails, so a dead pooled connection is replaced once.
  for (int attempt = 0;; ++attempt) {
    try {
      conn = pool_->Acquire();
      if (now) {
        ResultSet ignored;
        RunLogged(config_, *conn, BeginStatement(config_.dialect), {}, false, ignored);
      }
      error.clear();
      break;
    } catch (const Error& e) {
      error = e.what();
      if (conn) pool_->Release(std::move(conn));
      if (attempt == 0 && Retryable(e)) {
        pool_->DropIdle();
        continue;
      }
      NoteUnavailable(e);
      break;
    }
  }
  return utils::Owned<Tx>(new Tx(*this, std::move(conn), std::move(error), now));
}

// Transactions.

Named::Named(const char* name) noexcept : previous_(t_statement_name) { t_statement_name = name; }
Named::~Named() { t_statement_name = previous_; }
const char* Named::Current() noexcept { return t_statement_name; }

Tx::Tx(Database& db, utils::Owned<Connection> conn, std::string begin_error, bool begun)
    : db_(db), conn_(std::move(conn)), begin_error_(std::move(begin_error)), begun_(begun) {}

Tx::~Tx() { Rollback(); }

void Tx::CheckUsable() const {
  if (!begin_error_.empty()) throw Error(ErrorKind::Connection, begin_error_);
  if (done_ || !conn_) throw Error(ErrorKind::Other, "transaction has already been committed or rolled back");
  if (failure_) throw Error(ErrorKind::Other, "not run: an earlier statement of the transaction failed");
}

namespace {

// What waits in a transaction (BEGIN, the deferred writes) and then the statement, as one pipeline.
struct Waiting {
  std::vector<Piped> piped;
  size_t deferred_from = 0;  // index of the first deferred write (1 when BEGIN waits)
  size_t statement = 0;      // index of the statement, or piped.size() without one
};

// Logs each statement of a pipeline that ran (with the failure of the one that failed); they share
// the round trip's time.
void LogPiped(const ConnectConfig& config, std::span<const Piped> piped, const std::optional<PipedFailure>& failed,
              std::chrono::steady_clock::duration elapsed) {
  if (!config.debug) return;
  const size_t ran = failed ? failed->index : piped.size();
  for (size_t i = 0; i < ran; ++i) {
    ResultSet none;
    LogStatement(config, piped[i].sql, piped[i].params, elapsed, piped[i].out != nullptr ? piped[i].out : &none,
                 nullptr, piped[i].name);
  }
  if (failed && failed->index < piped.size()) {
    const Piped& p = piped[failed->index];
    LogStatement(config, p.sql, p.params, elapsed, nullptr, WithoutSecrets(failed->error.what(), p.params).c_str(),
                 p.name);
  }
}

}  // namespace

void Tx::Send(std::string_view sql, std::span<const Param> params, bool insert, ResultSet* out) {
  std::string returning;
  if (insert) {
    returning = InsertReturningId(db_.dialect(), sql);
    sql = returning;
  }
  Waiting w;
  if (!begun_) w.piped.push_back({BeginStatement(db_.dialect()), {}, false, nullptr});
  w.deferred_from = w.piped.size();
  for (const Deferred& d : deferred_) {
    w.piped.push_back({d.sql, d.params, d.insert, d.answer ? &d.answer->rows : nullptr, d.name});
  }
  w.statement = w.piped.size();
  if (out != nullptr) w.piped.push_back({sql, params, insert, out, Named::Current()});
  const auto& config = db_.config();
  for (int attempt = 0;; ++attempt) {
    auto start = config.debug ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    std::optional<PipedFailure> failed = conn_->RunPiped(w.piped);
    LogPiped(config, w.piped, failed, std::chrono::steady_clock::now() - start);
    if (!failed) {
      begun_ = true;
      Settle(deferred_.size(), nullptr);
      return;
    }
    const Piped& culprit = w.piped[failed->index];
    const Error e(failed->error.kind(), WithoutSecrets(failed->error.what(), culprit.params),
                  failed->error.outcome_unknown());
    // Before BEGIN has run nothing of the transaction exists: a dead pooled connection is
    // replaced once and everything is sent again.
    if (!begun_ && attempt == 0 && Retryable(e)) {
      db_.pool_->Release(std::unique_ptr<Connection>(conn_.release()));
      db_.pool_->DropIdle();
      try {
        conn_ = utils::Owned<Connection>(db_.pool_->Acquire().release());
      } catch (const Error& acquire) {
        begin_error_ = acquire.what();
        NoteUnavailable(acquire);
        throw;
      }
      continue;
    }
    NoteUnavailable(e);
    if (failed->index < w.deferred_from) {
      begin_error_ = e.what();
      throw e;
    }
    begun_ = true;
    if (failed->index < w.statement) {
      failure_ = TxFailure{deferred_[failed->index - w.deferred_from].failure, e.what()};
      Settle(failed->index - w.deferred_from, e.what());
      throw Error(e.kind(), "not run: an earlier statement of the transaction failed");
    }
    Settle(deferred_.size(), nullptr);
    throw e;
  }
}

ResultSet Tx::Query(std::string_view sql, std::span<const Param> params) {
  CheckUsable();
  ResultSet out;
  if (begun_ && deferred_.empty()) {
    RunInTransaction(db_.config(), *conn_, sql, params, false, out);
  } else {
    Send(sql, params, false, &out);
  }
  return out;
}

int64_t Tx::Insert(std::string_view sql, std::span<const Param> params) {
  CheckUsable();
  ResultSet out;
  if (begun_ && deferred_.empty()) {
    RunInTransaction(db_.config(), *conn_, sql, params, true, out);
  } else {
    Send(sql, params, true, &out);
  }
  return out.insert_id;
}

void Tx::QueryEach(std::string_view sql, std::span<const Param> params, EachRow each) {
  CheckUsable();
  if (!begun_ || !deferred_.empty()) Send({}, {}, false, nullptr);
  int64_t handed = 0;
  try {
    RunEachLogged(db_.config(), *conn_, sql, params, each, handed);
  } catch (const Error& e) {
    NoteUnavailable(e);
    throw;
  }
}

void Tx::Defer(std::string_view sql, std::span<const Param> params, const char* failure) {
  Wait(sql, params, failure, false, nullptr);
}

Pending Tx::Ahead(std::string_view sql, std::span<const Param> params, const char* failure, bool insert) {
  Pending out = Pending::Waiting();
  Wait(sql, params, failure, insert, out.state_);
  return out;
}

void Tx::Wait(std::string_view sql, std::span<const Param> params, const char* failure, bool insert,
              const std::shared_ptr<Pending::State>& answer) {
  constexpr const char* kNotRun = "not run: an earlier statement of the transaction failed";
  if (failure_) {  // the transaction has failed: nothing more runs
    if (answer) answer->missing = kNotRun;
    return;
  }
  CheckUsable();
  if (db_.dialect() != Dialect::Postgres) {
    // No pipeline: sent now, and a failure fails the transaction as a deferred one would.
    try {
      ResultSet scratch;
      RunInTransaction(db_.config(), *conn_, sql, params, insert, answer ? answer->rows : scratch);
      if (answer) answer->answered = true;
    } catch (const Error& e) {
      failure_ = TxFailure{failure, e.what()};
      if (answer) answer->missing = e.what();
    }
    return;
  }
  deferred_.push_back({insert ? InsertReturningId(db_.dialect(), sql) : std::string(sql),
                       std::vector<Param>(params.begin(), params.end()), failure, insert, answer, Named::Current()});
}

void Tx::Settle(size_t ran, const char* error, const char* rest) {
  for (size_t i = 0; i < deferred_.size(); ++i) {
    const auto& answer = deferred_[i].answer;
    if (!answer) continue;
    if (i < ran) {
      answer->answered = true;
    } else {
      answer->missing = i == ran && error != nullptr ? error : rest;
    }
  }
  deferred_.clear();
}

std::string Tx::Commit() {
  if (!begin_error_.empty()) return begin_error_;
  if (done_ || !conn_) return "transaction has already been committed or rolled back";
  if (failure_) {
    Rollback();
    return failure_->text;
  }
  if (!begun_ && deferred_.empty()) {
    // Nothing was sent: there is nothing to commit.
    done_ = true;
    db_.pool_->Release(std::unique_ptr<Connection>(conn_.release()));
    return "";
  }
  done_ = true;
  std::string error;
  std::vector<Piped> before;
  if (!begun_) before.push_back({BeginStatement(db_.dialect()), {}, false, nullptr});
  const size_t deferred_from = before.size();
  for (const Deferred& d : deferred_) {
    before.push_back({d.sql, d.params, d.insert, d.answer ? &d.answer->rows : nullptr, d.name});
  }
  const auto& config = db_.config();
  auto start = config.debug ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  try {
    std::optional<PipedFailure> failed = conn_->CommitAfter(before);
    auto elapsed = std::chrono::steady_clock::now() - start;
    LogPiped(config, before, failed, elapsed);
    if (failed) {
      // A write before the COMMIT failed: the COMMIT was skipped, and the transaction rolls back.
      const Error e(failed->error.kind(), WithoutSecrets(failed->error.what(), before[failed->index].params));
      NoteUnavailable(e);
      if (failed->index >= deferred_from) {
        failure_ = TxFailure{deferred_[failed->index - deferred_from].failure, e.what()};
        Settle(failed->index - deferred_from, e.what());
      }
      deferred_.clear();
      begun_ = true;
      done_ = false;
      Rollback();
      return failure_ ? failure_->text : std::string(e.what());
    }
    if (config.debug) {
      ResultSet none;
      LogStatement(config, "COMMIT", {}, elapsed, &none, nullptr, nullptr);
    }
    Settle(deferred_.size(), nullptr);
  } catch (const Error& e) {
    if (config.debug) {
      LogPiped(config, before, std::nullopt, std::chrono::steady_clock::now() - start);
      LogStatement(config, "COMMIT", {}, std::chrono::steady_clock::now() - start, nullptr, e.what(), nullptr);
    }
    error = e.what();
    commit_outcome_unknown_ = e.outcome_unknown();
    NoteUnavailable(e);
    Settle(0, nullptr, error.c_str());
  }
  deferred_.clear();
  db_.pool_->Release(std::unique_ptr<Connection>(conn_.release()));
  return error;
}

void Tx::Rollback() {
  if (done_ || !conn_) return;
  done_ = true;
  deferred_.clear();
  if (!begun_) {
    // Nothing was sent: there is nothing to roll back.
    db_.pool_->Release(std::unique_ptr<Connection>(conn_.release()));
    return;
  }
  try {
    ResultSet ignored;
    RunLogged(db_.config(), *conn_, "ROLLBACK", {}, false, ignored);
  } catch (const Error&) {
    // A failed rollback leaves a connection in an unknown state: it is not pooled again.
    conn_.reset();
    db_.pool_->Discard();
    return;
  }
  db_.pool_->Release(std::unique_ptr<Connection>(conn_.release()));
}

}  // namespace kb::db
