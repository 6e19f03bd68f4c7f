#pragma once
// The answer envelope: every JSON answer of the API is {"meta":{...},"pagination":...,"data":...}.
// SuccesResponses always answers HTTP 200; ErrorResponses answers 401, 403 or 449 when the meta code
// says so and 400 otherwise.
#include <string_view>

#include "http/context.hpp"
#include "responses/json_writer.hpp"

namespace kb::responses {

inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";

// Writes a finished envelope on the request; a writer that failed (a non-finite number) answers 500
// with an empty body and notes the failure for the request log.
void AnswerEnvelope(http::Context& c, int http_status, json::Writer& w);

template <class P, class D>
void WriteEnvelope(json::Writer& w, int metaCode, std::string_view metastatus, std::string_view metaMsg,
                   bool ispaginated, const P& pagination, const D& payload) {
  w.BeginObject();
  w.Key("meta");
  w.BeginObject();
  w.Key("code");
  w.Int(metaCode);
  w.Key("status");
  w.String(metastatus);
  w.Key("message");
  w.String(metaMsg);
  w.Key("is_paginated");
  w.Bool(ispaginated);
  w.EndObject();
  // Unqualified, so that a type's own Write in its namespace (such as a record that leaves out its
  // null stamps) is found for the top-level value too, as it is for nested ones.
  using json::Write;
  w.Key("pagination");
  Write(w, pagination);
  w.Key("data");
  Write(w, payload);
  w.EndObject();
}

int ErrorHttpStatus(int metaCode);

template <class P, class D>
void SuccesResponses(http::Context& w, int metaCode, std::string_view metastatus, std::string_view metaMsg,
                     bool ispaginated, const P& pagination, const D& payload) {
  json::Writer out;
  WriteEnvelope(out, metaCode, metastatus, metaMsg, ispaginated, pagination, payload);
  AnswerEnvelope(w, 200, out);
}

template <class P, class D>
void ErrorResponses(http::Context& w, int metaCode, std::string_view metastatus, std::string_view metaMsg,
                    bool ispaginated, const P& pagination, const D& payload) {
  json::Writer out;
  WriteEnvelope(out, metaCode, metastatus, metaMsg, ispaginated, pagination, payload);
  AnswerEnvelope(w, ErrorHttpStatus(metaCode), out);
}

// The most common failure form: status "Error", is_paginated false, pagination and data null.
inline void ErrorMessage(http::Context& c, std::string_view message, int code = 400) {
  ErrorResponses(c, code, "Error", message, false, nullptr, nullptr);
}

}  // namespace kb::responses
