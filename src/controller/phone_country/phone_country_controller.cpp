// Dialling codes: an open, read-only list.
#include "controller/crud.hpp"
#include "controller/phone_country/handlers.hpp"
#include "model/phone_country.hpp"

namespace kb::controller::phone_country {

// Answers the list without resolving a caller, so no scope reaches the model; the lambda just
// passes on the executor, pagination and search criteria that crud::ListRows supplies.
void GetAllPhoneCountry(http::Context& c) {
  crud::ListRows(c, kGetAllPhoneCountryQuery, {"list_phone_code", ListFailureForm::Null},
                 [](db::Executor& ex, utils::Pagination& p, const std::string& criteria) {
                   return model::GetPhoneCountryList(ex, p, criteria);
                 });
}

}  // namespace kb::controller::phone_country
