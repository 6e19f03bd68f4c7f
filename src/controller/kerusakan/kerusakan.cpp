// The kerusakan routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/kerusakan/handlers.hpp"

namespace kb::controller::kerusakan {

KB_CATALOGUE_HANDLERS(GetAllKerusakan, GetKerusakanById, CreateKerusakan, UpdateKerusakanById, DeleteKerusakanById, kKerusakan)

}  // namespace kb::controller::kerusakan
