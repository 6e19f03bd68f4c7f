// The jenis_jasa routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/jenis_jasa/handlers.hpp"

namespace kb::controller::jenis_jasa {

KB_CATALOGUE_HANDLERS(GetAllJenisJasa, GetJenisJasaById, CreateJenisJasa, UpdateJenisJasaById, DeleteJenisJasaById, kJenisJasa)

}  // namespace kb::controller::jenis_jasa
