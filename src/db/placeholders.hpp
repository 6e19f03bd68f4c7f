#pragma once
// The '?' placeholders of a statement text, found the same way for both databases: PostgreSQL's
// connection numbers them ($1, $2, ...), MySQL's writes each value in its place. A '?' stands for
// the next value unless it is inside quotes: a string ('...'), or a name in double quotes or
// backticks, where a doubled quote stays inside. Statement texts are the code's own and carry no
// comments and no backslash escapes (the two databases read those differently), so neither is
// looked for.
#include <cstddef>
#include <string>
#include <string_view>

#include "utils/function_ref.hpp"

namespace kb::db {

// Appends the statement to `out` with each placeholder replaced by what `value(n, out)` appends,
// n counting the placeholders from 0; gives how many there were.
size_t ExpandPlaceholders(std::string_view sql, std::string& out,
                          utils::FunctionRef<void(size_t, std::string&)> value);

}  // namespace kb::db
