#pragma once
// The criteria text that list handlers hand to list operations: parts "key:value" joined by ",",
// with no quoting or escaping. Handlers build it from the query string; list operations take it
// apart with the helpers below and bind every value as a statement parameter.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kb::http {
class Context;
}

namespace kb::utils {

// For each key in the given order, the FIRST query value of that key; every non-empty value adds
// the part "key:value". Parts are joined by ",". Values are used as the query parser decoded them.
// The handlers keep their keys in named constants, which the API reference lists as well.
std::string BuildSearchCriteria(const http::Context& c, std::span<const std::string_view> keys);

// The parts of a criteria text, cut at every "," (a value holding a comma is cut there and its rest
// becomes a part of its own). An empty text has no parts; empty parts inside a text are kept.
std::vector<std::string_view> SplitCriteria(std::string_view text);

// The text between the first and the second ":" of a part (to the end when there is no second);
// empty when the part has no ":". A value holding a colon is therefore cut at it.
std::string_view CriteriaValue(std::string_view part);

// The three ways a list decides that a part belongs to one of its keys.
// The key's name occurs anywhere in the part.
bool PartContainsKey(std::string_view part, std::string_view key);
// The text before the first ":" (the whole part when it has none) equals the key.
bool PartKeyEquals(std::string_view part, std::string_view key);
// The part begins with the key followed by ":".
bool PartStartsWithKey(std::string_view part, std::string_view key);

// The column and direction of a part "order:<column>:<direction>": its second and third
// ":"-separated pieces, each empty when missing.
struct OrderPart {
  std::string_view column;
  std::string_view direction;
};
OrderPart ParseOrderPart(std::string_view part);

// The ORDER BY text for a requested column and direction, or nothing when the column is empty or not
// one of `sortable` (the list then keeps its default order). The column text comes from `sortable`,
// never from the request, so request text cannot reach the statement. "desc" in any letter case
// orders descending; anything else, including no direction, ascending.
std::optional<std::string> OrderClause(std::string_view column, std::string_view direction,
                                       std::span<const std::string_view> sortable);

// LIKE patterns for case-insensitive matching against a lower-cased column. Only ASCII letters are
// lower-cased; other bytes (UTF-8 sequences included) are kept. '%' and '_' inside the value keep
// their wildcard meaning.
std::string LikeContains(std::string_view value);  // "%value%"
std::string LikePrefix(std::string_view value);    // "value%"

}  // namespace kb::utils
