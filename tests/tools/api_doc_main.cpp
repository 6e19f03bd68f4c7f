// Prints the API reference (docs/api.md) to stdout; `scripts/api-doc` writes it into the tree.
// Exits 1, printing the problems to stderr, when the route table and the notes disagree.
#include <iostream>

#include "app/api_doc.hpp"

int main() {
  const kb::app::ApiReference ref = kb::app::WriteApiReference();
  for (const auto& problem : ref.problems) std::cerr << problem << "\n";
  if (!ref.problems.empty()) return 1;
  std::cout << ref.markdown;
  return 0;
}
