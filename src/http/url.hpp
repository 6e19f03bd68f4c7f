#pragma once
// Percent-decoding of paths and query strings.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kb::http {

// Decodes %XX escapes; with plus_as_space also '+' as a blank (query strings). Nothing when an escape
// is malformed.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_as_space);

// Splits "a=1&b=2" into decoded pairs in order; malformed pairs are skipped.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view raw);

}  // namespace kb::http
