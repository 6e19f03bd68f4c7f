#include "model/phone_country.hpp"

#include "model/simple_table.hpp"

namespace kb::model {
namespace {

const table::CriteriaKey kKeys[] = {
    {"order_by", table::Use::OrderColumn},
    {"order_direction", table::Use::OrderDirection},
    {"search", table::Use::Prefix, "LOWER(nama_negara) LIKE ?"},
};
constexpr std::string_view kSortable[] = {"id", "nama_negara", "singkatan", "phone_code"};

}  // namespace

Result<ListPage<PhoneCountryTables>> GetPhoneCountryList(db::Executor& ex, utils::Pagination& pagination,
                                                         std::string_view criteria) {
  ListQuery q;
  q.from = PhoneTable;
  q.columns = db::SelectList<PhoneCountryTables>();
  auto found = table::ApplyCriteria(q, criteria, {kKeys});
  if (found.searched) pagination.Page = 1;
  auto order = utils::OrderClause(found.order_column.value_or(""), found.order_direction.value_or(""), kSortable);
  // Without a requested order the rows come by id, so that pages do not overlap.
  q.order = order.value_or("id ASC");
  return RunList<PhoneCountryTables>(ex, q, pagination);
}

}  // namespace kb::model
