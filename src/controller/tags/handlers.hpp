/*
 * Declares the tags handlers, which tags.cpp defines through one KB_CATALOGUE_HANDLERS line.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::tags {

void GetAllTags(http::Context& c);
void GetTagsById(http::Context& c);
void CreateTags(http::Context& c);
void UpdateTagsById(http::Context& c);
void DeleteTagsById(http::Context& c);

}  // namespace kb::controller::tags
