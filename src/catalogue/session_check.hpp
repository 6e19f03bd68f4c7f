#pragma once
// The session check of a catalogue resource's read route: the row's read goes with the check, in
// one round trip where the database allows (auth/first_read.hpp).
#include "catalogue/engine.hpp"
#include "middlewares/middlewares.hpp"

namespace kb::catalogue {

template <const Descriptor& D>
void GetSessionCheck(http::Context& c) {
  middlewares::CheckSession(c, &GetFirstRead<D>);
}

}  // namespace kb::catalogue
