#pragma once
// References from a company's row to other company-scoped rows (a product's brand, a model's brand,
// a category's parent, a row's outlet, a contact's account...). Each must name a row of the same
// company: one company may never point at another company's rows. Ids of 0 (or NULL) mean "none"
// and are not checked. Installation-wide rows (groups, tags, statuses, shifts, roles) are no
// company's and are not named here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/record.hpp"
#include "utils/result.hpp"

namespace kb::model {

// A company-scoped table that rows refer to by id.
struct ScopedTable {
  const char* name;                     // constant table name
  const char* company_column = "comp_id";
  bool soft_delete = false;             // deleted rows (deleted_at set) are not found
  bool account = false;                 // "login": an account is of a company when it is a live member
};

inline constexpr ScopedTable kBrandRows{"brand"};
inline constexpr ScopedTable kModelRows{"model"};
inline constexpr ScopedTable kKategoriRows{"kategori"};
inline constexpr ScopedTable kOutletRows{"outlet", "comp_id", true};
inline constexpr ScopedTable kProdukRows{"produk"};
inline constexpr ScopedTable kAccountRows{.name = "login", .account = true};

struct Reference {
  const ScopedTable* table;
  std::optional<int64_t> id;  // nothing or 0: no reference
};

// Checks, in one statement on the caller's executor (its transaction), that every reference names a
// row of company comp_id. kNotFound when one does not, kReadFailed when the check fails; no
// statement at all when nothing is referenced.
Status ReferencesInCompany(db::Executor& ex, int64_t comp_id, std::span<const Reference> refs);

inline Status ReferencesInCompany(db::Executor& ex, int64_t comp_id, std::initializer_list<Reference> refs) {
  return ReferencesInCompany(ex, comp_id, std::span<const Reference>(refs.begin(), refs.size()));
}

// What ReferencesInCompany checks, as a condition: true when every reference names a row of the
// company. Empty when nothing is referenced.
db::Condition ReferencesCondition(int64_t comp_id, std::span<const Reference> refs);

// ReferencesInCompany sent ahead (db::Executor::DeferQuery): its statement goes out with the
// caller's next statement, in the same round trip, and Take gives the outcome from its answer.
class ReferenceCheck {
 public:
  ReferenceCheck(db::Executor& ex, int64_t comp_id, std::span<const Reference> refs);
  // What the check tests (empty: nothing is referenced, and nothing was sent).
  const db::Condition& condition() const { return condition_; }
  // Whether the outcome is known: nothing to check, or the answer has come.
  bool answered() const { return condition_.empty() || answer_.answered(); }
  // What ReferencesInCompany gives, once the answer has come; kReadFailed while there is none.
  Status Take() const;

 private:
  db::Condition condition_;
  db::Pending answer_;
  std::string failed_;  // the failure of sending it, on the main handle
};

}  // namespace kb::model
