/*
 * Creates a purchase by handing the shared document route its input type, its check and the flow
 * that writes it.
 */
#include "controller/beli/create.hpp"

#include "controller/document_routes.hpp"
#include "flows/trx_beli.hpp"

namespace kb::controller::beli {

void CreateTrxBeliTx(http::Context& c) {
  CreateDocumentRoute<flows::InputTrxBeli, model::TrxBeliTables>(c, "InputTrxBeli", flows::CheckTrxBeli,
                                                                 flows::CreateTrxBeli);
}

}  // namespace kb::controller::beli
