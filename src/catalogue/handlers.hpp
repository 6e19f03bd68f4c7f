#pragma once
// The five handlers of a catalogue resource, each a thin named entry point over the engine.
#include "catalogue/resources.hpp"

#define KB_CATALOGUE_HANDLERS(GetAll, GetOne, CreateOne, UpdateOne, DeleteOne, Desc)       \
  void GetAll(http::Context& c) { catalogue::List(c, catalogue::Desc); }                  \
  void GetOne(http::Context& c) { catalogue::Get(c, catalogue::Desc); }                   \
  void CreateOne(http::Context& c) { catalogue::Create(c, catalogue::Desc); }             \
  void UpdateOne(http::Context& c) { catalogue::Update(c, catalogue::Desc); }             \
  void DeleteOne(http::Context& c) { catalogue::Delete(c, catalogue::Desc); }
