// The body fields the API reference lists against the handlers that read them: every field of every
// route whose description names the record its handler binds is sent alone with a value of the
// wrong JSON type, and the route must refuse it with HTTP 400 and the binder's text naming the
// description's record and the key, or with the route's fixed text for a body that does not bind
// (which the reference lists among the route's refusals). A listed field the handler does not read,
// a record bound under another name, or an unlisted fixed text fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/api_doc.hpp"
#include "app_fixture.hpp"

namespace {

using kbtest::ApiResult;
using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

// A JSON value that a field of the reference's type does not take; null for a type this test does
// not know, which fails the probe.
json WrongValueFor(const std::string& type) {
  if (type == "string" || type == "string (date)") return 12345;
  if (type == "integer" || type == "number" || type == "boolean") return "x";
  if (type == "date-time" || type == "object") return 7;
  if (type.starts_with("array of ") && type.ends_with("s")) {
    // One element the element type does not take: the binder names the array's key.
    const std::string element = type.substr(9, type.size() - 10);
    return json::array({element == "object" ? json(7) : WrongValueFor(element)});
  }
  return nullptr;
}

// The probe's body: the field alone, inside one record of its array (or inside its record).
json ProbeBody(const kb::app::BodyFieldProbe& p, const json& value) {
  json field = {{p.key, value}};
  if (p.parent.empty()) return field;
  return {{p.parent, p.parent_is_array ? json::array({field}) : field}};
}

class ApiReferenceFields : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
    app_ = std::make_unique<App>(GetParam());
    admin_ = app_->CreateAccount("admin@toko.id", 1);
    comp_ = app_->CreateCompany("Toko A", admin_.id);
  }

  // The route's path with a well-formed value for each parameter: the body is bound before any row
  // is looked up, so the values need name no row.
  std::string Filled(std::string path) const {
    const std::pair<std::string, std::string> params[] = {
        {":comp_id", std::to_string(comp_)}, {":trx_jasa_id", "1"}, {":prd_id", "1"}, {":code", "X"},
        {":id", std::to_string(comp_)}};
    for (const auto& [name, value] : params) {
      for (size_t at; (at = path.find(name)) != std::string::npos;) path.replace(at, name.size(), value);
    }
    return path;
  }

  std::unique_ptr<App> app_;
  App::Account admin_;
  int64_t comp_ = 0;
};

TEST_P(ApiReferenceFields, EveryListedFieldIsReadUnderItsRecordName) {
  int probes = 0;
  for (const auto& p : kb::app::BodyFieldProbes()) {
    const std::string route = p.method + " " + p.path;
    // Registration reads a multipart form only (its fields and the photo part); a JSON body does
    // not reach its binder, so a wrong JSON type there says nothing about the listed fields.
    if (route == "POST /api/v1/auth/register") continue;
    const json value = WrongValueFor(p.type);
    if (value.is_null()) {
      ADD_FAILURE() << route << ": the field " << p.key << " has the type " << p.type << ", unknown to this test";
      continue;
    }
    const json sent = ProbeBody(p, value);
    const ApiResult r = app_->Call(p.method, Filled(p.path), admin_.token, sent);
    ++probes;
    EXPECT_EQ(r.status, 400) << route << " " << sent.dump() << ": " << r.body;
    if (!p.bind_failure.empty()) {
      EXPECT_EQ(r.message(), p.bind_failure) << route << " " << sent.dump() << ": " << r.body;
      continue;
    }
    // "json: cannot unmarshal <kind> into field <record>.<key> of type <type>", or without the type
    // for a value that is no object where a record is read.
    const std::string named = "into field " + p.record + "." + p.key;
    const std::string message = r.message();
    const size_t at = message.find(named);
    const bool names_it = message.starts_with("json: cannot unmarshal ") && at != std::string::npos &&
                          (at + named.size() == message.size() || message[at + named.size()] == ' ');
    EXPECT_TRUE(names_it) << route << " " << sent.dump() << " should be refused naming " << p.record << "."
                          << p.key << ": " << r.body;
  }
  // 613 when written: the fields of every route with a body record but registration, with those of
  // the records of the documents' and payments' lists. Far fewer means routes fell out of the probes.
  EXPECT_GT(probes, 550);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, ApiReferenceFields, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
