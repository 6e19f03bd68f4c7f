// The brand routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/brand/handlers.hpp"

namespace kb::controller::brand {

KB_CATALOGUE_HANDLERS(GetAllBrand, GetBrandById, CreateBrand, UpdateBrandById, DeleteBrandById, kBrand)

}  // namespace kb::controller::brand
