/*
 * Creates a sale by giving its check and its creation flow to the shared route, which checks
 * before opening a transaction.
 */
#include "controller/jual/create.hpp"

#include "controller/document_routes.hpp"
#include "flows/trx_jual.hpp"

namespace kb::controller::jual {

void CreateTrxJualTx(http::Context& c) {
  CreateDocumentRoute<flows::InputTrxJual, model::TrxJualTables>(c, "InputTrxJual", flows::CheckTrxJual,
                                                                 flows::CreateTrxJual);
}

}  // namespace kb::controller::jual
