// Prints the API reference (docs/api.md) to stdout; `scripts/api-doc` writes it into the tree.
// Exits 1, printing the problems to stderr, when the route table and the notes disagree.
//
// With `--check-refusals <dir>` it prints nothing of the reference, but reads the refusals that the
// servers of a test run wrote into <dir> (REFUSAL_LOG_DIR) and exits 1, naming each, when a route
// answered one that the reference does not list for it.
#include <iostream>
#include <string_view>

#include "app/api_doc.hpp"
#include "middlewares/middlewares.hpp"

namespace {

int CheckRefusals(const std::string& dir) {
  const auto answered = kb::middlewares::ReadRefusalLogs(dir);
  if (!answered.ok()) {
    std::cerr << "kb_api_doc: " << answered.error << "\n";
    return 1;
  }
  const std::vector<std::string> unlisted = kb::app::UnlistedRefusals(*answered.value);
  for (const auto& line : unlisted) std::cerr << line << "\n";
  if (!unlisted.empty()) {
    std::cerr << "error: " << unlisted.size() << " of the " << answered.value->size()
              << " refusals the routes answered are not in the API reference; add them to the routes' notes in "
                 "src/app/api_notes.cpp and run scripts/api-doc\n";
    return 1;
  }
  std::cout << "all " << answered.value->size() << " refusals the routes answered are in the API reference\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--check-refusals") return CheckRefusals(argv[2]);
  if (argc != 1) {
    std::cerr << "usage: kb_api_doc [--check-refusals <dir>]\n";
    return 2;
  }
  const kb::app::ApiReference ref = kb::app::WriteApiReference();
  for (const auto& problem : ref.problems) std::cerr << problem << "\n";
  if (!ref.problems.empty()) return 1;
  std::cout << ref.markdown;
  return 0;
}
