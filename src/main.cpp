#include <exception>
#include <string>
#include <string_view>

#include "app/start_app.hpp"
#include "common/settings.hpp"
#include "migration/migration.hpp"

int main(int argc, char** argv) {
  kb::common::InitFunction();
  // Every argument, the program name included, is compared with the command words in order.
  try {
    for (int i = 0; i < argc; ++i) {
      std::string_view word = argv[i];
      if (word == "migrate") kb::migration::Migrate();
      if (word == "seed") kb::migration::CreateDefaultData();
    }
  } catch (const std::exception& e) {
    kb::app::Fatal(std::string("Recovering from panic: ") + e.what());
  }
  if (argc == 1) kb::app::StartApp();
  return 0;
}
