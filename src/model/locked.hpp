#pragma once
// Locked<Row>: a row that the row-lock helper (model/row_locks.hpp) found within the caller's scope
// and locked until the caller's transaction ends. Only the helper makes one, so a write that takes
// a Locked<Row> cannot be reached without the scope check and the lock: such writes take no scope
// and no bare id of their own.
#include <utility>

namespace kb::model {

class RowLocks;

template <class Row>
class Locked {
 public:
  const Row& operator*() const { return row_; }
  const Row* operator->() const { return &row_; }

 private:
  friend class RowLocks;
  explicit Locked(Row row) : row_(std::move(row)) {}
  Row row_;
};

}  // namespace kb::model
