#include "model/outlet.hpp"

#include "model/simple_table.hpp"

namespace kb::model {
namespace {

const table::Table kOutlets{OutletTable, true, "comp_id"};

const table::CriteriaKey kOutletKeys[] = {
    {"search", table::Use::Contains, "LOWER(outlet_name) LIKE ?"},
    {"comp_id", table::Use::Equals, "comp_id = ?"},
};

}  // namespace

Result<ListPage<OutletTables>> GetOutletList(db::Executor& ex, utils::Pagination& pagination,
                                             std::string_view criteria, const auth::Caller& caller) {
  ListQuery q;
  q.from = OutletTable;
  q.columns = db::SelectList<OutletTables>();
  q.Where("deleted_at IS NULL");
  auth::ScopeList(q, caller, "comp_id");
  table::ApplyCriteria(q, criteria, {kOutletKeys});
  q.order = "id DESC";
  return RunList<OutletTables>(ex, q, pagination);
}

Result<OutletTables> GetOutletById(db::Executor& ex, int64_t id, const auth::Caller& caller) {
  return table::ReadById<OutletTables>(ex, kOutlets, id, &caller);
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
                                        const auth::Caller& caller) {
  auto outlet = table::ReadById<OutletTables>(tx, kOutlets, id, &caller);
  if (!outlet.ok()) return outlet;
  db::Columns cols = db::NonZeroColumns(input, {});
  try {
    table::WriteColumns(tx, kOutlets, id, cols);
  } catch (const db::Error&) {
    return Fail<OutletTables>(kUpdateFailed);
  }
  table::ApplyColumns(*outlet.value, cols);
  return outlet;
}

Result<OutletTables> DeleteOutletById(db::Executor& ex, int64_t id, const auth::Caller& caller) {
  auto outlet = table::ReadById<OutletTables>(ex, kOutlets, id, &caller);
  if (!outlet.ok()) return outlet;
  try {
    table::RemoveRow(ex, kOutlets, id);
  } catch (const db::Error&) {
    return Fail<OutletTables>(kDeleteFailed);
  }
  return outlet;
}

}  // namespace kb::model
