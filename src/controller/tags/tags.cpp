// The tags routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/tags/handlers.hpp"

namespace kb::controller::tags {

KB_CATALOGUE_HANDLERS(GetAllTags, GetTagsById, CreateTags, UpdateTagsById, DeleteTagsById, kTags)

}  // namespace kb::controller::tags
