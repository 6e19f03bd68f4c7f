// A url-encoded form body with a query string: percent-decoding, the pairs, and the binding into a
// record (with RFC 3339 dates and with calendar-day dates). The input's first line is the query
// string, the rest the body.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "http/binding.hpp"
#include "http/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kb;
  const std::string_view text = fuzz::AsText(data, size);
  const auto [query, body_text] = fuzz::SplitFirstLine(text);

  // Escaping a decoded path and decoding it again gives the same bytes.
  for (bool plus : {false, true}) {
    if (auto decoded = http::PercentDecode(text, plus)) {
      FUZZ_CHECK(decoded->size() <= text.size());
      auto round = http::PercentDecode(http::EscapePath(*decoded), false);
      FUZZ_CHECK(round && *round == *decoded);
    }
  }
  (void)http::HtmlEscape(text);

  http::Context c(fuzz::MakeRequest("application/x-www-form-urlencoded; charset=utf-8", query, body_text));
  for (const auto& [key, value] : c.QueryPairs()) FUZZ_CHECK(c.GetQuery(key).has_value());
  auto body = http::ParsedBody(c);
  if (!body.ok()) {
    FUZZ_CHECK(!body.error.empty());
    return 0;
  }
  FUZZ_CHECK((*body.value)->IsForm());
  fuzz::Record record;
  if (http::BindFields(**body.value, record, "record").ok()) fuzz::CheckBound(record);
  fuzz::DayRecord day;
  if (http::BindFields(**body.value, day, "record").ok()) fuzz::CheckBound(day);
  return 0;
}
