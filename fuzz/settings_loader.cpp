// The settings file: the input is written to a temporary .env file and loaded. Each run unsets the
// names it set, so that every run starts from the same environment.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.hpp"
#include "fuzz_support.hpp"

namespace {

// One temporary file for the whole process, rewritten by every run and removed at exit.
class EnvFile {
 public:
  EnvFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kb-fuzz-env.XXXXXX";
    fd_ = ::mkstemp(path_.data());
    FUZZ_CHECK(fd_ >= 0);
    ::unsetenv("MAIN_PORT");  // the only value the runs compare; the file alone gives it
  }
  ~EnvFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  void Write(std::string_view text) {
    FUZZ_CHECK(::ftruncate(fd_, 0) == 0);
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      FUZZ_CHECK(n > 0);
      done += static_cast<size_t>(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The lines of the file as the loader reads them: cut at '\n', one '\r' before it dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kb;
  static EnvFile file;
  const std::string_view text = fuzz::AsText(data, size);
  file.Write(text);
  std::ostringstream out;
  common::LoadSettings(file.path(), out);

  // The value of MAIN_PORT is the one of its last line (values verbatim, NUL lines skipped).
  const std::vector<std::string_view> lines = Lines(text);
  std::string expected_port;
  for (std::string_view line : lines) {
    if (line.starts_with("MAIN_PORT=") && line.find('\0') == std::string_view::npos) {
      expected_port = std::string(line.substr(10));
    }
  }
  if (out.str().empty()) {
    FUZZ_CHECK(common::Mport == expected_port);
    auto port = common::ParsePortNumber(common::ListenPort(common::Mport));
    (void)port;
  } else {
    FUZZ_CHECK(common::Mport.empty() && common::Jwtsecret.empty());
  }

  for (std::string_view line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0 || line.find('\0') != std::string_view::npos) continue;
    ::unsetenv(std::string(line.substr(0, eq)).c_str());
  }
  return 0;
}
