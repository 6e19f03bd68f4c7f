// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/stok/handlers.hpp"

namespace kb::controller::stok {

void GetAllStokOpname(http::Context& c) { NotImplemented(c); }
void GetStokOpnameById(http::Context& c) { NotImplemented(c); }
void CreateStokOpname(http::Context& c) { NotImplemented(c); }
void UpdateStokOpnameById(http::Context& c) { NotImplemented(c); }
void DeleteStokOpnameById(http::Context& c) { NotImplemented(c); }
void CreateStok(http::Context& c) { NotImplemented(c); }
void UpdateStokById(http::Context& c) { NotImplemented(c); }
void DeleteStokById(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::stok
