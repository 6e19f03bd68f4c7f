#pragma once
// The outcome of an operation that can fail: a value or an error text (Result<T>), or only an
// error text (Status). Failures always carry a non-empty text, so ok() never lies.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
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

// The underlying cause of a failure (the database's error text, an exception's message): the
// client gets the fixed text, the request's log line gets the cause. A request is served on one
// thread from start to end, so the causes noted while serving it are kept per thread; the request
// log takes them (and so clears them) when it writes the request's line.
void NoteCause(std::string_view cause);
std::string TakeCauses();

// A failed Result<T> that notes its cause: Fail<T>("text", error).
template <class T>
Result<T> Fail(std::string text, const std::exception& cause) {
  NoteCause(cause.what());
  return Fail<T>(std::move(text));
}

// A failed Status: Fail("text") (no template argument).
inline Status Fail(std::string text) {
  return Status{text.empty() ? std::string("unknown error") : std::move(text)};
}

// A failed Status that notes its cause.
inline Status Fail(std::string text, const std::exception& cause) {
  NoteCause(cause.what());
  return Fail(std::move(text));
}

}  // namespace kb
