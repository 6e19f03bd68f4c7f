/*
 * Declares the purchase handlers other than creation, which has its own header, and the query keys
 * that the list handler passes to the shared list code; adding a key means raising the array size
 * too.
 */
#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::beli {

// The query keys GetAllTrxBeli reads (besides page and limit).
inline constexpr std::array<std::string_view, 6> kGetAllTrxBeliQuery{
    "search", "comp_id", "outlet_id", "customer_id", "customer_nama", "trx_code"};
void GetAllTrxBeli(http::Context& c);
void GetTrxBeliWithDetailsByCode(http::Context& c);
void UpdateTrxDetailProduk(http::Context& c);
void DeleteTrxDetailProduk(http::Context& c);
void CreateTrxDetailProduk(http::Context& c);
void DeleteTrxBeliByCodeTx(http::Context& c);

}  // namespace kb::controller::beli
