// The group routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/group/handlers.hpp"

namespace kb::controller::group {

KB_CATALOGUE_HANDLERS(GetAllGroup, GetGroupById, CreateGroup, UpdateGroupById, DeleteGroupById, kGroup)

}  // namespace kb::controller::group
