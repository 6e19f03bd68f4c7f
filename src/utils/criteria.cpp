/*
 * Turns query values into one flat "key:value,key:value" text and takes such a text apart again
 * for building list queries. BuildSearchCriteria writes it, SplitCriteria cuts it into parts, and
 * the part helpers test a part's key or pick out its pieces. The pieces are views into the
 * criteria text, which must outlive them; OrderClause and the LIKE helpers return strings of their
 * own.
 */
#include "utils/criteria.hpp"

#include "http/context.hpp"

namespace kb::utils {
namespace {

char AsciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The piece of `part` after `skip` colons, up to the next colon or the end; empty when the part has
// fewer than `skip` colons.
std::string_view ColonPiece(std::string_view part, int skip) {
  // For "order:name:desc" and skip 2, start moves from 0 to 6 to 11, no further colon follows, and
  // the piece is "desc".
  std::size_t start = 0;
  for (int i = 0; i < skip; ++i) {
    const std::size_t colon = part.find(':', start);
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
  const std::size_t end = part.find(':', start);
  return part.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string LowerAscii(std::string_view value) {
  std::string out;
  // The two spare bytes leave room for the "%" that LikePrefix appends.
  out.reserve(value.size() + 2);
  for (char ch : value) out.push_back(AsciiLower(ch));
  return out;
}

}  // namespace

std::string BuildSearchCriteria(const http::Context& c, std::span<const std::string_view> keys) {
  std::string out;
  for (std::string_view key : keys) {
    const std::optional<std::string> value = c.GetQuery(key);
    if (!value || value->empty()) continue;
    // Testing the output rather than the key's position keeps skipped keys from leaving empty
    // parts: a=1, b empty, c=2 gives "a:1,c:2".
    if (!out.empty()) out.push_back(',');
    out.append(key);
    out.push_back(':');
    out.append(*value);
  }
  return out;
}

std::vector<std::string_view> SplitCriteria(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, comma - start));
    // After a trailing comma start equals the size, which substr still accepts, so "a:1," gives
    // "a:1" and an empty part.
    start = comma + 1;
  }
}

std::string_view CriteriaValue(std::string_view part) {
  if (part.find(':') == std::string_view::npos) return {};
  return ColonPiece(part, 1);
}

bool PartContainsKey(std::string_view part, std::string_view key) {
  // This is the loosest test: key "id" also matches "paid:1" and "name:idle".
  return part.find(key) != std::string_view::npos;
}

bool PartKeyEquals(std::string_view part, std::string_view key) { return ColonPiece(part, 0) == key; }

bool PartStartsWithKey(std::string_view part, std::string_view key) {
  // The size test comes first so that part[key.size()] is in range; a bare "name" without a colon
  // does not match.
  return part.size() > key.size() && part.substr(0, key.size()) == key && part[key.size()] == ':';
}

OrderPart ParseOrderPart(std::string_view part) { return {ColonPiece(part, 1), ColonPiece(part, 2)}; }

std::optional<std::string> OrderClause(std::string_view column, std::string_view direction,
                                       std::span<const std::string_view> sortable) {
  if (column.empty()) return std::nullopt;
  for (std::string_view allowed : sortable) {
    // The match is exact, letter case included.
    if (allowed == column) {
      std::string clause(allowed);
      clause.append(EqualsIgnoreAsciiCase(direction, "desc") ? " DESC" : " ASC");
      return clause;
    }
  }
  return std::nullopt;
}

std::string LikeContains(std::string_view value) {
  // An empty value gives "%%", which matches any non-null text.
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('%');
  out.append(LowerAscii(value));
  out.push_back('%');
  return out;
}

std::string LikePrefix(std::string_view value) {
  std::string out = LowerAscii(value);
  out.push_back('%');
  return out;
}

}  // namespace kb::utils
