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

// Percent-encodes a decoded path for a Location header: every byte outside the unreserved and
// sub-delimiter characters and "/", ":", "@" (control characters, blanks, "%", non-ASCII) is escaped.
std::string EscapePath(std::string_view path);

// Escapes &, <, >, " and ' for HTML text and attributes.
std::string HtmlEscape(std::string_view text);

// Splits "a=1&b=2" into decoded pairs in order; malformed pairs are skipped.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view raw);

}  // namespace kb::http
