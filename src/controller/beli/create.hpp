#pragma once
#include "http/context.hpp"

namespace kb::controller::beli {

// POST /api/v1/trx_beli/: a purchase with its lines, its stock changes, its drawer payment and its
// payable, as asked.
void CreateTrxBeliTx(http::Context& c);

}  // namespace kb::controller::beli
