#pragma once
// Writing nlohmann::json values with the same output rules as the typed writer. Kept apart from
// json_writer.hpp so that only the files that hold dynamic JSON pay for the nlohmann header.
#include <nlohmann/json.hpp>

#include "responses/json_writer.hpp"

namespace kb::json {

// Objects keep the value's own iteration order (sorted keys for nlohmann::json, insertion order for
// nlohmann::ordered_json); integers stay integers and floats follow Writer::Double. Binary and
// discarded values have no JSON text and make the writer fail. Nesting depth is not limited by the
// call stack.
void Write(Writer& w, const nlohmann::json& value);
void Write(Writer& w, const nlohmann::ordered_json& value);

}  // namespace kb::json
