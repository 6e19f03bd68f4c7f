#pragma once
// Compact JSON output for every API answer. The writer appends into one std::string and inserts the
// commas itself; the text is byte-for-byte stable (clients compare it), so every formatting choice
// here is deliberate: see the comments on String, Double and WriteTime.
//
// Typed values go through the Write() overloads below; records are any type with a static
// `Fields(self, visitor)` member template listing its members in output order. A number that JSON
// cannot hold (NaN, infinity) or a time outside years 0..9999 makes the writer fail: ok() turns
// false, error() says why, and later calls write nothing, so the caller can answer 500 instead.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/time.hpp"
#include "utils/type_traits.hpp"

namespace kb::json {

// Times are written in their RFC 3339 form (see WriteTime); the writer names the type utils::Time.
using Time = utils::Time;

struct EmptyList {};  // writes []

struct RawJson {  // already-encoded JSON, copied verbatim
  std::string text;
};

class Writer {
 public:
  static constexpr std::size_t kDefaultReserve = 512;

  Writer() : Writer(kDefaultReserve) {}
  explicit Writer(std::size_t reserve_bytes) { out_.reserve(reserve_bytes); }

  void Null();
  void Bool(bool b);
  void Int(int64_t v);
  void Uint(uint64_t v);
  // Shortest text that reads back to the same value; plain decimals for 1e-6 <= |x| < 1e21,
  // exponent form otherwise (1e+21, 1e-7). Non-finite values make the writer fail.
  void Double(double v);
  // Same rules with the shortest text that reads back to the same float (0.1f writes 0.1).
  void Float(float v);
  void String(std::string_view s);
  // RFC 3339 text in quotes, e.g. "2026-12-16T15:04:05.5+07:00".
  void WriteTime(const Time& t);
  // Already-encoded JSON, copied as it is; empty text writes null.
  void Raw(std::string_view json);

  void BeginObject();
  void Key(std::string_view key);
  void EndObject();
  void BeginArray();
  void EndArray();

  // Marks the output unusable; the first reason is kept. For Write() overloads of other types.
  void Fail(std::string_view reason);

  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }
  // True once exactly one top-level value is finished (all containers closed).
  bool complete() const { return depth_ == 0 && need_comma_ && !failed_; }

  const std::string& str() const { return out_; }
  // Hands over the text and resets the writer (error state included) for reuse.
  std::string Take();

 private:
  bool BeginValue();  // comma and state checks before any value; false when nothing may be written
  void EndValue() { need_comma_ = true; }
  bool InObject() const;
  void Push(bool is_object);
  void Pop();

  std::string out_;
  std::string error_;
  bool failed_ = false;
  bool need_comma_ = false;  // a value or member precedes at this level
  bool after_key_ = false;   // a key was written and its value is due
  std::size_t depth_ = 0;
  uint64_t kinds_ = 0;       // bit d set: level d (d < 64) is an object
  std::vector<bool> deep_kinds_;  // levels from 64 on
};

namespace detail {

using utils::IsOptional;
using utils::IsVector;

template <class T>
inline constexpr bool kIsCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class>
inline constexpr bool kAlwaysFalse = false;

struct FieldProbe {
  template <class V>
  void operator()(std::string_view, const V&) const {}
};

}  // namespace detail

// A record lists its members as (key, value) pairs in output order:
//   template <class Self, class Visitor>
//   static void Fields(Self& self, Visitor&& v) { v("id", self.id); v("name", self.name); }
template <class T>
concept Record = requires(const T& t, detail::FieldProbe probe) { T::Fields(t, probe); };

// Nested values are written by an unqualified Write call, so overloads declared later for other
// types (a type's own Write in its namespace) are found too.
template <class T>
void Write(Writer& w, const T& value) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::nullopt_t>) {
    w.Null();
  } else if constexpr (std::is_same_v<U, bool>) {
    w.Bool(value);
  } else if constexpr (detail::kIsCharacter<U>) {
    static_assert(detail::kAlwaysFalse<T>, "a single character has no JSON form; use a string");
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (std::is_signed_v<U>) {
      w.Int(static_cast<int64_t>(value));
    } else {
      w.Uint(static_cast<uint64_t>(value));
    }
  } else if constexpr (std::is_same_v<U, float>) {
    w.Float(value);
  } else if constexpr (std::is_floating_point_v<U>) {
    w.Double(static_cast<double>(value));
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    w.String(value);
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    if (value == nullptr) {
      w.Null();
    } else {
      w.String(value);
    }
  } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
    // A character array (usually a literal) ends at its first NUL or its last element.
    std::size_t length = 0;
    while (length < std::extent_v<U> && value[length] != '\0') ++length;
    w.String(std::string_view(value, length));
  } else if constexpr (std::is_same_v<U, Time>) {
    w.WriteTime(value);
  } else if constexpr (std::is_same_v<U, EmptyList>) {
    w.BeginArray();
    w.EndArray();
  } else if constexpr (std::is_same_v<U, RawJson>) {
    w.Raw(value.text);
  } else if constexpr (detail::IsOptional<U>::value) {
    if (value.has_value()) {
      Write(w, *value);
    } else {
      w.Null();
    }
  } else if constexpr (detail::IsVector<U>::value) {
    w.BeginArray();
    for (const auto& item : value) {
      Write(w, item);
    }
    w.EndArray();
  } else if constexpr (Record<U>) {
    w.BeginObject();
    U::Fields(value, [&w](std::string_view key, const auto& field) {
      w.Key(key);
      Write(w, field);
    });
    w.EndObject();
  } else {
    static_assert(detail::kAlwaysFalse<T>,
                  "no JSON form for this type: give it a static Fields(self, visitor) member template "
                  "or declare Write(kb::json::Writer&, const T&) in its namespace");
  }
}

// A record written as Write does, but leaving out the keys of its date-time fields that are null
// (records whose answers omit unset stamps call it from their own Write overload).
template <class R>
void WriteOmittingNullTimes(Writer& w, const R& record) {
  w.BeginObject();
  R::Fields(record, [&w](std::string_view key, const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<F, std::optional<Time>>) {
      if (!field.has_value()) return;
    }
    w.Key(key);
    Write(w, field);
  });
  w.EndObject();
}

// The whole value as JSON text; empty text (and *ok false) when the writer failed.
template <class T>
std::string Encode(const T& value, bool* ok = nullptr) {
  Writer w;
  Write(w, value);
  if (ok != nullptr) {
    *ok = w.ok();
  }
  if (!w.ok()) {
    return std::string();
  }
  return w.Take();
}

}  // namespace kb::json
