/*
 * Declares the tipe_payment handlers; tipe_payment.cpp defines all five through a single
 * KB_CATALOGUE_HANDLERS line.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::tipe_payment {

void GetAllTipePayment(http::Context& c);
void GetTipePaymentById(http::Context& c);
void CreateTipePayment(http::Context& c);
void UpdateTipePaymentById(http::Context& c);
void DeleteTipePaymentById(http::Context& c);

}  // namespace kb::controller::tipe_payment
