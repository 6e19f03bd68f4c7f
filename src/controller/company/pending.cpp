// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/company/handlers.hpp"

namespace kb::controller::company {

// These seven have the same signatures as the handlers in company.cpp and saldo.cpp; a non-inline
// function may be defined once per program, so link either this set or that one.
void GetAllCompaniesWithSaldo(http::Context& c) { NotImplemented(c); }
void GetCompanyWithSaldoById(http::Context& c) { NotImplemented(c); }
void CreateCompany(http::Context& c) { NotImplemented(c); }
void UpdateCompanyById(http::Context& c) { NotImplemented(c); }
void UpdateTokoImageById(http::Context& c) { NotImplemented(c); }
void DeleteCompanyById(http::Context& c) { NotImplemented(c); }
void UpdateCompanyWithSaldoById(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::company
