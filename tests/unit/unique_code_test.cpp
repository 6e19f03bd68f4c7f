#include "utils/unique_code.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kb::utils {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

constexpr int64_t kDec14At20Utc = 1797278400;  // 2026-12-14 20:00:00 UTC
constexpr int64_t kDec15At03Utc = 1797303600;  // 2026-12-15 03:00:00 UTC
constexpr int64_t kDec31At2330Utc = 1798759800;  // 2026-12-31 23:30:00 UTC

struct CodeCase {
  const char* last;
  int offset;
  int64_t now;
  const char* want;
};

TEST(UniqueCode, NextCodeFromLastCode) {
  const std::vector<CodeCase> cases = {
      {"JLI-14122026-00000041", 7, kDec14At20Utc, "JLI-15122026-00000042"},  // already the 15th at UTC+7
      {"JLI-14122026-00000041", 0, kDec14At20Utc, "JLI-14122026-00000042"},
      {"JLI-14122026-00000041", -5, kDec15At03Utc, "JLI-14122026-00000042"},  // still the 14th at UTC-5
      {"JLI-14122026-00000041", -5, kDec14At20Utc, "JLI-14122026-00000042"},
      {"BLI-20261214-00000000", 0, kDec14At20Utc, "BLI-14122026-00000001"},  // old date part ignored
      {"PIU-01012026-00000099", 0, kDec14At20Utc, "PIU-14122026-00000100"},
      {"HUT-01012026-ABC", 0, kDec14At20Utc, "HUT-14122026-00000001"},
      {"JSA-01012026-99999999", 0, kDec14At20Utc, "JSA-14122026-100000000"},
      // The counter runs on across a change of day and year.
      {"JLI-31122026-00000041", 7, kDec31At2330Utc, "JLI-01012027-00000042"},
      // Counter forms: sign, blanks, empty; a "-" sign would make a fourth part.
      {"JLI-x-+5", 0, kDec14At20Utc, "JLI-14122026-00000006"},
      {"JLI-x- 5", 0, kDec14At20Utc, "JLI-14122026-00000001"},
      {"JLI-x-5 ", 0, kDec14At20Utc, "JLI-14122026-00000001"},
      {"JLI-x-", 0, kDec14At20Utc, "JLI-14122026-00000001"},
      {"JLI-x--5", 0, kDec14At20Utc, "JLI-x--5"},  // four parts
      {"JLI-x-0x10", 0, kDec14At20Utc, "JLI-14122026-00000001"},
      // Counters at the int64 edge are held there instead of wrapping round.
      {"JLI-x-9223372036854775806", 0, kDec14At20Utc, "JLI-14122026-9223372036854775807"},
      {"JLI-x-9223372036854775807", 0, kDec14At20Utc, "JLI-14122026-9223372036854775807"},
      {"JLI-x-99999999999999999999", 0, kDec14At20Utc, "JLI-14122026-9223372036854775807"},
      {"JLI-x-99999999999999999999z", 0, kDec14At20Utc, "JLI-14122026-00000001"},
      // Not exactly three parts: returned unchanged.
      {"ABC", 7, kDec14At20Utc, "ABC"},
      {"JLI-2026-12-14-5", 7, kDec14At20Utc, "JLI-2026-12-14-5"},
      {"JLI-00000041", 7, kDec14At20Utc, "JLI-00000041"},
      {"", 7, kDec14At20Utc, ""},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(GenerateUniqueCode(tc.last, tc.offset, {}, tc.now), tc.want)
        << tc.last << " at offset " << tc.offset;
  }
}

TEST(UniqueCode, KindPrefixStartsFreshSequenceForMalformedCodes) {
  const std::vector<CodeCase> cases = {
      {"ABC", 7, kDec14At20Utc, "JLI-15122026-00000001"},
      {"", 7, kDec14At20Utc, "JLI-15122026-00000001"},
      {"JLI-2026-12-14-5", 0, kDec14At20Utc, "JLI-14122026-00000001"},
      {"JLI-00000041", 0, kDec14At20Utc, "JLI-14122026-00000001"},
      // A well-formed code keeps its own prefix and counter.
      {"JLI-14122026-00000041", 0, kDec14At20Utc, "JLI-14122026-00000042"},
      {"BLI-14122026-00000041", 0, kDec14At20Utc, "BLI-14122026-00000042"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(GenerateUniqueCode(tc.last, tc.offset, "JLI", tc.now), tc.want) << tc.last;
  }
}

TEST(UniqueCode, FirstCodeLeadsToCounterOne) {
  const std::string first = FirstCode("JSA", 7, kDec14At20Utc);
  EXPECT_EQ(first, "JSA-15122026-00000000");
  EXPECT_EQ(GenerateUniqueCode(first, 7, {}, kDec14At20Utc), "JSA-15122026-00000001");
}

TEST(UniqueCode, CalendarDates) {
  struct Case {
    int64_t now;
    int offset;
    const char* want;
  };
  const std::vector<Case> cases = {
      {0, 0, "01011970"},
      {-1, 0, "31121969"},
      {-86400, 0, "31121969"},
      {-86401, 0, "30121969"},
      {0, -1, "31121969"},
      {1709208000, 0, "29022024"},   // leap day
      {951782400, 0, "29022000"},    // leap day of a year divisible by 400
      {951782400, -1, "28022000"},
      {4107542400, -1, "28022100"},  // 2100 is no leap year
      {-2203891200, -1, "28021900"},  // nor is 1900
      {kDec31At2330Utc, 1, "01012027"},
      {kDec31At2330Utc, 0, "31122026"},
      {kDec14At20Utc, 24 * 365, "14122027"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(CodeDate(tc.now, tc.offset), tc.want) << tc.now << " at " << tc.offset;
  }
}

TEST(UniqueCode, ExtremeInstantsAndOffsetsDoNotOverflow) {
  // Far outside any real calendar; what matters is a well-formed answer and no undefined behaviour.
  const std::vector<std::pair<int64_t, int>> cases = {
      {kInt64Max, std::numeric_limits<int>::max()},
      {kInt64Min, std::numeric_limits<int>::min()},
      {kInt64Max, 0},
      {kInt64Min, 0},
      {0, std::numeric_limits<int>::max()},
      {0, std::numeric_limits<int>::min()},
  };
  for (const auto& [now, offset] : cases) {
    const std::string date = CodeDate(now, offset);
    EXPECT_GE(date.size(), 8u) << now << " at " << offset;
    const std::string code = GenerateUniqueCode("JLI-x-1", offset, {}, now);
    EXPECT_EQ(code, "JLI-" + date + "-00000002");
  }
}

TEST(UniqueCode, ClockOverloadsUseTodaysDate) {
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const int64_t before = now();
  const std::string code = GenerateUniqueCode("PIU-01012020-00000099", 7);
  const std::string first = FirstCode("HUT", 7);
  const int64_t after = now();
  // A day may turn over between the readings; either date is then right.
  const std::string d1 = CodeDate(before, 7);
  const std::string d2 = CodeDate(after, 7);
  EXPECT_TRUE(code == "PIU-" + d1 + "-00000100" || code == "PIU-" + d2 + "-00000100") << code;
  EXPECT_TRUE(first == "HUT-" + d1 + "-00000000" || first == "HUT-" + d2 + "-00000000") << first;
  const std::string fresh = GenerateUniqueCode("", 7, "BLI");
  EXPECT_EQ(fresh.substr(0, 4), "BLI-");
  EXPECT_EQ(fresh.substr(fresh.size() - 9), "-00000001");
}

// Only a well-formed code of the kind steers its sequence.
TEST(UniqueCode, CodeCounterOfWellFormedCodesOnly) {
  struct Case {
    const char* code;
    const char* prefix;
    std::optional<int64_t> counter;
  };
  const Case cases[] = {
      {"HUT-15122026-00000042", "HUT", 42},
      {"HUT-x-7", "HUT", 7},                 // the date part is not read
      {"BLI-15122026-00000042", "HUT", {}},  // another kind's code
      {"hut-15122026-00000042", "HUT", {}},  // prefixes compare exactly
      {"HUT-15122026", "HUT", {}},
      {"HUT-15122026-00000042-1", "HUT", {}},
      {"HUT-15122026-", "HUT", {}},
      {"HUT-15122026--5", "HUT", {}},
      {"HUT-15122026-+5", "HUT", {}},
      {"HUT-15122026-99999999999999999999", "HUT", {}},  // beyond int64
      {"", "HUT", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeCounter(c.code, c.prefix), c.counter) << c.code;
  EXPECT_EQ(MakeCode("JLI", 42, 7, kDec15At03Utc), "JLI-15122026-00000042");
  EXPECT_EQ(MakeCode("JLI", 123456789, 0, kDec15At03Utc), "JLI-15122026-123456789");
}

// Only codes the generator itself could write count as its own form (what a debt's code may not be
// set to ahead of the sequence).
TEST(UniqueCode, GeneratedCodeCounterOfTheGeneratorsFormOnly) {
  struct Case {
    const char* code;
    std::optional<int64_t> counter;
  };
  const Case cases[] = {
      {"PIU-17122026-00000003", 3},
      {"PIU-17122026-123456789", 123456789},
      {"PIU-x-00000003", {}},          // no date
      {"PIU-1712202-00000003", {}},    // a seven-digit date
      {"PIU-1712202a-00000003", {}},
      {"PIU-17122026-0000003", {}},    // a counter shorter than the generator writes
      {"JLI-17122026-00000003", {}},   // another kind
      {"PIU-17122026-00000003-1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(GeneratedCodeCounter(c.code, "PIU"), c.counter) << c.code;
}

}  // namespace
}  // namespace kb::utils
