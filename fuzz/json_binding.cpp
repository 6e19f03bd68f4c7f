// A JSON request body: the depth and NUL screen, the parse, and the binding into a record with a
// field of every bound type (nested records and lists included).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "http/binding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kb;
  http::Context c(fuzz::MakeRequest("application/json", "", fuzz::AsText(data, size)));
  auto body = http::ParsedBody(c);
  // The parse is kept on the request: a second reader gets the same outcome.
  auto again = http::ParsedBody(c);
  FUZZ_CHECK(body.ok() == again.ok());
  if (!body.ok()) {
    FUZZ_CHECK(!body.error.empty());
    return 0;
  }
  fuzz::Record record;
  if (http::BindFields(**body.value, record, "record").ok()) fuzz::CheckBound(record);
  for (const char* key : {"ids", "lines", "tags", "first"}) {
    if (const http::BodyValue* v = (*body.value)->Find(key)) (void)http::Body::ArrayItems(*v);
  }
  return 0;
}
