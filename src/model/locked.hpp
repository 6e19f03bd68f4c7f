#pragma once
// Locked<Row>: a row that the row-lock helper (model/row_locks.hpp) found within the caller's scope
// and locked on a transaction, with that transaction. Only the helper makes one, and it takes a
// db::Tx, never the main handle (where a lock would end with its own statement), so a write that
// takes a Locked<Row> cannot be reached without the scope check and a lock that holds until the
// commit. Such writes take no executor, scope or bare id of their own: they run on tx(), the
// transaction that holds the lock, and so cannot write the row on another handle
// (tests/compile/lock_proof.cpp holds the misuses that must not compile, and the tests check that).
// A proof is not copied (it moves: into a Result, an optional, a vector). One used after its
// transaction ended writes nothing: every statement of a committed or rolled-back transaction
// throws db::Error, which the write answers as its failure. The proof holds its transaction by
// reference and must not outlive it: both are locals of the one flow that runs in the transaction.
#include <utility>

namespace kb::db {
class Tx;
}  // namespace kb::db

namespace kb::model {

class RowLocks;

template <class Row>
class Locked {
 public:
  Locked(Locked&&) = default;
  Locked& operator=(Locked&&) = default;
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  const Row& operator*() const { return row_; }
  const Row* operator->() const { return &row_; }
  // The transaction that holds the lock, for the writes of the row.
  db::Tx& tx() const { return *tx_; }

 private:
  friend class RowLocks;
  Locked(db::Tx& tx, Row row) : tx_(&tx), row_(std::move(row)) {}
  db::Tx* tx_;
  Row row_;
};

}  // namespace kb::model
