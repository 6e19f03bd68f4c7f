/*
 * Declares one constant descriptor for each catalogue resource, which the handlers pass to the
 * engine by reference; extern gives the whole program a single object of each.
 */
#pragma once
// The catalogue resources served by the engine.
#include "catalogue/engine.hpp"

namespace kb::catalogue {

extern const Descriptor kBrand;
extern const Descriptor kModel;
extern const Descriptor kKategori;
extern const Descriptor kGroup;
extern const Descriptor kJasa;
extern const Descriptor kJenisJasa;
extern const Descriptor kKerusakan;
extern const Descriptor kTags;
extern const Descriptor kAlat;
extern const Descriptor kTipePayment;
extern const Descriptor kStatusJasa;
extern const Descriptor kStatusWork;

}  // namespace kb::catalogue
