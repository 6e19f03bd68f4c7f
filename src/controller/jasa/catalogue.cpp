// The jasa routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/jasa/handlers.hpp"

namespace kb::controller::jasa {

KB_CATALOGUE_HANDLERS(GetAllJasa, GetJasaById, CreateJasa, UpdateJasaById, DeleteJasaById, kJasa)

}  // namespace kb::controller::jasa
