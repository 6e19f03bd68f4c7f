#pragma once
// Binding of request bodies into records by content type: JSON objects, url-encoded forms and
// multipart forms. A record lists its fields with a static Fields(self, visitor); the JSON key is
// the field's name, and a form field is looked up under the same name. Unknown keys are ignored,
// null and absent values leave a field as it is, and a value of the wrong type fails the binding
// with a text that names the field. Non-finite numbers are refused. A form gives a list field
// (such as a list of records) as the JSON text of the array. A body nested deeper than
// kMaxJsonDepth, or holding a NUL character in a JSON string or a form value, is refused whole.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "http/context.hpp"
#include "utils/time.hpp"
#include "utils/type_traits.hpp"
#include "utils/result.hpp"

namespace kb::http {

// Levels of arrays and objects a JSON body may nest, far above any body of this API. Deeper text is
// refused before it is parsed, so that nothing walks it recursively.
inline constexpr int kMaxJsonDepth = 64;

// Screens raw JSON text before parsing: fails when arrays and objects nest deeper than kMaxJsonDepth
// (brackets inside strings do not count) or a string holds the escape of a NUL character, which
// a text parameter of the database cannot carry. Malformed text passes, for the parser to refuse.
Status ScreenJson(std::string_view json);

struct BodyValue {
  enum class Kind { Null, Bool, Number, String, Object, Array };
  Kind kind = Kind::Null;
  std::string text;  // string content, number text, or the raw JSON of an object or array
  bool boolean = false;
  bool from_form = false;
};

struct FormFile {
  std::string field;
  std::string filename;
  std::string content_type;
  std::string content;
};

// The parsed body of one request.
class Body {
 public:
  // Parses by content type; a body that cannot be read gives the reader's error text.
  Status Parse(const Context& c);
  // Parses raw JSON (used for nested objects and arrays of records).
  Status ParseJson(std::string_view json);
  const BodyValue* Find(std::string_view key) const;
  // A field the body itself carries (a form's own fields, without the query string's).
  const BodyValue* FindOwn(std::string_view key) const;
  // The body gives the key a value: present, not null, and not an empty form field.
  bool Gives(std::string_view key) const {
    const BodyValue* v = Find(key);
    return v != nullptr && v->kind != BodyValue::Kind::Null && !(v->from_form && v->text.empty());
  }
  const FormFile* File(std::string_view field) const;
  bool IsForm() const { return form_; }
  // Elements of a JSON array value, each as a BodyValue. A form field gives the JSON text of the
  // array (an empty field: no elements).
  static Result<std::vector<BodyValue>> ArrayItems(const BodyValue& value);

 private:
  // Adds a form field unless the name already has a value; a value holding a NUL fails.
  Status AddFormValue(std::string_view name, std::string_view value);

  std::vector<std::pair<std::string, BodyValue>> members_;
  std::vector<FormFile> files_;
  size_t own_ = 0;  // members_[0, own_) come from the body itself
  bool form_ = false;
};

// The outcome of parsing a request's body, kept on the request (Context::ParsedBodySlot).
struct ParsedRequestBody {
  Status status;
  Body body;
};

// The request's body, parsed by its content type on first use and kept on the request: the record
// binding and the file parts read the same parse, and a file's content is read where it lies. A
// body that cannot be read gives the reader's error text, the same on every call.
Result<const Body*> ParsedBody(const Context& c);

Status AssignField(const BodyValue& v, int64_t& out, std::string_view record, std::string_view field);
Status AssignField(const BodyValue& v, int& out, std::string_view record, std::string_view field);
Status AssignField(const BodyValue& v, uint64_t& out, std::string_view record, std::string_view field);
Status AssignField(const BodyValue& v, double& out, std::string_view record, std::string_view field);
Status AssignField(const BodyValue& v, bool& out, std::string_view record, std::string_view field);
Status AssignField(const BodyValue& v, std::string& out, std::string_view record, std::string_view field);
Status AssignField(const BodyValue& v, utils::Time& out, std::string_view record, std::string_view field);
// A form value of a day-dated record (below): year-month-day, midnight in the server's time zone.
// An empty value leaves the field as it is.
Status AssignFormDay(const BodyValue& v, utils::Time& out, std::string_view record, std::string_view field);
Status AssignFormDay(const BodyValue& v, std::optional<utils::Time>& out, std::string_view record,
                     std::string_view field);

// A record whose date-times a form gives as calendar days declares
//   static constexpr bool kFormDatesAreDays = true;
// its JSON bodies still carry RFC 3339 texts.
template <class R>
concept FormDatesAreDays = requires { requires R::kFormDatesAreDays; };

template <class R>
Status BindFields(const Body& body, R& record, std::string_view record_name);

namespace detail {
using utils::IsOptional;
using utils::IsVector;

template <class T>
Status AssignAny(const BodyValue& v, T& out, std::string_view record, std::string_view field) {
  if constexpr (IsOptional<T>::value) {
    if (v.kind == BodyValue::Kind::Null) {
      out.reset();
      return OkStatus();
    }
    typename T::value_type inner{};
    Status st = AssignAny(v, inner, record, field);
    if (st.ok()) out = std::move(inner);
    return st;
  } else if constexpr (IsVector<T>::value) {
    auto items = Body::ArrayItems(v);
    if (!items.ok()) return Fail(items.error);
    out.clear();
    for (const auto& item : *items.value) {
      typename T::value_type element{};
      Status st = AssignAny(item, element, record, field);
      if (!st.ok()) return st;
      out.push_back(std::move(element));
    }
    return OkStatus();
  } else if constexpr (requires { T::Fields(out, [](std::string_view, auto&) {}); }) {
    if (v.kind != BodyValue::Kind::Object) return Fail("json: cannot unmarshal value into field " + std::string(record) + "." + std::string(field));
    Body nested;
    Status st = nested.ParseJson(v.text);
    if (!st.ok()) return st;
    return BindFields(nested, out, field);
  } else {
    return AssignField(v, out, record, field);
  }
}
}  // namespace detail

template <class R>
Status BindFields(const Body& body, R& record, std::string_view record_name) {
  Status result;
  R::Fields(record, [&](std::string_view name, auto& field) {
    if (!result.ok()) return;
    const BodyValue* v = body.Find(name);
    if (v == nullptr) return;
    if (v->kind == BodyValue::Kind::Null) return;  // null keeps the field as it is
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (FormDatesAreDays<R> &&
                  (std::is_same_v<F, utils::Time> || std::is_same_v<F, std::optional<utils::Time>>)) {
      if (v->from_form) {
        result = AssignFormDay(*v, field, record_name, name);
        return;
      }
    }
    result = detail::AssignAny(*v, field, record_name, name);
  });
  return result;
}

// Binds the request body into the record.
template <class R>
Status Bind(const Context& c, R& record, std::string_view record_name) {
  auto body = ParsedBody(c);
  if (!body.ok()) return Fail(body.error);
  return BindFields(**body.value, record, record_name);
}

}  // namespace kb::http
