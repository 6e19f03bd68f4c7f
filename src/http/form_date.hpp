#pragma once
// Date fields that a form body gives as a calendar day: year-month-day, read as midnight of that
// day in the server's time zone. A JSON body gives them as any date-time (RFC 3339, strict).
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>

#include "http/binding.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::http {

// A date-time field of a record, bound by the rule above.
struct FormDay {
  std::optional<utils::Time>* target = nullptr;
};

// A form value: "" leaves the field as it is; year-month-day sets it; anything else fails with a
// text naming the field. A JSON value binds as any date-time.
Status AssignField(const BodyValue& v, FormDay& out, std::string_view record, std::string_view field);

namespace detail {
template <class R>
struct FormDayView {
  R& record;
  std::initializer_list<std::string_view> days;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    R::Fields(s.record, [&](std::string_view name, auto& field) {
      using F = std::remove_cvref_t<decltype(field)>;
      if constexpr (std::is_same_v<F, std::optional<utils::Time>>) {
        if (std::find(s.days.begin(), s.days.end(), name) != s.days.end()) {
          FormDay day{&field};
          v(name, day);
          return;
        }
      }
      v(name, field);
    });
  }
};
}  // namespace detail

// Binds the request body into the record as Bind does, the date-time fields named in `days` by the
// rule above.
template <class R>
Status BindWithFormDays(const Context& c, R& record, std::string_view record_name,
                        std::initializer_list<std::string_view> days) {
  auto body = ParsedBody(c);
  if (!body.ok()) return Fail(body.error);
  detail::FormDayView<R> view{record, days};
  return BindFields(**body.value, view, record_name);
}

}  // namespace kb::http
