/*
 * Lists, reads, creates, updates and deletes outlets through the shared table toolkit, each within
 * the caller's company scope.
 */
#include "model/outlet.hpp"

#include "model/table.hpp"

namespace kb::model {
namespace {

const table::Table kOutlets{OutletTable, true, "comp_id"};

const table::CriteriaKey kOutletKeys[] = {
    {"search", KeyEffect::Search, "LOWER(outlet_name) LIKE ?"},
    {"comp_id", KeyEffect::EqualIntegerColumn, "comp_id = ?"},
};

}  // namespace

Result<ListPage<OutletTables>> GetOutletList(db::Executor& ex, utils::Pagination& pagination,
                                             std::string_view criteria, const auth::Scope& scope) {
  // Built once, on the first call. Rows with deleted_at set stay out of the list, whatever the
  // criteria.
  static const table::ListSource kList{OutletTable, db::SelectList<OutletTables>(), "deleted_at IS NULL", "comp_id",
                                       {kOutletKeys}};
  return table::ListInOrder<OutletTables>(ex, kList, scope, criteria, pagination, "id DESC");
}

Result<OutletTables> GetOutletById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::ReadById<OutletTables>(ex, kOutlets, id, scope);
}

Result<OutletTables> CreateOutletTx(db::Executor& tx, const OutletTables& outlet, const auth::Scope& scope) {
  // The company comes from the caller's record, so it is checked against the scope before anything
  // is written.
  if (!scope.Allows(outlet.Comp_Id)) return Fail<OutletTables>(auth::kNotAuthorized);
  // Only the fields copied below are taken from the caller; any other field it filled in stays at
  // its default in the new row.
  OutletTables row;
  row.Comp_Id = outlet.Comp_Id;
  row.Outlet_Name = outlet.Outlet_Name;
  row.Outlet_Alamat = outlet.Outlet_Alamat;
  row.Outlet_Phone = outlet.Outlet_Phone;
  row.Created_At = outlet.Created_At;
  return table::CreateStored(tx, kOutlets, row);
}

Result<OutletTables> UpdateOutletByIdTx(db::Executor& tx, const InputOutlet& input, int64_t id,
                                        const auth::Scope& scope) {
  // This read is where the scope is applied: WriteRead below gets only the id, so without it an
  // outlet of another company could be written.
  auto outlet = table::ReadById<OutletTables>(tx, kOutlets, id, scope);
  if (!outlet.ok()) return outlet;
  return table::WriteRead(tx, kOutlets, id, std::move(*outlet.value), table::ChangedFields(input));
}

Result<OutletTables> DeleteOutletById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::RemoveById<OutletTables>(ex, kOutlets, id, scope);
}

}  // namespace kb::model
