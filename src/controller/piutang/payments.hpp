#pragma once
// The routes of the payments of receivables (py_piutang).
#include "http/context.hpp"

namespace kb::controller::piutang {

void GetAllPaymentPiutang(http::Context& c);
void GetPaymentPiutangById(http::Context& c);
void CreatePaymentPiutang(http::Context& c);
void UpdatePaymentPiutangById(http::Context& c);
void DeletePaymentPiutangById(http::Context& c);

}  // namespace kb::controller::piutang
