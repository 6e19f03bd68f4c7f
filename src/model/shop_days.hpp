#pragma once
// The shop's days as the dashboard and the turnover reports take them from their criteria: a day
// "YYYY-MM-DD" from 0001-01-01 to 9999-12-31 bounds a range of stored instants at the shop's
// midnights (db::kShopOffsetSeconds). The calendar's first and last days begin and end beyond what
// the databases store, so they leave their side of the range open instead: that side only asks
// for a date (IS NOT NULL), and a row without one stays outside every date condition as before.
#include <optional>
#include <string_view>

#include "utils/result.hpp"
#include "utils/time.hpp"

namespace kb::model {

// The bound a criteria day sets: the midnight that begins it as a first day, or (end) the midnight
// after it as a last day; nothing for an open side. Any other text fails with `failure` followed by
// "invalid start_date: " or "invalid end_date: " and the value, on every route that reads days.
Result<std::optional<utils::Time>> ShopDayBound(std::string_view day, bool end, std::string_view failure);

}  // namespace kb::model
