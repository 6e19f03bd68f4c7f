#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "middlewares/line_writer.hpp"
#include "middlewares/middlewares.hpp"
#include "utils/result.hpp"

namespace kb::middlewares {

namespace {

// The formatted local time changes once a second; keep it per thread.
const char* TimeText() {
  thread_local std::time_t last = 0;
  thread_local char text[32] = {0};
  std::time_t now = std::time(nullptr);
  if (now != last) {
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(text, sizeof text, "%Y/%m/%d - %H:%M:%S", &tm);
    last = now;
  }
  return text;
}

std::string FormatDuration(std::chrono::nanoseconds d) {
  char buf[32];
  double ns = static_cast<double>(d.count());
  if (ns < 1e3) {
    std::snprintf(buf, sizeof buf, "%.0fns", ns);
  } else if (ns < 1e6) {
    std::snprintf(buf, sizeof buf, "%.3fµs", ns / 1e3);
  } else if (ns < 1e9) {
    std::snprintf(buf, sizeof buf, "%.3fms", ns / 1e6);
  } else {
    std::snprintf(buf, sizeof buf, "%.3fs", ns / 1e9);
  }
  return buf;
}

}  // namespace

void RequestLogger(http::Context& c) {
  auto start = std::chrono::steady_clock::now();
  TakeCauses();  // nothing noted outside a request belongs to this one
  c.Next();
  std::string causes = TakeCauses();
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Kept per thread, so that a line costs no allocation once the buffer has grown.
  thread_local std::string line;
  line.clear();
  line += "[kiravbooks] ";
  line += TimeText();
  char status[16];
  std::snprintf(status, sizeof status, " | %3d | ", c.Status());
  line += status;
  std::string duration = FormatDuration(elapsed);
  if (duration.size() < 12) line.append(12 - duration.size(), ' ');
  line += duration;
  line += " | ";
  line += c.ClientIP();
  line += " | ";
  line += c.Method();
  line += " \"";
  line += c.Path();
  line += "\"";
  if (!c.GetNote().empty()) {
    line += " | ";
    line += c.GetNote();
  }
  if (!causes.empty()) {
    line += " | cause: ";
    line += causes;
  }
  line += '\n';
  // The writer thread writes the lines of many requests at once, each whole.
  StdoutLines().Append(line);
}

}  // namespace kb::middlewares
