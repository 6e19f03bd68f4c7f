#include "responses/json_dynamic.hpp"

#include <vector>

namespace kb::json {

namespace {

// Walks the value with an explicit stack: request bodies can nest deeply, and that must not be able
// to exhaust the thread's stack.
template <class J>
void WriteDynamic(Writer& w, const J& root) {
  struct Frame {
    const J* node;
    typename J::const_iterator next;
  };
  std::vector<Frame> stack;

  // Writes a scalar, or opens a container and pushes it.
  auto start = [&](const J& v) {
    switch (v.type()) {
      case nlohmann::detail::value_t::null:
        w.Null();
        break;
      case nlohmann::detail::value_t::boolean:
        w.Bool(*v.template get_ptr<const typename J::boolean_t*>());
        break;
      case nlohmann::detail::value_t::number_integer:
        w.Int(*v.template get_ptr<const typename J::number_integer_t*>());
        break;
      case nlohmann::detail::value_t::number_unsigned:
        w.Uint(*v.template get_ptr<const typename J::number_unsigned_t*>());
        break;
      case nlohmann::detail::value_t::number_float:
        w.Double(*v.template get_ptr<const typename J::number_float_t*>());
        break;
      case nlohmann::detail::value_t::string:
        w.String(*v.template get_ptr<const typename J::string_t*>());
        break;
      case nlohmann::detail::value_t::array:
        w.BeginArray();
        stack.push_back(Frame{&v, v.cbegin()});
        break;
      case nlohmann::detail::value_t::object:
        w.BeginObject();
        stack.push_back(Frame{&v, v.cbegin()});
        break;
      case nlohmann::detail::value_t::binary:
        w.Fail("binary value cannot be written as JSON");
        break;
      case nlohmann::detail::value_t::discarded:
      default:
        w.Fail("discarded value cannot be written as JSON");
        break;
    }
  };

  start(root);
  while (!stack.empty() && w.ok()) {
    Frame& top = stack.back();
    if (top.next == top.node->cend()) {
      if (top.node->is_object()) {
        w.EndObject();
      } else {
        w.EndArray();
      }
      stack.pop_back();
      continue;
    }
    const auto it = top.next++;
    if (top.node->is_object()) w.Key(it.key());
    start(*it);  // may push, so `top` is not used after this
  }
}

}  // namespace

void Write(Writer& w, const nlohmann::json& value) { WriteDynamic(w, value); }

void Write(Writer& w, const nlohmann::ordered_json& value) { WriteDynamic(w, value); }

}  // namespace kb::json
