/*
 * Checks how settings get from a .env file into the process: lines are put into the environment
 * first, and the global setting variables are then filled from there. Both are shared by the whole
 * process, so the fixture clears and restores them around each test, and tests that load several
 * times must reset what an earlier load left behind. The later tests are plain functions over
 * text, for time limits, ports and the shutdown grace, and need no fixture.
 */
#include "common/settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Declared outside the namespaces so that it names the C library's variable; inside kb::common it
// would be a different one. EnvironmentSnapshot walks it.
extern char** environ;

namespace kb::common {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Every string setting with the variable it comes from.
const std::vector<std::pair<const char*, const std::string*>>& StringSettings() {
  // The table holds pointers, so it can stay static and still show the values of the latest load.
  // SetUp also unsets the variables by this list: a setting missing here would be neither cleared
  // before a test nor compared after it.
  static const std::vector<std::pair<const char*, const std::string*>> all = {
      {"ROUTER_MODE", &Routermode},
      {"MAIN_DB_DRIVER", &Dbdriver},
      {"MAIN_DB_USER", &Username},
      {"MAIN_DB_PASSWORD", &Password},
      {"MAIN_DB_HOST", &Host},
      {"MAIN_DB_PORT", &Db_port},
      {"MAIN_DB_NAME", &Database},
      {"MAIN_DB_IS_PORT", &Db_port_connect},
      {"MAIN_INSTANCE_UNIX_SOCKET", &Unixsocket},
      {"MAIN_PORT", &Mport},
      {"MAIN_PATH_PUBLIC", &Path_public},
      {"MAIN_CLIENT_ORIGIN", &Mainclientorigin},
      {"MAIN_WEB_HOST", &WebHost},
      {"JWT_SECRET", &Jwtsecret},
      {"JWT_TIME_TO_LIVE", &Jwttimetolive},
      {"MAIL_URL", &Serverphpforgotpassurl},
      {"MAIL_API_KEY", &Apikeymail},
      {"GCS_WHERE_FILE_STORED", &WhereFileStored},
      {"NAME_BUCKET", &Namebucket},
      {"GCS_SERVICE_ACCOUNT_FILE_PATH", &PathSC},
      {"GCS_DOMAIN_URL", &DomainUrlGCS},
      {"S3_DOMAIN_URL", &DomainUrlS3},
      {"DO_ACCESS_KEY", &DOAccessKey},
      {"DO_SECRET_KEY", &DOSecretKey},
      {"DO_REGION", &DORegion},
      {"DO_ENDPOINT", &DOEndpoint},
      {"SEED_PASSWORD_HASH", &Seedpasswordhash},
      {"MAIL_TIMEOUT_SECONDS", &MailTimeout},
      {"S3_TIMEOUT_SECONDS", &S3Timeout},
      {"GCS_UPLOAD_TIMEOUT_SECONDS", &GcsUploadTimeout},
      {"GCS_TOKEN_TIMEOUT_SECONDS", &GcsTokenTimeout},
      {"GOOGLE_CERTS_TIMEOUT_SECONDS", &GoogleCertsTimeout},
      {"REFUSAL_LOG_DIR", &RefusalLogDir},
  };
  return all;
}

// Non-empty string settings by variable name, plus DB_DEBUG_MODE as "true"
// when Dbdebugbool is set: an empty map means "everything empty".
std::map<std::string, std::string> LoadedSettings() {
  std::map<std::string, std::string> m;
  // Empty values are left out, so a setting loaded as "" and one that was not loaded look alike in
  // this map. Where the difference matters, tests ask Env.
  for (const auto& [name, var] : StringSettings())
    if (!var->empty()) m[name] = *var;
  // The flag has lost its spelling by now, so DB_DEBUG_MODE=1 in a file is expected as "true" in
  // the map.
  if (Dbdebugbool) m["DB_DEBUG_MODE"] = "true";
  return m;
}

// Keeps an unset variable (nullopt) apart from one set to the empty string, which LoadedSettings
// cannot do.
std::optional<std::string> Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}

std::map<std::string, std::string> EnvironmentSnapshot() {
  std::map<std::string, std::string> m;
  // The list ends with a null pointer. Each entry is copied, so the caller may set and unset
  // variables while looping over the result.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // Only the first '=' separates, so a value such as "a=b" stays whole; an entry without one has
    // no name to restore and is skipped.
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    m.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return m;
}

// Gives each test a private temp directory and a clean environment: all
// setting variables are removed at the start, and whatever a test or a loaded
// file put into the environment is undone at the end.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The snapshot has to come before the unsetting below, or TearDown could not give the removed
    // variables back.
    saved_env_ = EnvironmentSnapshot();
    for (const auto& [name, var] : StringSettings()) ::unsetenv(name);
    ::unsetenv("DB_DEBUG_MODE");

    std::string tmpl = (fs::temp_directory_path() / "kb-settings-XXXXXX").string();
    // mkdtemp writes the final name over the X's in tmpl itself, which is why a writable string is
    // passed. A failed assertion in SetUp keeps the test body from running without a directory.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }

  void TearDown() override {
    // First the variables that were not there before are removed, then the saved ones are written
    // back, replacing what a test changed. Either step alone would leave traces for the next test.
    for (const auto& [name, value] : EnvironmentSnapshot())
      if (!saved_env_.count(name)) ::unsetenv(name.c_str());
    for (const auto& [name, value] : saved_env_) ::setenv(name.c_str(), value.c_str(), 1);

    // With an error_code the two calls below report failure instead of throwing, so a cleanup
    // problem does not break off TearDown before the globals are emptied.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);

    // Leave the globals empty for whichever test runs next.
    std::ostringstream discard;
    // The directory is already deleted, so this load cannot open its file, and a load that fails
    // to open empties all the settings. The message about it is thrown away.
    LoadSettings((dir_ / "gone").string(), discard);
  }

  std::string Write(const std::string& content, const std::string& file = "test.env") {
    const fs::path p = dir_ / file;
    // Binary mode and the explicit length below keep "\r\n" and NUL bytes as given. An earlier
    // file of the same name is replaced, so repeated loads do not add up in the file.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    f.close();
    return p.string();
  }

  // Loads `content` and returns what was reported.
  std::string LoadContent(const std::string& content) {
    std::ostringstream out;
    // The result is empty when nothing was reported. The environment is not reset here: variables
    // set by an earlier load in the same test are still present for this one.
    LoadSettings(Write(content), out);
    return out.str();
  }

  fs::path dir_;
  std::map<std::string, std::string> saved_env_;
};

// One load and its full outcome. The settings map is compared as a whole, so a setting filled by
// mistake fails as well; env looks at raw variables, for names that are no setting and for values
// that are set but empty.
struct EnvFileCase {
  const char* label;
  std::string content;
  std::vector<std::pair<std::string, std::string>> preset;  // setenv before loading
  std::map<std::string, std::string> settings;              // all others expected empty
  std::vector<std::pair<std::string, std::optional<std::string>>> env;  // raw environment checks
};

TEST_F(SettingsTest, EnvFileTable) {
  const std::vector<EnvFileCase> cases = {
      {"file value replaces environment value",
       "MAIN_DB_HOST=fromfile\n",
       {{"MAIN_DB_HOST", "fromenv"}},
       {{"MAIN_DB_HOST", "fromfile"}},
       {}},
      {"environment value kept when the file does not name it; no final line end",
       "MAIN_PORT=8080",
       {{"JWT_SECRET", "s3cret"}},
       {{"MAIN_PORT", "8080"}, {"JWT_SECRET", "s3cret"}},
       {}},
      {"blanks around '=' belong to name and value",
       "MAIN_PORT = 8080\nMAIN_DB_USER= bob \n",
       {},
       {{"MAIN_DB_USER", " bob "}},
       {{"MAIN_PORT ", " 8080"}, {"MAIN_PORT", std::nullopt}}},
      {"quotes are kept",
       "JWT_SECRET=\"abc\"\nMAIL_URL='https://x'\n",
       {},
       {{"JWT_SECRET", "\"abc\""}, {"MAIL_URL", "'https://x'"}},
       {}},
      {"split at the first '=' only",
       "MAIN_DB_PASSWORD=a=b==c\nMAIN_DB_NAME==\n",
       {},
       {{"MAIN_DB_PASSWORD", "a=b==c"}, {"MAIN_DB_NAME", "="}},
       {}},
      {"empty value overrides environment value",
       "MAIN_DB_NAME=\n",
       {{"MAIN_DB_NAME", "prod"}},
       {},
       {{"MAIN_DB_NAME", ""}}},
      {"'#' lines are not comments",
       "#MAIN_PORT=9999\n# note = x\n",
       {},
       {},
       {{"#MAIN_PORT", "9999"}, {"# note ", " x"}, {"MAIN_PORT", std::nullopt}}},
      {"no comment, expansion or escape processing in values",
       "MAIN_PORT=8080 # web\nMAIN_DB_HOST=${HOME}\nJWT_SECRET=a\\nb\n",
       {},
       {{"MAIN_PORT", "8080 # web"}, {"MAIN_DB_HOST", "${HOME}"}, {"JWT_SECRET", "a\\nb"}},
       {}},
      {"'export' is part of the name",
       "export MAIN_PORT=1\n",
       {},
       {},
       {{"export MAIN_PORT", "1"}, {"MAIN_PORT", std::nullopt}}},
      {"later line of the same name wins",
       "MAIN_PORT=1\nMAIN_PORT=2\n",
       {},
       {{"MAIN_PORT", "2"}},
       {}},
      {"lines without '=', empty lines and empty names are skipped",
       "\n\njust text\n=novalue\n   \nMAIN_PORT=7\n",
       {},
       {{"MAIN_PORT", "7"}},
       {}},
      {"lines with a NUL byte are skipped, the rest still load",
       "MAIN_\0PORT=1\nJWT_SECRET=a\0b\nMAIN_DB_HOST=h\n"s,
       {{"JWT_SECRET", "old"}},
       {{"MAIN_DB_HOST", "h"}, {"JWT_SECRET", "old"}},
       {{"MAIN_", std::nullopt}}},
      {"empty file reads the environment only",
       "",
       {{"MAIN_WEB_HOST", "example.org"}, {"DB_DEBUG_MODE", "true"}},
       {{"MAIN_WEB_HOST", "example.org"}, {"DB_DEBUG_MODE", "true"}},
       {}},
      {"every setting is read",
       "ROUTER_MODE=a\nMAIN_DB_DRIVER=b\nMAIN_DB_USER=c\nMAIN_DB_PASSWORD=d\nMAIN_DB_HOST=e\n"
       "MAIN_DB_PORT=f\nMAIN_DB_NAME=g\nMAIN_DB_IS_PORT=h\nMAIN_INSTANCE_UNIX_SOCKET=i\n"
       "MAIN_PORT=j\nMAIN_PATH_PUBLIC=k\nMAIN_CLIENT_ORIGIN=l\nMAIN_WEB_HOST=m\nJWT_SECRET=n\n"
       "JWT_TIME_TO_LIVE=o\nMAIL_URL=p\nMAIL_API_KEY=q\nGCS_WHERE_FILE_STORED=r\nNAME_BUCKET=s\n"
       "GCS_SERVICE_ACCOUNT_FILE_PATH=t\nGCS_DOMAIN_URL=u\nS3_DOMAIN_URL=v\nDO_ACCESS_KEY=w\n"
       "DO_SECRET_KEY=x\nDO_REGION=y\nDO_ENDPOINT=z\nSEED_PASSWORD_HASH=0\nDB_DEBUG_MODE=1\n",
       {},
       {{"ROUTER_MODE", "a"}, {"MAIN_DB_DRIVER", "b"}, {"MAIN_DB_USER", "c"},
        {"MAIN_DB_PASSWORD", "d"}, {"MAIN_DB_HOST", "e"}, {"MAIN_DB_PORT", "f"},
        {"MAIN_DB_NAME", "g"}, {"MAIN_DB_IS_PORT", "h"}, {"MAIN_INSTANCE_UNIX_SOCKET", "i"},
        {"MAIN_PORT", "j"}, {"MAIN_PATH_PUBLIC", "k"}, {"MAIN_CLIENT_ORIGIN", "l"},
        {"MAIN_WEB_HOST", "m"}, {"JWT_SECRET", "n"}, {"JWT_TIME_TO_LIVE", "o"},
        {"MAIL_URL", "p"}, {"MAIL_API_KEY", "q"}, {"GCS_WHERE_FILE_STORED", "r"},
        {"NAME_BUCKET", "s"}, {"GCS_SERVICE_ACCOUNT_FILE_PATH", "t"}, {"GCS_DOMAIN_URL", "u"},
        {"S3_DOMAIN_URL", "v"}, {"DO_ACCESS_KEY", "w"}, {"DO_SECRET_KEY", "x"},
        {"DO_REGION", "y"}, {"DO_ENDPOINT", "z"}, {"SEED_PASSWORD_HASH", "0"},
        {"DB_DEBUG_MODE", "true"}},
       {}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row needs a fresh environment, so the fixture is cycled by hand. TearDown goes first
    // because SetUp has already run, either by the framework or in the row before; the framework's
    // own TearDown then closes the last row.
    TearDown();
    SetUp();
    // Presets must follow SetUp, which unsets the setting variables, and come before the load,
    // which has to find them.
    for (const auto& [name, value] : c.preset) ::setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(LoadContent(c.content), "");
    EXPECT_EQ(LoadedSettings(), c.settings);
    // In the row with blanks around '=', the file sets a variable named "MAIN_PORT " with a
    // trailing blank. The real MAIN_PORT stays unset, and only this check can show both.
    for (const auto& [name, value] : c.env) EXPECT_EQ(Env(name), value) << "variable '" << name << "'";
  }
}

TEST_F(SettingsTest, CrlfLoadsLikeLf) {
  const std::vector<std::string> lines = {
      "MAIN_PORT=8080", "JWT_SECRET=a=b", "MAIN_DB_HOST=", "DB_DEBUG_MODE=true", "no equals", "MAIL_URL=x"};
  std::string lf, crlf;
  for (const auto& l : lines) {
    lf += l + "\n";
    // A '\r' left in place would show in the comparison: "8080\r" differs from "8080", and the
    // empty MAIN_DB_HOST would turn into "\r" and appear in the map.
    crlf += l + "\r\n";
  }
  ASSERT_EQ(LoadContent(lf), "");
  const auto from_lf = LoadedSettings();
  EXPECT_EQ(from_lf.at("MAIN_PORT"), "8080");
  ASSERT_EQ(LoadContent(crlf), "");
  EXPECT_EQ(LoadedSettings(), from_lf);
  EXPECT_TRUE(Dbdebugbool);

  // Last line without '\n' but with '\r'; only one '\r' before a line end is
  // dropped, others stay in the value.
  ASSERT_EQ(LoadContent("MAIN_DB_USER=a\rb\r\r\nMAIN_PORT=9\r"), "");
  // Of the line "MAIN_DB_USER=a\rb\r\r\n" the '\n' and one '\r' go, which leaves "a\rb\r".
  EXPECT_EQ(Username, "a\rb\r");
  EXPECT_EQ(Mport, "9");
}

TEST_F(SettingsTest, DebugFlagSpellings) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1", true},      {"t", true},      {"T", true},      {"TRUE", true},   {"true", true},
      {"True", true},   {"0", false},     {"f", false},     {"false", false}, {"yes", false},
      {"on", false},    {"TRUE ", false}, {" 1", false},    {"tRUE", false},  {"\"true\"", false},
      {"", false},      {"2", false},
  };
  // Only the listed true spellings count, compared to the letter: "tRUE", "yes", and values with
  // blanks or quotes are false, without a report. Each load overwrites the variable, so rows do
  // not affect one another.
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE("DB_DEBUG_MODE='" + value + "'");
    ASSERT_EQ(LoadContent("DB_DEBUG_MODE=" + value + "\n"), "");
    EXPECT_EQ(Dbdebugbool, expected);
  }

  // Absent entirely, and taken from the environment without a file line.
  ::unsetenv("DB_DEBUG_MODE");
  // The loop left DB_DEBUG_MODE in the environment, so without the unsetting above, this load
  // would read that value instead of testing absence.
  ASSERT_EQ(LoadContent("MAIN_PORT=1\n"), "");
  EXPECT_FALSE(Dbdebugbool);
  ::setenv("DB_DEBUG_MODE", "T", 1);
  ASSERT_EQ(LoadContent("MAIN_PORT=1\n"), "");
  EXPECT_TRUE(Dbdebugbool);
}

// One line over the limit spoils the whole load: even settings that the environment alone provides
// end up empty, as the "envuser" preset shows. The environment itself is not rolled back, so it
// and the globals disagree afterwards.
TEST_F(SettingsTest, OverlongLineAnywhereEmptiesEverySetting) {
  const std::string big_value = "JWT_SECRET=" + std::string(70000, 'x');
  const std::string big_junk(70000, '#');  // no '=' at all: still too long
  struct Case {
    const char* label;
    std::string content;
    bool before_applied;  // MAIN_PORT=8080 precedes the long line
  };
  const std::vector<Case> cases = {
      {"first line", big_value + "\nMAIN_DB_HOST=h\n", false},
      {"middle", "MAIN_PORT=8080\n" + big_value + "\nMAIN_DB_HOST=h\n", true},
      {"last line with line end", "MAIN_PORT=8080\nMAIN_DB_NAME=n\n" + big_value + "\n", true},
      {"last line without line end", "MAIN_PORT=8080\n" + big_value, true},
      {"line without '='", "MAIN_PORT=8080\n" + big_junk + "\nMAIN_DB_HOST=h\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    ::setenv("MAIN_DB_USER", "envuser", 1);
    ::setenv("DB_DEBUG_MODE", "true", 1);

    EXPECT_EQ(LoadContent(c.content), "bufio.Scanner: token too long\n");
    // MAIN_DB_USER and the debug flag are set in the environment, so an empty map proves that the
    // globals were cleared and not merely left without the file's values.
    EXPECT_EQ(LoadedSettings(), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(Dbdebugbool);
    // Lines before the long one already reached the environment; later ones
    // never did.
    EXPECT_EQ(Env("MAIN_PORT"), c.before_applied ? std::optional<std::string>("8080") : std::nullopt);
    EXPECT_EQ(Env("MAIN_DB_HOST"), std::nullopt);
    // The overlong line itself is not applied either, not even in a shortened form.
    EXPECT_EQ(Env("JWT_SECRET"), std::nullopt);
  }
}

TEST_F(SettingsTest, LineLengthBoundary) {
  struct Case {
    // The longest accepted line has 65535 bytes without its '\n'; 65536 is refused, with or
    // without a line end.
    std::size_t bytes_before_newline;  // including a '\r' before the '\n'
    std::string ending;
    bool ok;
  };
  const std::vector<Case> cases = {
      {65535, "\n", true},   {65536, "\n", false}, {65535, "", true},
      {65536, "", false},    {65535, "\r\n", true}, {65536, "\r\n", false},
      {100000, "", false},
  };
  const std::string prefix = "JWT_SECRET=";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes_before_newline) + " bytes, ending size " +
                 std::to_string(c.ending.size()));
    // With "\r\n" the '\r' is one of the counted bytes.
    const std::size_t cr = c.ending == "\r\n" ? 1 : 0;
    // The filler makes up the rest of the line. "JWT_SECRET=" has 11 bytes, so for 65535 the value
    // is 65524 long, and 65523 when a '\r' takes one more.
    const std::string value(c.bytes_before_newline - prefix.size() - cr, 'v');
    std::string content = "MAIN_DB_HOST=h\n" + prefix + value;
    content += c.ending;
    // Without a line end, this text would join the long line and change its length. With one, it
    // shows that reading goes on correctly behind a line at the limit.
    if (!c.ending.empty()) content += "MAIN_PORT=1\n";

    const std::string out = LoadContent(content);
    if (c.ok) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(Jwtsecret, value);
      EXPECT_EQ(Host, "h");
      if (!c.ending.empty()) {
        EXPECT_EQ(Mport, "1");
      }
    } else {
      EXPECT_EQ(out, "bufio.Scanner: token too long\n");
      // MAIN_DB_HOST=h stood before the long line, yet Host is empty too. The variables cleared
      // below keep a value from this row from passing for the result of the next.
      EXPECT_EQ(LoadedSettings(), (std::map<std::string, std::string>{}));
    }
    ::unsetenv("JWT_SECRET");
    ::unsetenv("MAIN_PORT");
  }
}

TEST_F(SettingsTest, ManyLongLinesAcrossReadBuffers) {
  // Several megabytes of near-limit lines, so lines straddle every read.
  std::string content;
  std::vector<std::pair<std::string, std::string>> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "KB_SETTINGS_TEST_LONG_" + std::to_string(i);
    const bool crlf = i % 2 == 1;  // the '\r' counts towards the limit
    // Name, '=', value and a possible '\r' together come to the limit less 0, 1 or 2 bytes. For i
    // = 1 the name has 23 bytes, so the value gets the limit less 26 and the line, with its '\r',
    // is one byte short of the limit. The varying lengths move the line ends about.
    const std::size_t len = kMaxEnvLineBytes - name.size() - 1 - (crlf ? 1 : 0) - (i % 3);
    const std::string value(len, static_cast<char>('a' + i % 26));
    content += name + "=" + value + (crlf ? "\r\n" : "\n");
    expected.emplace_back(name, value);
    // Written for i = 0, 7, 14, 21, 28 and 35. The later line wins, so MAIN_PORT must end as "35".
    if (i % 7 == 0) content += "MAIN_PORT=" + std::to_string(i) + "\n";
  }
  content += "JWT_SECRET=end";

  ASSERT_EQ(LoadContent(content), "");
  for (const auto& [name, value] : expected) {
    // These names are no settings, so they can be seen only in the environment. TearDown removes
    // them because they are not in the snapshot.
    const auto got = Env(name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, value) << name;
  }
  EXPECT_EQ(Mport, "35");
  EXPECT_EQ(Jwtsecret, "end");
}

TEST_F(SettingsTest, UnopenableFileReadsNoSettingAtAll) {
  // Populate the globals first so the reset is observable.
  ASSERT_EQ(LoadContent("MAIN_PORT=8080\nDB_DEBUG_MODE=1\n"), "");
  ASSERT_EQ(Mport, "8080");
  ::setenv("JWT_SECRET", "fromenv", 1);
  ::setenv("MAIN_DB_HOST", "db", 1);

  const std::string missing = (dir_ / "absent.env").string();
  std::ostringstream out;
  LoadSettings(missing, out);
  // The environment still holds MAIN_PORT, JWT_SECRET and MAIN_DB_HOST at this point, but none is
  // read. This differs from an empty file, which opens and lets the environment's values through.
  EXPECT_EQ(out.str(), "open " + missing + ": no such file or directory\n");
  EXPECT_EQ(LoadedSettings(), (std::map<std::string, std::string>{}));
  EXPECT_FALSE(Dbdebugbool);

  // A directory opens but cannot be read.
  std::ostringstream dir_out;
  LoadSettings(dir_.string(), dir_out);
  // The first word tells the failing step: "open" for a file that cannot be opened, "read" for one
  // that opens and then fails. Both leave all settings empty.
  EXPECT_EQ(dir_out.str(), "read " + dir_.string() + ": is a directory\n");
  EXPECT_EQ(LoadedSettings(), (std::map<std::string, std::string>{}));

  // Calling again after a failure behaves like the first call.
  std::ostringstream again;
  LoadSettings(missing, again);
  EXPECT_EQ(again.str(), out.str());
}

TEST_F(SettingsTest, UnreadableFileReportsPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  const std::string path = Write("MAIN_PORT=1\n", "locked.env");
  // TearDown can still delete the file, since removing an entry needs rights on the directory, not
  // on the file.
  fs::permissions(path, fs::perms::none);
  ::setenv("MAIN_PORT", "fromenv", 1);
  std::ostringstream out;
  LoadSettings(path, out);
  EXPECT_EQ(out.str(), "open " + path + ": permission denied\n");
  // The environment holds "fromenv", so an empty port shows that a file without read permission
  // stops the load just as a missing one does.
  EXPECT_EQ(Mport, "");
}

TEST_F(SettingsTest, InitFunctionUsesDotEnvInWorkingDirectory) {
  // The working directory and the buffer of std::cout belong to the whole process. Both are put
  // back before the checks, so that later tests and the failure messages of this one are not
  // affected.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_);
  std::ostringstream captured;
  std::streambuf* old_buf = std::cout.rdbuf(captured.rdbuf());

  ::setenv("MAIN_PORT", "fromenv", 1);
  InitFunction();
  const std::string missing_out = captured.str();
  // Copied now because the second call overwrites Mport; the same holds for the captured text,
  // which is emptied before that call.
  const std::string port_when_missing = Mport;

  captured.str("");
  Write("MAIN_PORT=3000\n", ".env");
  InitFunction();

  // This has to happen before captured is destroyed, or std::cout would keep writing to a buffer
  // that is gone.
  std::cout.rdbuf(old_buf);
  fs::current_path(old_cwd);

  EXPECT_EQ(missing_out, "open .env: no such file or directory\n");
  EXPECT_EQ(port_when_missing, "");
  EXPECT_EQ(captured.str(), "");
  EXPECT_EQ(Mport, "3000");
}

// The time limits of the calls to outside services come from .env; unset they are the defaults, and
// a value that is not 1 to 3600 whole seconds gives the default too (start-up warns of it).
TEST_F(SettingsTest, OutsideCallTimeLimits) {
  // default_ms is expected while the variable is unset, loaded_ms after its line was loaded. The
  // two are equal for the refused values 0, "2m" and 3601, while 120 gives 120000 ms and the upper
  // bound 3600 gives 3600000.
  struct Case {
    const TimeLimit* limit;
    const char* line;  // appended to the .env of the second load
    long default_ms;
    long loaded_ms;
  };
  const Case cases[] = {
      {&kMailTimeLimit, "MAIL_TIMEOUT_SECONDS=120", 15000, 120000},
      {&kS3TimeLimit, "S3_TIMEOUT_SECONDS=0", 60000, 60000},
      {&kGcsUploadTimeLimit, "GCS_UPLOAD_TIMEOUT_SECONDS=2m", 120000, 120000},
      {&kGcsTokenTimeLimit, "GCS_TOKEN_TIMEOUT_SECONDS=3600", 15000, 3600000},
      {&kGoogleCertsTimeLimit, "GOOGLE_CERTS_TIMEOUT_SECONDS=3601", 5000, 5000},
  };
  // Equal counts, together with the search at the end, mean that the list holds exactly these
  // limits; one added to kTimeLimits alone fails here.
  ASSERT_EQ(std::size(kTimeLimits), std::size(cases));
  ASSERT_EQ(LoadContent("MAIN_PORT=1\n"), "");
  std::string env;
  for (const Case& c : cases) {
    // Checked after a load that names none of the limits. The same loop collects the lines, so
    // that a single second load sets all of them together.
    EXPECT_EQ(c.limit->Milliseconds(), c.default_ms) << c.limit->env_name << " unset";
    env += std::string(c.line) + "\n";
  }
  ASSERT_EQ(LoadContent(env), "");
  // The same objects now give other values, so a limit is worked out from its setting when asked
  // and not fixed at first use.
  for (const Case& c : cases) EXPECT_EQ(c.limit->Milliseconds(), c.loaded_ms) << c.line;
  // Every limit is listed for the start-up's check.
  for (const Case& c : cases) {
    EXPECT_NE(std::find(std::begin(kTimeLimits), std::end(kTimeLimits), c.limit), std::end(kTimeLimits))
        << c.limit->env_name;
  }
}

TEST(SettingsTimeLimitTest, Seconds) {
  // Here a bad value gives nullopt, so a caller can tell it from an unset one, which gives the
  // default passed in (15). Leading zeros are fine ("0030" is 30), but blanks, signs, units and a
  // trailing NUL are not. The s suffix keeps that NUL in the test text.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"", 15},           {"1", 1},           {"30", 30},         {"0030", 30},       {"3600", 3600},
      {"0", std::nullopt},                    {"00", std::nullopt},                   {"3601", std::nullopt},
      {"99999999999999999999", std::nullopt}, {" 5", std::nullopt},                   {"5 ", std::nullopt},
      {"-1", std::nullopt},                   {"+5", std::nullopt},                   {"1.5", std::nullopt},
      {"10s", std::nullopt},                  {"5\0"s, std::nullopt},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(TimeLimitSeconds(in, 15), expected) << "'" << in << "'";
}

TEST(SettingsPortTest, ListenPort) {
  // Only an empty or all-blank text, exactly "0", and "null" in any case are replaced by "2222".
  // Other text passes through untouched, even "65536" or " 8080", because judging the number is
  // left to ParsePortNumber.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "2222"},         {"0", "2222"},        {" ", "2222"},         {" \t\n\v\f\r", "2222"},
      {"null", "2222"},     {"NULL", "2222"},     {"Null", "2222"},      {"nUlL", "2222"},
      {"8080", "8080"},     {" 8080", " 8080"},   {"8080 ", "8080 "},    {"00", "00"},
      {" 0", " 0"},         {"null ", "null "},   {"nul", "nul"},        {"nulls", "nulls"},
      {"none", "none"},     {"-1", "-1"},         {"2222", "2222"},      {"65536", "65536"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(ListenPort(in), expected) << "'" << in << "'";
}

TEST(SettingsPortTest, ParsePortNumber) {
  // The whole text must be digits with a value up to 65535, the most a 16-bit port can hold. "0"
  // is a valid number here, although ListenPort replaces it, and a number too long for an integer
  // is refused rather than wrapped.
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
      {"0", 0},
      {"1", 1},
      {"2222", 2222},
      {"8080", 8080},
      {"65535", 65535},
      {"08080", 8080},
      {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {" 8080", std::nullopt},
      {"8080 ", std::nullopt},
      {"+8080", std::nullopt},
      {"-1", std::nullopt},
      {"80a", std::nullopt},
      {"0x50", std::nullopt},
      {"80.0", std::nullopt},
      {"null", std::nullopt},
      {"8080\0"s, std::nullopt},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(ParsePortNumber(in), expected) << "'" << in << "'";

  // The combination used when binding: unset and placeholder values fall back.
  EXPECT_EQ(ParsePortNumber(ListenPort("")), 2222);
  EXPECT_EQ(ParsePortNumber(ListenPort("NULL")), 2222);
  // A blank before the number survives ListenPort and is then refused here, so a mistyped port is
  // an error and does not silently become 2222.
  EXPECT_EQ(ParsePortNumber(ListenPort(" 8080")), std::nullopt);
}

}  // namespace
TEST(SettingsShutdownTest, GraceSeconds) {
  // Unlike the time limits above, 0 is accepted. Unset gives 10, the upper bound is again 3600,
  // and anything else gives nullopt.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"", 10},           {"0", 0},   {"1", 1},           {"30", 30},         {"3600", 3600},
      {"3601", std::nullopt},         {"99999999999999999999", std::nullopt}, {" 5", std::nullopt},
      {"5 ", std::nullopt},           {"-1", std::nullopt},   {"+5", std::nullopt}, {"1.5", std::nullopt},
      {"10s", std::nullopt},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(ShutdownGraceSeconds(in), expected) << "'" << in << "'";
}

}  // namespace kb::common
