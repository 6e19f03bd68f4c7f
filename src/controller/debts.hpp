#pragma once
// The routes of payables (/api/v1/trx_hutang/) and receivables (/api/v1/trx_piutang/): list, read,
// direct creation, update and delete, served by one implementation (controller/debts.cpp).
#include "http/context.hpp"

namespace kb::controller::hutang {

void GetAllTrxHutang(http::Context& c);
void GetTrxHutangById(http::Context& c);
void CreateTrxHutang(http::Context& c);
void UpdateTrxHutang(http::Context& c);
void DeleteTrxHutang(http::Context& c);

}  // namespace kb::controller::hutang

namespace kb::controller::piutang {

void GetAllTrxPiutang(http::Context& c);
void GetTrxPiutangById(http::Context& c);
void CreateTrxPiutang(http::Context& c);
void UpdateTrxPiutang(http::Context& c);
void DeleteTrxPiutang(http::Context& c);

}  // namespace kb::controller::piutang
