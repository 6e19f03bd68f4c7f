#pragma once
// The routes of the payments of receivables (py_piutang).
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::piutang {

// The query keys GetAllPaymentPiutang reads (besides page and limit).
inline constexpr std::array<std::string_view, 4> kGetAllPaymentPiutangQuery{
    "search", "comp_id", "outlet_id", "piutang_id"};
void GetAllPaymentPiutang(http::Context& c);
void GetPaymentPiutangById(http::Context& c);
void CreatePaymentPiutang(http::Context& c);
void UpdatePaymentPiutangById(http::Context& c);
void DeletePaymentPiutangById(http::Context& c);

}  // namespace kb::controller::piutang
