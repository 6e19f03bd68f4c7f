#include "model/outlet.hpp"

#include "model/table.hpp"

namespace kb::model {
namespace {

const table::Table kOutlets{OutletTable, true, "comp_id"};

const table::CriteriaKey kOutletKeys[] = {
    {"search", KeyEffect::Search, "LOWER(outlet_name) LIKE ?"},
    {"comp_id", KeyEffect::Equal, "comp_id = ?"},
};

}  // namespace

Result<ListPage<OutletTables>> GetOutletList(db::Executor& ex, utils::Pagination& pagination,
                                             std::string_view criteria, const auth::Scope& scope) {
  static const table::ListSource kList{OutletTable, db::SelectList<OutletTables>(), "deleted_at IS NULL", "comp_id",
                                       {kOutletKeys}};
  ListQuery q = std::move(table::StartList(kList, scope, criteria).value->query);
  q.order = "id DESC";
  return RunList<OutletTables>(ex, q, pagination);
}

Result<OutletTables> GetOutletById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::ReadById<OutletTables>(ex, kOutlets, id, scope);
}

Result<OutletTables> CreateOutletTx(db::Executor& tx, const OutletTables& outlet) {
  OutletTables row;
  row.Comp_Id = outlet.Comp_Id;
  row.Outlet_Name = outlet.Outlet_Name;
  row.Outlet_Alamat = outlet.Outlet_Alamat;
  row.Outlet_Phone = outlet.Outlet_Phone;
  row.Created_At = outlet.Created_At;
  return table::InsertAndRead(tx, kOutlets, row);
}

Result<OutletTables> UpdateOutletByIdTx(db::Executor& tx, const InputOutlet& input, int64_t id,
                                        const auth::Scope& scope) {
  auto outlet = table::ReadById<OutletTables>(tx, kOutlets, id, scope);
  if (!outlet.ok()) return outlet;
  db::Columns cols = db::NonZeroColumns(input, {});
  try {
    table::WriteColumns(tx, kOutlets, id, cols);
  } catch (const db::Error& e) {
    return Fail<OutletTables>(kUpdateFailed, e);
  }
  table::ApplyColumns(*outlet.value, cols);
  return outlet;
}

Result<OutletTables> DeleteOutletById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  auto outlet = table::ReadById<OutletTables>(ex, kOutlets, id, scope);
  if (!outlet.ok()) return outlet;
  try {
    table::RemoveRow(ex, kOutlets, id);
  } catch (const db::Error& e) {
    return Fail<OutletTables>(kDeleteFailed, e);
  }
  return outlet;
}

}  // namespace kb::model
