#pragma once
// The catalogue resources served by the engine, and their named data-layer operations.
#include <string_view>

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

// Each resource's operations under their own names, as the other areas call them.
#define KB_CATALOGUE_OPERATIONS(List, Name, Desc)                                                           \
  inline Result<catalogue::ListResult> List(db::Executor& ex, utils::Pagination& pagination,               \
                                            std::string_view filter, const auth::Scope& scope) {          \
    return catalogue::GetList(ex, catalogue::Desc, pagination, filter, scope);                              \
  }                                                                                                         \
  inline Result<catalogue::Row> Get##Name##ById(db::Executor& ex, int64_t id, const auth::Scope& scope) { \
    return catalogue::GetById(ex, catalogue::Desc, id, scope);                                              \
  }                                                                                                         \
  inline Result<catalogue::Row> Create##Name##Tx(db::Executor& tx, catalogue::Row row) {                    \
    return catalogue::CreateTx(tx, catalogue::Desc, std::move(row));                                        \
  }                                                                                                         \
  inline Result<catalogue::Row> Update##Name##ByIdTx(db::Executor& tx, const catalogue::Row& input,         \
                                                     int64_t id, const auth::Scope& scope) {               \
    return catalogue::UpdateByIdTx(tx, catalogue::Desc, input, id, scope);                                  \
  }                                                                                                         \
  inline Result<catalogue::Row> Delete##Name##ById(db::Executor& ex, int64_t id, const auth::Scope& scope) { \
    return catalogue::DeleteById(ex, catalogue::Desc, id, scope);                                           \
  }

namespace kb::model {
KB_CATALOGUE_OPERATIONS(GetBrandList, Brand, kBrand)
KB_CATALOGUE_OPERATIONS(GetModelList, Model, kModel)
KB_CATALOGUE_OPERATIONS(GetKategoriList, Kategori, kKategori)
KB_CATALOGUE_OPERATIONS(GetGroupList, Group, kGroup)
KB_CATALOGUE_OPERATIONS(GetJasaList, Jasa, kJasa)
KB_CATALOGUE_OPERATIONS(GetJenisJasaList, JenisJasa, kJenisJasa)
KB_CATALOGUE_OPERATIONS(GetKerusakanList, Kerusakan, kKerusakan)
KB_CATALOGUE_OPERATIONS(GetTagsList, Tags, kTags)
KB_CATALOGUE_OPERATIONS(GetAlatList, Alat, kAlat)
KB_CATALOGUE_OPERATIONS(GetTipePaymentList, TipePayment, kTipePayment)
KB_CATALOGUE_OPERATIONS(GetStatusJasa, StatusJasa, kStatusJasa)
KB_CATALOGUE_OPERATIONS(GetStatusWork, StatusWork, kStatusWork)
}  // namespace kb::model
