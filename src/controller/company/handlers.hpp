#pragma once
#include "http/context.hpp"

namespace kb::controller::company {

void GetAllCompaniesWithSaldo(http::Context& c);
void GetCompanyWithSaldoById(http::Context& c);
void CreateCompany(http::Context& c);
void UpdateCompanyById(http::Context& c);
void UpdateTokoImageById(http::Context& c);
void DeleteCompanyById(http::Context& c);
void UpdateCompanyWithSaldoById(http::Context& c);

}  // namespace kb::controller::company
