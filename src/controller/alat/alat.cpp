// The alat routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/alat/handlers.hpp"

namespace kb::controller::alat {

KB_CATALOGUE_HANDLERS(GetAllAlat, GetAlatById, CreateAlat, UpdateAlatById, DeleteAlatById, kAlat)

}  // namespace kb::controller::alat
