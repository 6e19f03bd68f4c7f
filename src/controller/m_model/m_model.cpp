// The m_model routes, served by the catalogue engine.
#include "catalogue/handlers.hpp"
#include "controller/m_model/handlers.hpp"

namespace kb::controller::m_model {

KB_CATALOGUE_HANDLERS(GetAllModel, GetModelById, CreateModel, UpdateModelById, DeleteModelById, kModel)

}  // namespace kb::controller::m_model
