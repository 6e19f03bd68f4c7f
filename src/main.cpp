#include <string_view>

#include "app/start_app.hpp"
#include "common/settings.hpp"

int main(int argc, char** argv) {
  kb::common::InitFunction();
  // Every argument, the program name included, is compared with the command words in order.
  for (int i = 0; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "migrate") {
      // Creates the receivable and payable tables (database layer).
    } else if (word == "seed") {
      // Writes the default data (database layer).
    }
  }
  if (argc == 1) kb::app::StartApp();
  return 0;
}
