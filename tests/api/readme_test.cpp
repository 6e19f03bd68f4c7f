// The "First requests" block of README.md, run by bash as it stands against a server on a freshly
// seeded database of each backend (only the address changes): every request in it must answer
// success, and the rows it promises must be there afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app_fixture.hpp"
#include "auth/password.hpp"

using kbtest::Backend;
using kbtest::ServerProcess;
using kbtest::TestDatabase;

namespace {

const std::string kBegin = "<!-- first-requests: begin -->";
const std::string kEnd = "<!-- first-requests: end -->";
const std::string kReadmeServer = "http://127.0.0.1:2222/";
// The password of the development .env that scripts/serve writes, which the block signs in with.
const std::string kDevPassword = "kiravbooks-dev";

// Runs before the block: an HTTP failure fails the request (and with it the script), and every
// answer body is kept in answers.log, one a line. No .curlrc or proxy of the machine applies.
const std::string kPrelude = R"(set -euo pipefail
shopt -s inherit_errexit
curl() {
  local rc=0
  command curl -q --noproxy '*' --fail-with-body "$@" | tee -a answers.log || rc=$?
  echo >>answers.log
  return "$rc"
}
)";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shell lines between the markers, without the code fence; empty when a marker is missing.
std::string FirstRequests() {
  const std::string readme = ReadText(std::string(KB_SOURCE_DIR) + "/README.md");
  const size_t begin = readme.find(kBegin);
  const size_t end = readme.find(kEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  std::istringstream lines(readme.substr(begin + kBegin.size(), end - begin - kBegin.size()));
  std::string block, line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("```")) block += line + "\n";
  }
  return block;
}

// How many requests the block sends: curl commands outside comments.
size_t CurlCommands(const std::string& block) {
  static const std::regex kCurl(R"((^|[\s$(|;&])curl\s)");
  std::istringstream lines(block);
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t code = line.find_first_not_of(" \t");
    if (code == std::string::npos || line[code] == '#') continue;
    count += static_cast<size_t>(
        std::distance(std::sregex_iterator(line.begin(), line.end(), kCurl), std::sregex_iterator()));
  }
  return count;
}

class Readme : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
  }
  int64_t Count(TestDatabase& db, const std::string& sql) { return db.Db().Query(sql).row(0).Int(0); }
};

TEST_P(Readme, FirstRequestsAnswerSuccess) {
  std::string block = FirstRequests();
  ASSERT_FALSE(block.empty()) << "README.md has no block between " << kBegin << " and " << kEnd;
  const size_t requests = CurlCommands(block);
  EXPECT_GE(requests, 7u) << block;

  // The database as scripts/serve leaves it: the schema, then seed with the development password.
  TestDatabase db(GetParam());
  auto hash = kb::auth::HashPassword(kDevPassword);
  ASSERT_TRUE(hash.ok()) << hash.error;
  std::vector<std::string> env = db.EnvLines();
  env.push_back("SEED_PASSWORD_HASH=" + *hash.value);
  {
    ServerProcess seed(env, true, {"seed"});
    ASSERT_EQ(seed.WaitExit(120000), 0) << seed.Stdout() << seed.Stderr();
  }
  for (const char* line : {"ROUTER_MODE=release", "JWT_TIME_TO_LIVE=86400", "MAIN_PATH_PUBLIC=public",
                           "MAIN_CLIENT_ORIGIN=http://localhost:3001", "GCS_WHERE_FILE_STORED=local"}) {
    env.push_back(line);
  }
  env.push_back("JWT_SECRET=" + kbtest::kTestJwtSecret);
  ServerProcess server(env);
  ASSERT_TRUE(server.running()) << server.Stderr();

  // The block's server address becomes the test server's.
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  size_t replaced = 0;
  for (size_t at = block.find(kReadmeServer); at != std::string::npos; at = block.find(kReadmeServer, at)) {
    block.replace(at, kReadmeServer.size(), address);
    at += address.size();
    ++replaced;
  }
  ASSERT_GT(replaced, 0u) << "the block names no " << kReadmeServer;

  const std::string work = server.dir() + "/client";
  kbtest::WriteFile(work + "/first-requests.sh", kPrelude + block);
  const int rc = kbtest::Shell("cd '" + work + "' && bash first-requests.sh >out.log 2>err.log");
  const std::string answers = ReadText(work + "/answers.log");
  ASSERT_EQ(rc, 0) << "the README's first requests failed\n--- answers:\n"
                   << answers << "\n--- stderr:\n"
                   << ReadText(work + "/err.log") << "\n--- server:\n"
                   << server.Stdout();

  // One successful envelope per request.
  std::istringstream lines(answers);
  size_t answered = 0;
  for (std::string line; std::getline(lines, line); ++answered) {
    SCOPED_TRACE(line);
    auto json = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["meta"]["code"], 200);
    EXPECT_EQ(json["meta"]["status"], "Success");
  }
  EXPECT_EQ(answered, requests);

  // What the lines say they do: a second owner with a shop, the product with its stored picture,
  // its stock count, and the registered shop's opening cash-drawer row followed by the top-up.
  EXPECT_EQ(Count(db, "SELECT count(*) FROM login"), 2);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM company"), 2);
  auto product = db.Db().Query("SELECT image, id FROM produk");
  ASSERT_EQ(product.rows(), 1u);
  const std::string image(product.row(0).Text(0));
  const std::string origin = "http://localhost:3001/";
  ASSERT_TRUE(image.starts_with(origin + "public/data_upload/")) << image;
  EXPECT_TRUE(std::filesystem::is_regular_file(server.dir() + "/" + image.substr(origin.size()))) << image;
  EXPECT_EQ(Count(db, "SELECT count(*) FROM stok_opname WHERE prd_id = " + std::to_string(product.row(0).Int(1))), 1);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM kas_laci"), 2);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Readme, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
