#pragma once
// The request records of sale and purchase creation copy most header columns unchanged from the
// request field of the same key: they hold those columns as the header record itself and bind them
// through its own field list, leaving out the columns the server sets.
#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace kb::flows {

// Visits the fields of `record` (a record with a static Fields list) except those named in `skip`.
template <class R, class V>
void FieldsExcept(R& record, std::initializer_list<std::string_view> skip, V& v) {
  R::Fields(record, [&](std::string_view name, auto& field) {
    if (std::find(skip.begin(), skip.end(), name) == skip.end()) v(name, field);
  });
}

}  // namespace kb::flows
