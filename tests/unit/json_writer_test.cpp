/*
 * Pins down the exact text that Encode and the Writer beneath it produce for strings, numbers,
 * times and nested values, and how the time functions format, parse and range-check an instant.
 * Most tests walk a table of inputs and expected results, printing the input on a mismatch so the
 * failing row can be found. The time tests share one model: seconds since the epoch in UTC,
 * nanoseconds counted upward from that second, and an offset that changes how the instant is shown
 * but not which instant it is. Failure is part of the contract: a value with no JSON form puts the
 * Writer into a failed state that keeps the text already written and accepts nothing more. The
 * small record types in the middle feed the structure tests, which also drive the Writer by hand
 * through valid and invalid call orders.
 */
#include "responses/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using kb::json::Encode;
using kb::utils::FormatRfc3339;
using kb::utils::ParseTimestamp;
using kb::utils::Time;
using kb::json::Writer;

// Both sides are std::string rather than const char* so that a row can hold a NUL byte; such a row
// must pass the length explicitly, as the "nul\0byte" one does with 8.
struct EncodeCase {
  std::string input;
  std::string expected;
};

// ---------------------------------------------------------------------------------------------
// Strings

TEST(JsonWriterString, Escapes) {
  const std::vector<EncodeCase> cases = {
      {"", R"("")"},
      {"plain text 123", R"("plain text 123")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"\x01\x1f\x0b\x7f", "\"\\u0001\\u001f\\u000b\x7f\""},  // DEL is not a control byte here
      {"<script>&amp;</script>", R"("\u003cscript\u003e\u0026amp;\u003c/script\u003e")"},
      {"/ and ' stay", R"("/ and ' stay")"},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9para", R"("line\u2028sep\u2029para")"},
      {"\xE2\x80\xA7 \xE2\x80\xAA", "\"\xE2\x80\xA7 \xE2\x80\xAA\""},  // neighbours of U+2028/9 copied
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD\""},
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",  // range edges
       "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\""},
      {"\xED\x9F\xBF\xEE\x80\x80", "\"\xED\x9F\xBF\xEE\x80\x80\""},  // just outside the surrogates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(JsonWriterString, InvalidUtf8BecomesReplacementPerByte) {
  // Some literals are split, as in "a\xBF" "b", because a hex escape takes in every hex digit that
  // follows it; unsplit, the b would become part of the escape.
  const std::vector<EncodeCase> cases = {
      {"\x80", R"("\ufffd")"},                                // stray continuation byte
      {"a\xBF" "b", R"("a\ufffdb")"},
      {"\xC3", R"("\ufffd")"},                                // truncated at the end
      {"\xC3" "A", R"("\ufffdA")"},                           // lead byte followed by ASCII
      {"\xE2\x82", R"("\ufffd\ufffd")"},                      // truncated three-byte sequence
      {"\xE2\x82" "x", R"("\ufffd\ufffdx")"},
      {"\xF0\x9F\x98", R"("\ufffd\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},                      // overlong '/'
      {"\xC1\xBF", R"("\ufffd\ufffd")"},
      {"\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},            // overlong three-byte form
      {"\xF0\x80\x80\xAF", R"("\ufffd\ufffd\ufffd\ufffd")"},  // overlong four-byte form
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate U+D800
      {"\xED\xBF\xBF", R"("\ufffd\ufffd\ufffd")"},            // surrogate U+DFFF
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xF5\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xFE\xFF", R"("\ufffd\ufffd")"},
      {"ok\xC3\xA9\xFF\xC3\xA9", "\"ok\xC3\xA9\\ufffd\xC3\xA9\""},  // decoding resumes right after
      {"\xE2\x80<", R"("\ufffd\ufffd\u003c")"},
  };
  for (const auto& c : cases) {
    // The inputs are not valid UTF-8, so the message prints them in escaped form instead of
    // sending broken bytes to the log.
    EXPECT_EQ(Encode(c.input), c.expected) << "input bytes: " << ::testing::PrintToString(c.input);
  }
}

TEST(JsonWriterString, StringLikeTypes) {
  // A null pointer must become the JSON value null, which stays distinct from an empty string and
  // avoids reading through the pointer.
  const char* null_ptr = nullptr;
  // An array is treated as a C string: text ends at the first NUL, so the z behind it and the
  // zero-filled tail are left out even though the array size is 8.
  const char buffer[8] = {'a', 'b', '\0', 'z'};
  EXPECT_EQ(Encode(std::string_view("v\"w")), R"("v\"w")");
  EXPECT_EQ(Encode("literal"), R"("literal")");
  // The cast drops the array type of the literal, so this exercises the pointer case while the
  // line before exercises the array case.
  EXPECT_EQ(Encode(static_cast<const char*>("ptr")), R"("ptr")");
  EXPECT_EQ(Encode(null_ptr), "null");
  EXPECT_EQ(Encode(buffer), R"("ab")");
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(JsonWriterNumber, Integers) {
  EXPECT_EQ(Encode(0), "0");
  EXPECT_EQ(Encode(-1), "-1");
  // The minimum has no positive counterpart in int64_t, so code that negates first and then prints
  // digits would overflow here.
  EXPECT_EQ(Encode(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Encode(std::numeric_limits<int64_t>::max()), "9223372036854775807");
  // This value does not fit a signed 64-bit integer; going through int64_t would print -1.
  EXPECT_EQ(Encode(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(Encode(int8_t{-128}), "-128");  // signed/unsigned char are numbers, not characters
  EXPECT_EQ(Encode(uint8_t{255}), "255");
  EXPECT_EQ(Encode(static_cast<short>(-32768)), "-32768");
  EXPECT_EQ(Encode(4000000000u), "4000000000");
  // bool converts implicitly to the integer types, so it needs its own handling to avoid coming
  // out as 1 or 0.
  EXPECT_EQ(Encode(true), "true");
  EXPECT_EQ(Encode(false), "false");
}

TEST(JsonWriterNumber, Doubles) {
  struct Case {
    double value;
    const char* expected;
  };
  // Digits are the shortest that read back as the same double. Magnitudes from 1e-6 up to but not
  // including 1e21 are written without an exponent, and the rows on both sides of each limit fix
  // that switch: 0.000001 stays plain while 9.99999e-7 does not. Exponents carry a sign when
  // positive and no leading zeros, and negative zero keeps its sign.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {5.0, "5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123456789.125, "123456789.125"},
      {9007199254740992.0, "9007199254740992"},
      {1e20, "100000000000000000000"},
      {1.2345e20, "123450000000000000000"},
      {9.999999999999999e20, "999999999999999900000"},  // shortest digits padded, not the binary value
      {1e21, "1e+21"},
      {1.2345e+25, "1.2345e+25"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.000001, "0.000001"},
      {0.0000012345, "0.0000012345"},
      {-0.000001, "-0.000001"},
      {9.99999e-7, "9.99999e-7"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-10, "1.5e-10"},
      {1.23e-18, "1.23e-18"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.value), c.expected) << "value: " << c.value;
  }
}

// A float must not be widened to double before its digits are chosen: 0.1f as a double is
// 0.10000000149011612, which would be printed in full instead of 0.1.
TEST(JsonWriterNumber, FloatsUseTheirOwnShortestForm) {
  EXPECT_EQ(Encode(0.1f), "0.1");
  EXPECT_EQ(Encode(16777216.0f), "16777216");
  EXPECT_EQ(Encode(3.4028235e38f), "3.4028235e+38");
  EXPECT_EQ(Encode(1e-7f), "1e-7");
  EXPECT_EQ(Encode(-0.0f), "-0");
}

// JSON has no NaN or infinity, so these values have to fail the writer rather than produce text
// that parsers reject.
TEST(JsonWriterNumber, NonFiniteFailsTheWriter) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    Writer w;
    w.BeginObject();
    w.Key("a");
    w.Int(1);
    w.Key("b");
    // The snapshot is taken after Key, when a value is due, so it already includes everything
    // written for the second member's name.
    const std::string before = w.str();
    w.Double(v);
    EXPECT_FALSE(w.ok()) << v;
    EXPECT_FALSE(w.error().empty());
    EXPECT_EQ(w.str(), before) << "nothing is written for the bad value";
    // Both calls would be legal at this point if the bad value had not failed the writer, so
    // unchanged text proves that the failure sticks and not that the calls themselves are wrong.
    w.String("later");
    w.EndObject();
    EXPECT_EQ(w.str(), before) << "nothing is written after a failure";
    EXPECT_FALSE(w.ok());
  }

  bool ok = true;
  // The first element is valid and the second is not; the result is an empty string, not the
  // partial text that a Writer would still hold.
  EXPECT_EQ(Encode(std::vector<double>{1.0, std::nan("")}, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Encode(std::numeric_limits<float>::infinity(), &ok), "");
  EXPECT_FALSE(ok);
  // The flag is false from the call before, so this shows that success sets it to true and a
  // caller may reuse one variable.
  EXPECT_EQ(Encode(1.5, &ok), "1.5");
  EXPECT_TRUE(ok);
}

// ---------------------------------------------------------------------------------------------
// Times

TEST(JsonWriterTime, Rfc3339Text) {
  struct Case {
    Time t;
    const char* expected;
  };
  // The offset is added for display only: 1797408245 + 25200 gives 15:04:05, shown with +07:00.
  // Fractions lose their trailing zeros, so 120000000 nanoseconds become .12, and a zero fraction
  // drops the point too. The last two rows have UTC instants outside years 0 to 9999 or at their
  // edge, yet are writable because the year is judged after the offset is applied.
  const Case cases[] = {
      {{0, 0, 0}, "1970-01-01T00:00:00Z"},
      {{-1, 0, 0}, "1969-12-31T23:59:59Z"},
      {{1797408245, 0, 7 * 3600}, "2026-12-16T15:04:05+07:00"},
      {{1797408245, 500000000, 7 * 3600}, "2026-12-16T15:04:05.5+07:00"},
      {{1797408245, 123456789, 0}, "2026-12-16T08:04:05.123456789Z"},
      {{1797408245, 120000000, 0}, "2026-12-16T08:04:05.12Z"},
      {{1797408245, 1000, 0}, "2026-12-16T08:04:05.000001Z"},
      {{1797408245, 1, 0}, "2026-12-16T08:04:05.000000001Z"},
      {{1797413645, 0, 19800}, "2026-12-16T15:04:05+05:30"},
      {{1797444245, 0, -3 * 3600}, "2026-12-16T15:04:05-03:00"},
      {{1797446045, 0, -12600}, "2026-12-16T15:04:05-03:30"},
      {{1797413630, 0, 19815}, "2026-12-16T15:04:05+05:30"},  // seconds of an offset are not shown
      {{0, 0, 30}, "1970-01-01T00:00:30+00:00"},             // non-zero offset is never Z
      {{946684799, 0, 3600}, "2000-01-01T00:59:59+01:00"},   // offset crosses the year
      {{946684799, 0, 0}, "1999-12-31T23:59:59Z"},
      {{1709208000, 0, 0}, "2024-02-29T12:00:00Z"},
      {{-2203891200, 0, 0}, "1900-03-01T00:00:00Z"},
      {{4107542399, 0, 0}, "2100-02-28T23:59:59Z"},
      {{-62135596800, 0, 0}, "0001-01-01T00:00:00Z"},
      {{-62167219200, 0, 0}, "0000-01-01T00:00:00Z"},
      {{253402300799, 999999999, 0}, "9999-12-31T23:59:59.999999999Z"},
      {{-62167219200, 0, 3600}, "0000-01-01T01:00:00+01:00"},
      {{253402300799 + 3600, 0, -3600}, "9999-12-31T23:59:59-01:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRfc3339(c.t), c.expected) << c.t.unix_seconds << " " << c.t.nanos << " " << c.t.offset_seconds;
    // Encode must add quotes and nothing else, which keeps the two ways of writing a time in step.
    EXPECT_EQ(Encode(c.t), std::string("\"") + c.expected + "\"");
  }
}

TEST(JsonWriterTime, UnwritableTimesFailTheWriter) {
  // The year limit applies to the shifted clock, so an instant that is fine in UTC can fail
  // through its offset. In the last two rows adding the offset would overflow int64_t, so a
  // wrapped sum must not be mistaken for a valid year.
  const Time bad[] = {
      {-62167219201, 0, 0},         // year -1
      {253402300800, 0, 0},         // year 10000
      {-62167219200, 0, -1},        // year -1 once shown in its zone
      {253402300799, 0, 1},         // year 10000 once shown in its zone
      {0, -1, 0},                   // nanos out of range
      {0, 1000000000, 0},
      {0, 0, 86400},                // offset of a full day
      {std::numeric_limits<int64_t>::max(), 0, 3600},
      {std::numeric_limits<int64_t>::min(), 0, -3600},
  };
  for (const auto& t : bad) {
    EXPECT_EQ(FormatRfc3339(t), "") << t.unix_seconds;
    Writer w;
    w.BeginArray();
    w.Int(1);
    w.WriteTime(t);
    EXPECT_FALSE(w.ok()) << t.unix_seconds;
    // Not even the comma that would precede the second element is present, so the time has to be
    // checked before any separator is written.
    EXPECT_EQ(w.str(), "[1");
  }
}

TEST(JsonWriterTime, EveryDayMatchesASimpleCalendar) {
  // Walks 0000-01-01 .. 9999-12-31 one day at a time with a plain calendar counter.
  int year = 0, month = 1, day = 1;
  // Months run from 1 to 12, hence the m - 1 index. Century years are leap only when divisible by
  // 400: 1900 has 28 days in February, 2000 has 29, and year 0 counts as leap.
  auto days_in = [](int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    return m == 2 && leap ? 29 : kDays[m - 1];
  };
  char expected[32];
  std::string got;
  int mismatches = 0;
  // The upper bound is the first second of year 10000 and is excluded. The range covers 3652425
  // days, which is 10000 years of 365.2425 days.
  for (int64_t secs = -62167219200; secs < 253402300800; secs += 86400) {
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT00:00:00Z", year, month, day);
    // AppendRfc3339 adds to the end of the string, so without this each text would follow the
    // previous day's and the comparison would fail from the second day on.
    got.clear();
    // The counter goes up only when a day is wrong, and just the first five are reported, so a
    // systematic error does not flood the log with millions of lines; the total is checked after
    // the loop.
    if ((!kb::utils::AppendRfc3339(got, {secs, 0, 0}) || got != expected) && ++mismatches <= 5) {
      ADD_FAILURE() << secs << " gives " << got << ", want " << expected;
    }
    if (++day > days_in(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The calendar counter must have rolled over exactly as the seconds ran out; a range one day
  // short would leave it at 9999.
  EXPECT_EQ(year, 10000);
}

TEST(JsonWriterTime, FormatThenParseRoundTrips) {
  // A fixed non-zero start gives the same sequence on each run, so a failure can be repeated. Zero
  // would not work: shifts and exclusive-ors of zero stay zero.
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    Time t;
    // Leaves one day free at both ends of years 0 to 9999. An offset moves the shown clock by up
    // to 14 hours, and without that margin some times would fall outside the writable years and
    // format as an empty string.
    t.unix_seconds = -62167219200 + 86400 + static_cast<int64_t>(next() % (253402300800 - 86400 + 62167219200 - 86400));
    // A random value would hardly ever be zero, so every third time is given no fraction to cover
    // that form as well.
    t.nanos = (i % 3 == 0) ? 0 : static_cast<int32_t>(next() % 1000000000);
    // The random part is 0 to 1680 minutes, giving -50400 to 50400 seconds after the shift. Whole
    // minutes are needed because the text leaves out the seconds of an offset, which would then be
    // lost on the way back.
    t.offset_seconds = static_cast<int32_t>(next() % (28 * 60 + 1)) * 60 - 14 * 3600;  // whole minutes, +-14h
    const std::string text = FormatRfc3339(t);
    const auto back = ParseTimestamp(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->unix_seconds, t.unix_seconds) << text;
    EXPECT_EQ(back->nanos, t.nanos) << text;
    EXPECT_EQ(back->offset_seconds, t.offset_seconds) << text;
  }
}

TEST(JsonWriterTime, ParseTimestampAcceptsDatabaseForms) {
  struct Case {
    const char* text;
    int64_t unix_seconds;
    int32_t nanos;
    int32_t offset;
  };
  // Text without a zone is read as UTC. With a zone, the offset is subtracted to reach the
  // instant: 15:04:05+07 is 1797433445 - 25200 = 1797408245. A fraction is scaled by its position,
  // so .5 means 500000000 nanoseconds. Before the epoch nanoseconds still count upward: half a
  // second before zero is -1 second plus 500000000.
  const Case cases[] = {
      {"2026-12-16 15:04:05", 1797433445, 0, 0},
      {"2026-12-16 15:04:05.123456", 1797433445, 123456000, 0},
      {"2026-12-16 15:04:05+07", 1797408245, 0, 25200},
      {"2026-12-16 15:04:05.5+07:00", 1797408245, 500000000, 25200},
      {"2026-12-16T15:04:05Z", 1797433445, 0, 0},
      {"2026-12-16t15:04:05z", 1797433445, 0, 0},
      {"2026-12-16T15:04:05+05:30", 1797413645, 0, 19800},
      {"2026-12-16T15:04:05-03", 1797444245, 0, -10800},
      {"2026-12-16 15:04:05-0330", 1797446045, 0, -12600},
      {"2026-12-16 15:04:05+05:30:15", 1797413630, 0, 19815},
      {"2026-12-16 15:04:05-00", 1797433445, 0, 0},
      {"2026-12-16 15:04:05.000000001", 1797433445, 1, 0},
      {"2026-12-16 15:04:05.1234567891", 1797433445, 123456789, 0},  // digits past nanoseconds dropped
      {"2024-02-29 00:00:00", 1709164800, 0, 0},
      {"2000-02-29 00:00:00", 951782400, 0, 0},
      {"1969-12-31 23:59:59.5", -1, 500000000, 0},
      {"0000-01-01 00:00:00", -62167219200, 0, 0},
      {"9999-12-31 23:59:59.999999999Z", 253402300799, 999999999, 0},
  };
  for (const auto& c : cases) {
    const auto t = ParseTimestamp(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->unix_seconds, c.unix_seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    EXPECT_EQ(t->offset_seconds, c.offset) << c.text;
  }
}

TEST(JsonWriterTime, ParseTimestampRejectsMalformed) {
  // The whole text has to match: missing parts, short fields, impossible dates, leap seconds, and
  // leftovers before or after an otherwise good value all give no result rather than a best guess.
  const char* bad[] = {
      "",
      "2026-12-16",
      "2026-12-16 15:04",
      "2026-12-16 15:04:5",
      "2026-13-01 00:00:00",
      "2026-00-10 00:00:00",
      "2026-12-00 00:00:00",
      "2026-12-32 00:00:00",
      "2026-04-31 00:00:00",
      "2026-02-29 00:00:00",
      "2100-02-29 00:00:00",
      "2026-12-16 24:00:00",
      "2026-12-16 23:60:00",
      "2026-12-16 23:59:60",
      "2026-12-16 15:04:05.",
      "2026-12-16 15:04:05.12a",
      "2026-12-16 15:04:05+7",
      "2026-12-16 15:04:05+07:0",
      "2026-12-16 15:04:05+070",
      "2026-12-16 15:04:05+24",
      "2026-12-16 15:04:05+07:60",
      "2026-12-16 15:04:05+07:00:",
      "2026-12-16 15:04:05Z+07",
      "2026-12-16 15:04:05 ",
      " 2026-12-16 15:04:05",
      "2026-12-16 15:04:05 BC",
      "2026-12-16X15:04:05",
      "2026/12/16 15:04:05",
      "2026-1a-16 15:04:05",
      "-2026-12-16 15:04:05",
      "12026-12-16 15:04:05",
      "20261216 150405",
      "infinity",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(ParseTimestamp(text).has_value()) << text;
  }
  // The text has 19 characters, so a length of 20 takes in the NUL. Passed as a plain C string it
  // would end before that byte and be accepted.
  EXPECT_FALSE(ParseTimestamp(std::string_view("2026-12-16 15:04:05\0", 20)).has_value());
}

TEST(JsonWriterTime, ParseRfc3339TakesTheRequestFormOnly) {
  struct Case {
    const char* text;
    int64_t unix_seconds;
    int32_t nanos;
    int32_t offset;
  };
  // The separator must be T and the zone must be present, as Z or as hours and minutes with a
  // colon; either letter may be lower case.
  const Case good[] = {
      {"2024-05-01T10:00:00+07:00", 1714532400, 0, 25200},
      {"2024-05-01T10:00:00Z", 1714557600, 0, 0},
      {"2024-05-01t10:00:00.25z", 1714557600, 250000000, 0},
      {"2024-05-01T10:00:00.123456789-03:30", 1714570200, 123456789, -12600},
  };
  for (const auto& c : good) {
    const auto t = kb::utils::ParseRfc3339(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->unix_seconds, c.unix_seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    EXPECT_EQ(t->offset_seconds, c.offset) << c.text;
  }
  // Several of these are accepted by ParseTimestamp, such as a space separator, a missing zone,
  // +07 or +0700, so the two parsers cannot be swapped for one another.
  const char* bad[] = {
      "2024-05-01 10:00:00",       "2024-05-01T10:00:00",      "2024-05-01 10:00:00+07:00",
      "2024-05-01 10:00:00Z",      "2024-05-01T10:00:00+07",   "2024-05-01T10:00:00+0700",
      "2024-05-01T10:00:00+07:00:00", "2024-05-01T10:00:00.5",  "2024-05-01T10:00:00 +07:00",
      "2024-02-30T10:00:00Z",      "2024-05-01T10:00:00+07:60", "2024-05-01T10:00Z",
      "2024-05-01T10:00:00+07:00Z", "",
  };
  for (const char* text : bad) EXPECT_FALSE(kb::utils::ParseRfc3339(text).has_value()) << text;
}

// Both clocks are checked whatever offset the value itself carries. 9999-12-31T16:59:59Z is
// 23:59:59 at +07:00 and passes; one second later the year there is 10000, although UTC is still
// in 9999.
TEST(JsonWriterTime, StorableMeansYears1To9999InUtcAndAtPlus7) {
  struct Case {
    const char* text;
    bool storable;
  } cases[] = {
      {"0001-01-01T00:00:00Z", true},         {"0000-12-31T23:59:59.999999999Z", false},
      {"0001-01-01T06:59:59+07:00", false},  // year 1 at +07:00, year 0 in UTC
      {"9999-12-31T16:59:59.999999999Z", true}, {"9999-12-31T17:00:00Z", false},
      {"9999-12-31T23:59:59+07:00", true},   {"9999-12-31T23:59:59Z", false},
      {"2024-05-01T10:00:00+07:00", true},
  };
  for (const auto& c : cases) {
    const auto t = ParseTimestamp(c.text);
    // Rows expected to be unstorable must still parse, so the refusal comes from Storable and not
    // from the parser.
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(kb::utils::Storable(*t), c.storable) << c.text;
  }
}

// Nanoseconds outside 0 to 999999999 move whole seconds over: 10 s plus 1500000000 ns becomes 11 s
// and 500000000 ns, while -1 ns borrows a second and gives 9 s and 999999999 ns.
TEST(JsonWriterTime, TimeFromUnixCarriesNanos) {
  const Time a = kb::utils::TimeFromUnix(10, 1500000000, 60);
  EXPECT_EQ(a.unix_seconds, 11);
  EXPECT_EQ(a.nanos, 500000000);
  EXPECT_EQ(a.offset_seconds, 60);
  const Time b = kb::utils::TimeFromUnix(10, -1);
  EXPECT_EQ(b.unix_seconds, 9);
  EXPECT_EQ(b.nanos, 999999999);

  const Time now = kb::utils::NowUtc();
  EXPECT_EQ(now.offset_seconds, 0);
  EXPECT_GE(now.nanos, 0);
  EXPECT_LT(now.nanos, 1000000000);
  // Depends on the machine's clock being past this value; it catches a reading left at zero or
  // given in the wrong unit on the small side.
  EXPECT_GT(now.unix_seconds, 1700000000);
}

// ---------------------------------------------------------------------------------------------
// Structure

}  // namespace

namespace kb_test_model {

// A type with its own Write overload, found from inside records and vectors.
struct Money {
  int64_t cents;
};
// Lives in the same namespace as Money so that argument-dependent lookup finds it from the
// library's templates.
void Write(kb::json::Writer& w, const Money& m) {
  const int64_t frac = m.cents % 100;
  // Raw puts the digits out unquoted, as a JSON number with two decimals. 12305 gives 123 and 5,
  // and since 5 is below 10 the separator is ".0", making 123.05. Going through a double would
  // drop a trailing zero, as in 123.50.
  w.Raw(std::to_string(m.cents / 100) + (frac < 10 ? ".0" : ".") + std::to_string(frac));
}

struct Address {
  std::string city;
  std::optional<int> zip;
  // Self is deduced, so the same list serves const objects being written and mutable ones being
  // filled. The order of the calls sets the order of the members in the output.
  template <class Self, class Visitor>
  static void Fields(Self& self, Visitor&& v) {
    v("city", self.city);
    v("zip", self.zip);
  }
};

// Holds one member of each kind the encoder has to tell apart, so a single record exercises them
// together. A new member also needs a line in Fields, or it will be missing from the output
// without any error.
struct Customer {
  int64_t id = 0;
  std::string name;
  std::vector<Address> addresses;
  std::optional<Address> billing;
  kb::json::EmptyList tags;
  // Its text is copied into the output as it stands, so it must already be valid JSON; empty text
  // is written as null.
  kb::json::RawJson extra;
  Time created;
  double rate = 0;
  bool active = false;
  std::nullptr_t deleted_at = nullptr;
  Money balance{0};
  std::vector<std::optional<std::string>> notes;
  template <class Self, class Visitor>
  static void Fields(Self& self, Visitor&& v) {
    v("id", self.id);
    v("name", self.name);
    v("addresses", self.addresses);
    v("billing", self.billing);
    v("tags", self.tags);
    v("extra", self.extra);
    v("created", self.created);
    v("rate", self.rate);
    v("active", self.active);
    v("deleted_at", self.deleted_at);
    v("balance", self.balance);
    v("notes", self.notes);
  }
};

// Has no Fields function, which is what keeps it from counting as a record.
struct Untagged {
  int x;
};

}  // namespace kb_test_model

namespace {

// Checked at compile time: the concept must accept types that list their fields and reject the
// rest, including std::string, which has an encoding of its own.
static_assert(kb::json::Record<kb_test_model::Address>);
static_assert(!kb::json::Record<kb_test_model::Untagged>);
static_assert(!kb::json::Record<std::string>);

TEST(JsonWriterStructure, NestedRecords) {
  kb_test_model::Customer c;
  c.id = 42;
  c.name = "Ana \"A\" <Co>";
  // The second address has no zip; its key is still written, with null, so readers see the same
  // members in each element.
  c.addresses = {{"Jakarta", 10110}, {"Bandung", std::nullopt}};
  c.extra.text = R"({"k":[1,2]})";
  c.created = {1797408245, 500000000, 25200};
  c.rate = 0.1;
  c.active = true;
  c.balance = {12305};
  c.notes = {std::string("n1"), std::nullopt};
  EXPECT_EQ(Encode(c),
            R"({"id":42,"name":"Ana \"A\" \u003cCo\u003e","addresses":[{"city":"Jakarta","zip":10110},)"
            R"({"city":"Bandung","zip":null}],"billing":null,"tags":[],"extra":{"k":[1,2]},)"
            R"("created":"2026-12-16T15:04:05.5+07:00","rate":0.1,"active":true,"deleted_at":null,)"
            R"("balance":123.05,"notes":["n1",null]})");

  // Flips the optional parts of the same record: a billing address now present, an empty vector,
  // and raw text that is empty. The last must turn into null, since copying nothing would leave a
  // key without a value.
  c.billing = kb_test_model::Address{"Surabaya", 60111};
  c.addresses.clear();
  c.extra.text.clear();
  const std::string out = Encode(c);
  EXPECT_NE(out.find(R"("addresses":[],"billing":{"city":"Surabaya","zip":60111},"tags":[],"extra":null,)"),
            std::string::npos)
      << out;
}

TEST(JsonWriterStructure, ContainersAndValues) {
  EXPECT_EQ(Encode(nullptr), "null");
  EXPECT_EQ(Encode(std::nullopt), "null");
  EXPECT_EQ(Encode(std::optional<int>()), "null");
  EXPECT_EQ(Encode(std::optional<int>(7)), "7");
  EXPECT_EQ(Encode(kb::json::EmptyList{}), "[]");
  EXPECT_EQ(Encode(std::vector<int>{}), "[]");
  // Elements of vector<bool> are proxy objects rather than bool references, so they need to be
  // handled as bool explicitly.
  EXPECT_EQ(Encode(std::vector<bool>{true, false}), "[true,false]");
  EXPECT_EQ(Encode(std::vector<std::vector<int>>{{1, 2}, {}, {3}}), "[[1,2],[],[3]]");
  EXPECT_EQ(Encode(std::vector<kb_test_model::Address>{}), "[]");
  // The space after the comma survives, showing that raw text is neither parsed nor reformatted.
  EXPECT_EQ(Encode(kb::json::RawJson{"[1, 2]"}), "[1, 2]");

  Writer w;
  w.BeginObject();
  // Keys go through the same escaping as string values.
  w.Key("a\n<b>");
  w.BeginArray();
  w.BeginObject();
  w.EndObject();
  w.Null();
  w.Uint(3);
  w.BeginArray();
  w.EndArray();
  w.Raw("{}");
  w.EndArray();
  // An empty key is legal JSON and must still get its comma, quotes and colon.
  w.Key("");
  w.String("");
  w.EndObject();
  EXPECT_TRUE(w.ok());
  EXPECT_TRUE(w.complete());
  EXPECT_EQ(w.str(), R"({"a\n\u003cb\u003e":[{},null,3,[],{}],"":""})");

  // Take hands the text over and leaves a fresh writer.
  EXPECT_EQ(w.Take(), R"({"a\n\u003cb\u003e":[{},null,3,[],{}],"":""})");
  EXPECT_EQ(w.str(), "");
  // A second top-level value is normally an error, so this succeeds only because Take also reset
  // the nesting state and not just the text.
  w.Int(5);
  EXPECT_EQ(w.str(), "5");
  EXPECT_TRUE(w.ok());
}

TEST(JsonWriterStructure, DeepNestingPastTheInlineStack) {
  // Alternating objects and arrays, deeper than the 64 levels tracked without allocation.
  Writer w;
  std::string expected;
  const int depth = 300;
  for (int i = 0; i < depth; ++i) {
    // Every third level is an object and the two after it are arrays, so the text begins
    // {"k":[1,[2,{"k":[4, and so on. The uneven pattern makes a mixed-up level show as a wrong
    // bracket.
    if (i % 3 == 0) {
      w.BeginObject();
      // The key is left open on purpose: the next level becomes its value.
      w.Key("k");
      expected += "{\"k\":";
    } else {
      w.BeginArray();
      // With an element already present, the next level needs a comma before it, so each array
      // level also tests that the writer remembers it is not empty.
      w.Int(i);
      expected += "[" + std::to_string(i) + ",";
    }
  }
  w.Null();
  expected += "null";
  for (int i = depth - 1; i >= 0; --i) {
    if (i % 3 == 0) {
      // Adding a member on the way out shows that each outer level is restored as a non-empty
      // object once its inner value closes; otherwise the comma would be missing or Key would
      // fail.
      w.Key("after");
      w.Bool(false);
      w.EndObject();
      expected += ",\"after\":false}";
    } else {
      w.EndArray();
      expected += "]";
    }
  }
  EXPECT_TRUE(w.ok()) << w.error();
  EXPECT_TRUE(w.complete());
  EXPECT_EQ(w.str(), expected);
}

TEST(JsonWriterStructure, MisuseFailsInsteadOfWritingBrokenJson) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*steps)(Writer&);
  };
  // In each row the last call is the illegal one and the calls before it are valid, so the failure
  // can be tied to that single step.
  const Case cases[] = {
      {"key outside object", [](Writer& w) { w.Key("a"); }},
      {"key in array", [](Writer& w) { w.BeginArray(); w.Key("a"); }},
      {"value without key", [](Writer& w) { w.BeginObject(); w.Int(1); }},
      {"two keys", [](Writer& w) { w.BeginObject(); w.Key("a"); w.Key("b"); }},
      {"close object after key", [](Writer& w) { w.BeginObject(); w.Key("a"); w.EndObject(); }},
      {"close array as object", [](Writer& w) { w.BeginArray(); w.EndObject(); }},
      {"close object as array", [](Writer& w) { w.BeginObject(); w.EndArray(); }},
      {"close with nothing open", [](Writer& w) { w.EndArray(); }},
      {"two top-level values", [](Writer& w) { w.Int(1); w.Int(2); }},
  };
  for (const auto& c : cases) {
    // A failed writer stays failed, so each case needs a new one to avoid passing on an earlier
    // case's error.
    Writer w;
    c.steps(w);
    EXPECT_FALSE(w.ok()) << c.name;
    EXPECT_FALSE(w.error().empty()) << c.name;
  }
}

}  // namespace
