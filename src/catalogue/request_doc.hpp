#pragma once
// The requests of the catalogue routes, described from their descriptors: the body columns a
// create and an update bind, and the query keys a list reads (see http/request_doc.hpp).
#include "catalogue/descriptor.hpp"
#include "http/request_doc.hpp"

namespace kb::catalogue {

enum class Request { kList, kCreate, kUpdate };

http::RequestDoc Describe(const Descriptor& d, Request request);

template <const Descriptor& D, Request R>
http::RequestDoc RequestOf() {
  return Describe(D, R);
}

}  // namespace kb::catalogue
