#pragma once
// Reading the bodies of the product and stock routes, which need to know whether a field was given
// at all: a given 0 is written (a quantity of 0, an outlet id of 0), an absent field is not.
#include <optional>
#include <string_view>

#include "http/binding.hpp"
#include "http/context.hpp"
#include "utils/result.hpp"

namespace kb::controller::produk {

inline bool Given(const http::Body& body, std::string_view key) { return body.Gives(key); }

// Binds the request's parsed body into the record and gives that body (kept on the request, see
// http::ParsedBody); gives the reader's failure text.
template <class R>
Result<const http::Body*> ReadBody(const http::Context& c, R& record, std::string_view record_name) {
  auto body = http::ParsedBody(c);
  if (!body.ok()) return body;
  Status st = http::BindFields(**body.value, record, record_name);
  if (!st.ok()) return Fail<const http::Body*>(st.error);
  return body;
}

// An optional field keeps a value only when the body gives one.
template <class T>
void KeepIfGiven(const http::Body& body, std::string_view key, std::optional<T>& field) {
  if (!Given(body, key)) field.reset();
}

}  // namespace kb::controller::produk
