/*
 * Declares the kerusakan handlers, which one macro line in kerusakan.cpp defines in the same
 * order.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::kerusakan {

void GetAllKerusakan(http::Context& c);
void GetKerusakanById(http::Context& c);
void CreateKerusakan(http::Context& c);
void UpdateKerusakanById(http::Context& c);
void DeleteKerusakanById(http::Context& c);

}  // namespace kb::controller::kerusakan
