// The one placeholder scanner of both connections: which '?' of a statement text take a value.
#include <gtest/gtest.h>

#include <string>

#include "db/placeholders.hpp"

namespace {

// The text as PostgreSQL's connection sends it: each placeholder numbered.
std::string Numbered(std::string_view sql, size_t* count = nullptr) {
  std::string out;
  const size_t n = kb::db::ExpandPlaceholders(sql, out, [](size_t i, std::string& text) {
    text += '$';
    text += std::to_string(i + 1);
  });
  if (count != nullptr) *count = n;
  return out;
}

// Text within single quotes, double quotes or backticks is copied unchanged. A doubled quote
// closes and at once reopens the same kind, so 'it''s ?' stays quoted throughout, and another kind
// of quote inside has no effect. A quote left open reaches to the end of the text, so a later "?"
// is not counted.
TEST(Placeholders, OnlyThoseOutsideQuotesTakeAValue) {
  struct Case {
    const char* name;
    const char* sql;
    const char* numbered;
    size_t count;
  } cases[] = {
      {"none", "SELECT 1", "SELECT 1", 0},
      {"empty text", "", "", 0},
      {"in order", "a = ? AND b IN (?, ?)", "a = $1 AND b IN ($2, $3)", 3},
      {"adjacent", "??", "$1$2", 2},
      {"first and last character", "?x?", "$1x$2", 2},
      {"in a string", "a = '?' AND b = ?", "a = '?' AND b = $1", 1},
      {"doubled quote stays in the string", "a = 'it''s ?' AND b = ?", "a = 'it''s ?' AND b = $1", 1},
      {"empty strings", "a = '' AND b = ''''", "a = '' AND b = ''''", 0},
      {"in a double-quoted name", "SELECT \"a?\" FROM t WHERE b = ?", "SELECT \"a?\" FROM t WHERE b = $1", 1},
      {"doubled double quote stays in the name", "\"a\"\"?\" = ?", "\"a\"\"?\" = $1", 1},
      {"in a backticked name", "SELECT `a?` FROM t WHERE b = ?", "SELECT `a?` FROM t WHERE b = $1", 1},
      {"doubled backtick stays in the name", "`a``?` = ?", "`a``?` = $1", 1},
      {"other quotes inside a string", "a = '\" ` ?' AND b = ?", "a = '\" ` ?' AND b = $1", 1},
      {"a single quote inside a name", "\"it's ?\" = ? AND `it's ?` = ?", "\"it's ?\" = $1 AND `it's ?` = $2", 2},
      {"after a string that ends the text", "? = 'x'", "$1 = 'x'", 1},
      {"inside a quote left open", "a = ? AND b = 'open ?", "a = $1 AND b = 'open ?", 1},
  };
  for (const auto& c : cases) {
    // The count must equal the number of values bound, so it is checked apart from the text.
    size_t count = 0;
    EXPECT_EQ(Numbered(c.sql, &count), c.numbered) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

}  // namespace
