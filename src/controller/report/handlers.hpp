#pragma once
// The report routes: turnover spreadsheets of sales and of service orders, answered as files
// outside the envelope, and one page of service-order turnover as a JSON table.
#include "http/context.hpp"

namespace kb::controller::report {

void GenerateExcelOmsetPenjualan(http::Context& c);
void GenerateExcelOmsetService(http::Context& c);
void GenerateExcelHasilPerTeknisiServiceTable(http::Context& c);

}  // namespace kb::controller::report
