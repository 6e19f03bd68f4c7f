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

// Parses the body and binds it into the record; gives the reader's failure text.
template <class R>
Status ReadBody(const http::Context& c, http::Body& body, R& record, std::string_view record_name) {
  Status st = body.Parse(c);
  if (!st.ok()) return st;
  return http::BindFields(body, record, record_name);
}

// An optional field keeps a value only when the body gives one.
template <class T>
void KeepIfGiven(const http::Body& body, std::string_view key, std::optional<T>& field) {
  if (!Given(body, key)) field.reset();
}

}  // namespace kb::controller::produk
