// The "First requests" and "A first day" blocks of README.md, run by bash one after the other as
// they stand against a server on a freshly seeded database of each backend (only the address
// changes): every request in them must answer success, and the rows they promise must be there
// afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app_fixture.hpp"
#include "auth/password.hpp"
#include "../tools/xlsx_read.hpp"

using kbtest::Backend;
using kbtest::ServerProcess;
using kbtest::TestDatabase;

namespace {

struct Markers {
  std::string begin, end;
};
const Markers kFirstRequests{"<!-- first-requests: begin -->", "<!-- first-requests: end -->"};
const Markers kFirstDay{"<!-- first-day: begin -->", "<!-- first-day: end -->"};
const std::string kReadmeServer = "http://127.0.0.1:2222/";
// The development password of the seeded owner, which the blocks read from the file scripts/serve
// keeps it in.
const std::string kDevPassword = "readme-test-password";
const std::string kDevPasswordFile = ".local/dev-password";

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
std::string Block(const Markers& markers) {
  const std::string readme = ReadText(std::string(KB_SOURCE_DIR) + "/README.md");
  const size_t begin = readme.find(markers.begin);
  const size_t end = readme.find(markers.end);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  std::istringstream lines(readme.substr(begin + markers.begin.size(), end - begin - markers.begin.size()));
  std::string block, line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("```")) block += line + "\n";
  }
  return block;
}

// How often the pattern occurs in the block's lines outside comments.
size_t CodeMatches(const std::string& block, const std::regex& pattern) {
  std::istringstream lines(block);
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t code = line.find_first_not_of(" \t");
    if (code == std::string::npos || line[code] == '#') continue;
    count += static_cast<size_t>(
        std::distance(std::sregex_iterator(line.begin(), line.end(), pattern), std::sregex_iterator()));
  }
  return count;
}

// How many requests the block sends: curl commands outside comments.
size_t CurlCommands(const std::string& block) {
  static const std::regex kCurl(R"((^|[\s$(|;&])curl\s)");
  return CodeMatches(block, kCurl);
}

// How many of them save the answer to a file (-o) instead of printing it.
size_t Downloads(const std::string& block) {
  static const std::regex kOutput(R"(\s-o\s)");
  return CodeMatches(block, kOutput);
}

class Readme : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no database server";
  }
  int64_t Count(TestDatabase& db, const std::string& sql) { return db.Db().Query(sql).row(0).Int(0); }
};

TEST_P(Readme, FirstRequestsAnswerSuccess) {
  const std::string first = Block(kFirstRequests);
  ASSERT_FALSE(first.empty()) << "README.md has no block between " << kFirstRequests.begin << " and "
                              << kFirstRequests.end;
  const std::string day = Block(kFirstDay);
  ASSERT_FALSE(day.empty()) << "README.md has no block between " << kFirstDay.begin << " and " << kFirstDay.end;
  std::string block = first + day;
  const size_t requests = CurlCommands(block);
  EXPECT_GE(requests, 7u) << first;
  EXPECT_GE(CurlCommands(day), 9u) << day;
  const size_t downloads = Downloads(block);
  EXPECT_EQ(downloads, 1u) << day;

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

  // The blocks run where scripts/serve keeps the development password.
  const std::string work = server.dir() + "/client";
  kbtest::WriteFile(work + "/" + kDevPasswordFile, kDevPassword);
  kbtest::WriteFile(work + "/first-requests.sh", kPrelude + block);
  // The system's python3 first, for which the Debian package installs openpyxl.
  const int rc = kbtest::Shell("cd '" + work + "' && PATH=/usr/bin:$PATH bash first-requests.sh >out.log 2>err.log");
  const std::string answers = ReadText(work + "/answers.log");
  ASSERT_EQ(rc, 0) << "the README's first requests failed\n--- answers:\n"
                   << answers << "\n--- stderr:\n"
                   << ReadText(work + "/err.log") << "\n--- server:\n"
                   << server.Stdout();

  // One successful envelope per request; a download leaves an empty line.
  std::istringstream lines(answers);
  size_t answered = 0, empty = 0;
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    if (line.empty()) {
      ++empty;
      continue;
    }
    ++answered;
    auto json = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["meta"]["code"], 200);
    EXPECT_EQ(json["meta"]["status"], "Success");
  }
  EXPECT_EQ(answered, requests - downloads);
  EXPECT_EQ(empty, downloads);

  // What the first lines say they do: a second owner with a shop, the product with its stored
  // picture, its stock count, and the registered shop's opening cash-drawer row followed by the top-up.
  EXPECT_EQ(Count(db, "SELECT count(*) FROM login"), 2);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM company"), 2);
  auto product = db.Db().Query("SELECT image, id FROM produk");
  ASSERT_EQ(product.rows(), 1u);
  const std::string image(product.row(0).Text(0));
  const std::string prd = std::to_string(product.row(0).Int(1));
  const std::string origin = "http://localhost:3001/";
  ASSERT_TRUE(image.starts_with(origin + "public/data_upload/")) << image;
  EXPECT_TRUE(std::filesystem::is_regular_file(server.dir() + "/" + image.substr(origin.size()))) << image;
  EXPECT_EQ(Count(db, "SELECT count(*) FROM stok_opname WHERE prd_id = " + prd), 1);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM kas_laci"), 2);

  // The first day: two sales with a line each took 1 + 2 of the 4 counted units.
  EXPECT_EQ(Count(db, "SELECT jml FROM stok WHERE produk_id = " + prd), 1);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM trx_jual WHERE comp_id = 1"), 2);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM trx_jual_detail WHERE produk_id = " + prd), 2);
  EXPECT_EQ(Count(db, "SELECT sum(qty) FROM trx_jual_detail WHERE produk_id = " + prd), 3);
  // The unpaid sale's receivable, of its whole amount, paid off by one payment; the sale marked paid.
  auto debt = db.Db().Query("SELECT nominal, jmlh_terbayar, sisa, trx_code FROM trx_piutang");
  ASSERT_EQ(debt.rows(), 1u);
  EXPECT_DOUBLE_EQ(debt.row(0).Double(0), 700000);
  EXPECT_DOUBLE_EQ(debt.row(0).Double(1), 700000);
  EXPECT_DOUBLE_EQ(debt.row(0).Double(2), 0);
  const std::string code(debt.row(0).Text(3));
  EXPECT_EQ(Count(db, "SELECT is_lunas FROM trx_jual WHERE trx_code = '" + code + "'"), 1);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM payment_piutang WHERE nominal_bayar = 700000"), 1);
  // The expense with its amount and purpose.
  auto expense = db.Db().Query("SELECT total_harga, description FROM trx_pengeluaran");
  ASSERT_EQ(expense.rows(), 1u);
  EXPECT_DOUBLE_EQ(expense.row(0).Double(0), 50000);
  EXPECT_EQ(expense.row(0).Text(1), "Listrik");
  // The service order, whose total is its one line.
  auto order = db.Db().Query("SELECT grand_total, jasa_trx_code FROM trx_jasa");
  ASSERT_EQ(order.rows(), 1u);
  EXPECT_DOUBLE_EQ(order.row(0).Double(0), 150000);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM trx_jasa_detail WHERE jasa_trx_code = '" +
                          std::string(order.row(0).Text(1)) + "'"),
            1);
  // The day's turnover workbook as a spreadsheet program opens it: a header and one row per sale.
  auto book = kbtest::ReadWorkbook(ReadText(work + "/omset.xlsx"));
  ASSERT_TRUE(book.is_object()) << "openpyxl could not open omset.xlsx";
  EXPECT_EQ(book["active"], "Site Data");
  EXPECT_EQ(book["rows"].size(), 3u) << book.dump();
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, Readme, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
