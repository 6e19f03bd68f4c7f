#pragma once
// The stock count writes. Recording a count, or correcting its counted quantity, sets the counted
// product's stock quantity to the counted one (0 included) on the same transaction, under the
// stock row's lock. The counted product must be one of the count's company.
#include <cstdint>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/stok_opname.hpp"
#include "utils/result.hpp"

namespace kb::flows {

// Inserts the count (model::CreateStokOpnameTx; its company must be inside the scope), then sets
// the product's stock to count.Jumlah_Dihitung. Gives the count as stored, with its names.
Result<model::StokOpnameResponse> RecordStokOpname(db::Tx& tx, const auth::Scope& scope,
                                                   const model::StokOpnameTables& count);

// Updates the count inside the scope (model::UpdateStokOpnameByIdTx); when the change carries a
// counted quantity, sets the stock of the count's product to it. Gives the count as updated.
Result<model::StokOpnameResponse> CorrectStokOpname(db::Tx& tx, const auth::Scope& scope, int64_t id,
                                                    const model::InputStokOpname& change);

}  // namespace kb::flows
