#pragma once
// Per-company settings (table "settings"): named text values tied to a company and optionally an
// outlet. Hard deletes. Every new company gets the three DefaultSettings, written by registration
// and company creation on their own transaction. The operations that a handler reaches by id or
// list take the caller, and see only the caller's companies' settings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* SettingsTable = "settings";

struct SettingsTables {
  int64_t Id = 0;
  std::string Name;
  std::string Description;
  std::string Data_Type;
  std::string Value;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;  // nothing: no outlet (NULL)

  static const char* TableName() { return SettingsTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("name", s.Name);
    v("description", s.Description);
    v("data_type", s.Data_Type);
    v("value", s.Value);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
  }
};

// Body of a settings update: texts when not "", comp_id when not 0, outlet_id whenever the body
// carries a number (0 included).
struct InputSettings {
  std::string Name;
  std::string Description;
  std::string Data_Type;
  std::string Value;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("name", s.Name);
    v("description", s.Description);
    v("data_type", s.Data_Type);
    v("value", s.Value);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
  }
};

// The three settings every new company starts with, in the order they are written:
// margin_teknisi 50, percentase_ppn 10, margin_laba 30 (description "default setting", type "text").
// outlet_id: the outlet registration creates with the company; nothing for company creation.
std::vector<SettingsTables> DefaultSettings(int64_t comp_id, std::optional<int64_t> outlet_id);

// Inserts the row with the values it carries (its id is ignored) and gives it with its new id.
// Runs on the caller's transaction; a company outside the scope is refused with
// auth::kNotAuthorized. Failure: kInsertFailed.
Result<SettingsTables> CreateSettingsTx(db::Executor& tx, const SettingsTables& row, const auth::Scope& scope);

// Writes the three DefaultSettings in order with CreateSettingsTx; the first failure's text is
// given back (the caller then rolls its transaction back).
Status CreateDefaultSettingsTx(db::Executor& tx, int64_t comp_id, std::optional<int64_t> outlet_id,
                               const auth::Scope& scope);

// Settings of the caller's companies, highest id first unless the criteria order them. Criteria
// keys (a part containing the key): "search" (name contains, any case), "comp_id", "outlet_id"
// (equal; a value that names no integer fails), "order_by" / "order_direction" (any of the seven
// columns). Failure: kListFailed.
Result<ListPage<SettingsTables>> GetSettingsList(db::Executor& ex, utils::Pagination& pagination,
                                                 std::string_view criteria, const auth::Scope& scope);

// A setting of one of the caller's companies. Any failure, a missing row included: kListFailed.
Result<SettingsTables> GetSettingsById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Writes the input's fields (see InputSettings) into the caller's setting: kNotFound, kReadFailed;
// kUpdateFailed when the database reports no row matched, nothing to write included. Gives the row
// as read with the written fields replaced. The caller checks that a new comp_id is its own; the
// outlet written (or the stored one when comp_id moves) must be of that company: kNotFound.
Result<SettingsTables> UpdateSettingsByIdTx(db::Executor& tx, const InputSettings& input, int64_t id,
                                            const auth::Scope& scope);

// Removes the caller's setting. Any failure, a missing row included: kListFailed.
Status DeleteSettingsById(db::Executor& ex, int64_t id, const auth::Scope& scope);

}  // namespace kb::model
