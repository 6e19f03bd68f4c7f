// The tipe_payment routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/tipe_payment/handlers.hpp"

namespace kb::controller::tipe_payment {

KB_CATALOGUE_HANDLERS(GetAllTipePayment, GetTipePaymentById, CreateTipePayment, UpdateTipePaymentById, DeleteTipePaymentById, kTipePayment)

}  // namespace kb::controller::tipe_payment
