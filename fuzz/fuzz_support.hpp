#pragma once
// Shared pieces of the fuzz targets: a check that stops the run on a broken property, splitting an
// input into pieces, and records whose fields cover every type the body binding fills.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.hpp"
#include "utils/time.hpp"

// Aborts (a crash libFuzzer keeps, a failure of the replay) when a property does not hold.
#define FUZZ_CHECK(cond)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);  \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace kb::fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first '\n' and the rest after it (all of it is the rest when there is none).
struct Split {
  std::string_view first;
  std::string_view rest;
};
inline Split SplitFirstLine(std::string_view text) {
  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return {{}, text};
  return {text.substr(0, nl), text.substr(nl + 1)};
}

// A request as a handler sees it, with the given content type, query and body.
inline http::Request MakeRequest(std::string_view content_type, std::string_view query, std::string_view body) {
  http::Request req;
  req.method = "POST";
  req.path = "/api/v1/fuzz";
  req.raw_query = std::string(query);
  req.body = std::string(body);
  if (!content_type.empty()) req.headers.push_back({"Content-Type", std::string(content_type)});
  req.client_ip = "127.0.0.1";
  return req;
}

struct Line {
  int64_t produk_id = 0;
  int qty = 0;
  double harga = 0;
  std::optional<std::string> note;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("produk_id", s.produk_id);
    v("qty", s.qty);
    v("harga", s.harga);
    v("note", s.note);
  }
};

struct Record {
  int64_t id = 0;
  int count = 0;
  uint64_t code = 0;
  double saldo = 0;
  bool aktif = false;
  std::string nama;
  utils::Time tanggal;
  std::optional<int64_t> outlet_id;
  std::optional<double> diskon;
  std::optional<utils::Time> jatuh_tempo;
  std::vector<int64_t> ids;
  std::vector<std::string> tags;
  std::vector<Line> lines;
  Line first;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.id);
    v("count", s.count);
    v("code", s.code);
    v("saldo", s.saldo);
    v("aktif", s.aktif);
    v("nama", s.nama);
    v("tanggal", s.tanggal);
    v("outlet_id", s.outlet_id);
    v("diskon", s.diskon);
    v("jatuh_tempo", s.jatuh_tempo);
    v("ids", s.ids);
    v("tags", s.tags);
    v("lines", s.lines);
    v("first", s.first);
  }
};

// The same fields with the form dates read as calendar days.
struct DayRecord : Record {
  static constexpr bool kFormDatesAreDays = true;
};

// What a successful binding guarantees of the values it set: finite numbers, valid times, no NUL.
inline bool Finite(double d) { return d - d == 0; }
inline void CheckBound(const Record& r) {
  FUZZ_CHECK(Finite(r.saldo));
  FUZZ_CHECK(!r.diskon || Finite(*r.diskon));
  for (const auto& line : r.lines) FUZZ_CHECK(Finite(line.harga));
  FUZZ_CHECK(Finite(r.first.harga));
  FUZZ_CHECK(r.tanggal.nanos >= 0 && r.tanggal.nanos < 1000000000);
  // Text reaches the database as a parameter, which cannot carry a NUL.
  FUZZ_CHECK(r.nama.find('\0') == std::string::npos);
  for (const auto& tag : r.tags) FUZZ_CHECK(tag.find('\0') == std::string::npos);
  for (const auto& line : r.lines) FUZZ_CHECK(!line.note || line.note->find('\0') == std::string::npos);
}

}  // namespace kb::fuzz
