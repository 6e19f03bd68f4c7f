/*
 * Puts a server process on a fresh test database and gives tests short ways to seed rows and call
 * the API. App writes the fixed rows first, then starts the server with the collected settings,
 * which it keeps for Restart. Accounts and companies are inserted directly through the database
 * connection, while Call and CallRaw go over HTTP, so a test can compare both sides. CompanyTest
 * builds on App and ends its setup with the fixture's own Prepare.
 */
#include "app_fixture.hpp"

#include <regex>

#include "auth/token.hpp"
#include "common/settings.hpp"
#include "model/auth.hpp"

namespace kbtest {

App::App(Backend backend, std::vector<std::string> extra_env, const Files& files) {
  database_ = std::make_unique<TestDatabase>(backend);
  auto& db = database_->Db();
  db.Exec("INSERT INTO m_role (id, nm, ket) VALUES (1, 'admin', 'admin'), (2, 'user', 'user'), "
          "(3, 'google user', 'google user')");
  db.Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (1, 'admin', 'admin')");
  db.Exec("INSERT INTO m_shift (id, nm) VALUES (1, 'admin')");
  // Rows inserted with explicit ids do not advance a PostgreSQL sequence. Setting it to the
  // highest id, 3 for m_role, makes the next generated id 4 instead of a clash with row 1.
  if (backend == Backend::Postgres) {
    for (const char* t : {"m_role", "m_role_company", "m_shift"}) {
      db.Query(std::string("SELECT setval(pg_get_serial_sequence('") + t + "', 'id'), (SELECT max(id) FROM " + t + "))");
    }
  }
  auto lines = database_->EnvLines();
  lines.push_back("JWT_SECRET=" + kTestJwtSecret);
  lines.push_back("JWT_TIME_TO_LIVE=3600");
  lines.push_back("ROUTER_MODE=release");
  lines.push_back("MAIN_CLIENT_ORIGIN=http://localhost:3001");
  lines.push_back("MAIN_PATH_PUBLIC=public");
  lines.push_back("GCS_WHERE_FILE_STORED=local");
  // Extra lines go last so that a test can repeat a key set above; the sign-in tests rely on this
  // to override JWT_TIME_TO_LIVE and JWT_SECRET.
  lines.insert(lines.end(), extra_env.begin(), extra_env.end());
  lines_ = lines;
  files_ = files;
  server_ = std::make_unique<ServerProcess>(lines, true, std::vector<std::string>{}, files);
}

void App::Restart() {
  // The old process has to go first: assigning directly would start the new server while the old
  // one still runs.
  server_.reset();
  server_ = std::make_unique<ServerProcess>(lines_, true, std::vector<std::string>{}, files_);
}

App::Account App::CreateAccount(const std::string& email, int64_t general_role) {
  auto& db = database_->Db();
  Account a;
  // The phone is derived from a hash of the e-mail, so accounts with different e-mails normally
  // get different numbers. The password is left empty; a test that signs in with such an account
  // has to store a hash first.
  a.id = db.Insert("INSERT INTO login (email, nama, hp, role_id, password) VALUES (?, ?, ?, ?, '')",
                   {email, email, "+62" + std::to_string(std::hash<std::string>{}(email) % 1000000000), general_role});
  // The token is made in the test process, so its globals need the secret the server was given. An
  // App started with another JWT_SECRET will not accept these tokens.
  kb::common::Jwtsecret = kTestJwtSecret;
  kb::common::Jwttimetolive = "3600";
  // The session comes before the token because the token carries the session's AuthUUID.
  auto session = kb::model::CreateRefreshAuth(db, static_cast<uint64_t>(a.id));
  auto token = kb::auth::CreateToken({session.value->AuthUUID, static_cast<uint64_t>(a.id)});
  a.token = *token.value;
  return a;
}

int64_t App::CreateCompany(const std::string& name, int64_t owner_id) {
  int64_t id = database_->Db().Insert("INSERT INTO company (comp_name, comp_image) VALUES (?, '')", {name});
  AddMember(owner_id, id, 1);
  return id;
}

void App::AddMember(int64_t user_id, int64_t comp_id, int64_t company_role) {
  database_->Db().Exec("INSERT INTO company_user (comp_id, user_id, role_id, shift_id) VALUES (?, ?, ?, 1)",
                       {comp_id, user_id, company_role});
}

ApiResult App::CallRaw(const std::string& method, const std::string& path, const std::string& token,
                       const std::string& body, const std::string& content_type) {
  std::map<std::string, std::string> headers;
  if (!token.empty()) headers["Authorization"] = "Bearer " + token;
  if (!content_type.empty()) headers["Content-Type"] = content_type;
  HttpResult r = server_->Request(method, path, body, headers);
  ApiResult out;
  out.status = r.status;
  out.body = r.body;
  // Parsing is told not to throw. A body that is no JSON comes back as a discarded value and is
  // turned into null, which the accessors of ApiResult can handle.
  out.json = nlohmann::ordered_json::parse(r.body, nullptr, false);
  if (out.json.is_discarded()) out.json = nullptr;
  return out;
}

ApiResult App::Call(const std::string& method, const std::string& path, const std::string& token,
                    const nlohmann::ordered_json& body) {
  // A null body sends no bytes and no content type; an empty object is still sent as "{}".
  return CallRaw(method, path, token, body.is_null() ? std::string{} : body.dump(),
                 body.is_null() ? std::string{} : std::string("application/json"));
}

void CompanyTest::SetUp() {
  // The skip returns from SetUp at once, so app_ and relay_ stay null in a skipped case.
  if (!BackendAvailable(GetParam())) GTEST_SKIP() << "no " << BackendName(GetParam()) << " server";
  std::vector<std::string> env = setup_.env;
  if (setup_.relay) {
    // The relay must be listening before the server starts, since its port goes into the server's
    // settings.
    relay_ = std::make_unique<TcpProxy>(DatabaseServerPort(GetParam()));
    env.push_back("MAIN_DB_PORT=" + std::to_string(relay_->port()));
  }
  app_ = std::make_unique<App>(GetParam(), env);
  owner_ = app_->CreateAccount(setup_.owner_email, setup_.owner_role);
  comp_ = app_->CreateCompany("Toko A", owner_.id);
  Prepare();
}

std::vector<Backend> Backends() {
  std::vector<Backend> out;
  for (Backend b : {Backend::Postgres, Backend::MySql}) {
    if (BackendAvailable(b)) out.push_back(b);
  }
  return out;
}

std::vector<int64_t> Ids(const nlohmann::ordered_json& rows) {
  std::vector<int64_t> ids;
  if (rows.is_array()) {
    for (const auto& row : rows) ids.push_back(row["id"].get<int64_t>());
  }
  return ids;
}

std::vector<std::string> StatementNames(const std::string& log) {
  // Group 1 is the first word of the statement and group 2 the optional dotted name at the end.
  // "[db] BEGIN | 0.10ms | rows:0" gives BEGIN; the same line ending in " | kas.list" would give
  // kas.list. The error text is matched lazily so that a name after it still lands in group 2.
  static const std::regex kLine(R"(^\[db\] (\S+).* \| [0-9.]+ms \| (?:rows:-?[0-9]+|error: .*?)(?: \| ([a-z_]+\.[a-z_]+))?$)");
  std::vector<std::string> out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    // Other output of the server shares the log, so lines that do not fit the pattern are passed
    // over.
    if (line.find("login_auths") != std::string::npos || !std::regex_match(line, m, kLine)) continue;
    out.push_back(m[2].matched ? m[2].str() : m[1].str());
  }
  return out;
}

}  // namespace kbtest
