#include "db/placeholders.hpp"

namespace kb::db {

size_t ExpandPlaceholders(std::string_view sql, std::string& out,
                          utils::FunctionRef<void(size_t, std::string&)> value) {
  size_t count = 0;
  char quote = 0;  // the quote the text is inside, 0 outside
  for (char ch : sql) {
    if (quote != 0) {
      // A doubled quote closes and opens again: its second half starts the quote anew.
      if (ch == quote) quote = 0;
    } else if (ch == '\'' || ch == '"' || ch == '`') {
      quote = ch;
    } else if (ch == '?') {
      value(count++, out);
      continue;
    }
    out.push_back(ch);
  }
  return count;
}

}  // namespace kb::db
