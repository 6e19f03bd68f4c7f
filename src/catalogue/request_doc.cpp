#include "catalogue/request_doc.hpp"

#include <string>

#include "model/criteria_keys.hpp"

namespace kb::catalogue {

namespace {

const char* TypeName(Type type) {
  switch (type) {
    case Type::Int: return "integer";
    case Type::Double: return "number";
    case Type::Bool: return "boolean";
    case Type::Text: return "string";
    case Type::Time: return "date-time";
  }
  return "value";
}

}  // namespace

// The same columns BindRow reads: the body columns, on an update those of the input only.
http::RequestDoc Describe(const Descriptor& d, Request request) {
  http::RequestDoc doc;
  if (request == Request::kList) {
    doc.paged = true;
    for (const char* key : d.query_keys) {
      doc.query.emplace_back(key);
      // The part the handler makes of the key, tested as the engine tests it against each key.
      const std::string part = std::string(key) + ":x";
      bool acted_on = false;
      for (const Key& k : d.keys) acted_on = acted_on || model::PartMatches(part, k.key, k.match);
      if (!acted_on) doc.inert_query.emplace_back(key);
    }
    return doc;
  }
  for (const Column& col : d.columns) {
    if (col.role != Role::Body || (request == Request::kUpdate && !col.in_input)) continue;
    http::FieldDoc field{col.key, TypeName(col.type), "", {}};
    if (col.type == Type::Time) field.layout = http::kRfc3339Layout;
    doc.fields.push_back(std::move(field));
  }
  const bool update = request == Request::kUpdate;
  doc.record = update ? d.input_name : d.name;
  const char* failure = update ? d.update_bind_failure : d.create_bind_failure;
  if (failure != nullptr) doc.bind_failure = failure;
  return doc;
}

}  // namespace kb::catalogue
