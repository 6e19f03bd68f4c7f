#pragma once
#include "http/context.hpp"

namespace kb::controller::beli {

void GetAllTrxBeli(http::Context& c);
void GetTrxBeliWithDetailsByCode(http::Context& c);
void UpdateTrxDetailProduk(http::Context& c);
void DeleteTrxDetailProduk(http::Context& c);
void CreateTrxDetailProduk(http::Context& c);
void DeleteTrxBeliByCodeTx(http::Context& c);

}  // namespace kb::controller::beli
