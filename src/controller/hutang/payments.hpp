#pragma once
// The routes of the payments of payables (py_hutang).
#include "http/context.hpp"

namespace kb::controller::hutang {

void GetAllPaymentHutang(http::Context& c);
void GetPaymentHutangById(http::Context& c);
void CreatePaymentHutang(http::Context& c);
void UpdatePaymentHutangById(http::Context& c);
void DeletePaymentHutangById(http::Context& c);

}  // namespace kb::controller::hutang
