/*
 * Declares the sale handlers apart from creation, with the query keys the list accepts.
 */
#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::jual {

// The query keys GetAllTrxJual reads (besides page and limit).
inline constexpr std::array<std::string_view, 10> kGetAllTrxJualQuery{
    "search", "comp_id", "comp_nama", "outlet_id", "outlet_nama",
    "customer_id", "customer_nama", "trx_code", "teknisi_id", "teknisi_nama"};
void GetAllTrxJual(http::Context& c);
void GetTrxJualWithDetailsByCode(http::Context& c);
// Changing or deleting lines needs the path's prd_id besides the code; adding a line takes the
// code alone.
void UpdateTrxJualDetailProduk(http::Context& c);
void DeleteTrxJualDetailProduk(http::Context& c);
void CreateTrxJualDetailProduk(http::Context& c);
void DeleteTrxJualByCodeTx(http::Context& c);

}  // namespace kb::controller::jual
