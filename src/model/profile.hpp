#pragma once
// Contact profiles (table "m_profile"): the contact book of a company. Soft deletes; every read
// skips deleted profiles. The operations see only the caller's companies' profiles: another
// company's profile reads as missing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* ProfileTable = "m_profile";

struct ProfileTables {
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;  // nothing: no outlet
  int64_t Is_Registered = 0;
  int64_t User_Id = 0;
  std::string Nama;
  std::string Email;
  std::string Alamat;
  std::string No_Hp;
  std::optional<utils::Time> Created_At;  // nothing on insert: the column default
  std::optional<utils::Time> Updated_At;  // NULL on insert; no update changes it
  std::optional<utils::Time> Deleted_At;  // nothing while live

  static const char* TableName() { return ProfileTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("is_registered", s.Is_Registered);
    v("user_id", s.User_Id);
    v("nama", s.Nama);
    v("email", s.Email);
    v("alamat", s.Alamat);
    v("no_hp", s.No_Hp);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// Body of a profile update: fields that are neither 0 nor "" are written, and outlet_id whenever
// the body carries a number (0 included).
struct InputProfile {
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  int64_t Is_Registered = 0;
  int64_t User_Id = 0;
  std::string Nama;
  std::string Email;
  std::string Alamat;
  std::string No_Hp;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("is_registered", s.Is_Registered);
    v("user_id", s.User_Id);
    v("nama", s.Nama);
    v("email", s.Email);
    v("alamat", s.Alamat);
    v("no_hp", s.No_Hp);
  }
};

// Live profiles of the caller's companies, newest id first. Criteria keys (a part containing the
// key): "search" (name contains, any case), "comp_id", "outlet_id" (equal; a value that names no
// integer fails). Failure: kListFailed.
Result<ListPage<ProfileTables>> GetProfileList(db::Executor& ex, utils::Pagination& pagination,
                                               std::string_view criteria, const auth::Scope& scope);

// kNotFound, kReadFailed.
Result<ProfileTables> GetProfileById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Inserts comp_id, outlet_id, is_registered, user_id, the texts and created_at when set; the
// stored row is read back (updated_at NULL). Checks no rights, but the outlet and the account
// (user_id, a live member) must be of the profile's company: kNotFound. Failure: kInsertFailed; a company outside the
// scope: auth::kNotAuthorized.
Result<ProfileTables> CreateProfileTx(db::Executor& tx, const ProfileTables& profile, const auth::Scope& scope);

// kNotFound, kReadFailed, kUpdateFailed; the row as read with the written fields replaced. An
// outlet or account written (both when comp_id moves) must be of the profile's company: kNotFound.
Result<ProfileTables> UpdateProfileByIdTx(db::Executor& tx, const InputProfile& input, int64_t id,
                                          const auth::Scope& scope);

// Stamps the profile as deleted. kNotFound, kReadFailed, kDeleteFailed.
Result<ProfileTables> DeleteProfileById(db::Executor& ex, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
