// The sale routes: the list, one sale with its lines, the line writes and the deletion. They correct
// the stored records only: stock, the header's totals, the receivable and the paid-off mark stay.
#include "controller/crud.hpp"
#include "controller/document_routes.hpp"
#include "controller/jual/handlers.hpp"
#include "model/trx_jual.hpp"

namespace kb::controller::jual {

void GetAllTrxJual(http::Context& c) {
  crud::ScopedListRows(c, kGetAllTrxJualQuery, {"jual"}, &model::GetTrxJualList);
}

void GetTrxJualWithDetailsByCode(http::Context& c) { GetDocumentRoute(c, &model::GetTrxJualWithDetailsByCode); }

void UpdateTrxJualDetailProduk(http::Context& c) {
  PutLinesRoute<model::TrxJualDetailTables>(c, "TrxJualDetailInput", &model::UpdateTrxJualDetailTx);
}

void DeleteTrxJualDetailProduk(http::Context& c) { DeleteLinesRoute(c, &model::DeleteTrxJualDetailTx); }

void CreateTrxJualDetailProduk(http::Context& c) {
  PostLineRoute<model::TrxJualDetailTables>(c, "TrxJualDetailTables", &model::AddTrxJualDetailTx);
}

// Answers the deleted header.
void DeleteTrxJualByCodeTx(http::Context& c) {
  DeleteDocumentRoute<Deleted::Header>(c, &model::DeleteTrxJualByCodeTx);
}

}  // namespace kb::controller::jual
