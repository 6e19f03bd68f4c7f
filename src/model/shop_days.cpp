/*
 * Turns a criteria day into one side of a half-open range on a list query, refusing an unreadable
 * day before the query is touched.
 */
#include "model/shop_days.hpp"

#include <string>

#include "db/dialect.hpp"

namespace kb::model {

Result<std::optional<utils::Time>> ShopDayBound(std::string_view day, bool end, std::string_view failure) {
  auto bound = utils::DayRangeBound(day, db::kShopOffsetSeconds, end);
  if (!bound) {
    const char* refusal = end ? "invalid end_date: " : "invalid start_date: ";
    return Fail<std::optional<utils::Time>>(std::string(failure) + refusal + std::string(day));
  }
  return Ok(bound->at);
}

Status WhereShopDay(ListQuery& q, const std::string& column, std::string_view day, bool end,
                    std::string_view failure) {
  auto bound = ShopDayBound(day, end, failure);
  if (!bound.ok()) return Fail(bound.error);
  if (*bound.value) {
    // As end day, 2024-03-05 gives the midnight opening 2024-03-06, and the strict < keeps all of
    // the 5th without admitting that midnight.
    q.Where(column + (end ? " < ?" : " >= ?"), **bound.value);
  } else {
    q.Where(column + " IS NOT NULL");
  }
  return OkStatus();
}

}  // namespace kb::model
