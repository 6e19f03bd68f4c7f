// The search criteria of list routes: a query string turned into the criteria text as handlers
// build it, and criteria text (that one and the raw input) applied to a list by rules covering
// every key effect and matching mode. Whatever the text, the statement gets only the keys' own
// conditions, and every '?' one bound value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "model/table.hpp"
#include "utils/criteria.hpp"

namespace {

using namespace kb;
using model::KeyEffect;
using model::KeyMatch;
using model::table::CriteriaKey;
using model::table::Empty;
using model::table::SearchForm;

constexpr CriteriaKey kKeys[] = {
    {"search", KeyEffect::Search, "LOWER(nama) LIKE ? OR LOWER(kode) LIKE ?"},
    {"kode", KeyEffect::Search, "LOWER(kode) LIKE ?", SearchForm::LowerPrefix},
    {"note", KeyEffect::Search, "note LIKE ?", SearchForm::Contains, Empty::Take},
    {"status", KeyEffect::Equal, "status = ?"},
    {"comp_id", KeyEffect::EqualInteger, "comp_id = ?", {}, Empty::Take},
    {"outlet_id", KeyEffect::EqualInteger, "outlet_id = ?"},
    {"tanggal", KeyEffect::EqualTime, "tanggal = ?"},
    {"order", KeyEffect::OrderColumn},
    {"sort", KeyEffect::OrderDirection, {}, {}, Empty::Take},
    {"orderby", KeyEffect::OrderPair},
};
constexpr std::string_view kSortable[] = {"id", "nama", "kode", "tanggal"};

size_t Placeholders(std::string_view condition) {
  size_t n = 0;
  for (char ch : condition) n += ch == '?';
  return n;
}

void Apply(std::string_view text, const model::table::CriteriaRules& rules) {
  model::ListQuery q;
  auto found = model::table::ApplyCriteria(q, text, rules);
  if (!found.ok()) {
    FUZZ_CHECK(found.error == rules.not_time || (rules.not_integer && found.error == rules.not_integer));
    return;
  }
  size_t placeholders = 0;
  for (const std::string& condition : q.conditions) {
    bool known = condition == "1 = 0";
    for (const CriteriaKey& key : kKeys) known = known || condition == key.condition;
    FUZZ_CHECK(known);
    placeholders += Placeholders(condition);
  }
  FUZZ_CHECK(placeholders == q.params.size());
  if (auto order = found.value->OrderClause(kSortable)) {
    // The clause is an allowed column and a direction, never request text.
    bool known = false;
    for (std::string_view column : kSortable) {
      known = known || *order == std::string(column) + " ASC" || *order == std::string(column) + " DESC";
    }
    FUZZ_CHECK(known);
  }
  (void)found.value->TableOrder("produk", kSortable);
  for (std::string_view pair : found.value->order_pairs) {
    auto part = utils::ParseOrderPart(pair);
    (void)utils::OrderClause(part.column, part.direction, kSortable);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the rules; the rest is the query string and the criteria text.
  const uint8_t flags = data[0];
  const std::string_view text = fuzz::AsText(data + 1, size - 1);
  static constexpr KeyMatch kMatches[] = {KeyMatch::Contains, KeyMatch::ExactBeforeColon,
                                          KeyMatch::StartsWithKeyColon, KeyMatch::Contains};
  model::table::CriteriaRules rules{kKeys, kMatches[flags & 3], (flags & 4) != 0, (flags & 8) != 0,
                                    (flags & 16) != 0 ? "Invalid id" : nullptr};

  http::Context c(fuzz::MakeRequest("", text, ""));
  static constexpr std::string_view kQueryKeys[] = {"search",    "kode",    "note",  "status", "comp_id",
                                                     "outlet_id", "tanggal", "order", "sort"};
  const std::string built = utils::BuildSearchCriteria(c, kQueryKeys);
  Apply(built, rules);
  Apply(text, rules);
  for (std::string_view part : utils::SplitCriteria(text)) {
    FUZZ_CHECK(part.find(',') == std::string_view::npos);
    (void)utils::CriteriaValue(part);
    (void)utils::LikeContains(part);
    (void)utils::LikePrefix(part);
  }
  return 0;
}
