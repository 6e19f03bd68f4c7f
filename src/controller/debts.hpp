#pragma once
// The routes of payables (/api/v1/trx_hutang/) and receivables (/api/v1/trx_piutang/): list, read,
// direct creation, update and delete, served by one implementation (controller/debts.cpp).
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::hutang {

// The query keys GetAllTrxHutang reads (besides page and limit).
inline constexpr std::array<std::string_view, 6> kGetAllTrxHutangQuery{
    "search", "comp_id", "debitur_id", "role_debitur", "nama_debitur", "outlet_id"};
void GetAllTrxHutang(http::Context& c);
void GetTrxHutangById(http::Context& c);
void CreateTrxHutang(http::Context& c);
void UpdateTrxHutang(http::Context& c);
void DeleteTrxHutang(http::Context& c);

}  // namespace kb::controller::hutang

namespace kb::controller::piutang {

// The query keys GetAllTrxPiutang reads (besides page and limit).
inline constexpr std::array<std::string_view, 6> kGetAllTrxPiutangQuery{
    "search", "comp_id", "kreditur_id", "role_kreditur", "nama_kreditur", "outlet_id"};
void GetAllTrxPiutang(http::Context& c);
void GetTrxPiutangById(http::Context& c);
void CreateTrxPiutang(http::Context& c);
void UpdateTrxPiutang(http::Context& c);
void DeleteTrxPiutang(http::Context& c);

}  // namespace kb::controller::piutang
