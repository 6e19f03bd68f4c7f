/*
 * Lists, reads, writes and soft-deletes contact profiles by handing a table description and the
 * caller's scope to the shared table helpers. Both writes first check, on the caller's
 * transaction, that the outlet and account they name belong to the profile's company, and return
 * that check's error before any row is touched. The update reads the stored profile before
 * checking, because its current company and references decide what has to be checked.
 */
#include "model/profile.hpp"

#include "model/references.hpp"
#include "model/table.hpp"

namespace kb::model {
namespace {

const table::Table kProfiles{ProfileTable, true, "comp_id"};

const table::CriteriaKey kProfileKeys[] = {
    {"search", KeyEffect::Search, "LOWER(nama) LIKE ?"},
    {"comp_id", KeyEffect::EqualIntegerColumn, "comp_id = ?"},
    {"outlet_id", KeyEffect::EqualIntegerColumn, "outlet_id = ?"},
};

}  // namespace

Result<ListPage<ProfileTables>> GetProfileList(db::Executor& ex, utils::Pagination& pagination,
                                               std::string_view criteria, const auth::Scope& scope) {
  // Static, so the select list is put together once, on the first call. The company column is
  // given here as well as in kProfiles, so a change to it must be made in both.
  static const table::ListSource kList{ProfileTable, db::SelectList<ProfileTables>(), "deleted_at IS NULL",
                                       "comp_id", {kProfileKeys}};
  return table::ListInOrder<ProfileTables>(ex, kList, scope, criteria, pagination, "id DESC");
}

Result<ProfileTables> GetProfileById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::ReadById<ProfileTables>(ex, kProfiles, id, scope);
}

Result<ProfileTables> CreateProfileTx(db::Executor& tx, const ProfileTables& profile, const auth::Scope& scope) {
  if (!scope.Allows(profile.Comp_Id)) return Fail<ProfileTables>(auth::kNotAuthorized);
  Status refs =
      ReferencesInCompany(tx, profile.Comp_Id, {{&kOutletRows, profile.Outlet_Id}, {&kAccountRows, profile.User_Id}});
  if (!refs.ok()) return Fail<ProfileTables>(refs.error);
  // Works on a copy so the caller's profile stays as given. An id, update stamp or delete stamp
  // set by the caller is dropped; Created_At is kept.
  ProfileTables row = profile;
  row.Id = 0;
  row.Updated_At.reset();
  row.Deleted_At.reset();
  return table::CreateStored(tx, kProfiles, row);
}

Result<ProfileTables> UpdateProfileByIdTx(db::Executor& tx, const InputProfile& input, int64_t id,
                                          const auth::Scope& scope) {
  auto profile = table::ReadById<ProfileTables>(tx, kProfiles, id, scope);
  if (!profile.ok()) return profile;
  db::Columns cols = table::ChangedFields(input);
  // The outlet and account written, or both when the profile moves to another company, must be of
  // the profile's company as it will be.
  const bool moved = input.Comp_Id != 0;
  // Example: a profile of company 3 has outlet 5 and account 9. An input with only comp_id 4
  // checks both 5 and 9 against company 4, so the move fails unless both are found there.
  const int64_t comp_id = moved ? input.Comp_Id : profile.value->Comp_Id;
  const std::optional<int64_t> outlet = input.Outlet_Id ? input.Outlet_Id : profile.value->Outlet_Id;
  const int64_t user = input.User_Id != 0 ? input.User_Id : profile.value->User_Id;
  // A reference passed as nothing or 0 is left out of the check. A plain rename therefore runs no
  // check, and an outlet deleted since the profile was stored does not block it.
  Status refs = ReferencesInCompany(tx, comp_id,
                                    {{&kOutletRows, moved || input.Outlet_Id ? outlet : std::nullopt},
                                     {&kAccountRows, moved || input.User_Id != 0 ? user : 0}});
  if (!refs.ok()) return Fail<ProfileTables>(refs.error);
  return table::WriteRead(tx, kProfiles, id, std::move(*profile.value), cols);
}

Result<ProfileTables> DeleteProfileById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::RemoveById<ProfileTables>(ex, kProfiles, id, scope);
}

}  // namespace kb::model
