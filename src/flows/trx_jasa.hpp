#pragma once
// The writes of service orders and their lines. Each runs on the caller's transaction and locks
// the order row first (a moved line: both orders, in code order), then writes, then sets the
// order's grand_total from its lines in a later statement (model/trx_jasa.hpp), so the total is
// the sum of the lines whatever runs at the same time. Orders and lines belong to the order's
// company: an order outside the scope is not found, and a line's service (jasa_id) and product
// (prd_id), when given, must be of the order's company (kNotFound otherwise). Nothing is written
// when a step fails (the caller rolls back).
#include <cstdint>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/trx_jasa.hpp"
#include "utils/result.hpp"

namespace kb::flows {

using model::kNominalInvalid;
using model::kPriceInvalid;

struct NewTrxJasa {
  model::TrxJasaTables order;               // code, id and grand_total are the server's
  std::vector<model::TrxJasaDetailTables> lines;  // the order's company, outlet, names, code and time are set
};

// Refuses a negative grand_total or terbayar (kNominalInvalid) and lines with a negative price
// (kPriceInvalid), a company outside the scope (auth::kNotAuthorized) and lines naming another
// company's service or product (kNotFound); then takes the next JSA code, inserts the order and
// its lines and sets the total. Gives the order as stored.
Result<model::TrxJasaTables> CreateTrxJasa(db::Executor& tx, const auth::Scope& scope, NewTrxJasa in);

// Writes the change into the order bearing the code (see model::UpdateTrxJasaFieldsTx) and sets
// the total. A negative grand_total or terbayar is kNominalInvalid; a change of the code or of the
// company is refused as kNotFound (the lines keep the order's code and company). Gives the order
// as written, before the total is set.
Result<model::TrxJasaTables> UpdateTrxJasa(db::Executor& tx, const auth::Scope& scope, std::string_view code,
                                           const model::UpdateTrxJasa& change);

// Deletes the order bearing the code and every line of it. kNotFound, kReadFailed, kDeleteFailed.
Status DeleteTrxJasa(db::Executor& tx, const auth::Scope& scope, std::string_view code);

// Adds the line to the order its jasa_trx_code names and sets that order's total. The line takes
// the order's company (a line naming another company is kNotFound); a negative price is
// kPriceInvalid. Gives the stored line.
Result<model::TrxJasaDetailTables> AddTrxJasaDetail(db::Executor& tx, const auth::Scope& scope,
                                                    model::TrxJasaDetailTables line);

// Changes the line `id` of the order bearing `code` (see model::InputTrxJasaDetail), sets that
// order's total and its status_jasa to 3. A change naming another order's code moves the line
// there (an order of the same company), and that order's total is set too. kNotFound, kReadFailed,
// kUpdateFailed (nothing to write), kPriceInvalid. Gives the line as written.
Result<model::TrxJasaDetailTables> ChangeTrxJasaDetail(db::Executor& tx, const auth::Scope& scope,
                                                       std::string_view code, int64_t id,
                                                       const model::InputTrxJasaDetail& change);

// Deletes the line `id` of the order bearing `code` and sets the order's total. kNotFound,
// kReadFailed, kDeleteFailed.
Status DeleteTrxJasaDetail(db::Executor& tx, const auth::Scope& scope, std::string_view code, int64_t id);

}  // namespace kb::flows
