// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/produk/handlers.hpp"

namespace kb::controller::produk {

void GetAllProduk(http::Context& c) { NotImplemented(c); }
void GetProdukById(http::Context& c) { NotImplemented(c); }
void CreateProduk(http::Context& c) { NotImplemented(c); }
void UpdateProdukById(http::Context& c) { NotImplemented(c); }
void DeleteProdukById(http::Context& c) { NotImplemented(c); }
void UpdateProdukImageById(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::produk
