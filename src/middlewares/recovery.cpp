#include <exception>
#include <iostream>

#include "db/database.hpp"
#include "middlewares/middlewares.hpp"
#include "responses/responses.hpp"
#include "utils/result.hpp"

namespace kb::middlewares {

void DatabaseUnavailable(http::Context& c, std::string_view cause) {
  c.Note("database unavailable: " + std::string(cause));
  json::Writer w;
  responses::WriteEnvelope(w, 503, "Error", "database unavailable", false, nullptr, nullptr);
  responses::AnswerEnvelope(c, 503, w);
  c.Abort();
}

namespace {

constexpr const char* kOutcomeUnknown = "database unavailable: outcome of the write unknown";

// The answer to a database that went away. When a write of the request was sent and its answer
// was lost, it may be stored: the client is told so, to look before it sends the request again.
void AnswerUnavailable(http::Context& c, const db::Unavailable& noted) {
  if (!noted.outcome_unknown) return DatabaseUnavailable(c, noted.cause);
  c.Note(kOutcomeUnknown);
  NoteCause("commit outcome unknown: " + noted.cause);
  json::Writer w;
  responses::WriteEnvelope(w, 503, "Error", kOutcomeUnknown, false, nullptr, nullptr);
  responses::AnswerEnvelope(c, 503, w);
  c.Abort();
}

void Recover(http::Context& c, const char* what) {
  std::cerr << "[Recovery] panic recovered: " << what << " (" << c.Method() << " " << c.Path() << ")"
            << std::endl;
  c.Note(std::string("panic: ") + what);
  c.AnswerEmpty(500);
  c.Abort();
}
}  // namespace

void CallerConnections(http::Context& c) {
  db::CallerOnThread named(c.CallerKey());
  c.Next();
}

void Recovery(http::Context& c) {
  db::TakeUnavailable();  // nothing of an earlier request on this thread
  try {
    c.Next();
  } catch (const db::Error& e) {
    auto noted = db::TakeUnavailable();
    if (noted && noted->outcome_unknown) return AnswerUnavailable(c, *noted);
    if (e.unavailable()) return AnswerUnavailable(c, db::Unavailable{e.what(), e.outcome_unknown()});
    Recover(c, e.what());
    return;
  } catch (const std::exception& e) {
    Recover(c, e.what());
    return;
  } catch (...) {
    Recover(c, "unknown exception");
    return;
  }
  // A handler that answered its own failure text to a database it could not reach (a lost
  // connection, a cancelled statement): the client hears that it may send the request again, or,
  // when a write was sent and its answer lost, that it should look before it does.
  auto noted = db::TakeUnavailable();
  if (!noted || !c.Written() || c.Status() < 400) return;
  if (c.Status() != 503 || noted->outcome_unknown) AnswerUnavailable(c, *noted);
}

}  // namespace kb::middlewares
