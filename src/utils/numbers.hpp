#pragma once
// Strict decimal integers from request text: an optional '+' or '-', then ASCII digits only,
// within 64 bits. Anything else gives nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb::utils {

std::optional<int64_t> ParseSignedDecimal(std::string_view text);

// The text as a parse failure shows it: double-quoted, with quotes, backslashes and control bytes
// escaped (\x01); other bytes, UTF-8 sequences included, as they are.
std::string QuotedForError(std::string_view text);

}  // namespace kb::utils
