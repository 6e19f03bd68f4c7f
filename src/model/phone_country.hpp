#pragma once
// Dialling codes (table "m_country_code"): a read-only list of countries, filled with the database.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/list.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* PhoneTable = "m_country_code";

struct PhoneCountryTables {
  int64_t Id = 0;
  std::string Nama_Negara;
  std::string Singkatan;
  int64_t Phone_Code = 0;

  static const char* TableName() { return PhoneTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("nama_negara", s.Nama_Negara);
    v("singkatan", s.Singkatan);
    v("phone_code", s.Phone_Code);
  }
};

// Every part is tested for "order_by", "order_direction" and "search" (a part containing the key).
// A search keeps the countries whose name begins with the value (any case; several searches must
// all hold) and sets the page to 1; the total counts the same rows. order_by orders by one of the
// four columns, descending for the direction "desc" in any case. Failure: kListFailed.
Result<ListPage<PhoneCountryTables>> GetPhoneCountryList(db::Executor& ex, utils::Pagination& pagination,
                                                         std::string_view criteria);

}  // namespace kb::model
