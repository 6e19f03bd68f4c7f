/*
 * Fills the process-wide settings by way of the environment and turns their texts into ports and
 * time limits. LoadSettings clears every setting, streams the file through ReadEnvFile into
 * setenv, and only then copies the environment into the globals through one table. A name in the
 * file therefore overrides an inherited one, while names the file lacks keep their inherited
 * value. Texts are stored unchecked; the parsers at the end judge them when called. Loading writes
 * globals and the environment without locks, so it must finish before other threads read either.
 */
#include "common/settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace kb::common {
namespace {

// Ties one global to its variable. The target is borrowed, and the global lives as long as the
// process.
struct StringSetting {
  std::string* target;
  const char* env_name;
};

// The size must match the rows: a larger one leaves null targets, which the loops over this table
// would dereference. A new text setting needs a row here to be reset and loaded.
const std::array<StringSetting, 40> kStringSettings{{
    {&Routermode, "ROUTER_MODE"},
    {&Dbdriver, "MAIN_DB_DRIVER"},
    {&Username, "MAIN_DB_USER"},
    {&Password, "MAIN_DB_PASSWORD"},
    {&Host, "MAIN_DB_HOST"},
    {&Db_port, "MAIN_DB_PORT"},
    {&Database, "MAIN_DB_NAME"},
    {&Db_port_connect, "MAIN_DB_IS_PORT"},
    {&Unixsocket, "MAIN_INSTANCE_UNIX_SOCKET"},
    {&Mport, "MAIN_PORT"},
    {&Path_public, "MAIN_PATH_PUBLIC"},
    {&Mainclientorigin, "MAIN_CLIENT_ORIGIN"},
    {&WebHost, "MAIN_WEB_HOST"},
    {&Jwtsecret, "JWT_SECRET"},
    {&Jwttimetolive, "JWT_TIME_TO_LIVE"},
    {&Serverphpforgotpassurl, "MAIL_URL"},
    {&Apikeymail, "MAIL_API_KEY"},
    {&WhereFileStored, "GCS_WHERE_FILE_STORED"},
    {&Namebucket, "NAME_BUCKET"},
    {&PathSC, "GCS_SERVICE_ACCOUNT_FILE_PATH"},
    {&DomainUrlGCS, "GCS_DOMAIN_URL"},
    {&DomainUrlS3, "S3_DOMAIN_URL"},
    {&DOAccessKey, "DO_ACCESS_KEY"},
    {&DOSecretKey, "DO_SECRET_KEY"},
    {&DORegion, "DO_REGION"},
    {&DOEndpoint, "DO_ENDPOINT"},
    {&Seedpasswordhash, "SEED_PASSWORD_HASH"},
    {&GoogleClientIds, "GOOGLE_CLIENT_IDS"},
    {&GoogleCertsUrl, "GOOGLE_CERTS_URL"},
    {&GcsTokenUrl, "GCS_TOKEN_URL"},
    {&GcsUploadUrl, "GCS_UPLOAD_URL"},
    {&ShutdownGrace, "SHUTDOWN_GRACE_SECONDS"},
    {&IoThreads, "IO_THREADS"},
    {&WorkerThreads, "WORKER_THREADS"},
    {&MailTimeout, "MAIL_TIMEOUT_SECONDS"},
    {&S3Timeout, "S3_TIMEOUT_SECONDS"},
    {&GcsUploadTimeout, "GCS_UPLOAD_TIMEOUT_SECONDS"},
    {&GcsTokenTimeout, "GCS_TOKEN_TIMEOUT_SECONDS"},
    {&GoogleCertsTimeout, "GOOGLE_CERTS_TIMEOUT_SECONDS"},
    {&RefusalLogDir, "REFUSAL_LOG_DIR"},
}};

// The flag is cleared separately because the table holds only strings.
void ResetSettings() {
  for (const auto& s : kStringSettings) s.target->clear();
  Dbdebugbool = false;
}

// Copies the text at once, since a later setenv may invalidate getenv's pointer. Unset and
// set-but-empty variables look the same to callers.
std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Accepted spellings of "true"; anything else, including unparsable text, is
// false.
bool ParseDebugFlag(std::string_view v) {
  // Exact match without trimming: "tRUE" and "true " are both false.
  return v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True";
}

// "open .env: no such file or directory"
std::string SysError(const char* op, const std::string& path, int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return std::string(op) + " " + path + ": " + text;
}

// One NAME=VALUE line into the environment. Lines without '=' and names or
// values setenv cannot represent (empty name, NUL bytes) are skipped.
void ApplyLine(std::string_view line) {
  // Only the first '=' splits, so "A=b=c" sets A to "b=c". Blanks, quotes and a leading '#' get no
  // special treatment: "# A=1" sets a variable named "# A".
  const auto eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return;
  if (line.find('\0') != std::string_view::npos) return;
  const std::string name(line.substr(0, eq));
  const std::string value(line.substr(eq + 1));
  ::setenv(name.c_str(), value.c_str(), 1);
}

// Owns a descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Streams the file line by line into the environment. Returns an empty text
// on success, otherwise the error line to report.
std::string ReadEnvFile(int fd, const std::string& path) {
  // Larger than the longest permitted line, so that after compaction there is
  // always room to read into.
  constexpr std::size_t kBufSize = 256 * 1024;
  // At most 65535 pending bytes survive compaction, leaving at least 196609 free. Without free
  // room, read would be asked for 0 bytes and its 0 result would pass for the end of the file.
  static_assert(kBufSize > 2 * (kMaxEnvLineBytes + 1));
  auto buf = std::make_unique<char[]>(kBufSize);
  std::size_t start = 0;  // first unprocessed byte
  std::size_t end = 0;    // one past the last byte read

  for (;;) {
    // Hand out every complete line in the buffer.
    while (start < end) {
      const void* nl = std::memchr(buf.get() + start, '\n', end - start);
      if (nl == nullptr) break;
      const std::size_t pos = static_cast<const char*>(nl) - buf.get();
      std::size_t len = pos - start;
      // Checked before the '\r' is dropped, so that byte counts: 65535 bytes pass, 65536 fail.
      if (len > kMaxEnvLineBytes) return "bufio.Scanner: token too long";
      if (len > 0 && buf[start + len - 1] == '\r') --len;
      ApplyLine(std::string_view(buf.get() + start, len));
      start = pos + 1;
    }
    // The pending partial line is already too long, whatever follows it.
    if (end - start > kMaxEnvLineBytes) return "bufio.Scanner: token too long";

    // Moves the partial line to the front so the next read appends to it. The ranges may overlap,
    // hence memmove.
    if (start > 0) {
      std::memmove(buf.get(), buf.get() + start, end - start);
      end -= start;
      start = 0;
    }

    ssize_t n;
    // A signal may interrupt the read before any data arrives; that is retried, not reported.
    do {
      n = ::read(fd, buf.get() + end, kBufSize - end);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return SysError("read", path, errno);
    if (n == 0) break;
    end += static_cast<std::size_t>(n);
  }

  // Last line without a line end.
  if (end > start) {
    // The length limit was already enforced on these bytes in the loop, before the read that found
    // the end.
    std::size_t len = end - start;
    if (buf[start + len - 1] == '\r') --len;
    ApplyLine(std::string_view(buf.get() + start, len));
  }
  return {};
}

}  // namespace

void LoadSettings(const std::string& env_path, std::ostream& out) {
  // Comes first so that both early returns below leave the settings empty, even after an earlier
  // successful load.
  ResetSettings();

  int raw;
  do {
    raw = ::open(env_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    out << SysError("open", env_path, errno) << '\n';
    return;
  }
  const Fd fd(raw);

  if (std::string err = ReadEnvFile(fd.get(), env_path); !err.empty()) {
    out << err << '\n';
    return;
  }

  for (const auto& s : kStringSettings) *s.target = EnvOrEmpty(s.env_name);
  Dbdebugbool = ParseDebugFlag(EnvOrEmpty("DB_DEBUG_MODE"));
}

void InitFunction() { LoadSettings(".env", std::cout); }

std::string ListenPort(std::string_view mport) {
  if (mport == "0") return "2222";
  // Also catches the empty text, where the search finds nothing either.
  if (mport.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos) return "2222";
  // Compares ASCII letters without regard to case: "NULL" gives "2222", but " null" has five
  // characters and is returned as it is.
  if (mport.size() == 4) {
    static constexpr std::string_view kNull = "null";
    bool same = true;
    for (std::size_t i = 0; i < 4; ++i) {
      char c = mport[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kNull[i]) same = false;
    }
    if (same) return "2222";
  }
  return std::string(mport);
}

std::optional<std::uint16_t> ParsePortNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after every digit keeps the value small enough that the next multiplication cannot
    // overflow, however long the text. "65536" fails at its last digit; "0080" gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Unlike TimeLimitSeconds, accepts "0", which gives a grace of no seconds; "3601" gives nothing.
std::optional<int> ShutdownGraceSeconds(std::string_view text) {
  if (text.empty()) return kDefaultShutdownGraceSeconds;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > kMaxShutdownGraceSeconds) return std::nullopt;
  }
  return value;
}

std::optional<int> TimeLimitSeconds(std::string_view text, int default_seconds) {
  if (text.empty()) return default_seconds;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > kMaxTimeLimitSeconds) return std::nullopt;
  }
  // Tested after the loop so that "000" is refused as well as "0", while "090" still gives 90.
  if (value == 0) return std::nullopt;
  return value;
}

// Parses the setting anew on each call. With a default of 15, "20" gives 20000, while "", "0" and
// "9999" all give 15000.
long TimeLimit::Milliseconds() const {
  return 1000L * TimeLimitSeconds(*setting, default_seconds).value_or(default_seconds);
}

}  // namespace kb::common
