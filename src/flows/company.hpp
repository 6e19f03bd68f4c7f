#pragma once
// A company created by a signed-in account: the company, its logo address, the account's owner
// membership, the opening cash-drawer row and the default settings, written on the caller's
// transaction. The company is new, so no scope of the caller's reaches it: the flow takes none and
// writes every further row within the new company alone.
#include <cstdint>
#include <string>

#include "db/database.hpp"
#include "model/company.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::flows {

struct NewCompany {
  model::CompanyTables company;  // name, address, e-mail and phone as given
  int64_t owner_id = 0;          // the creating account, the company's owner
  // The logo stored before the transaction: its address ("" for none), or the upload's failure,
  // answered once the company is written.
  Result<std::string> logo = Ok(std::string());
  utils::Time now;
};

// Writes every row of the new company and gives its id, or fails with the first step's text
// (model::CreateCompanyTx refuses a taken e-mail or phone); the caller rolls back on failure.
Result<int64_t> CreateCompany(db::Executor& tx, const NewCompany& in);

}  // namespace kb::flows
