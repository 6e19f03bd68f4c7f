// The date and time readers: RFC 3339 as requests carry it, the timestamp texts databases hand
// back, calendar days of forms and of range bounds, and the RFC 3339 writer. A text that reads as
// an instant and is written again reads back as the same instant; the writer refuses what it
// cannot show instead of overflowing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "utils/time.hpp"

namespace {

using namespace kb;

bool Same(const utils::Time& a, const utils::Time& b) {
  return a.unix_seconds == b.unix_seconds && a.nanos == b.nanos && a.offset_seconds == b.offset_seconds;
}

void RoundTrip(const utils::Time& t) {
  FUZZ_CHECK(t.nanos >= 0 && t.nanos < 1000000000);
  std::string text;
  if (!utils::AppendRfc3339(text, t)) return;
  auto back = utils::ParseRfc3339(text);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(Same(*back, t));
  FUZZ_CHECK(utils::ParseTimestamp(text).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);

  if (auto t = utils::ParseRfc3339(text)) {
    RoundTrip(*t);
    // What reads as RFC 3339 reads the same as a database timestamp.
    auto same = utils::ParseTimestamp(text);
    FUZZ_CHECK(same && Same(*same, *t));
    if (utils::Storable(*t)) (void)utils::DateAtUtcMidnight(*t);
  }
  if (auto t = utils::ParseTimestamp(text)) {
    // The writer shows zone offsets in whole minutes (all that RFC 3339 carries).
    if (t->offset_seconds % 60 == 0) RoundTrip(*t);
    if (utils::Storable(*t)) (void)utils::DateAtUtcMidnight(*t);
  }
  if (auto day = utils::ParseLocalDay(text)) {
    FUZZ_CHECK(utils::Storable(*day));
    // Midnight of that day in the server's zone is shown as that day.
    FUZZ_CHECK(utils::FormatRfc3339(*day).substr(0, 10) == text);
  }
  // A range bound from a day is a storable instant that can be written, or an open side.
  for (bool after : {false, true}) {
    auto bound = utils::DayRangeBound(text, 7 * 3600, after);
    if (!bound || !bound->at) continue;
    FUZZ_CHECK(utils::Storable(*bound->at));
    FUZZ_CHECK(!utils::FormatRfc3339(*bound->at).empty());
  }

  // Any instant, offset and fraction: shown, or refused without overflowing.
  if (size >= 16) {
    utils::Time any;
    std::memcpy(&any.unix_seconds, data, 8);
    std::memcpy(&any.nanos, data + 8, 4);
    std::memcpy(&any.offset_seconds, data + 12, 4);
    std::string shown;
    if (utils::AppendRfc3339(shown, any)) {
      FUZZ_CHECK(shown.size() >= 20);
      if (any.offset_seconds % 60 == 0) RoundTrip(any);
    } else {
      FUZZ_CHECK(shown.empty());
    }
  }
  return 0;
}
