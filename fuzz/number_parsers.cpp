// The number readers of request text: strict decimal integers (against an independent reading),
// the port number, the binding's integer, unsigned and floating-point fields from forms and from
// JSON, paging from the query string, and the answer writer's shortest number text, which must
// read back to the same value.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/settings.hpp"
#include "fuzz_support.hpp"
#include "http/binding.hpp"
#include "responses/json_writer.hpp"
#include "utils/numbers.hpp"
#include "utils/pagination.hpp"

namespace {

using namespace kb;

bool AllDigits(std::string_view t) {
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

// An optional sign and digits, within 64 bits, read by the standard library.
std::optional<int64_t> ReferenceSigned(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!AllDigits(digits)) return std::nullopt;
  std::string_view parsed = !t.empty() && t[0] == '+' ? t.substr(1) : t;
  int64_t value = 0;
  auto [end, err] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
  if (err != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
  return value;
}

void Fields(std::string_view text) {
  http::BodyValue form;
  form.kind = http::BodyValue::Kind::String;
  form.text = std::string(text);
  form.from_form = true;
  http::BodyValue number = form;
  number.kind = http::BodyValue::Kind::Number;
  number.from_form = false;
  for (const http::BodyValue& v : {form, number}) {
    int64_t wide = 0;
    int narrow = 0;
    uint64_t code = 0;
    double amount = 0;
    bool flag = false;
    if (http::AssignField(v, wide, "r", "wide").ok() && !text.empty()) {
      FUZZ_CHECK(utils::ParseSignedDecimal(text) == wide);
    }
    (void)http::AssignField(v, narrow, "r", "narrow");
    (void)http::AssignField(v, code, "r", "code");
    if (http::AssignField(v, amount, "r", "amount").ok()) FUZZ_CHECK(fuzz::Finite(amount));
    (void)http::AssignField(v, flag, "r", "flag");
  }
}

void Paging(std::string_view query, int64_t total, int64_t rows) {
  http::Context c(fuzz::MakeRequest("", query, ""));
  utils::Pagination p = utils::GeneratePaginationFromRequest(c);
  FUZZ_CHECK(p.Page >= 1);
  utils::PageWindow w = utils::WindowFor(p);
  if (!w.all_rows && !w.past_end) FUZZ_CHECK(w.offset >= 0 && w.limit == p.Limit);
  utils::PaginationDetails d = utils::CalculatePaginationDetails(total, p, "http://host/api/v1", "produk", rows);
  if (p.Limit > 0 && d.CurrentPage > 0) {
    FUZZ_CHECK(d.From >= 1 && d.From <= d.To && d.To <= d.TotalRows && d.CurrentPage <= d.LastPage);
  }
}

void WriterRoundTrip(std::string_view text) {
  double value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size() || !fuzz::Finite(value)) return;
  json::Writer w;
  w.Double(value);
  FUZZ_CHECK(w.ok());
  double back = 0;
  const std::string& out = w.str();
  auto [back_end, back_err] = std::from_chars(out.data(), out.data() + out.size(), back);
  FUZZ_CHECK(back_err == std::errc() && back_end == out.data() + out.size());
  FUZZ_CHECK(back == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);

  FUZZ_CHECK(utils::ParseSignedDecimal(text) == ReferenceSigned(text));
  auto port = common::ParsePortNumber(text);
  FUZZ_CHECK(port.has_value() == (AllDigits(text) && ReferenceSigned(text) && *ReferenceSigned(text) <= 65535));

  const std::string quoted = utils::QuotedForError(text);
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  for (unsigned char ch : quoted) FUZZ_CHECK(ch >= 0x20 && ch != 0x7F);

  Fields(text);
  WriterRoundTrip(text);

  // The first 16 bytes, when there are as many, give a total and a row count for the page block;
  // the rest is the query string.
  int64_t total = 0, rows = 0;
  std::string_view query = text;
  if (size >= 16) {
    std::memcpy(&total, data, 8);
    std::memcpy(&rows, data + 8, 8);
    query = text.substr(16);
  }
  Paging(query, total, rows);
  return 0;
}
