#pragma once
// The outcome of an operation that can fail: a value or an error text (Result<T>), or only an
// error text (Status). Failures always carry a non-empty text, so ok() never lies.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace kb {

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;  // empty on success
  bool ok() const { return value.has_value(); }
};

struct Status {
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

template <class T>
Result<std::decay_t<T>> Ok(T&& v) {
  return Result<std::decay_t<T>>{std::optional<std::decay_t<T>>(std::forward<T>(v)), {}};
}

// A failed Result<T>: Fail<T>("text").
template <class T>
Result<T> Fail(std::string text) {
  return Result<T>{std::nullopt, text.empty() ? std::string("unknown error") : std::move(text)};
}

inline Status OkStatus() { return Status{}; }

// A failed Status: Fail("text") (no template argument).
inline Status Fail(std::string text) {
  return Status{text.empty() ? std::string("unknown error") : std::move(text)};
}

}  // namespace kb
