#pragma once
#include "http/context.hpp"

namespace kb::controller::jual {

void GetAllTrxJual(http::Context& c);
void GetTrxJualWithDetailsByCode(http::Context& c);
void UpdateTrxJualDetailProduk(http::Context& c);
void DeleteTrxJualDetailProduk(http::Context& c);
void CreateTrxJualDetailProduk(http::Context& c);
void DeleteTrxJualByCodeTx(http::Context& c);

}  // namespace kb::controller::jual
