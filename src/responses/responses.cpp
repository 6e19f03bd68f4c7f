/*
 * Picks the HTTP status for error envelopes and hands a finished writer's text to the request;
 * Take empties the writer, so each one answers once.
 */
#include "responses/responses.hpp"

namespace kb::responses {

int ErrorHttpStatus(int metaCode) {
  switch (metaCode) {
    case 401:
    case 403:
    case 449:
      return metaCode;
    default:
      return 400;
  }
}

void AnswerEnvelope(http::Context& c, int http_status, json::Writer& w) {
  if (!w.ok()) {
    c.Note("answer not written: " + w.error());
    c.SetHeader("Content-Type", kJsonContentType);
    c.AnswerEmpty(500);
    return;
  }
  c.Answer(http_status, kJsonContentType, w.Take());
}

}  // namespace kb::responses
