#pragma once
// One way to reach the database: a pool of connections to PostgreSQL or MySQL behind the Executor
// interface, which the main handle and a transaction both implement. Statements are written with
// '?' placeholders; values are always bound, never spliced into the text by callers.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/dialect.hpp"
#include "utils/function_ref.hpp"
#include "utils/owned.hpp"
#include "utils/time.hpp"

namespace kb::db {

// A bound statement value.
struct Param {
  enum class Kind { Null, Int, Double, Text, Bool, Time };
  Kind kind = Kind::Null;
  int64_t i = 0;
  double d = 0;
  bool b = false;
  utils::Time t{};
  std::string s;
  bool secret = false;  // masked in the statement log

  Param() = default;
  Param(std::nullptr_t) {}
  Param(int v) : kind(Kind::Int), i(v) {}
  Param(long v) : kind(Kind::Int), i(v) {}
  Param(long long v) : kind(Kind::Int), i(v) {}
  Param(unsigned v) : kind(Kind::Int), i(v) {}
  Param(unsigned long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
  Param(unsigned long long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
  Param(double v) : kind(Kind::Double), d(v) {}
  Param(bool v) : kind(Kind::Bool), b(v) {}
  Param(std::string v) : kind(Kind::Text), s(std::move(v)) {}
  Param(std::string_view v) : kind(Kind::Text), s(v) {}
  Param(const char* v) : kind(Kind::Text), s(v) {}
  Param(const utils::Time& v) : kind(Kind::Time), t(v) {}
  template <class T>
  Param(const std::optional<T>& v) {
    if (v) *this = Param(*v);
  }
};

// Marks a value (password hash, reset code, session id) so the statement log shows "***".
inline Param Secret(Param p) {
  p.secret = true;
  return p;
}

// A failed statement, with the database's own text (SQLSTATE or error number and message, see
// db/dialect.hpp); the values of the statement marked Secret never appear in it.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& text, bool outcome_unknown = false)
      : std::runtime_error(text), kind_(kind), outcome_unknown_(outcome_unknown) {}
  ErrorKind kind() const { return kind_; }
  // The database could not be reached or did not answer in time (as opposed to a refused
  // statement): the request may succeed later, unchanged.
  bool unavailable() const { return kind_ == ErrorKind::Connection || kind_ == ErrorKind::Timeout; }
  // A statement that commits (a transaction's COMMIT, or a write on the main handle, which commits
  // on its own) was sent and the connection was lost before its answer came: it may have taken
  // effect or not. Such a statement is never run again; its request says that the outcome is unknown.
  bool outcome_unknown() const { return outcome_unknown_; }

 private:
  ErrorKind kind_;
  bool outcome_unknown_ = false;
};

// Raised when the process has no database configured; it reaches the recovery middleware (500).
class NoDatabase : public std::runtime_error {
 public:
  NoDatabase() : std::runtime_error("no database connection") {}
};

class ResultSet;

class Row {
 public:
  Row(const ResultSet& set, size_t index) : set_(set), index_(index) {}
  bool IsNull(size_t col) const;
  std::string_view Text(size_t col) const;  // "" for NULL
  int64_t Int(size_t col) const;            // 0 for NULL
  double Double(size_t col) const;          // 0 for NULL
  bool Bool(size_t col) const;              // false for NULL
  // nullopt for NULL; a value that is no readable date-time throws Error (and is logged), so that
  // no reader takes another instant in its place.
  std::optional<utils::Time> Time(size_t col) const;
  std::optional<int64_t> OptInt(size_t col) const;
  std::optional<std::string> OptText(size_t col) const;

 private:
  const ResultSet& set_;
  size_t index_;
};

class ResultSet {
 public:
  size_t rows() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
  size_t columns() const { return columns_; }
  bool empty() const { return rows() == 0; }
  Row row(size_t i) const { return Row(*this, i); }
  int64_t affected = 0;   // rows changed (matched, on MySQL) by a write
  int64_t insert_id = 0;  // id of the inserted row

  // Filled by the connections.
  void Reset(size_t columns) {
    columns_ = columns;
    cells_.clear();
    data_.clear();
  }
  void AddCell(const char* value, size_t length, bool null) {
    cells_.push_back({static_cast<uint32_t>(data_.size()), static_cast<uint32_t>(length), null});
    if (!null) data_.append(value, length);
  }

 private:
  friend class Row;
  struct Cell {
    uint32_t offset;
    uint32_t length;
    bool null;
  };
  size_t columns_ = 0;
  std::vector<Cell> cells_;
  std::string data_;
};

// The most rows a streaming read (Executor::QueryEach) holds at once.
inline constexpr size_t kReadChunkRows = 1000;

// What one connection keeps prepared on the database server (PostgreSQL; MySQL's client binds the
// values into the text and prepares nothing there). Texts that vary with a document's number of
// lines or the length of an IN list would otherwise each stay prepared for the connection's
// lifetime, holding server memory in proportion to their length: at most kMaxPreparedStatements
// are kept, the least recently used released first, and a text longer than kMaxPreparedLength
// (a long list's) is sent whole each time instead, leaving nothing behind.
inline constexpr size_t kMaxPreparedStatements = 256;
inline constexpr size_t kMaxPreparedLength = 2048;

// The reader of a streaming read: takes each row in order; false stops the read.
using EachRow = utils::FunctionRef<bool(const Row&)>;

// One open connection of one dialect (db/connection.hpp, seen by the database module only).
class Connection;

struct ConnectConfig {
  Dialect dialect = Dialect::Postgres;
  std::string user, password, host, port, database;
  std::string unix_socket;  // MySQL socket path, or the PostgreSQL socket folder of a managed instance
  bool debug = false;       // log every statement
};

// The answer of a statement sent ahead of the need for it (Executor::DeferQuery): nothing while the
// statement waits in its transaction, then its rows once the round trip that carried it has come
// back. Copies share the one answer.
class Pending {
 public:
  // A statement answered at once (on the main handle, or a database without pipeline).
  static Pending Of(ResultSet rows);
  // Whether the statement has run and succeeded.
  bool answered() const { return state_ && state_->answered; }
  // Its rows (with affected and insert_id). Throws Error while there is no answer: the statement
  // still waits, failed (the text is then its failure's) or never ran.
  const ResultSet& rows() const;

 private:
  friend class Tx;
  struct State {
    ResultSet rows;
    bool answered = false;
    std::string missing = "no answer: the statement has not been sent";  // why there is no answer
  };
  static Pending Waiting();
  std::shared_ptr<State> state_;
};

// Something statements run on: the main handle (a pooled connection per statement) or a transaction.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual Dialect dialect() const = 0;
  virtual ResultSet Query(std::string_view sql, std::span<const Param> params) = 0;
  ResultSet Query(std::string_view sql, std::initializer_list<Param> params = {}) {
    return Query(sql, std::span<const Param>(params.begin(), params.size()));
  }
  // INSERT statement; gives the new row's id.
  virtual int64_t Insert(std::string_view sql, std::span<const Param> params) = 0;
  int64_t Insert(std::string_view sql, std::initializer_list<Param> params) {
    return Insert(sql, std::span<const Param>(params.begin(), params.size()));
  }
  // A write; gives the number of rows matched.
  int64_t Exec(std::string_view sql, std::initializer_list<Param> params = {}) {
    return Query(sql, std::span<const Param>(params.begin(), params.size())).affected;
  }
  int64_t Exec(std::string_view sql, std::span<const Param> params) { return Query(sql, params).affected; }
  // A read of any size: its rows are handed to `each` one by one, in order, as the database sends
  // them, and at most kReadChunkRows of them are held at once. Failures throw Error as Query's do;
  // rows handed over before a failure stay handed over. On the main handle a read whose pooled
  // connection had died is run once more only while no row has reached `each`. When `each` returns
  // false or throws, the read stops there and its connection, rows still unread, is closed instead
  // of being used again (inside a transaction the transaction is lost with it); what `each` threw
  // is thrown on.
  virtual void QueryEach(std::string_view sql, std::span<const Param> params, EachRow each) = 0;
  void QueryEach(std::string_view sql, std::initializer_list<Param> params, EachRow each) {
    QueryEach(sql, std::span<const Param>(params.begin(), params.size()), each);
  }
  // A write whose answer (rows, count, id) the caller does not need. In a transaction it may be
  // sent later, in one round trip with the transaction's next statement or its COMMIT; when it
  // fails there, the transaction has failed with `failure` as its text (Tx::Failed): nothing after
  // it runs and the COMMIT rolls back. On the main handle it runs at once and throws as Exec does.
  virtual void Defer(std::string_view sql, std::span<const Param> params, const char* failure) {
    (void)failure;
    Exec(sql, params);
  }
  // A statement whose answer the caller needs, but not yet. In a transaction it waits with the
  // deferred writes and goes out in the same pipeline, with the next statement or the COMMIT, and
  // its Pending is answered then: a read sent this way and the statement after it cost one round
  // trip, and so do an insert sent this way and the COMMIT. When it fails there, the transaction
  // has failed with `failure` as a deferred write's does (Tx::Failed) and the Pending has no
  // answer. On the main handle, and where the database has no pipeline, it runs at once (on the
  // main handle a failure throws as Query does). DeferInsert: an INSERT that gives its new id
  // (ResultSet::insert_id), as Insert does.
  Pending DeferQuery(std::string_view sql, std::span<const Param> params, const char* failure) {
    return Ahead(sql, params, failure, false);
  }
  Pending DeferInsert(std::string_view sql, std::span<const Param> params, const char* failure) {
    return Ahead(sql, params, failure, true);
  }
  bool IsMySql() const { return dialect() == Dialect::MySql; }

 protected:
  virtual Pending Ahead(std::string_view sql, std::span<const Param> params, const char* failure, bool insert);
};

// The name of the statements this thread sends while it lives, which the statement log
// (DB_DEBUG_MODE) prints after each one's time and rows: the money path's operations name theirs
// after their table and what they do ("stok.lock", "trx_jual.insert"), next to the operation, so
// that the log and one search of the source tell who locks and writes what. A statement sent ahead
// keeps the name it was made under. The innermost name holds; the one before comes back when it
// ends. A request runs on one thread from start to end, so the name is the thread's. `name` is a
// constant.
class Named {
 public:
  explicit Named(const char* name) noexcept;
  ~Named();
  Named(const Named&) = delete;
  Named& operator=(const Named&) = delete;
  // The name in force on this thread; nullptr when none is.
  static const char* Current() noexcept;
  // Runs `send` under the name and gives what it gives: one statement's name in one expression.
  template <class Send>
  static auto Sent(const char* name, Send&& send) {
    const Named named(name);
    return send();
  }

 private:
  const char* previous_;
};

// A statement that may be sent before the request it serves is known to be allowed: a plain read,
// whose rows are handed on only once that is known, and simply dropped otherwise. Made only by Of,
// which refuses anything but one SELECT without a locking clause, an INTO, or a call of a function
// that changes something (sequences, locks, notifications, large objects); it runs only on the main
// handle (Database::QueryWithRead), never inside a transaction.
class SpeculativeRead {
 public:
  static std::optional<SpeculativeRead> Of(std::string sql, std::vector<Param> params);
  const std::string& sql() const { return sql_; }
  std::span<const Param> params() const { return params_; }
  // Whether the statement is this one, text and values alike.
  bool Same(std::string_view sql, std::span<const Param> params) const;

 private:
  SpeculativeRead(std::string sql, std::vector<Param> params) : sql_(std::move(sql)), params_(std::move(params)) {}
  std::string sql_;
  std::vector<Param> params_;
};

// The sets of Database::QueryWithRead: the first statement's, and the second's when it ran and
// succeeded.
struct ReadPair {
  ResultSet first;
  std::optional<ResultSet> second;
};

class Tx;

// The main handle. Its pool (the idle connections, the lock and the limits) lives in database.cpp.
class Database : public Executor {
 public:
  // Opens the first connection (the first contact); throws Error when it fails.
  explicit Database(ConnectConfig config);
  ~Database() override;

  Dialect dialect() const override { return config_.dialect; }
  ResultSet Query(std::string_view sql, std::span<const Param> params) override;
  int64_t Insert(std::string_view sql, std::span<const Param> params) override;
  void QueryEach(std::string_view sql, std::span<const Param> params, EachRow each) override;
  using Executor::Exec;
  using Executor::Insert;
  using Executor::Query;
  using Executor::QueryEach;

  // Runs `first` and, where the dialect can send both before waiting for an answer (a PostgreSQL
  // pipeline: one round trip), `second` with it; elsewhere `second` is not run. A failure of
  // `first` throws as Query does (and `second` is dropped); a failure of `second` only leaves its
  // set empty, for its caller to run it again the ordinary way.
  ReadPair QueryWithRead(const SpeculativeRead& first, const SpeculativeRead& second);

  // A transaction on one connection of the pool; a failure to begin is carried by the handle.
  utils::Owned<Tx> Begin();

  const ConnectConfig& config() const { return config_; }

  // The most connections the requests of one caller hold at once (0, as at the start: no bound but
  // the pool's). A thread named for a caller (CallerOnThread) that holds no connection yet waits
  // for its first while its caller's requests hold that many; every other caller's threads go on.
  // Set once at start-up, before the requests.
  void LimitPerCaller(int connections);

 private:
  friend class Tx;
  struct Pool;
  ResultSet RunWithRetry(std::string_view sql, std::span<const Param> params, bool insert);
  // `writes`: the statement may change something (it commits on its own). `handed_over`, when
  // given, counts the rows a streaming read has handed to its reader: once one has, it is not run
  // again.
  template <class Run>
  void WithRetry(bool writes, Run&& run, const int64_t* handed_over = nullptr);

  ConnectConfig config_;
  utils::Owned<Pool> pool_;
};

// Names the caller whose request the calling thread serves, while it lives (a key: the account, 0
// for every request without one), for Database::LimitPerCaller. A thread's connections are counted
// from the first it takes to the last it gives back, as one: a request's later connections (a read
// beside its open transaction) never wait for its own first. Every connection the thread took
// under the name is given back before the name ends, as a request's are.
class CallerOnThread {
 public:
  explicit CallerOnThread(uint64_t caller);
  ~CallerOnThread();
  CallerOnThread(const CallerOnThread&) = delete;
  CallerOnThread& operator=(const CallerOnThread&) = delete;
};

// A deferred write of a transaction that failed: the text the API answers for it, and the
// database's own text (the request's cause).
struct TxFailure {
  std::string text;
  std::string cause;
};

// A transaction on one connection. On PostgreSQL its BEGIN and its deferred statements (Defer,
// DeferQuery) wait and go out in one pipeline with the next statement that needs an answer, or with
// the COMMIT: BEGIN costs no round trip of its own, nor does a run of writes before the COMMIT, nor
// a read sent ahead of the statement that follows it. On MySQL every statement is sent when it is
// made.
class Tx : public Executor {
 public:
  // `begun`: BEGIN has been sent; otherwise it goes out with the first statement.
  Tx(Database& db, utils::Owned<Connection> conn, std::string begin_error, bool begun);
  ~Tx() override;
  Dialect dialect() const override { return db_.dialect(); }
  ResultSet Query(std::string_view sql, std::span<const Param> params) override;
  int64_t Insert(std::string_view sql, std::span<const Param> params) override;
  void QueryEach(std::string_view sql, std::span<const Param> params, EachRow each) override;
  void Defer(std::string_view sql, std::span<const Param> params, const char* failure) override;
  using Executor::Exec;
  using Executor::Insert;
  using Executor::Query;
  using Executor::QueryEach;

  // The deferred statement that failed, if one did; the transaction then runs nothing more.
  const std::optional<TxFailure>& Failed() const { return failure_; }

  // The commit's error text, or "" on success. A COMMIT refused by the database (a deferred
  // constraint, a serialization failure, a transaction the database had already rolled back)
  // stored nothing; one whose answer was lost with the connection leaves CommitOutcomeUnknown().
  std::string Commit();
  void Rollback();
  bool Done() const { return done_; }
  // The COMMIT was sent and the connection was lost before its answer: the transaction may have
  // been committed or not.
  bool CommitOutcomeUnknown() const { return commit_outcome_unknown_; }

 private:
  struct Deferred {
    std::string sql;  // an insert that gives its id in the dialect's form (InsertReturningId)
    std::vector<Param> params;
    const char* failure;
    bool insert = false;
    std::shared_ptr<Pending::State> answer;  // DeferQuery's; none for a deferred write
    const char* name = nullptr;              // Named::Current() when it was made
  };
  Pending Ahead(std::string_view sql, std::span<const Param> params, const char* failure, bool insert) override;
  // Defer and DeferQuery: queued on PostgreSQL, sent now elsewhere (the answer into `answer`).
  void Wait(std::string_view sql, std::span<const Param> params, const char* failure, bool insert,
            const std::shared_ptr<Pending::State>& answer);
  // Hands the deferred statements' answers over once their pipeline has come back, and forgets the
  // statements: those before `ran` succeeded; the one at `ran` failed with `error` when given; the
  // others have no answer, for `rest`.
  void Settle(size_t ran, const char* error,
              const char* rest = "not run: an earlier statement of the transaction failed");
  void CheckUsable() const;
  // Runs what waits (BEGIN, the deferred writes) and then, when given, the statement, in one
  // pipeline; throws Error for the statement (or, without one, for what waited).
  void Send(std::string_view sql, std::span<const Param> params, bool insert, ResultSet* out);
  Database& db_;
  utils::Owned<Connection> conn_;
  std::string begin_error_;
  bool begun_ = true;
  std::vector<Deferred> deferred_;
  std::optional<TxFailure> failure_;
  bool done_ = false;
  bool commit_outcome_unknown_ = false;
};

// The last failure of a statement on this thread that came from a database that could not be
// reached or did not answer in time (Error::unavailable), if any since the last call, which clears
// it. A request is served on one thread from start to end, so the recovery middleware asks after
// the handler: a handler that turned such a failure into an error answer of its own answers 503
// all the same. A failure that the main handle's retry made good is not kept. A failure whose
// outcome is unknown is kept over any later one: the request's write may have been stored.
struct Unavailable {
  std::string cause;  // the database's error text
  bool outcome_unknown = false;  // Error::outcome_unknown
};
std::optional<Unavailable> TakeUnavailable();

// Refuses (throws Error) a date-time parameter outside utils::Storable: it would be stored as an
// instant that cannot be read back. Requests are refused before; this keeps any other path honest.
void CheckStorable(const utils::Time& t);

// Text forms shared by the dialects and the statement log.
std::string DoubleText(double v);
std::string StatementForLog(std::string_view sql, std::span<const Param> params, Dialect dialect);

}  // namespace kb::db
