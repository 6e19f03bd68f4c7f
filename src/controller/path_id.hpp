#pragma once
// The path identifier of the routes that answer a malformed id with the integer parser's own text
// (debts and their payments) rather than "Invalid ID format".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.hpp"
#include "responses/responses.hpp"
#include "utils/numbers.hpp"

namespace kb::controller {

// The parser's failure text for a path id that is no 64-bit decimal integer:
//   strconv.Atoi: parsing "<text>": invalid syntax     (not a number)
//   strconv.Atoi: parsing "<text>": value out of range (digits beyond 64 bits)
inline std::string IntegerParserFailure(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  bool all_digits = !digits.empty();
  for (char ch : digits) all_digits = all_digits && ch >= '0' && ch <= '9';
  return "strconv.Atoi: parsing " + utils::QuotedForError(text) +
         (all_digits ? ": value out of range" : ": invalid syntax");
}

// Reads the path parameter; answers the parser's failure text and gives nothing when it is no number.
inline std::optional<int64_t> PathIdOrParserFailure(http::Context& c, std::string_view name = "id") {
  std::string_view text = c.Param(name);
  auto id = utils::ParseSignedDecimal(text);
  if (!id) responses::ErrorMessage(c, IntegerParserFailure(text));
  return id;
}

}  // namespace kb::controller
