// Handlers of this area that are not built yet.
#include "controller/index.hpp"
#include "controller/shift/handlers.hpp"

namespace kb::controller::shift {

void GetAllShift(http::Context& c) { NotImplemented(c); }
void GetShiftById(http::Context& c) { NotImplemented(c); }
void CreateShift(http::Context& c) { NotImplemented(c); }
void UpdateShiftById(http::Context& c) { NotImplemented(c); }
void DeleteShiftById(http::Context& c) { NotImplemented(c); }

}  // namespace kb::controller::shift
