// The purchase routes: the list, one purchase with its lines, the line writes and the deletion. They
// correct the stored records only: stock and average cost, the header's totals, the cash drawer,
// the payable and the paid-off mark stay.
#include "controller/beli/handlers.hpp"
#include "controller/crud.hpp"
#include "controller/document_routes.hpp"
#include "model/trx_beli.hpp"

namespace kb::controller::beli {

void GetAllTrxBeli(http::Context& c) {
  crud::ScopedListRows(c, kGetAllTrxBeliQuery, {"beli"},
                       &model::GetTrxBeliList);
}

void GetTrxBeliWithDetailsByCode(http::Context& c) { GetDocumentRoute(c, &model::GetTrxBeliWithDetailsByCode); }

void UpdateTrxDetailProduk(http::Context& c) {
  PutLinesRoute<model::TrxBeliDetailTables>(c, "TrxBeliDetailInput", &model::UpdateTrxBeliDetailTx);
}

void DeleteTrxDetailProduk(http::Context& c) { DeleteLinesRoute(c, &model::DeleteTrxBeliDetailTx); }

void CreateTrxDetailProduk(http::Context& c) {
  PostLineRoute<model::TrxBeliDetailTables>(c, "TrxBeliDetailTables", &model::AddTrxBeliDetailTx);
}

// Answers data null (the sale deletion answers the deleted header).
void DeleteTrxBeliByCodeTx(http::Context& c) {
  DeleteDocumentRoute<Deleted::Null>(c, &model::DeleteTrxBeliByCodeTx);
}

}  // namespace kb::controller::beli
