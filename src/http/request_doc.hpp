#pragma once
// What a route reads from its request, described from the records it binds: each field's JSON and
// form name, its JSON type, the layout of a date field, and the fields of nested records. The route
// table names each route's description (app::RouteEntry::request), and the API reference is written
// from it, so the reference lists exactly what the binding reads. Only the standard library and the
// time type: the header is included by the route table and the records' describers, not by handlers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/time.hpp"
#include "utils/type_traits.hpp"

namespace kb::http {

// The date layouts a binding reads (binding.cpp: AssignField, AssignFormDay).
inline constexpr const char* kRfc3339Layout = "RFC 3339 with zone, e.g. `2026-01-31T09:30:00+07:00`";
inline constexpr const char* kFormDayLayout = "in a form: `YYYY-MM-DD` (midnight, server's zone)";
// Layouts of the date texts some handlers read from string fields themselves.
inline constexpr const char* kDateTimeTextLayout = "`YYYY-MM-DD HH:MM:SS` (UTC); empty for none";
inline constexpr const char* kDayOrRfc3339Layout = "`YYYY-MM-DD` (midnight, server's zone) or RFC 3339; empty for none";

struct FieldDoc {
  std::string name;              // JSON key and form field
  std::string type;              // integer, number, boolean, string, date-time, object, array of ...
  std::string layout;            // the text a date field takes; empty for other fields
  std::vector<FieldDoc> fields;  // a nested record's fields, or those of an array's records
};

struct RequestDoc {
  std::vector<FieldDoc> fields;         // body fields, in binding order
  std::vector<std::string> files;       // multipart file parts the handler reads
  bool multipart_only = false;          // any other body is refused with the upload's kNotMultipart text
  std::vector<std::string> query;       // query parameters the handler reads (besides page and limit)
  bool paged = false;                   // the list reads page and limit
  std::vector<std::string> inert_query;  // of `query`, the keys the list reads but does not act on
  std::string note;                     // what the body's description alone does not say
  // The record name the handler passes to the binder: a value of the wrong type is refused with
  // "json: cannot unmarshal ... into field <record>.<key> ...". Empty when no binder reads the
  // body's fields (the handler reads them itself).
  std::string record;
  // The handler's fixed answer for any body that does not bind, in place of the binder's text;
  // empty when the binder's text is answered.
  std::string bind_failure;
};

using RequestDocFunc = RequestDoc (*)();

namespace doc_detail {
using utils::IsOptional;
using utils::IsVector;

template <class T>
concept Record = requires(T& t) { T::Fields(t, [](std::string_view, auto&) {}); };

template <class R>
std::vector<FieldDoc> FieldsOf();

// The description of one field of C++ type T; a record's form dates are days when form_days.
template <class T>
FieldDoc Describe(std::string_view name, bool form_days) {
  if constexpr (IsOptional<T>::value) {
    return Describe<typename T::value_type>(name, form_days);
  } else if constexpr (IsVector<T>::value) {
    FieldDoc element = Describe<typename T::value_type>(name, false);
    FieldDoc out{std::string(name), "array of " + element.type + "s", element.layout, std::move(element.fields)};
    return out;
  } else if constexpr (Record<T>) {
    return {std::string(name), "object", "", FieldsOf<T>()};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {std::string(name), "boolean", "", {}};
  } else if constexpr (std::is_integral_v<T>) {
    return {std::string(name), "integer", "", {}};
  } else if constexpr (std::is_floating_point_v<T>) {
    return {std::string(name), "number", "", {}};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return {std::string(name), "string", "", {}};
  } else if constexpr (std::is_same_v<T, utils::Time>) {
    std::string layout = kRfc3339Layout;
    if (form_days) layout += "; " + std::string(kFormDayLayout);
    return {std::string(name), "date-time", layout, {}};
  } else {
    static_assert(sizeof(T) == 0, "a body field of a type the API reference cannot describe");
  }
}

template <class R>
std::vector<FieldDoc> FieldsOf() {
  constexpr bool form_days = requires { requires R::kFormDatesAreDays; };
  std::vector<FieldDoc> out;
  R probe{};
  R::Fields(probe, [&](std::string_view name, auto& field) {
    out.push_back(Describe<std::remove_cvref_t<decltype(field)>>(name, form_days));
  });
  return out;
}
}  // namespace doc_detail

// The body of a handler that binds the records R... from one body, fields in the records' order (a
// key two records share is listed once).
template <class... R>
RequestDoc BodyOf() {
  RequestDoc doc;
  auto add = [&](std::vector<FieldDoc> fields) {
    for (auto& f : fields) {
      bool seen = false;
      for (const auto& g : doc.fields) seen = seen || g.name == f.name;
      if (!seen) doc.fields.push_back(std::move(f));
    }
  };
  (add(doc_detail::FieldsOf<R>()), ...);
  return doc;
}

// A text given as a template argument (the record name and fixed failure text of BodyAs).
template <std::size_t N>
struct FixedText {
  char text[N];
  constexpr FixedText(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// The body of a handler that binds the record R under the name Record and, when BindFailure is
// not empty, answers that fixed text for any body that does not bind.
template <FixedText Record, class R, FixedText BindFailure = "">
RequestDoc BodyAs() {
  RequestDoc doc = BodyOf<R>();
  doc.record = Record.text;
  doc.bind_failure = BindFailure.text;
  return doc;
}

// Marks string fields that the handler reads as dates in the given layout. A name that is no field
// of the body throws, so a description cannot keep a field the record has dropped.
inline RequestDoc TextDates(RequestDoc doc, std::initializer_list<const char*> names, const char* layout) {
  for (const char* name : names) {
    bool found = false;
    for (auto& f : doc.fields) {
      if (f.name != name) continue;
      if (f.type != "string") throw std::logic_error(std::string("date text ") + name + " is no string field");
      f.type = "string (date)";
      f.layout = layout;
      found = true;
    }
    if (!found) throw std::logic_error(std::string("date text ") + name + " is no field of the body");
  }
  return doc;
}

// A route whose handler reads nothing from the body (nor from the query).
inline RequestDoc NoBody() { return {}; }

// The query keys of a handler that names them in a constant of its own (Keys: a range of texts
// with static storage, the one the handler passes to its criteria), so the reference lists what
// the handler reads. A paged list also reads page and limit.
template <const auto& Keys, bool Paged>
RequestDoc QueryKeys() {
  RequestDoc doc;
  for (std::string_view key : Keys) doc.query.emplace_back(key);
  doc.paged = Paged;
  return doc;
}
template <const auto& Keys>
RequestDoc PagedQuery() {
  return QueryKeys<Keys, true>();
}
template <const auto& Keys>
RequestDoc FilterQuery() {
  return QueryKeys<Keys, false>();
}

}  // namespace kb::http
