#include "utils/result.hpp"

namespace kb {

namespace {
// Causes longer than this are cut: one failing statement must not flood the log.
constexpr size_t kMaxCauses = 2048;
thread_local std::string causes;
}  // namespace

void NoteCause(std::string_view cause) {
  if (cause.empty() || causes.size() >= kMaxCauses) return;
  if (!causes.empty()) causes += "; ";
  std::string_view kept = cause.substr(0, kMaxCauses - causes.size());
  for (char ch : kept) causes += (ch == '\n' || ch == '\r') ? ' ' : ch;  // one log line per request
}

std::string TakeCauses() {
  std::string taken;
  taken.swap(causes);
  return taken;
}

}  // namespace kb
