/*
 * Splits a dialect's SQL schema text into statements and works out from each statement's opening
 * words what it creates and on which table, so that migration can run just the pieces a database
 * lacks. ParseSchema cuts the text and tags each statement with its section, and Classify fills in
 * object, name and table. TableElements later cuts one CREATE TABLE into columns and keys. All of
 * them rely on QuotedLength to step over quoted text, where semicolons, commas and parentheses
 * mean nothing. SchemaStatements parses both dialects once and shares the result for the life of
 * the process.
 */
#include "migration/schema_file.hpp"

#include <cctype>
#include <stdexcept>

namespace kb::migration {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte can be.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The length of the quoted span that starts at text[i] (a quote character or a dollar quote), or
// 0 when nothing quoted starts there. Throws when the quote is not closed.
size_t QuotedLength(std::string_view text, size_t i) {
  const char c = text[i];
  if (c == '\'' || c == '"' || c == '`') {
    // A doubled quote character stands for itself inside the quotes.
    for (size_t j = i + 1; j < text.size(); ++j) {
      if (text[j] != c) continue;
      if (j + 1 < text.size() && text[j + 1] == c) {
        ++j;
        continue;
      }
      return j + 1 - i;
    }
    throw std::runtime_error("schema text ends inside a quote");
  }
  // In "$$ x; $$" the tag is "$$" and the whole span is skipped, semicolon included. "$1" is no
  // quote and gives 0.
  if (c == '$') {
    // $tag$ ... $tag$, the tag empty or a name that does not begin with a digit.
    size_t j = i + 1;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) != 0) return 0;
    while (j < text.size() && IsWordChar(text[j]) && text[j] != '$') ++j;
    if (j >= text.size() || text[j] != '$') return 0;
    const std::string_view tag = text.substr(i, j + 1 - i);
    const size_t end = text.find(tag, j + 1);
    if (end == std::string_view::npos) throw std::runtime_error("schema text ends inside a dollar-quoted body");
    return end + tag.size() - i;
  }
  return 0;
}

// The words of a statement's head: names (quotes removed) and single punctuation characters.
std::vector<std::string> Words(std::string_view sql, size_t limit) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < sql.size() && out.size() < limit) {
    const char c = sql[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c == '"' || c == '`') {
      const size_t n = QuotedLength(sql, i);
      out.emplace_back(sql.substr(i + 1, n - 2));
      i += n;
    } else if (IsWordChar(c)) {
      size_t j = i;
      while (j < sql.size() && (IsWordChar(sql[j]) || sql[j] == '.')) ++j;
      out.emplace_back(sql.substr(i, j - i));
      i = j;
    } else {
      out.emplace_back(1, c);
      ++i;
    }
  }
  return out;
}

// Fills in what the statement creates from its head.
void Classify(SchemaStatement& s) {
  // Keywords are matched in the upper-cased copy, but names are taken from words, which keeps
  // their case. A trigger's ON has to fall within these 40 words, or the statement is rejected
  // below.
  const std::vector<std::string> words = Words(s.sql, 40);
  std::vector<std::string> up;
  for (const auto& w : words) up.push_back(Upper(w));
  size_t i = 0;
  // Moves i only when the whole sequence matches, so an optional part such as IF NOT EXISTS can be
  // tried without checking the result.
  auto skip = [&](std::initializer_list<const char*> seq) {
    size_t j = i;
    for (const char* w : seq) {
      if (j >= up.size() || up[j] != w) return false;
      ++j;
    }
    i = j;
    return true;
  };
  auto next = [&]() -> std::string { return i < words.size() ? words[i++] : std::string(); };
  if (!skip({"CREATE"})) return;
  skip({"OR", "REPLACE"});
  const bool unique = skip({"UNIQUE"});
  if (!unique && skip({"TABLE"})) {
    skip({"IF", "NOT", "EXISTS"});
    s.object = SchemaObject::kTable;
    s.name = s.table = next();
  } else if (skip({"INDEX"})) {
    skip({"IF", "NOT", "EXISTS"});
    s.object = SchemaObject::kIndex;
    s.name = next();
    if (!skip({"ON"})) throw std::runtime_error("an index without its table: " + s.sql);
    skip({"ONLY"});
    s.table = next();
  } else if (unique) {
    return;
  } else if (skip({"TRIGGER"})) {
    s.object = SchemaObject::kTrigger;
    s.name = next();
    while (i < up.size() && up[i] != "ON") ++i;
    if (!skip({"ON"})) throw std::runtime_error("a trigger without its table: " + s.sql);
    s.table = next();
  } else if (skip({"FUNCTION"})) {
    s.object = SchemaObject::kFunction;
    s.name = next();
  } else if (skip({"EXTENSION"})) {
    skip({"IF", "NOT", "EXISTS"});
    s.object = SchemaObject::kExtension;
    s.name = next();
  }
}

// A comment's text is a banner line ("-- ====...").
bool IsBanner(const std::string& comment) {
  return comment.size() >= 3 && comment.find_first_not_of('=') == std::string::npos;
}

}  // namespace

std::vector<SchemaStatement> ParseSchema(std::string_view text) {
  std::vector<SchemaStatement> out;
  std::string section, current;
  std::string before_last, last;  // the two comment lines before this one
  std::string current_section;
  // Ends the statement being gathered. An empty one, as between two semicolons, is dropped; an
  // exception from Classify abandons the whole parse.
  auto finish = [&] {
    std::string sql = Trimmed(current);
    current.clear();
    if (sql.empty()) return;
    SchemaStatement s;
    s.sql = std::move(sql);
    s.section = current_section;
    Classify(s);
    out.push_back(std::move(s));
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Tested only outside quotes, since a quoted span is copied whole further down; a "--" inside
    // a string or function body therefore survives. The newline is left in place and still
    // separates the words around the comment.
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      size_t end = text.find('\n', i);
      if (end == std::string_view::npos) end = text.size();
      const std::string comment = Trimmed(text.substr(i + 2, end - i - 2));
      // A title between two banner lines names the section of the statements below it.
      if (IsBanner(comment) && !last.empty() && !IsBanner(last) && IsBanner(before_last)) section = last;
      before_last = last;
      last = comment;
      // The blanks before a comment at the end of a line go with it.
      while (!current.empty() && (current.back() == ' ' || current.back() == '\t')) current.pop_back();
      i = end;
      continue;
    }
    if (current.empty() && IsBlank(c)) {
      ++i;
      continue;
    }
    // The section is fixed at the statement's first character, so a heading met later belongs to
    // the next statement.
    if (current.empty()) current_section = section;
    if (c == ';') {
      finish();
      ++i;
      continue;
    }
    if (const size_t n = QuotedLength(text, i); n > 0) {
      current.append(text.substr(i, n));
      i += n;
      continue;
    }
    current += c;
    ++i;
  }
  // The last statement may lack its semicolon.
  finish();
  return out;
}

std::vector<TableElement> TableElements(const SchemaStatement& create_table) {
  std::vector<TableElement> out;
  if (create_table.object != SchemaObject::kTable) return out;
  const std::string& sql = create_table.sql;
  // The list is the first parenthesis of the statement (names in quotes hold none).
  size_t open = std::string::npos;
  for (size_t i = 0; i < sql.size(); ++i) {
    if (const size_t n = QuotedLength(sql, i); n > 0) {
      i += n - 1;
    } else if (sql[i] == '(') {
      open = i;
      break;
    }
  }
  if (open == std::string::npos) return out;
  int depth = 0;
  size_t start = open + 1;
  // Takes the text from start up to, but not including, end. The SQL is kept as written because
  // migration appends it to ALTER TABLE ... ADD.
  auto element = [&](size_t end) {
    TableElement e;
    e.sql = Trimmed(std::string_view(sql).substr(start, end - start));
    const std::vector<std::string> words = Words(e.sql, 4);
    if (words.empty()) return;
    const std::string first = Upper(words[0]);
    static const char* const kKeyWords[] = {"PRIMARY", "UNIQUE",  "KEY",   "INDEX",  "CONSTRAINT",
                                            "FOREIGN", "FULLTEXT", "SPATIAL", "CHECK"};
    for (const char* k : kKeyWords) e.key = e.key || first == k;
    if (!e.key) {
      e.name = words[0];
    } else if (first != "PRIMARY" && first != "FOREIGN" && first != "CHECK") {
      // UNIQUE KEY idx (a) gives idx, while UNIQUE (a) meets "(" first and stays unnamed;
      // migration skips unnamed keys.
      for (size_t w = 1; w < words.size(); ++w) {
        const std::string u = Upper(words[w]);
        if (u == "KEY" || u == "INDEX") continue;
        if (words[w] != "(") e.name = words[w];
        break;
      }
    }
    out.push_back(std::move(e));
  };
  // Only commas at depth 0 separate elements: in "id INT, amount DECIMAL(15,2)" the comma between
  // 15 and 2 is at depth 1, so two elements result. The parenthesis that closes the list ends the
  // scan, leaving out any table options after it.
  for (size_t i = open + 1; i < sql.size(); ++i) {
    if (const size_t n = QuotedLength(sql, i); n > 0) {
      i += n - 1;
      continue;
    }
    const char c = sql[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        element(i);
        break;
      }
      --depth;
    } else if (c == ',' && depth == 0) {
      element(i);
      start = i + 1;
    }
  }
  return out;
}

const std::vector<SchemaStatement>& SchemaStatements(db::Dialect d) {
  // Both texts are parsed on the first call, whichever dialect is asked for, so an error in either
  // one throws here. Callers keep pointers into these vectors, which must therefore stay
  // unchanged.
  static const std::vector<SchemaStatement> kPostgres = ParseSchema(SchemaText(db::Dialect::Postgres));
  static const std::vector<SchemaStatement> kMySql = ParseSchema(SchemaText(db::Dialect::MySql));
  return d == db::Dialect::MySql ? kMySql : kPostgres;
}

}  // namespace kb::migration
