#pragma once
// Strict decimal integers from request text: an optional '+' or '-', then ASCII digits only,
// within 64 bits. Anything else gives nothing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kb::utils {

std::optional<int64_t> ParseSignedDecimal(std::string_view text);

}  // namespace kb::utils
