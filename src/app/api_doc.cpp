/*
 * Builds the API reference as Markdown and checks it against the program. WriteApiReference joins
 * the route table, each route's request description and the hand-written notes through one text
 * key, method and path, and collects whatever does not fit together as problems beside the text.
 * UnlistedRefusals uses the same key to compare refusals actually answered with the documented
 * ones, matching placeholders through RefusalMatches. BodyFieldProbes flattens the request
 * descriptions into one entry per body field. No state is kept between calls; everything is read
 * anew from the tables.
 */
#include "app/api_doc.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string_view>

#include "app/api_notes.hpp"
#include "app/routes.hpp"
#include "services/upload/upload.hpp"

namespace kb::app {

namespace {

// Copied verbatim to the top of the reference. The raw string ends at the first closing
// parenthesis directly followed by a double quote, so the text must not contain that pair.
constexpr const char* kPreface = R"(# API reference

Written by `kb_api_doc` from the route table, the records each handler binds and the notes in
`src/app/api_notes.cpp`; regenerate it with `scripts/api-doc` after changing any of them (a unit test
fails while this file differs from what the program writes).

## Requests and answers

- Every answer is the envelope `{"meta":{"code","status","message","is_paginated"},"pagination","data"}`.
  A refusal has `meta.status` `"Error"` and the refusal text in `meta.message`, with HTTP 400
  (401, 403 or 449 when `meta.code` says so); the texts below are those fixed texts.
- A body is JSON (`application/json`), a url-encoded form or a multipart form (but a route marked
  "a multipart form only" takes only that); a form field has the same name as the JSON key. A list
  (such as a sale's `produks`) is given in a form as the JSON text of the array.
- Every body field is optional, and **unknown keys are ignored**: a misspelt key is not refused, its
  value is simply not read. A `null` (or an empty form value of a number) leaves the field as if it
  were absent. A value of the wrong type refuses the request with a text naming the field, such as
  `json: cannot unmarshal string into field InputTrxJual.grand_total of type float64`.
- Date-times in bodies are RFC 3339 with a zone unless the field says otherwise; a few string fields
  are read as `YYYY-MM-DD HH:MM:SS` texts by the handler.
- Caller: **open** (anyone), **token** (a valid token), or **session** (a valid token whose
  session is live). Refused with 401 `You are not authorized to access this resource.` The token is
  read on every route from the query key `token` (`?token=<token>`, which wins when it is not empty),
  else from `Authorization: Bearer <token>`.
- Lists read `page` (from 1) and `limit` (0 or less: every row) and answer the page block in
  `pagination`.
)";

const char* CheckName(Check check) {
  switch (check) {
    case Check::kOpen: return "open";
    case Check::kToken: return "token";
    case Check::kSession: return "session";
  }
  // Reached only by a value outside the enumerators. With no default label, a compiler that warns
  // about switches can point out an enumerator added later.
  return "?";
}

// The join key of the whole file: notes and logged refusals find their route only if they spell it
// exactly so, with one space, as in `POST /api/v1/fuzz`.
std::string RouteKey(const RouteEntry& r) { return std::string(r.method) + " " + r.path; }

const char* RoutesName(CommonRefusal::Routes routes) {
  switch (routes) {
    case CommonRefusal::Routes::kAll: return "every route";
    case CommonRefusal::Routes::kChecked: return "every route with a token or session check";
    case CommonRefusal::Routes::kReading:
      return "every route that reads a body or a query, unless it lists a fixed text of its own for a body that "
             "does not bind";
    case CommonRefusal::Routes::kUpload: return "every route that takes a file";
  }
  return "?";
}

// The route's request description; an empty one when it has none (or its describer fails, which
// WriteApiReference reports).
http::RequestDoc RequestOf(const RouteEntry& r) {
  if (r.request == nullptr) return {};
  try {
    return r.request();
  } catch (const std::exception&) {
    // Only exceptions derived from std::exception end here; anything else thrown passes on to the
    // caller.
    return {};
  }
}

bool Applies(CommonRefusal::Routes routes, const RouteEntry& r, const http::RequestDoc& request) {
  switch (routes) {
    case CommonRefusal::Routes::kAll: return true;
    case CommonRefusal::Routes::kChecked: return r.check != Check::kOpen;
    case CommonRefusal::Routes::kReading:
      // A route with a bind failure text of its own is left out, because the common binding texts
      // do not stand for its answer. Otherwise one field, file, query key or paging is enough to
      // count as reading.
      return request.bind_failure.empty() &&
             (!request.fields.empty() || !request.files.empty() || !request.query.empty() || request.paged);
    case CommonRefusal::Routes::kUpload: return r.upload;
  }
  return false;
}

// The comparison is case-sensitive and covers just these two methods, so a DELETE gets neither the
// "Body: none" line nor the checks for writes.
bool IsWrite(std::string_view method) { return method == "POST" || method == "PUT"; }

// Table cells hold no pipes or line breaks.
std::string Cell(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '|') out += "\\|";
    else if (ch == '\n') out += ' ';
    else out += ch;
  }
  return out;
}

// Walks nested records depth first, handing the path so far down as the prefix. A field `qty`
// inside an array `lines` is shown as `lines[].qty`, inside a single record `first` as
// `first.qty`. Only the layout goes through Cell; names and types are written as they are.
void FieldRows(std::string& out, const std::vector<http::FieldDoc>& fields, const std::string& prefix) {
  for (const auto& f : fields) {
    const std::string name = prefix + f.name;
    out += "| `" + name + "` | " + f.type + " | " + Cell(f.layout) + " |\n";
    if (!f.fields.empty()) {
      const bool array = f.type.starts_with("array");
      FieldRows(out, f.fields, name + (array ? "[]." : "."));
    }
  }
}

// Gives `page`, `limit` for two names, each in backquotes, and an empty text for an empty list,
// which is why WriteRoute tests for emptiness before it writes a label.
std::string Codes(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "`" : ", `") + n + "`";
  return out;
}

void WriteRoute(std::string& out, const RouteEntry& r, const http::RequestDoc& request, const RouteNote* note) {
  out += "### `" + RouteKey(r) + "`\n\n";
  out += "- Caller: " + std::string(CheckName(r.check));
  if (note != nullptr && !note->rights.empty()) out += ". " + note->rights;
  out += "\n";
  // A copy, since the paging keys are put in front for display while the description itself stays
  // unchanged.
  std::vector<std::string> query = request.query;
  if (request.paged) query.insert(query.begin(), {"page", "limit"});
  if (!query.empty()) out += "- Query: " + Codes(query) + "\n";
  std::vector<std::string> inert = request.inert_query;
  if (note != nullptr) inert.insert(inert.end(), note->inert_query.begin(), note->inert_query.end());
  if (!inert.empty()) out += "- Read but narrowing nothing: " + Codes(inert) + "\n";
  if (!request.files.empty()) out += "- Files (multipart): " + Codes(request.files) + "\n";
  if (request.multipart_only) {
    out += "- Body: a multipart form only, also without a file; JSON or a url-encoded form is refused with `" +
           std::string(services::upload::kNotMultipart) + "`\n";
  }
  if (note != nullptr && !note->data.empty()) out += "- Data: " + note->data + "\n";
  if (note != nullptr && !note->refusals.empty()) {
    out += "- Refusals:";
    for (size_t i = 0; i < note->refusals.size(); ++i) out += (i == 0 ? " `" : ", `") + note->refusals[i] + "`";
    out += "\n";
  }
  if (!request.note.empty()) out += "- Note: " + request.note + "\n";
  if (!request.fields.empty()) {
    // The leading line break leaves a blank line after the list; without it Markdown could take
    // the table as part of the last item.
    out += "\n| field | type | date layout |\n|---|---|---|\n";
    FieldRows(out, request.fields, "");
  } else if (IsWrite(r.method)) {
    out += "- Body: none\n";
  }
  out += "\n";
}

void WriteCommonRefusals(std::string& out) {
  out += "\n## Refusals of many routes\n\nNot repeated under each route. A part in angle brackets (`<field>`) "
         "stands for a text that varies, here and in the routes' lists.\n\n";
  for (const auto& common : CommonRefusals()) {
    out += "- " + Codes(common.texts) + " (" + std::to_string(common.status) + ", " + RoutesName(common.routes) +
           "): " + common.when + ".\n";
  }
}

}  // namespace

// Tells whether an answered text fits a listed one in which `<name>` stands for any text, even an
// empty one. `Field <field> is required` splits into `Field ` and ` is required`, so `Field qty is
// required` fits.
bool RefusalMatches(std::string_view listed, std::string_view answered) {
  // The literal pieces between the placeholders, which must appear in order; the first at the
  // start, the last at the end.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = 0; at < listed.size(); ++at) {
    if (listed[at] != '<') continue;
    const size_t close = listed.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view name = listed.substr(at + 1, close - at - 1);
    // Only lower-case letters, underscores and spaces make a placeholder; other angle brackets
    // stay literal. In `qty <= <max>` the first `<` yields the name `= <max`, which is rejected;
    // start does not move, so the scan goes on to `<max>` and the first piece becomes `qty <= `.
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_ ") != std::string_view::npos) continue;
    pieces.push_back(listed.substr(start, at - start));
    start = close + 1;
    at = close;
  }
  if (pieces.empty()) return listed == answered;
  // The text after the last placeholder, possibly empty. From here on there are at least two
  // pieces, so front and back are different ones.
  pieces.push_back(listed.substr(start));
  if (!answered.starts_with(pieces.front())) return false;
  size_t pos = pieces.front().size();
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    // Taking the earliest occurrence is enough: it leaves the most text for the pieces that
    // follow, so no other choice need be tried.
    const size_t found = answered.find(pieces[i], pos);
    if (found == std::string_view::npos) return false;
    pos = found + pieces[i].size();
  }
  // The length test keeps the last piece from overlapping what is already matched: for `a<x>a` the
  // answer `a` both starts and ends right, but pos is 1 and 1 + 1 exceeds its size.
  return answered.size() >= pos + pieces.back().size() && answered.ends_with(pieces.back());
}

// Returns one line per unmatched refusal, in the order given and with repeats kept. Matching goes
// by route and message; the status only appears in the report.
std::vector<std::string> UnlistedRefusals(const std::vector<middlewares::LoggedRefusal>& answered) {
  std::map<std::string, const RouteEntry*> routes;
  // The maps hold pointers into the tables, so RouteTable and RouteNotes must return containers
  // that outlive this call. For a repeated key emplace keeps the first entry.
  for (const auto& r : RouteTable()) routes.emplace(RouteKey(r), &r);
  std::map<std::string, const RouteNote*> notes;
  for (const auto& note : RouteNotes()) notes.emplace(note.route, &note);
  std::vector<std::string> out;
  for (const auto& refusal : answered) {
    const std::string what = "`" + refusal.route + "` answered " + std::to_string(refusal.status) + " `" +
                             refusal.message + "`";
    auto route = routes.find(refusal.route);
    if (route == routes.end()) {
      out.push_back(what + ", but the route table has no such route");
      continue;
    }
    const RouteEntry& r = *route->second;
    const http::RequestDoc request = RequestOf(r);
    auto listed_by = [&](const std::vector<std::string>& texts) {
      return std::any_of(texts.begin(), texts.end(),
                         [&](const std::string& listed) { return RefusalMatches(listed, refusal.message); });
    };
    auto note = notes.find(refusal.route);
    if (note != notes.end() && listed_by(note->second->refusals)) continue;
    // A common text excuses only the routes it applies to; the same text from another route is
    // still reported. Both calls must return the same container, or the iterators would not belong
    // together.
    if (std::any_of(CommonRefusals().begin(), CommonRefusals().end(), [&](const CommonRefusal& common) {
          return Applies(common.routes, r, request) && listed_by(common.texts);
        })) {
      continue;
    }
    out.push_back(what + ", which its entry in docs/api.md (src/app/api_notes.cpp) does not list");
  }
  return out;
}

ApiReference WriteApiReference() {
  ApiReference ref;
  std::map<std::string, const RouteNote*> notes;
  for (const auto& note : RouteNotes()) {
    // The first note wins and is the one written; the second is only reported.
    if (!notes.emplace(note.route, &note).second) ref.problems.push_back("two notes for " + note.route);
  }
  std::set<std::string> routes;
  // An alias, so all that is appended below lands in the result. Problems never stop the writing.
  std::string& out = ref.markdown;
  out = kPreface;
  WriteCommonRefusals(out);
  out += "\n## Routes\n\n| method | path | caller |\n|---|---|---|\n";
  for (const auto& r : RouteTable()) {
    out += "| " + std::string(r.method) + " | `" + r.path + "` | " + CheckName(r.check) + " |\n";
  }
  out += "\n";
  std::string section;
  for (const auto& r : RouteTable()) {
    const std::string key = RouteKey(r);
    routes.insert(key);
    const std::string path = r.path;
    const size_t slash = path.find('/', 8);  // past "/api/v1/"
    // For `/api/v1/produk/:id` the slash found is at 14, giving the area `/api/v1/produk/`. A path
    // with no further slash is its own area.
    const std::string area = slash == std::string::npos ? path : path.substr(0, slash + 1);
    // A heading is written whenever the area changes, so routes of one area must stand together in
    // the table or its heading appears twice.
    if (area != section) {
      section = area;
      out += "## `" + area + "`\n\n";
    }
    auto found = notes.find(key);
    const RouteNote* note = found == notes.end() ? nullptr : found->second;
    if (note == nullptr) ref.problems.push_back("no note for the route " + key + " (app/api_notes.cpp)");
    if (r.request == nullptr && IsWrite(r.method)) {
      ref.problems.push_back("no request description for " + key + " (RouteEntry::request, http::NoBody for none)");
    }
    // A GET of a path that ends in no parameter is a list or a view, which reads query keys: its
    // handler's key constant must reach the reference (a new list that forgets it is caught here).
    if (r.request == nullptr && std::string_view(r.method) == "GET" && path.find("/:") == std::string::npos) {
      // The test finds `/:` anywhere in the path, so a parameter in the middle exempts a GET as
      // well.
      ref.problems.push_back("no request description for " + key +
                             " (http::PagedQuery or http::FilterQuery of its handler's query keys; "
                             "http::NoBody for none)");
    }
    http::RequestDoc request;
    if (r.request != nullptr) {
      try {
        // Called directly instead of through RequestOf, so that the exception's text can be
        // reported. After a failure the request stays empty and the route is still written.
        request = r.request();
      } catch (const std::exception& e) {
        ref.problems.push_back("the request description of " + key + " failed: " + e.what());
      }
    }
    if (IsWrite(r.method) && !request.fields.empty() && request.record.empty()) {
      ref.problems.push_back("the request description of " + key +
                             " names no record (RequestDoc::record, the name binding errors give)");
    }
    // The text is compared verbatim here, without placeholders, and a route without a note is
    // reported too.
    if (!request.bind_failure.empty() &&
        (note == nullptr || std::find(note->refusals.begin(), note->refusals.end(), request.bind_failure) ==
                                note->refusals.end())) {
      ref.problems.push_back("the note of " + key + " does not list the text `" + request.bind_failure +
                             "` its handler answers for a body that does not bind");
    }
    if (note != nullptr) {
      for (const auto& inert : note->inert_query) {
        // The paging keys come from a separate flag and are not added to this list, so a note
        // naming `page` is reported unless the description lists that key itself.
        if (std::find(request.query.begin(), request.query.end(), inert) == request.query.end()) {
          ref.problems.push_back("the note of " + key + " names `" + inert + "`, which is no query key of the route");
        }
      }
    }
    WriteRoute(out, r, request, note);
  }
  // The reverse check needs the complete set of routes, so it must follow the loop.
  for (const auto& [key, note] : notes) {
    if (!routes.contains(key)) ref.problems.push_back("a note names no route: " + key);
  }
  return ref;
}

// Goes one level into nested records and no deeper. Unlike the writer it catches nothing, so a
// failing describer throws out of this call.
std::vector<BodyFieldProbe> BodyFieldProbes() {
  std::vector<BodyFieldProbe> out;
  for (const auto& r : RouteTable()) {
    if (r.request == nullptr) continue;
    const http::RequestDoc request = r.request();
    if (request.record.empty()) continue;
    for (const auto& f : request.fields) {
      out.push_back({r.method, r.path, request.record, "", false, f.name, f.type, request.bind_failure});
      // The binder reads a nested record's fields under the name of the field that holds it.
      const bool array = f.type.starts_with("array");
      for (const auto& inner : f.fields) {
        // An array `lines` holding `qty` gives an entry with `lines` as both record and holder and
        // the array flag set; top-level fields have an empty holder. The values are matched to
        // members by position.
        out.push_back({r.method, r.path, f.name, f.name, array, inner.name, inner.type, request.bind_failure});
      }
    }
  }
  return out;
}

}  // namespace kb::app
