#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::dashboard {

// The query keys every dashboard view reads (it is not paged).
inline constexpr std::array<std::string_view, 4> kDashboardQuery{"comp_id", "outlet_id", "start_date", "end_date"};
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
