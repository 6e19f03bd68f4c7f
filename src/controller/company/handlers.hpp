/*
 * Declares the company handlers, defined in company.cpp (create, update, delete, logo) and
 * saldo.cpp (list, read, top-up), with the list's query keys.
 */
#pragma once
#include <array>
#include <string_view>

#include "http/context.hpp"

namespace kb::controller::company {

// The query keys GetAllCompaniesWithSaldo reads (besides page and limit).
inline constexpr std::array<std::string_view, 5> kGetAllCompaniesWithSaldoQuery{
    "order_by", "order_direction", "search", "comp_id", "user_id"};
void GetAllCompaniesWithSaldo(http::Context& c);
void GetCompanyWithSaldoById(http::Context& c);
void CreateCompany(http::Context& c);
void UpdateCompanyById(http::Context& c);
void UpdateTokoImageById(http::Context& c);
void DeleteCompanyById(http::Context& c);
// Needs only membership of the company, where UpdateCompanyById needs ownership.
void UpdateCompanyWithSaldoById(http::Context& c);

}  // namespace kb::controller::company
