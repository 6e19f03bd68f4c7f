#pragma once
// The shop's days as the dashboard, the turnover reports and the catalogue lists (the tools') take
// them from their criteria, the same on both databases whatever zone a session compares in: a day
// "YYYY-MM-DD" from 0001-01-01 to 9999-12-31 bounds a range of stored instants at the shop's
// midnights (db::kShopOffsetSeconds). The calendar's first and last days begin and end beyond what
// the databases store, so they leave their side of the range open instead: that side only asks
// for a date (IS NOT NULL), and a row without one stays outside every date condition as before.
#include <optional>
#include <string>
#include <string_view>

#include "model/list.hpp"
#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

// The bound a criteria day sets: the midnight that begins it as a first day, or (end) the midnight
// after it as a last day; nothing for an open side. Any other text fails with `failure` followed by
// "invalid start_date: " or "invalid end_date: " and the value, on every route that reads days.
Result<std::optional<utils::Time>> ShopDayBound(std::string_view day, bool end, std::string_view failure);

// Narrows a list to the rows whose date-time `column` lies on or after the first day (or, `end`,
// on or before the last day) that `day` names: `column >= ?` / `column < ?` with ShopDayBound's
// bound, or `column IS NOT NULL` for an open side. ShopDayBound's failure.
Status WhereShopDay(ListQuery& q, const std::string& column, std::string_view day, bool end,
                    std::string_view failure);

}  // namespace kb::model
