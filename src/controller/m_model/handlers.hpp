/*
 * Declares the m_model handlers, which one macro line in m_model.cpp defines in order.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::m_model {

void GetAllModel(http::Context& c);
void GetModelById(http::Context& c);
void CreateModel(http::Context& c);
void UpdateModelById(http::Context& c);
void DeleteModelById(http::Context& c);

}  // namespace kb::controller::m_model
