/*
 * Answers two fixed envelopes without reading the request. The greeting passes an empty list as
 * pagination and null as data.
 */
#include "controller/index.hpp"

#include "responses/responses.hpp"

namespace kb::controller {

void Index(http::Context& c) {
  responses::SuccesResponses(c, 200, "Success", "Welcome to kiravbooks", false, json::EmptyList{}, nullptr);
}

void NotImplemented(http::Context& c) {
  json::Writer w;
  // The status goes into the envelope and onto the response.
  responses::WriteEnvelope(w, 501, "Error", "Not implemented", false, nullptr, nullptr);
  responses::AnswerEnvelope(c, 501, w);
}

}  // namespace kb::controller
