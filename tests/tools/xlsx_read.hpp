#pragma once
// Opens a workbook's bytes with openpyxl (tests/tools/xlsx_dump.py, run by the system's Python,
// for which the Debian package installs it) and gives what it read, so that tests check the file
// as a spreadsheet program sees it, not as this server wrote it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kbtest {

// {"sheets": [...], "active": name, "rows": [[text or null, ...], ...], "texts": bool,
//  "widths": {"A": width or null, ...}}; null when openpyxl cannot open the bytes.
inline nlohmann::ordered_json ReadWorkbook(const std::string& bytes) {
  char path[] = "/tmp/kb-test-book-XXXXXX.xlsx";
  int fd = ::mkstemps(path, 5);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  ::close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string command = std::string("/usr/bin/python3 ") + KB_SOURCE_DIR + "/tests/tools/xlsx_dump.py " + path + " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    ::pclose(pipe);
  }
  std::remove(path);
  auto parsed = nlohmann::ordered_json::parse(output, nullptr, false);
  return parsed.is_discarded() ? nlohmann::ordered_json(nullptr) : parsed;
}

}  // namespace kbtest
