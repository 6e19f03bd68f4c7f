/*
 * Stores and serves the settings of companies through the shared table helpers, adding the scope,
 * outlet and failure rules particular to this table. Creation checks the scope against the row
 * itself, while reads, updates and removals hand the scope to the helpers. An update reads the
 * stored row first, checks the outlet against the company the setting will have, and only then
 * writes.
 */
#include "model/settings.hpp"

#include "model/references.hpp"
#include "model/table.hpp"
#include "utils/criteria.hpp"

namespace kb::model {
namespace {

const table::Table kSettings{SettingsTable, false, "comp_id"};

const table::CriteriaKey kSettingsKeys[] = {
    {"search", KeyEffect::Search, "LOWER(name) LIKE ?"},
    {"comp_id", KeyEffect::EqualIntegerColumn, "comp_id = ?"},
    {"order_by", KeyEffect::OrderColumn},
    {"order_direction", KeyEffect::OrderDirection},
    {"outlet_id", KeyEffect::EqualIntegerColumn, "outlet_id = ?"},
};

// An ordering column can't be bound as a statement parameter, so the criteria's choice is matched
// against this list of names.
constexpr std::string_view kSortable[] = {"id", "name", "description", "data_type", "value", "comp_id", "outlet_id"};

}  // namespace

// Builds the rows in memory only and leaves their Id at 0. Values are text: for company 7 without
// an outlet, the first row holds "50", comp_id 7 and a NULL outlet_id.
std::vector<SettingsTables> DefaultSettings(int64_t comp_id, std::optional<int64_t> outlet_id) {
  struct Default {
    const char* name;
    const char* value;
  };
  constexpr Default kDefaults[] = {{"margin_teknisi", "50"}, {"percentase_ppn", "10"}, {"margin_laba", "30"}};
  std::vector<SettingsTables> rows;
  for (const auto& d : kDefaults) {
    SettingsTables row;
    row.Name = d.name;
    row.Description = "default setting";
    row.Data_Type = "text";
    row.Value = d.value;
    row.Comp_Id = comp_id;
    row.Outlet_Id = outlet_id;
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<SettingsTables> CreateSettingsTx(db::Executor& tx, const SettingsTables& row, const auth::Scope& scope) {
  // An insert has no stored row to match against the scope, so the company the new row names is
  // checked here.
  if (!scope.Allows(row.Comp_Id)) return Fail<SettingsTables>(auth::kNotAuthorized);
  return table::Create(tx, kSettings, row);
}

Status CreateDefaultSettingsTx(db::Executor& tx, int64_t comp_id, std::optional<int64_t> outlet_id,
                               const auth::Scope& scope) {
  for (const auto& row : DefaultSettings(comp_id, outlet_id)) {
    auto stored = CreateSettingsTx(tx, row, scope);
    // Rows inserted before the failure remain pending on the transaction: if the second fails, the
    // first is already written there.
    if (!stored.ok()) return Fail(stored.error);
  }
  return OkStatus();
}

Result<ListPage<SettingsTables>> GetSettingsList(db::Executor& ex, utils::Pagination& pagination,
                                                 std::string_view criteria, const auth::Scope& scope) {
  static const table::ListSource kList{SettingsTable, db::SelectList<SettingsTables>(), nullptr, "comp_id",
                                       {kSettingsKeys}};
  auto start = table::StartList(kList, scope, criteria);
  if (!start.ok()) return Fail<ListPage<SettingsTables>>(start.error);
  // These names refer into start, which must therefore live until the list has run.
  auto& [q, found] = *start.value;
  // Without a usable order in the criteria, the newest ids come first.
  q.order = found.OrderClause(kSortable).value_or("id DESC");
  return RunList<SettingsTables>(ex, q, pagination);
}

Result<SettingsTables> GetSettingsById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return table::ReadById<SettingsTables>(ex, kSettings, id, scope, {kListFailed, kListFailed});
}

Result<SettingsTables> UpdateSettingsByIdTx(db::Executor& tx, const InputSettings& input, int64_t id,
                                            const auth::Scope& scope) {
  // This read confines the update to the scope and supplies the stored company and outlet that the
  // check below needs.
  auto row = table::ReadById<SettingsTables>(tx, kSettings, id, scope);
  if (!row.ok()) return row;
  // outlet_id is written whenever the body carries it, 0 included.
  db::Columns cols = table::ChangedFields(input);
  // The outlet written, or the stored one when the setting moves to another company, must be of the
  // setting's company as it will be.
  const bool moved = input.Comp_Id != 0;
  // Take a setting of company 3 with outlet 8. A body with only comp_id 5 checks outlet 8 against
  // company 5; one with only outlet_id 9 checks 9 against company 3; one with only a name passes
  // no outlet, so none is checked.
  const std::optional<int64_t> outlet = input.Outlet_Id ? input.Outlet_Id : row.value->Outlet_Id;
  Status refs = ReferencesInCompany(tx, moved ? input.Comp_Id : row.value->Comp_Id,
                                    {{&kOutletRows, moved || input.Outlet_Id ? outlet : std::nullopt}});
  if (!refs.ok()) return Fail<SettingsTables>(refs.error);
  // The stored row is moved into the call, so row must not be read afterwards.
  return table::WriteRead(tx, kSettings, id, std::move(*row.value), cols, table::NoRow::Fails);
}

Status DeleteSettingsById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  // The same text is given for each kind of failure, so a caller can't tell a missing setting from
  // a failed statement.
  auto removed = table::RemoveById<SettingsTables>(ex, kSettings, id, scope, {kListFailed, kListFailed},
                                                   table::NoRow::Fails, kListFailed);
  return removed.ok() ? OkStatus() : Fail(removed.error);
}

}  // namespace kb::model
