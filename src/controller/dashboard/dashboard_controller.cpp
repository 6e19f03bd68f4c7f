// The dashboard routes: each builds the criteria text from the query, reads its figures for the
// caller's companies and answers them with pagination [] (data null on failure).
#include "controller/crud.hpp"
#include "controller/dashboard/handlers.hpp"
#include "model/dashboard.hpp"

namespace kb::controller::dashboard {
namespace {

// The criteria text of every dashboard request: the non-empty query values of these keys, in
// this order, each as "key:value".
std::string Criteria(const http::Context& c) {
  return utils::BuildSearchCriteria(c, kDashboardQuery);
}

template <class Op>
void Answer(http::Context& c, Op&& op) {
  const auth::Caller* caller = crud::CallerOrAnswer(c, ListFailureForm::EmptyList);
  if (caller == nullptr) return;
  auto result = op(model::Model.Main(), Criteria(c), auth::Scope::Of(*caller));
  if (!result.ok()) {
    responses::ErrorResponses(c, 400, "Error", result.error, false, json::EmptyList{}, nullptr);
    return;
  }
  responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, json::EmptyList{}, *result.value);
}

}  // namespace

void GetDashboardInfo(http::Context& c) { Answer(c, &model::GetDashboardInfo); }
void GetChartPenjualan(http::Context& c) { Answer(c, &model::GetPenjualanChart); }
void GetChartJasa(http::Context& c) { Answer(c, &model::GetChartJasa); }
void GetProfitTeknisi(http::Context& c) { Answer(c, &model::GetProfitTeknisiFilter); }
void GetPenjualanTerbanyak(http::Context& c) { Answer(c, &model::GetProdukPenjualanTerbanyak); }
void DashboardSumTrxJasaDetail(http::Context& c) { Answer(c, &model::GetDashboardCountByStatusJasa); }
void GetTeknisiTask(http::Context& c) { Answer(c, &model::GetTeknisiTask); }
void GetServiceTerbanyak(http::Context& c) { Answer(c, &model::GetServiceTerbanyak); }
void GetChartService(http::Context& c) { Answer(c, &model::GetChartService); }

}  // namespace kb::controller::dashboard
