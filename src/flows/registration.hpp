#pragma once
// Registration: a new owner's account with its own company, first outlet, owner membership,
// opening cash-drawer row and default settings, written on the caller's transaction. There is no
// caller yet and the company is new, so the flow takes no scope.
#include <cstdint>
#include <string>

#include "db/database.hpp"
#include "model/user.hpp"
#include "responses/json_writer.hpp"
#include "utils/result.hpp"

namespace kb::flows {

struct Registration {
  std::string email;
  std::string password_hash;
  std::string name;
  std::string phone;  // normalised
  // The photo stored before the transaction: its address ("" for none), or the upload's failure,
  // answered once the account and the company are written.
  Result<std::string> photo = Ok(std::string());
  utils::Time now;
};

struct Registered {
  model::UserTables login;  // the account as stored, photo included
  int64_t comp_id = 0;
};

// Writes every row of the registration, or fails with the first step's text (the unique keys
// refuse a second account with the same e-mail or phone with model::kDuplicate); the caller rolls
// back on failure.
Result<Registered> Register(db::Executor& tx, const Registration& in);

}  // namespace kb::flows
