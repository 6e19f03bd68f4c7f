#pragma once
// The report routes: turnover spreadsheets of sales and of service orders, answered as files
// outside the envelope, and one page of service-order turnover as a JSON table.
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::report {

// The query keys of every report: the spreadsheets (not paged) and the tables (paged).
inline constexpr std::array<std::string_view, 4> kReportQuery{"comp_id", "outlet_id", "start_date", "end_date"};
void GenerateExcelOmsetPenjualan(http::Context& c);
void GenerateExcelOmsetService(http::Context& c);
void GenerateExcelHasilPerTeknisiServiceTable(http::Context& c);

}  // namespace kb::controller::report
