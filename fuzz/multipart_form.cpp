// A multipart form body: the boundary from the Content-Type header, the parts, their headers, the
// files and the fields bound into a record. The input's first line is the Content-Type value, the
// rest the body (parts separated by CRLF as on the wire).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "http/binding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kb;
  const auto [content_type, body_text] = fuzz::SplitFirstLine(fuzz::AsText(data, size));
  http::Context c(fuzz::MakeRequest(content_type, "", body_text));
  auto body = http::ParsedBody(c);
  if (!body.ok()) {
    FUZZ_CHECK(!body.error.empty());
    return 0;
  }
  const http::Body& parsed = **body.value;
  if (const http::FormFile* file = parsed.File("image")) {
    // A file's content is a piece of the body.
    FUZZ_CHECK(file->content.size() <= body_text.size());
  }
  fuzz::Record record;
  if (http::BindFields(parsed, record, "record").ok()) fuzz::CheckBound(record);
  fuzz::DayRecord day;
  if (http::BindFields(parsed, day, "record").ok()) fuzz::CheckBound(day);
  return 0;
}
