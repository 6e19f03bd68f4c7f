#pragma once
#include "http/context.hpp"

namespace kb::controller::jual {

// POST /api/v1/trx_jual/: a sale with its lines, its stock changes and, unpaid, its receivable.
void CreateTrxJualTx(http::Context& c);

}  // namespace kb::controller::jual
