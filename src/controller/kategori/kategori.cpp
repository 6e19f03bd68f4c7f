// The kategori routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/kategori/handlers.hpp"

namespace kb::controller::kategori {

KB_CATALOGUE_HANDLERS(GetAllKategori, GetKategoriById, CreateKategori, UpdateKategoriById, DeleteKategoriById, kKategori)

}  // namespace kb::controller::kategori
