#pragma once
// The vocabulary of a list's criteria keys, shared by the typed tables (model/table.hpp) and the
// catalogue descriptors: how a criteria part is tested against a key, and what a key does with its
// value. Each list states its keys and rules as data; the small differences between lists (the
// first key only, contains or starts-with, an empty value taken or skipped, the failure text) are
// fields, not code.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kb::model {

// How a criteria part is tested against a key.
enum class KeyMatch {
  Contains,            // the key's name occurs anywhere in the part
  ExactBeforeColon,    // the text before the first ':' (the whole part without one) is the key
  StartsWithKeyColon,  // the part begins with the key followed by ':'
};

bool PartMatches(std::string_view part, std::string_view key, KeyMatch match);

// The integer an EqualIntegerColumn value names, read as PostgreSQL reads a bigint: blanks (space,
// tab, line feed, vertical tab, form feed, carriage return) around it, an optional '+' or '-',
// decimal digits, within 64 bits. Anything else names none: PostgreSQL refuses to compare such a
// text with an integer column and MySQL would compare its leading digits, so lists refuse it.
std::optional<int64_t> IntegerColumnValue(std::string_view value);

// What a key does with its value (the text between the part's first and second ':').
enum class KeyEffect {
  Search,              // a LIKE condition on the key's columns; marks a search
  Equal,               // equality, the value bound as text (a text column)
  EqualInteger,        // equality, the value bound as an integer (what is no integer: see the list's rules)
  EqualIntegerColumn,  // equality with an integer column, the value read by IntegerColumnValue and bound
                       // as that integer; a value that names none fails the list with its failure text
                       // before any statement runs
  EqualTime,           // equality with a date-time column, the value bound as a parsed date-time
  OrderColumn,         // the requested order column (a later part overrides an earlier one)
  OrderDirection,      // the requested order direction
  OrderPair,           // one part order:<column>:<direction>
  TipeLocal,           // "local": the list needs a comp_id part, else it is empty
  DateFrom,            // the column at or after the shop day's start (year-month-day)
  DateUntil,           // the column before the shop day's end (year-month-day)
};

}  // namespace kb::model
