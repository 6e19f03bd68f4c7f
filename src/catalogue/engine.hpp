#pragma once
// The one engine behind the catalogue lists: rows are values in the order of their descriptor's
// columns; the five handlers and their data-layer operations work from the descriptor alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "catalogue/descriptor.hpp"
#include "db/database.hpp"
#include "http/context.hpp"
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::catalogue {

struct Value {
  bool null = true;
  int64_t i = 0;
  double d = 0;
  bool b = false;
  std::string s;
  utils::Time t{};
};

struct Cell {
  const Column* column;
  const Value* value;
};
void Write(json::Writer& w, const Cell& cell);

struct Row {
  const Descriptor* d = nullptr;
  std::vector<Value> values;
  bool detail = false;  // answered with the joined and constant columns
  bool Shown(size_t i) const;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    for (size_t i = 0; i < s.values.size(); ++i) {
      if (s.Shown(i)) v(s.d->columns[i].key, Cell{&s.d->columns[i], &s.values[i]});
    }
  }
};

struct ListResult {
  std::vector<Row> rows;
  int64_t total = 0;
  bool rows_null = false;  // answered as null instead of a list
};

// Data-layer operations, limited to the scope for company-scoped resources (installation-wide ones
// ignore it). Creates and
// updates answer model::kNotFound, writing nothing, when a column with `refers` names no row of the
// written row's company.
Result<ListResult> GetList(db::Executor& ex, const Descriptor& d, utils::Pagination& pagination,
                           std::string_view filter, const auth::Scope& scope);
Result<Row> GetById(db::Executor& ex, const Descriptor& d, int64_t id, const auth::Scope& scope);
Result<Row> CreateTx(db::Executor& tx, const Descriptor& d, Row row);
Result<Row> UpdateByIdTx(db::Executor& tx, const Descriptor& d, const Row& input, int64_t id,
                         const auth::Scope& scope);
Result<Row> DeleteById(db::Executor& ex, const Descriptor& d, int64_t id, const auth::Scope& scope);

// The criteria text of a list request, from the descriptor's query keys.
std::string BuildSearchCriteriaList(const http::Context& c, const Descriptor& d);

// The five handlers.
void List(http::Context& c, const Descriptor& d);
void Get(http::Context& c, const Descriptor& d);

// The statement Get sends for the request within `scope` (nothing for an id it refuses): the read
// that the session check of its route sends along (auth/first_read.hpp).
std::optional<db::SpeculativeRead> GetStatement(http::Context& c, const Descriptor& d, const auth::Scope& scope);
template <const Descriptor& D>
std::optional<db::SpeculativeRead> GetFirstRead(http::Context& c, const auth::Scope& scope) {
  return GetStatement(c, D, scope);
}
void Create(http::Context& c, const Descriptor& d);
void Update(http::Context& c, const Descriptor& d);
void Delete(http::Context& c, const Descriptor& d);

}  // namespace kb::catalogue
