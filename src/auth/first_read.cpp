#include "auth/first_read.hpp"

namespace kb::auth {

namespace {

// A request runs on one thread from its session check to its answer; the innermost scope of this
// thread is the live one.
thread_local KeptReadScope* t_kept = nullptr;

}  // namespace

KeptReadScope::KeptReadScope(const http::Context& c) : context_(c), outer_(t_kept) { t_kept = this; }

KeptReadScope::~KeptReadScope() { t_kept = outer_; }

void KeptReadScope::Keep(db::SpeculativeRead read, db::ResultSet rows) {
  read_ = std::move(read);
  rows_ = std::move(rows);
}

std::optional<db::ResultSet> KeptReadScope::Take(const http::Context& c, std::string_view sql,
                                                 std::span<const db::Param> params) {
  if (&c != &context_ || !read_ || !read_->Same(sql, params)) return std::nullopt;
  read_.reset();
  return std::move(rows_);
}

db::ResultSet WithKeptRead::Query(std::string_view sql, std::span<const db::Param> params) {
  if (t_kept != nullptr) {
    if (auto rows = t_kept->Take(c_, sql, params)) return std::move(*rows);
  }
  return main_.Query(sql, params);
}

}  // namespace kb::auth
