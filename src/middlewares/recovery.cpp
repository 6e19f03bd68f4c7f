#include <exception>
#include <iostream>

#include "db/database.hpp"
#include "middlewares/middlewares.hpp"
#include "responses/responses.hpp"

namespace kb::middlewares {

void DatabaseUnavailable(http::Context& c, std::string_view cause) {
  c.Note("database unavailable: " + std::string(cause));
  json::Writer w;
  responses::WriteEnvelope(w, 503, "Error", "database unavailable", false, nullptr, nullptr);
  responses::AnswerEnvelope(c, 503, w);
  c.Abort();
}

namespace {
void Recover(http::Context& c, const char* what) {
  std::cerr << "[Recovery] panic recovered: " << what << " (" << c.Method() << " " << c.Path() << ")"
            << std::endl;
  c.Note(std::string("panic: ") + what);
  c.AnswerEmpty(500);
  c.Abort();
}
}  // namespace

void Recovery(http::Context& c) {
  db::TakeUnavailable();  // nothing of an earlier request on this thread
  try {
    c.Next();
  } catch (const db::Error& e) {
    if (e.unavailable()) return DatabaseUnavailable(c, e.what());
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
  // connection, a cancelled statement): the client hears that it may send the request again.
  auto cause = db::TakeUnavailable();
  if (cause && c.Written() && c.Status() >= 400 && c.Status() != 503) DatabaseUnavailable(c, *cause);
}

}  // namespace kb::middlewares
