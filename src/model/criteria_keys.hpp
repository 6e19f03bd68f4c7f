#pragma once
// The vocabulary of a list's criteria keys, shared by the typed tables (model/table.hpp) and the
// catalogue descriptors: how a criteria part is tested against a key, and what a key does with its
// value. Each list states its keys and rules as data; the small differences between lists (the
// first key only, contains or starts-with, an empty value taken or skipped, the failure text) are
// fields, not code.
#include <string_view>

namespace kb::model {

// How a criteria part is tested against a key.
enum class KeyMatch {
  Contains,            // the key's name occurs anywhere in the part
  ExactBeforeColon,    // the text before the first ':' (the whole part without one) is the key
  StartsWithKeyColon,  // the part begins with the key followed by ':'
};

bool PartMatches(std::string_view part, std::string_view key, KeyMatch match);

// What a key does with its value (the text between the part's first and second ':').
enum class KeyEffect {
  Search,          // a LIKE condition on the key's columns; marks a search
  Equal,           // equality, the value bound as text
  EqualInteger,    // equality, the value bound as an integer (what is no integer: see the list's rules)
  EqualTime,       // equality with a date-time column, the value bound as a parsed date-time
  OrderColumn,     // the requested order column (a later part overrides an earlier one)
  OrderDirection,  // the requested order direction
  OrderPair,       // one part order:<column>:<direction>
  TipeLocal,       // "local": the list needs a comp_id part, else it is empty
  DateFrom,        // the column at or after the day (year-month-day)
  DateUntil,       // the column before the end of the day (year-month-day)
};

}  // namespace kb::model
