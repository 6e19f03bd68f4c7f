#pragma once
// The routes of the payments of payables (py_hutang).
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::hutang {

// The query keys GetAllPaymentHutang reads (besides page and limit).
inline constexpr std::array<std::string_view, 4> kGetAllPaymentHutangQuery{
    "search", "comp_id", "outlet_id", "hutang_id"};
void GetAllPaymentHutang(http::Context& c);
void GetPaymentHutangById(http::Context& c);
void CreatePaymentHutang(http::Context& c);
void UpdatePaymentHutangById(http::Context& c);
void DeletePaymentHutangById(http::Context& c);

}  // namespace kb::controller::hutang
