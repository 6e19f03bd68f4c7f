#include <exception>
#include <iostream>

#include "middlewares/middlewares.hpp"

namespace kb::middlewares {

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
  try {
    c.Next();
  } catch (const std::exception& e) {
    Recover(c, e.what());
  } catch (...) {
    Recover(c, "unknown exception");
  }
}

}  // namespace kb::middlewares
