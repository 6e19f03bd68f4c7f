// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/outlet/handlers.hpp"

namespace kb::controller::outlet {

void GetAllOutlet(http::Context& c) { NotImplemented(c); }
void GetOutletById(http::Context& c) { NotImplemented(c); }
void CreateOutlet(http::Context& c) { NotImplemented(c); }
void UpdateOutletById(http::Context& c) { NotImplemented(c); }
void DeleteOutletById(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::outlet
