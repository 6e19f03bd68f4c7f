/*
 * Serves the country list page by page: the criteria give a name prefix and an order, and a search
 * goes back to page 1.
 */
#include "model/phone_country.hpp"

#include "model/table.hpp"

namespace kb::model {
namespace {

const table::CriteriaKey kKeys[] = {
    {"order_by", KeyEffect::OrderColumn},
    {"order_direction", KeyEffect::OrderDirection},
    {"search", KeyEffect::Search, "LOWER(nama_negara) LIKE ?", table::SearchForm::LowerPrefix},
};
// The only columns a request may order by; otherwise the list falls back to id order.
constexpr std::string_view kSortable[] = {"id", "nama_negara", "singkatan", "phone_code"};

}  // namespace

Result<ListPage<PhoneCountryTables>> GetPhoneCountryList(db::Executor& ex, utils::Pagination& pagination,
                                                         std::string_view criteria) {
  // No company column is given, since the codes belong to no company; hence the unscoped read
  // below.
  static const table::ListSource kList{PhoneTable, db::SelectList<PhoneCountryTables>(), nullptr, nullptr, {kKeys}};
  auto [q, found] = std::move(*table::StartList(kList, auth::Scope::Unscoped(), criteria).value);
  if (found.searched) pagination.Page = 1;
  // Without a requested order the rows come by id, so that pages do not overlap.
  q.order = found.OrderClause(kSortable).value_or("id ASC");
  return RunList<PhoneCountryTables>(ex, q, pagination);
}

}  // namespace kb::model
