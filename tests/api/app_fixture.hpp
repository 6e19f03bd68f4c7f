#pragma once
// A running server on a fresh database of one backend, with helpers to make accounts, companies
// and memberships straight in the database and to call the API with JSON; and the fixture of the
// cases that start with such a server, an owner account and the owner's company.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "db_support.hpp"
#include "support.hpp"
#include "tcp_proxy.hpp"

namespace kbtest {

inline const std::string kTestJwtSecret = "api-test-secret-0123456789abcdefghijkl";

struct ApiResult {
  int status = 0;
  nlohmann::ordered_json json;  // the parsed body (null when it is no JSON)
  std::string body;
  // Copies, so that looking up a missing key gives null instead of failing.
  nlohmann::ordered_json meta() const { return json.is_object() && json.contains("meta") ? json["meta"] : nullptr; }
  std::string message() const {
    return json.is_object() && json.contains("meta") ? json["meta"].value("message", "") : "";
  }
  nlohmann::ordered_json data() const { return json.is_object() && json.contains("data") ? json["data"] : nullptr; }
};

class App {
 public:
  // Starts the server on a new database with the fixed rows the system relies on (general roles
  // 1 to 3, company role 1, shift 1). Extra .env lines are appended; the files are written into the
  // server's working folder before it starts.
  explicit App(Backend backend, std::vector<std::string> extra_env = {}, const Files& files = {});

  TestDatabase& db() { return *database_; }
  ServerProcess& server() { return *server_; }
  // Stops the server and starts another on the same database and settings (on another port), as a
  // deployment does; the start's own work (such as raising the code sequences) runs again.
  void Restart();
  // The .env lines the server runs with (another server on the same database may take them).
  const std::vector<std::string>& env_lines() const { return lines_; }

  struct Account {
    int64_t id = 0;
    std::string token;
  };
  // An account written straight into the table, with a live session and its token.
  Account CreateAccount(const std::string& email, int64_t general_role = 2);
  // A company, with the given account as a member of the given company role.
  int64_t CreateCompany(const std::string& name, int64_t owner_id);
  void AddMember(int64_t user_id, int64_t comp_id, int64_t company_role);

  ApiResult Call(const std::string& method, const std::string& path, const std::string& token = "",
                 const nlohmann::ordered_json& body = nullptr);
  // A form-encoded or raw body with its own content type.
  ApiResult CallRaw(const std::string& method, const std::string& path, const std::string& token,
                    const std::string& body, const std::string& content_type);

 private:
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<ServerProcess> server_;
  std::vector<std::string> lines_;
  Files files_;
};

// The cases of one backend (the test's parameter) on a running server (App) with an owner account
// and its company "Toko A", in which the owner has company role 1; skipped when the test run has no
// server of the backend. A fixture changes how the server and the owner are made (setup_) in its
// constructor, and makes the rows it needs besides in Prepare(), which runs once the owner and the
// company are made.
class CompanyTest : public ::testing::TestWithParam<Backend> {
 protected:
  struct Setup {
    std::vector<std::string> env;  // extra .env lines of the server
    std::string owner_email = "owner@toko.id";
    int64_t owner_role = 2;  // the owner's general role
    bool relay = false;      // the server reaches its database through relay_ (a TcpProxy)
  };

  void SetUp() override;
  virtual void Prepare() {}

  kb::db::Database& db() { return app_->db().Db(); }
  // The first column of the first row the read gives, as an integer.
  int64_t Count(const std::string& sql, std::initializer_list<kb::db::Param> params = {}) {
    return db().Query(sql, params).row(0).Int(0);
  }

  Setup setup_;
  std::unique_ptr<TcpProxy> relay_;  // declared before app_, so that it outlives the server
  std::unique_ptr<App> app_;
  App::Account owner_;
  int64_t comp_ = 0;
};

// Every backend that the test run has a server for.
std::vector<Backend> Backends();

// The "id" of each row of a list answer's data, in order; nothing when it is no list.
std::vector<int64_t> Ids(const nlohmann::ordered_json& rows);

// The statements of a stretch of the server's statement log (DB_DEBUG_MODE), in the order they
// were sent, each as its name (the line's last field, after its rows), or as its first word when it
// has none (BEGIN, START, COMMIT, ROLLBACK, or the SELECT of a read without a name); the session
// check's (on login_auths) left out.
std::vector<std::string> StatementNames(const std::string& log);

}  // namespace kbtest
