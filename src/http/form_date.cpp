/*
 * Binds one date field by its source: a JSON value goes to the general date-time overload, a form
 * text is read as a local calendar day.
 */
#include "http/form_date.hpp"

#include <string>

namespace kb::http {

Status AssignField(const BodyValue& v, FormDay& out, std::string_view record, std::string_view field) {
  if (!v.from_form) {
    // Parsed into a local first, so a failure leaves the target untouched.
    utils::Time t{};
    Status st = AssignField(v, t, record, field);
    if (st.ok()) *out.target = t;
    return st;
  }
  if (v.text.empty()) return OkStatus();
  auto day = utils::ParseLocalDay(v.text);
  if (!day || !utils::Storable(*day)) {
    // A day that was parsed but cannot be stored is reported as out of range, not as invalid.
    return Fail("parsing time \"" + v.text + "\" for field " + std::string(record) + "." + std::string(field) +
                (day ? ": time out of range" : ": invalid date"));
  }
  *out.target = *day;
  return OkStatus();
}

}  // namespace kb::http
