#pragma once
#include "http/context.hpp"

namespace kb::controller::dashboard {

void GetDashboardInfo(http::Context& c);
void GetChartPenjualan(http::Context& c);
void GetChartJasa(http::Context& c);
void GetProfitTeknisi(http::Context& c);
void GetPenjualanTerbanyak(http::Context& c);
void DashboardSumTrxJasaDetail(http::Context& c);
void GetTeknisiTask(http::Context& c);
void GetServiceTerbanyak(http::Context& c);
void GetChartService(http::Context& c);

}  // namespace kb::controller::dashboard
