/*
 * Turns a request's body into named values and converts each value to the type of the field that
 * takes it. ParsedBody runs Parse once per request; Parse reads JSON through ParseJson, splits
 * multipart text itself and hands other bodies to ParseQuery, and the values end in the members_
 * list that Find searches. Text from the request passes ScreenJson before the JSON parser first
 * sees it. The record binding then gives a found value to the AssignField or AssignFormDay
 * overload of its field, where from_form selects between form and JSON rules. Failures travel back
 * as a Status with an error text.
 */
#include "http/binding.hpp"

#include <charconv>
#include <memory>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "http/url.hpp"
#include "utils/numbers.hpp"
#include "utils/utf8.hpp"

namespace kb::http {

namespace {

using njson = nlohmann::json;

// Flattens one JSON value by a single level: objects and arrays go back to text, which ArrayItems
// or ParseJson parses again when a field needs their inside.
BodyValue FromJson(const njson& j) {
  BodyValue v;
  switch (j.type()) {
    case njson::value_t::null: v.kind = BodyValue::Kind::Null; break;
    case njson::value_t::boolean: v.kind = BodyValue::Kind::Bool; v.boolean = j.get<bool>(); break;
    case njson::value_t::number_integer:
    case njson::value_t::number_unsigned:
    case njson::value_t::number_float:
      v.kind = BodyValue::Kind::Number;
      // The number stays text because the target type is not known yet. 1.5 thus reaches a double
      // field whole, while a uint64 field refuses it at the point.
      v.text = j.dump();
      break;
    case njson::value_t::string: v.kind = BodyValue::Kind::String; v.text = j.get<std::string>(); break;
    case njson::value_t::object: v.kind = BodyValue::Kind::Object; v.text = j.dump(); break;
    case njson::value_t::array: v.kind = BodyValue::Kind::Array; v.text = j.dump(); break;
    default: v.kind = BodyValue::Kind::Null; break;
  }
  return v;
}

const char* KindName(BodyValue::Kind k) {
  switch (k) {
    case BodyValue::Kind::Null: return "null";
    case BodyValue::Kind::Bool: return "bool";
    case BodyValue::Kind::Number: return "number";
    case BodyValue::Kind::String: return "string";
    case BodyValue::Kind::Object: return "object";
    case BodyValue::Kind::Array: return "array";
  }
  return "value";
}

// Only a number shows its own text, as in "cannot unmarshal number 1.5 into field"; other kinds
// are named without their content.
Status TypeError(const BodyValue& v, std::string_view record, std::string_view field, std::string_view type) {
  std::string what = KindName(v.kind);
  if (v.kind == BodyValue::Kind::Number) what += " " + v.text;
  return Fail("json: cannot unmarshal " + what + " into field " + std::string(record) + "." + std::string(field) +
              " of type " + std::string(type));
}

Status FormError(const BodyValue& v, std::string_view func, std::string_view record, std::string_view field) {
  return Fail(std::string(func) + ": parsing \"" + v.text + "\": invalid syntax (field " + std::string(record) + "." +
              std::string(field) + ")");
}

bool ParseSigned(std::string_view t, int64_t& out) {
  auto v = utils::ParseSignedDecimal(t);
  if (v) out = *v;
  return v.has_value();
}

// from_chars reads no plus sign, so one is removed first: "+7" gives 7, while "++7" and "-7" fail.
// The test on end refuses trailing text such as "7x".
bool ParseUnsigned(std::string_view t, uint64_t& out) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), out);
  return !t.empty() && err == std::errc() && end == t.data() + t.size();
}

// from_chars also accepts "inf" and "nan", so a true result does not mean a finite number; the
// double overload of AssignField tests for that.
bool ParseDouble(std::string_view t, double& out) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), out);
  return !t.empty() && err == std::errc() && end == t.data() + t.size();
}

// Cuts parameters and the spaces before them: "text/plain ; charset=utf-8" gives "text/plain".
// Without a semicolon, find returns npos and substr keeps the whole value. The result is a view
// into the request's header, in its original letter case.
std::string_view ContentType(const Context& c) {
  std::string_view ct = c.GetHeader("Content-Type");
  size_t semi = ct.find(';');
  std::string_view base = ct.substr(0, semi);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return base;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char above 127 may become.
  for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The value of a parameter of a header such as boundary="x" or name="file".
std::string HeaderParam(std::string_view header, std::string_view key) {
  // Each turn takes the text up to the next semicolon. A segment without an equals sign, such as
  // the leading "form-data", is passed over. Names are lowered before the comparison, so key must
  // be given in lower case.
  size_t pos = 0;
  while (pos < header.size()) {
    size_t semi = header.find(';', pos);
    std::string_view part = header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    pos = semi == std::string_view::npos ? header.size() : semi + 1;
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    if (Lower(part.substr(0, eq)) != key) continue;
    std::string_view value = part.substr(eq + 1);
    // The size test keeps a value that is one lone quote from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

}  // namespace

Status ScreenJson(std::string_view json) {
  int depth = 0;
  for (size_t i = 0; i < json.size(); ++i) {
    const char ch = json[i];
    if (ch == '"') {
      // The string is consumed here to its closing quote, so brackets inside it never reach the
      // depth count.
      for (++i; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\') continue;
        // i stands on a backslash that starts an escape. For an escaped backslash followed by the
        // plain text u0000, the skip below passes the second backslash, so that text is not
        // mistaken for a NUL escape.
        if (json.substr(i + 1, 5) == "u0000") return Fail("invalid JSON body: a string holds a NUL character");
        ++i;  // the escaped character, which may be a quote
      }
    } else if (ch == '[' || ch == '{') {
      // With a limit of 64, the 64th open bracket passes and the 65th fails.
      if (++depth > kMaxJsonDepth) {
        return Fail("invalid JSON body: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      }
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      --depth;
    }
  }
  return OkStatus();
}

Status Body::ParseJson(std::string_view json) {
  form_ = false;
  members_.clear();
  if (Status screened = ScreenJson(json); !screened.ok()) return screened;
  // The last argument turns exceptions off; malformed text comes back as a discarded value
  // instead.
  njson doc = njson::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded()) {
    if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) return Fail("EOF");
    return Fail("invalid JSON body");
  }
  // A body that is just null counts as an object without members, so binding it changes no field.
  if (doc.is_null()) return OkStatus();
  if (!doc.is_object()) {
    return Fail(std::string("json: cannot unmarshal ") + KindName(FromJson(doc).kind) + " into an object");
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) members_.emplace_back(it.key(), FromJson(it.value()));
  own_ = members_.size();
  return OkStatus();
}

Result<const Body*> ParsedBody(const Context& c) {
  auto& slot = c.ParsedBodySlot();
  if (!slot) {
    // The slot is filled before parsing and keeps a failed status too, so a bad body is not parsed
    // again. The returned pointer leads into the slot and lives no longer than its content.
    slot.reset(new ParsedRequestBody());
    slot->status = slot->body.Parse(c);
  }
  if (!slot->status.ok()) return Fail<const Body*>(slot->status.error);
  return Ok(static_cast<const Body*>(&slot->body));
}

Status Body::Parse(const Context& c) {
  std::string ct = Lower(ContentType(c));
  if (ct == "application/json") return ParseJson(c.Body());
  form_ = true;
  members_.clear();
  files_.clear();
  if (ct == "multipart/form-data") {
    std::string boundary = HeaderParam(c.GetHeader("Content-Type"), "boundary");
    if (boundary.empty()) return Fail("no multipart boundary param in Content-Type");
    std::string_view body = c.Body();
    std::string delimiter = "--" + boundary;
    // Text before the first delimiter is skipped.
    size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return Fail("multipart: NextPart: EOF");
    for (;;) {
      // At the top of each turn pos is at the start of a delimiter. Two dashes right after it mark
      // the last one and end the loop.
      pos += delimiter.size();
      if (body.substr(pos, 2) == "--") break;
      if (body.substr(pos, 2) == "\r\n") pos += 2;
      size_t header_end = body.find("\r\n\r\n", pos);
      if (header_end == std::string_view::npos) return Fail("multipart: NextPart: EOF");
      std::string_view headers = body.substr(pos, header_end - pos);
      size_t content_start = header_end + 4;
      // The line break before a delimiter belongs to the delimiter, so it is searched for as part
      // of it and stays out of the content.
      size_t next = body.find("\r\n" + delimiter, content_start);
      if (next == std::string_view::npos) return Fail("multipart: NextPart: EOF");
      std::string_view content = body.substr(content_start, next - content_start);
      std::string disposition, part_type;
      size_t hpos = 0;
      while (hpos <= headers.size()) {
        size_t eol = headers.find("\r\n", hpos);
        std::string_view line = headers.substr(hpos, eol == std::string_view::npos ? std::string_view::npos : eol - hpos);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
          std::string name = Lower(line.substr(0, colon));
          std::string_view value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
          if (name == "content-disposition") disposition = std::string(value);
          if (name == "content-type") part_type = std::string(value);
        }
        if (eol == std::string_view::npos) break;
        hpos = eol + 2;
      }
      std::string name = HeaderParam(disposition, "name");
      std::string filename = HeaderParam(disposition, "filename");
      // The raw text is tested, not the parsed name, so a part with an empty filename still counts
      // as a file and does not become a form value. A part with neither a filename nor a name is
      // dropped.
      if (disposition.find("filename=") != std::string::npos) {
        files_.push_back({name, filename, part_type, std::string(content)});
      } else if (!name.empty()) {
        if (Status st = AddFormValue(name, content); !st.ok()) return st;
      }
      // next is at the line break before the delimiter; two characters on, pos is at its first
      // dash again, as the loop expects.
      pos = next + 2;
    }
  } else {
    // Any other content type, or none, is read as a url-encoded form.
    for (const auto& [k, value] : ParseQuery(c.Body())) {
      if (Status st = AddFormValue(k, value); !st.ok()) return st;
    }
  }
  // Form binding also sees the query string, after the body's own fields.
  own_ = members_.size();
  for (const auto& [k, value] : c.QueryPairs()) {
    if (Status st = AddFormValue(k, value); !st.ok()) return st;
  }
  return OkStatus();
}

// Since Parse adds the body's fields before the query's, id=1 in the body wins over ?id=2 in the
// address. A repeated name returns before the checks, so its ignored value cannot fail the
// request.
Status Body::AddFormValue(std::string_view name, std::string_view value) {
  if (Find(name) != nullptr) return OkStatus();  // the first value of a name counts
  // Form values are bound as text, and a text parameter of the database cannot carry a NUL or
  // malformed UTF-8 (a JSON body's strings are checked by its parser).
  if (value.find('\0') != std::string_view::npos) {
    return Fail("invalid form value: field " + std::string(name) + " holds a NUL character");
  }
  if (!utils::IsStorableText(value)) {
    return Fail("invalid form value: field " + std::string(name) + " is not valid UTF-8");
  }
  BodyValue v;
  v.kind = BodyValue::Kind::String;
  v.text = std::string(value);
  v.from_form = true;
  members_.emplace_back(std::string(name), std::move(v));
  return OkStatus();
}

// The pointer leads into members_ and is valid only until the next parse or added value.
const BodyValue* Body::Find(std::string_view key) const {
  for (const auto& [k, v] : members_) {
    if (k == key) return &v;
  }
  return nullptr;
}

const BodyValue* Body::FindOwn(std::string_view key) const {
  // own_ is set late in a parse, so after a failed one it may still count members of an earlier
  // body; the second test keeps the index in range.
  for (size_t i = 0; i < own_ && i < members_.size(); ++i) {
    if (members_[i].first == key) return &members_[i].second;
  }
  return nullptr;
}

const FormFile* Body::File(std::string_view field) const {
  for (const auto& f : files_) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

Result<std::vector<BodyValue>> Body::ArrayItems(const BodyValue& value) {
  // A form has no lists of its own: a list (of records) travels as its JSON text in one field, and
  // its elements then bind by the JSON rules. An empty field is an empty list.
  if (value.from_form) {
    if (value.text.empty()) return Ok(std::vector<BodyValue>{});
    // ScreenJson has not seen this text yet: the request's body was a form, not JSON. The text of
    // a JSON array below comes from a body already screened.
    if (Status screened = ScreenJson(value.text); !screened.ok()) return Fail<std::vector<BodyValue>>(screened.error);
    njson doc = njson::parse(value.text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
      return Fail<std::vector<BodyValue>>("invalid form value: a list is given as the text of a JSON array");
    }
    std::vector<BodyValue> items;
    for (const auto& item : doc) items.push_back(FromJson(item));
    return Ok(std::move(items));
  }
  if (value.kind != BodyValue::Kind::Array) {
    return Fail<std::vector<BodyValue>>(std::string("json: cannot unmarshal ") + KindName(value.kind) +
                                        " into an array");
  }
  njson doc = njson::parse(value.text, nullptr, false);
  std::vector<BodyValue> items;
  for (const auto& item : doc) items.push_back(FromJson(item));
  return Ok(std::move(items));
}

// A form's "5" is a number here, but a JSON string "5" is a type error. An empty form field leaves
// out as it was.
Status AssignField(const BodyValue& v, int64_t& out, std::string_view record, std::string_view field) {
  if (v.from_form) {
    if (v.text.empty()) return OkStatus();
    return ParseSigned(v.text, out) ? OkStatus() : FormError(v, "strconv.ParseInt", record, field);
  }
  if (v.kind != BodyValue::Kind::Number || !ParseSigned(v.text, out)) return TypeError(v, record, field, "int64");
  return OkStatus();
}

Status AssignField(const BodyValue& v, int& out, std::string_view record, std::string_view field) {
  // Starting from the current value lets an empty form field write the same number back. The range
  // test then refuses what fits int64 only, such as 3000000000 with a 32-bit int.
  int64_t wide = out;
  Status st = AssignField(v, wide, record, field);
  if (!st.ok()) return st;
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
    return TypeError(v, record, field, "int");
  }
  out = static_cast<int>(wide);
  return OkStatus();
}

Status AssignField(const BodyValue& v, uint64_t& out, std::string_view record, std::string_view field) {
  if (v.from_form) {
    if (v.text.empty()) return OkStatus();
    return ParseUnsigned(v.text, out) ? OkStatus() : FormError(v, "strconv.ParseUint", record, field);
  }
  if (v.kind != BodyValue::Kind::Number || !ParseUnsigned(v.text, out)) return TypeError(v, record, field, "uint64");
  return OkStatus();
}

Status AssignField(const BodyValue& v, double& out, std::string_view record, std::string_view field) {
  double parsed = 0;
  if (v.from_form) {
    if (v.text.empty()) return OkStatus();
    if (!ParseDouble(v.text, parsed)) return FormError(v, "strconv.ParseFloat", record, field);
  } else if (v.kind != BodyValue::Kind::Number || !ParseDouble(v.text, parsed)) {
    return TypeError(v, record, field, "float64");
  }
  if (!std::isfinite(parsed)) {
    return Fail("invalid number \"" + v.text + "\" for field " + std::string(record) + "." + std::string(field) +
                ": not a finite number");
  }
  out = parsed == 0 ? 0.0 : parsed;  // -0 is stored and answered as 0
  return OkStatus();
}

// A form takes just the spellings listed, so "yes" or "on" fails; JSON must carry a real true or
// false, not 1 or "true".
Status AssignField(const BodyValue& v, bool& out, std::string_view record, std::string_view field) {
  if (v.from_form) {
    if (v.text.empty()) return OkStatus();
    static const char* truthy[] = {"1", "t", "T", "TRUE", "true", "True"};
    static const char* falsy[] = {"0", "f", "F", "FALSE", "false", "False"};
    for (auto t : truthy) {
      if (v.text == t) return out = true, OkStatus();
    }
    for (auto f : falsy) {
      if (v.text == f) return out = false, OkStatus();
    }
    return FormError(v, "strconv.ParseBool", record, field);
  }
  if (v.kind != BodyValue::Kind::Bool) return TypeError(v, record, field, "bool");
  out = v.boolean;
  return OkStatus();
}

// Unlike the number, bool and time overloads, an empty form value is assigned here and clears the
// string.
Status AssignField(const BodyValue& v, std::string& out, std::string_view record, std::string_view field) {
  if (!v.from_form && v.kind != BodyValue::Kind::String) return TypeError(v, record, field, "string");
  out = v.text;
  return OkStatus();
}

Status AssignField(const BodyValue& v, utils::Time& out, std::string_view record, std::string_view field) {
  if (!v.from_form && v.kind != BodyValue::Kind::String) return TypeError(v, record, field, "time.Time");
  if (v.from_form && v.text.empty()) return OkStatus();
  // RFC 3339 only, and an instant every store can hold (not one read back as another).
  auto t = utils::ParseRfc3339(v.text);
  // t is tested first because Storable needs a parsed time; the message below uses it again to
  // tell a bad text from an instant out of range.
  if (!t || !utils::Storable(*t)) {
    return Fail("parsing time \"" + v.text + "\" for field " + std::string(record) + "." + std::string(field) +
                (t ? ": time out of range" : ": invalid time"));
  }
  out = *t;
  return OkStatus();
}

// There is no test of the kind: BindFields calls this for form values only, and those are strings.
Status AssignFormDay(const BodyValue& v, utils::Time& out, std::string_view record, std::string_view field) {
  if (v.text.empty()) return OkStatus();
  auto t = utils::ParseLocalDay(v.text);
  if (!t) {
    return Fail("parsing time \"" + v.text + "\" for field " + std::string(record) + "." + std::string(field) +
                ": expected year-month-day (2006-01-02)");
  }
  out = *t;
  return OkStatus();
}

Status AssignFormDay(const BodyValue& v, std::optional<utils::Time>& out, std::string_view record,
                     std::string_view field) {
  // Without this test the call below would succeed on an empty text without setting t, and the
  // optional would receive a default time instead of staying as it is.
  if (v.text.empty()) return OkStatus();
  utils::Time t;
  Status st = AssignFormDay(v, t, record, field);
  if (st.ok()) out = t;
  return st;
}

}  // namespace kb::http
