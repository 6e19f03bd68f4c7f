#pragma once
// Later<R>: what a statement sent ahead (db::Executor::DeferQuery, DeferInsert) gives once its
// answer has come, read into a record: a document header inserted in the COMMIT's round trip,
// answered from the row the insert gave back.
#include <functional>
#include <utility>

#include "db/database.hpp"

namespace kb::model {

template <class R>
class Later {
 public:
  using Read = std::function<R(const db::ResultSet&)>;
  Later(db::Pending answer, Read read) : answer_(std::move(answer)), read_(std::move(read)) {}

  // Whether the answer has come.
  bool ready() const { return answer_.answered(); }
  // The record, read from the answer: once the round trip that carried the statement has come back
  // (for one that waited for the COMMIT, after the commit). Throws db::Error before, and when the
  // statement failed or never ran.
  R Get() const { return read_(answer_.rows()); }

 private:
  db::Pending answer_;
  Read read_;
};

}  // namespace kb::model
