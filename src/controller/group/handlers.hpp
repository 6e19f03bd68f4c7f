/*
 * Declares the group handlers, which a single macro line in group.cpp defines in this order.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::group {

void GetAllGroup(http::Context& c);
void GetGroupById(http::Context& c);
void CreateGroup(http::Context& c);
void UpdateGroupById(http::Context& c);
void DeleteGroupById(http::Context& c);

}  // namespace kb::controller::group
