// The tenancy sweep: every session-checked route of the route table, called by the owner of company
// B with company A's ids in the path, A's criteria in the query and A's comp_id and ids in the body.
// Company A holds one row of every kind, with ids, codes, amounts and texts that no other row holds,
// so an answer that carries any of them leaks A's data; every table's rows of A (and the rows shared
// by the installation, which a non-admin caller cannot change) are compared before and after each
// route, and B's rows must not point at A's rows afterwards. A route whose path parameter has no
// fixture fails the sweep, so that a new route cannot pass unswept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/routes.hpp"
#include "app_fixture.hpp"
#include "utils/time.hpp"
#include "../tools/xlsx_read.hpp"

using kbtest::App;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

// A's text marker, written into every text column of A's rows; the search for it ignores case.
constexpr const char* kMarker = "RahasiaA";

// The routes that legitimately show data shared by the whole installation, with the reason. Their
// answers may carry the shared rows' texts and ids; every other route's answer to B may not. Writes to shared rows stay refused to B's owner, who holds
// no general admin role: the snapshot covers the shared tables too.
// The work-state list, also the prefix of its id route.
const std::string kStatusWorkRoute = "/api/v1/status/work";

const std::map<std::string, std::string> kSharedRoutes = {
    {"/api/v1/group/", "product groups are one list for the installation"},
    {"/api/v1/jenis_jasa/", "service types are one list for the installation"},
    {"/api/v1/tags/", "tags are one list for the installation"},
    {"/api/v1/tipe_payment/", "payment types are one list for the installation"},
    {kStatusWorkRoute, "work states are one list for the installation"},
    {"/api/v1/status/jasa", "service order states are one list for the installation"},
    {"/api/v1/dashboard/count_status_jasa", "counts the caller's orders under every service order state"},
    {"/api/v1/roles/general", "general roles are one list for the installation"},
    {"/api/v1/roles/company", "company roles are one list for the installation"},
    {"/api/v1/shift/", "shifts are one list for the installation"},
};

// Party ids are stored as the request sends them: a document's customer, technician or other party
// need not be a row of the company, and nothing of that row is written. A's contact or account id
// there is only the number B sent; whatever a read would show through it is A's text, which the
// answer check finds.
const std::set<std::string> kPartyKeys = {"customer_id", "teknisi_id", "kreditur_id", "debitur_id"};

// Tables the snapshot leaves out, with the reason.
const std::map<std::string, std::string> kUnsnapshotted = {
    {"trx_code_counter", "one counter per document kind for the installation; B's documents advance it"},
    {"trx_code_jli_seq", "MySQL's sequence of sale codes for the installation; B's sales advance it"},
    {"trx_code_bli_seq", "MySQL's sequence of purchase codes for the installation; B's purchases advance it"},
    {"trx_code_jsa_seq", "MySQL's sequence of service order codes for the installation; B's orders advance it"},
    {"trx_code_hut_seq", "MySQL's sequence of payable codes for the installation; B's payables advance it"},
    {"trx_code_piu_seq", "MySQL's sequence of receivable codes for the installation; B's receivables advance it"},
};

bool IsShared(const std::string& path) {
  return std::any_of(kSharedRoutes.begin(), kSharedRoutes.end(),
                     [&](const auto& s) { return path.rfind(s.first, 0) == 0; });
}

// The paths a route template expands to with the fixtures: each ":name" segment is replaced by
// every value the fixture map holds for the template's prefix ending at that segment. A parameter
// without a fixture gives the error text instead.
struct Expansion {
  std::vector<std::string> paths;
  std::string error;
};

Expansion ExpandPath(const std::string& method, const std::string& templ,
                     const std::map<std::string, std::vector<std::string>>& fixtures) {
  Expansion out{{""}, ""};
  size_t pos = 0;
  while (pos < templ.size()) {
    size_t colon = templ.find("/:", pos);
    if (colon == std::string::npos) {
      for (auto& p : out.paths) p += templ.substr(pos);
      break;
    }
    size_t end = templ.find('/', colon + 1);
    if (end == std::string::npos) end = templ.size();
    const std::string key = templ.substr(0, end);
    auto it = fixtures.find(key);
    if (it == fixtures.end() || it->second.empty()) {
      out.error = "no fixture for " + method + " " + templ + " (" + key + ")";
      out.paths.clear();
      return out;
    }
    std::vector<std::string> next;
    for (const auto& p : out.paths) {
      for (const auto& v : it->second) next.push_back(p + templ.substr(pos, colon + 1 - pos) + v);
    }
    out.paths = std::move(next);
    pos = end;
  }
  return out;
}

TEST(TenancySweepPaths, EveryParameterNeedsItsFixture) {
  const std::map<std::string, std::vector<std::string>> fixtures = {
      {"/api/v1/thing/:code", {"C1", "C2"}},
      {"/api/v1/thing/:code/:line", {"7"}},
  };
  Expansion both = ExpandPath("PUT", "/api/v1/thing/:code/:line", fixtures);
  EXPECT_EQ(both.error, "");
  EXPECT_EQ(both.paths, (std::vector<std::string>{"/api/v1/thing/C1/7", "/api/v1/thing/C2/7"}));
  EXPECT_EQ(ExpandPath("GET", "/api/v1/thing/", fixtures).paths, std::vector<std::string>{"/api/v1/thing/"});
  Expansion missing = ExpandPath("DELETE", "/api/v1/other/:id/sub", fixtures);
  EXPECT_TRUE(missing.paths.empty());
  EXPECT_EQ(missing.error, "no fixture for DELETE /api/v1/other/:id/sub (/api/v1/other/:id)");
}

// Whether text holds the token with no digit or letter right before or after it (ids and amounts
// are searched as whole numbers, codes as whole codes).
bool HoldsToken(const std::string& text, const std::string& token) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
    const bool before = at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const size_t after_at = at + token.size();
    const bool after = after_at < text.size() && std::isalnum(static_cast<unsigned char>(text[after_at]));
    if (!before && !after) return true;
  }
  return false;
}

std::string Lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// The JSON with every party id taken out (see kPartyKeys).
json WithoutPartyIds(json value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto& [key, item] : value.items()) {
      if (!kPartyKeys.count(key)) out[key] = WithoutPartyIds(std::move(item));
    }
    return out;
  }
  if (value.is_array()) {
    for (auto& item : value) item = WithoutPartyIds(std::move(item));
  }
  return value;
}

class TenancySweep : public ::testing::TestWithParam<Backend> {};

TEST_P(TenancySweep, CompanyBReachesNothingOfCompanyA) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  const bool pg = GetParam() == Backend::Postgres;
  App app(GetParam());
  auto& db = app.db().Db();
  auto quoted = [&](const std::string& name) { return pg ? "\"" + name + "\"" : "`" + name + "`"; };

  // B's owner and company come first, with ordinary ids.
  App::Account rival = app.CreateAccount("rival@b.id");
  const int64_t b = app.CreateCompany("Toko B", rival.id);

  // A's ids: one block of a thousand per table, starting far above what the sequences hand out, so
  // that new rows (which MySQL numbers after the highest id) never take an id of A's in another table.
  int64_t block = 7000000;
  std::vector<std::string> tokens;  // what only A's rows hold: ids, codes, amounts
  auto next_id = [&] {
    block += 1000;
    tokens.push_back(std::to_string(block + 1));
    return block + 1;
  };
  auto amount = [&](int n) {
    tokens.push_back(std::to_string(8100000 + n));
    return 8100000 + n;
  };
  const auto now = kb::utils::NowUtc();

  // A's accounts: the login sequence is moved to A's block first.
  const int64_t login_block = next_id();
  if (pg) {
    db.Query("SELECT setval(pg_get_serial_sequence('login', 'id'), ?)", {login_block - 1});
  } else {
    db.Exec("ALTER TABLE login AUTO_INCREMENT = " + std::to_string(login_block));
  }
  App::Account owner = app.CreateAccount("owner@rahasiaa.id");
  App::Account staff = app.CreateAccount("staff@rahasiaa.id");
  tokens.push_back(std::to_string(staff.id));
  ASSERT_EQ(owner.id, login_block);
  for (int64_t id : {owner.id, staff.id}) {
    db.Exec("UPDATE login SET hp = ?, alamat = 'Jalan RahasiaA' WHERE id = ?", {"+62899" + std::to_string(id), id});
  }

  const int64_t a = next_id();
  db.Exec("INSERT INTO company (id, comp_name, comp_alamat, comp_email, comp_image, comp_phone) "
          "VALUES (?, 'Toko RahasiaA', 'Jalan RahasiaA', 'toko@rahasiaa.id', '', ?)",
          {a, "+62877" + std::to_string(a)});
  db.Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (2, 'kasir', 'kasir')");
  const int64_t outlet = next_id();
  db.Exec("INSERT INTO outlet (id, comp_id, outlet_name, outlet_alamat, outlet_phone) "
          "VALUES (?, ?, 'Outlet RahasiaA', 'Jalan RahasiaA', '')",
          {outlet, a});
  const int64_t member = next_id();
  db.Exec("INSERT INTO company_user (id, comp_id, user_id, outlet_id, shift_id, role_id) VALUES "
          "(?, ?, ?, ?, 1, 1), (?, ?, ?, ?, 1, 2)",
          {member, a, owner.id, outlet, member + 1, a, staff.id, outlet});
  tokens.push_back(std::to_string(member + 1));
  const int64_t drawer = next_id();
  db.Exec("INSERT INTO kas_laci (id, comp_id, outlet_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, "
          "total_pengeluaran, total_saldo, keterangan, shift_id, created_at) VALUES (?, ?, ?, ?, 0, ?, ?, 0, ?, "
          "'Kas RahasiaA', 1, ?)",
          {drawer, a, outlet, owner.id, amount(1), amount(1), amount(1), now});
  const int64_t setting = next_id();
  db.Exec("INSERT INTO settings (id, name, description, data_type, value, comp_id, outlet_id) "
          "VALUES (?, 'margin_laba', 'Margin RahasiaA', 'int', ?, ?, ?)",
          {setting, std::to_string(amount(2)), a, outlet});
  const int64_t contact = next_id();
  db.Exec("INSERT INTO m_profile (id, comp_id, outlet_id, is_registered, user_id, nama, email, alamat, no_hp) "
          "VALUES (?, ?, ?, 1, ?, 'Pelanggan RahasiaA', 'pelanggan@rahasiaa.id', 'Jalan RahasiaA', '')",
          {contact, a, outlet, staff.id});
  const int64_t brand = next_id();
  db.Exec("INSERT INTO brand (id, comp_id, outlet_id, nama) VALUES (?, ?, ?, 'Merek RahasiaA')", {brand, a, outlet});
  const int64_t model = next_id();
  db.Exec("INSERT INTO model (id, outlet_id, comp_id, brand_id, nama, keterangan) "
          "VALUES (?, ?, ?, ?, 'Model RahasiaA', 'RahasiaA')",
          {model, outlet, a, brand});
  const int64_t kategori = next_id();
  db.Exec("INSERT INTO kategori (id, outlet_id, comp_id, nama) VALUES (?, ?, ?, 'Kategori RahasiaA')",
          {kategori, outlet, a});

  // Rows shared by the installation, for the routes of kSharedRoutes.
  std::vector<std::string> shared_tokens = {"Bersama"};
  auto shared_id = [&] {
    block += 1000;
    shared_tokens.push_back(std::to_string(block + 1));
    return block + 1;
  };
  const int64_t group = shared_id(), jenis = shared_id(), tag = shared_id(), payment_type = shared_id();
  const int64_t status_work = shared_id(), status_jasa = shared_id(), shift = shared_id();
  db.Exec("INSERT INTO " + quoted("groups") + " (id, nama) VALUES (?, 'Grup Bersama')", {group});
  db.Exec("INSERT INTO m_jenis_jasa (id, nm) VALUES (?, 'Jenis Bersama')", {jenis});
  db.Exec("INSERT INTO m_tags (id, tags) VALUES (?, 'Tag Bersama')", {tag});
  db.Exec("INSERT INTO m_tipe_payment (id, nm) VALUES (?, 'Tunai Bersama')", {payment_type});
  db.Exec("INSERT INTO status_work (id, nm, ket) VALUES (?, 'Dikerjakan Bersama', 'Bersama')", {status_work});
  db.Exec("INSERT INTO status_jasa (id, nm, ket) VALUES (?, 'Masuk Bersama', 'Bersama')", {status_jasa});
  db.Exec("INSERT INTO m_shift (id, nm) VALUES (?, 'Pagi Bersama')", {shift});

  const int64_t jasa = next_id();
  db.Exec("INSERT INTO jasa (id, outlet_id, comp_id, nama, ket, jenis_jasa, harga, created_at, created_by) "
          "VALUES (?, ?, ?, 'Servis RahasiaA', 'RahasiaA', ?, ?, ?, ?)",
          {jasa, outlet, a, std::to_string(jenis), amount(3), now, owner.id});
  const int64_t kerusakan = next_id();
  db.Exec("INSERT INTO m_kerusakan (id, comp_id, outlet_id, nm) VALUES (?, ?, ?, 'Rusak RahasiaA')",
          {kerusakan, a, outlet});
  const int64_t alat = next_id();
  db.Exec("INSERT INTO m_alat (id, comp_id, outlet_id, nama, ket, harga, stok, created_by, created_at) "
          "VALUES (?, ?, ?, 'Alat RahasiaA', 'RahasiaA', ?, 3, ?, ?)",
          {alat, a, outlet, amount(4), owner.id, now});
  const int64_t produk = next_id();
  db.Exec("INSERT INTO produk (id, comp_id, outlet_id, nama, ket, brand_id, model_id, kateg_id, use_stok, created_at, "
          "created_by, group_id) VALUES (?, ?, ?, 'Layar RahasiaA', 'RahasiaA', ?, ?, ?, 1, ?, ?, ?)",
          {produk, a, outlet, brand, model, kategori, now, owner.id, group});
  const int64_t stok = next_id();
  db.Exec("INSERT INTO stok (id, jml, produk_id, hpp) VALUES (?, 5, ?, ?)", {stok, produk, amount(5)});
  const int64_t count = next_id();
  db.Exec("INSERT INTO stok_opname (id, outlet_id, comp_id, prd_id, jumlah_tercatat, jumlah_dihitung, date, "
          "keterangan, created_by, created_at) VALUES (?, ?, ?, ?, 5, 5, ?, 'Hitung RahasiaA', ?, ?)",
          {count, outlet, a, produk, now, owner.id, now});

  // Documents of A with their lines, debts and payments; the codes' counters are far above B's.
  const std::string sale = "JLI-01012026-99999991", purchase = "BLI-01012026-99999991";
  const std::string order = "JSA-01012026-99999991", payable = "HUT-01012026-99999991",
                    receivable = "PIU-01012026-99999991";
  tokens.insert(tokens.end(), {sale, purchase, order, payable, receivable});
  const int64_t sale_id = next_id();
  db.Exec("INSERT INTO trx_jual (id, trx_code, comp_id, outlet_id, customer_id, customer_nama, desc_keterangan, "
          "grand_total, terbayar, is_lunas, comp_nama, outlet_nama, created_by, created_at) "
          "VALUES (?, ?, ?, ?, ?, 'Pelanggan RahasiaA', 'RahasiaA', ?, ?, 1, 'Toko RahasiaA', 'Outlet RahasiaA', ?, ?)",
          {sale_id, sale, a, outlet, contact, amount(6), amount(6), owner.id, now});
  const int64_t sale_line = next_id();
  db.Exec("INSERT INTO trx_jual_detail (trx_jual_detail_id, trx_jual_code, produk_id, produk_name, harga_jual_total, "
          "qty, sub_total, comp_id, outlet_id) VALUES (?, ?, ?, 'Layar RahasiaA', ?, 1, ?, ?, ?)",
          {sale_line, sale, produk, amount(6), amount(6), a, outlet});
  const int64_t purchase_id = next_id();
  db.Exec("INSERT INTO trx_beli (id, trx_code, comp_id, outlet_id, customer_nama, grand_total, terbayar, is_lunas, "
          "created_by) VALUES (?, ?, ?, ?, 'Pemasok RahasiaA', ?, ?, 1, ?)",
          {purchase_id, purchase, a, outlet, amount(7), amount(7), owner.id});
  db.Exec("INSERT INTO trx_beli_detail (trx_beli_code, produk_id, produk_name, harga_beli, qty, stok_dipakai, "
          "sub_total, comp_id, outlet_id, created_at) VALUES (?, ?, 'Layar RahasiaA', ?, 1, 1, ?, ?, ?, ?)",
          {purchase, produk, amount(7), amount(7), a, outlet, now});
  const int64_t hutang = next_id();
  db.Exec("INSERT INTO trx_hutang (id, trx_code, date, debitur_id, nama_debitur, nominal, jmlh_terbayar, sisa, "
          "created_by, created_at, comp_id, outlet_id) VALUES (?, ?, ?, ?, 'Pemasok RahasiaA', ?, 10, ?, ?, ?, ?, ?)",
          {hutang, payable, now, contact, amount(8), amount(9), owner.id, now, a, outlet});
  const int64_t piutang = next_id();
  db.Exec("INSERT INTO trx_piutang (id, trx_code, kreditur_id, nama_kreditur, nominal, jmlh_terbayar, sisa, "
          "created_by, created_at, comp_id, outlet_id) VALUES (?, ?, ?, 'Pelanggan RahasiaA', ?, 10, ?, ?, ?, ?, ?)",
          {piutang, receivable, contact, amount(10), amount(11), owner.id, now, a, outlet});
  const int64_t pay_hutang = next_id();
  db.Exec("INSERT INTO payment_hutang (id, comp_id, comp_nama, outlet_id, outlet_nama, hutang_id, tgl, nominal_bayar, "
          "notes, tipe_bayar, created_at, created_by) VALUES (?, ?, 'Toko RahasiaA', ?, 'Outlet RahasiaA', ?, ?, 10, "
          "'Bayar RahasiaA', ?, ?, ?)",
          {pay_hutang, a, outlet, hutang, now, payment_type, now, owner.id});
  const int64_t pay_piutang = next_id();
  db.Exec("INSERT INTO payment_piutang (id, comp_id, comp_nama, outlet_id, outlet_nama, piutang_id, tgl, "
          "nominal_bayar, notes, tipe_bayar, created_at, created_by) VALUES (?, ?, 'Toko RahasiaA', ?, "
          "'Outlet RahasiaA', ?, ?, 10, 'Terima RahasiaA', ?, ?, ?)",
          {pay_piutang, a, outlet, piutang, now, payment_type, now, owner.id});
  const int64_t expense = next_id();
  db.Exec("INSERT INTO trx_pengeluaran (id, comp_id, comp_name, outlet_id, outlet_name, user_id, user_name, "
          "total_harga, description, tgl) VALUES (?, ?, 'Toko RahasiaA', ?, 'Outlet RahasiaA', ?, 'Kasir RahasiaA', "
          "?, 'Biaya RahasiaA', ?)",
          {expense, a, outlet, owner.id, amount(12), now});
  const int64_t order_id = next_id();
  db.Exec("INSERT INTO trx_jasa (id, jasa_trx_code, comp_id, outlet_id, customer_id, customer_nama, grand_total, "
          "sub_total, terbayar, created_by, keterangan, shift_id, tgl, comp_nama, outlet_nama, shift_nama, "
          "status_jasa, sn, kerusakan, kelengkapan, tgl_masuk, tgl_transaksi) VALUES (?, ?, ?, ?, ?, "
          "'Pelanggan RahasiaA', ?, ?, 0, ?, 'RahasiaA', 1, ?, 'Toko RahasiaA', 'Outlet RahasiaA', 'admin', ?, "
          "'SN-RahasiaA', 'null', 'Kotak RahasiaA', ?, ?)",
          {order_id, order, a, outlet, contact, amount(13), amount(13), owner.id, now, status_jasa, now, now});
  const int64_t order_line = next_id();
  db.Exec("INSERT INTO trx_jasa_detail (id, comp_id, jasa_trx_code, teknisi_id, teknisi_nama, jasa_id, "
          "harga_jual_total, jasa_nominal, teknisi_nom, outlet_id, status_work, jasa_nama, comp_nama, outlet_nama, "
          "prd_id, prd_nama) VALUES (?, ?, ?, ?, 'Teknisi RahasiaA', ?, ?, ?, ?, ?, ?, 'Servis RahasiaA', "
          "'Toko RahasiaA', 'Outlet RahasiaA', ?, 'Layar RahasiaA')",
          {order_line, a, order, staff.id, jasa, amount(14), amount(13), amount(15), outlet, status_work, produk});

  const std::string A = std::to_string(a);
  auto s = [](int64_t v) { return std::to_string(v); };
  // A's row for each path parameter, keyed by the route template up to that parameter.
  const std::map<std::string, std::vector<std::string>> fixtures = {
      {"/api/v1/toko/:id", {A}},
      {"/api/v1/toko/update_image/:id", {A}},
      {"/api/v1/jasa/:id", {s(jasa)}},
      {"/api/v1/jenis_jasa/:id", {s(jenis)}},
      {"/api/v1/trx_jasa/:code", {order}},
      {"/api/v1/trx_jasa/d/:code", {order}},
      {"/api/v1/trx_jasa/d/:code/:trx_jasa_id", {s(order_line)}},
      {"/api/v1/kerusakan/:id", {s(kerusakan)}},
      {"/api/v1/tags/:id", {s(tag)}},
      {"/api/v1/model/:id", {s(model)}},
      {"/api/v1/group/:id", {s(group)}},
      {"/api/v1/kategori/:id", {s(kategori)}},
      {"/api/v1/brand/:id", {s(brand)}},
      {"/api/v1/produk/:id", {s(produk)}},
      {"/api/v1/produk/update_image/:id", {s(produk)}},
      {"/api/v1/trx_beli/:code", {purchase}},
      {"/api/v1/trx_beli/d/:code", {purchase}},
      {"/api/v1/trx_beli/d/:code/:prd_id", {s(produk)}},
      {"/api/v1/trx_jual/:code", {sale}},
      {"/api/v1/trx_jual/d/:code", {sale}},
      {"/api/v1/trx_jual/d/:code/:prd_id", {s(produk)}},
      // The account routes take a membership id (reads) or an account id (changes, removal).
      {"/api/v1/user/:id", {s(member + 1), s(staff.id), s(owner.id)}},
      {"/api/v1/user/:comp_id", {A}},
      {"/api/v1/user/:comp_id/:id", {s(staff.id), s(owner.id)}},
      {"/api/v1/tipe_payment/:id", {s(payment_type)}},
      {"/api/v1/trx_hutang/:id", {s(hutang)}},
      {"/api/v1/py_hutang/:id", {s(pay_hutang)}},
      {"/api/v1/stok_opname/:id", {s(count)}},
      {"/api/v1/roles/general/:id", {"2"}},
      {"/api/v1/roles/company/:id", {"2"}},
      {"/api/v1/profile/:id", {s(contact)}},
      {"/api/v1/outlet/:id", {s(outlet)}},
      {"/api/v1/trx_piutang/:id", {s(piutang)}},
      {"/api/v1/py_piutang/:id", {s(pay_piutang)}},
      {"/api/v1/pengeluaran/:id", {s(expense)}},
      {"/api/v1/alat/:id", {s(alat)}},
      {"/api/v1/shift/:id", {s(shift)}},
      {"/api/v1/stok/:id", {s(stok)}},
      {kStatusWorkRoute + "/:id", {s(status_work)}},
      {"/api/v1/status/jasa/:id", {s(status_jasa)}},
      {"/api/v1/settings/:id", {s(setting)}},
  };

  // The query every route gets in its second call: A's company, outlet, rows and a search for A's text.
  const std::string query =
      "?comp_id=" + A + "&outlet_id=" + s(outlet) + "&user_id=" + s(owner.id) + "&brand_id=" + s(brand) +
      "&kategori_id=" + s(kategori) + "&produk_id=" + s(produk) + "&prd_id=" + s(produk) + "&role_id=1" +
      "&customer_id=" + s(contact) + "&search=" + kMarker + "&tipe=local&start_date=2000-01-01&end_date=2100-12-31" +
      "&page=1&limit=100&trx_code=" + sale + "&jasa_trx_code=" + order + "&status=0";
  // A body naming A's rows everywhere a body can name one.
  auto body_for = [&](int64_t comp) {
    return json{{"comp_id", comp},
                {"outlet_id", outlet},
                {"user_id", staff.id},
                {"brand_id", brand},
                {"model_id", model},
                {"kateg_id", kategori},
                {"parent_id", kategori},
                {"produk_id", produk},
                {"prd_id", produk},
                {"jasa_id", jasa},
                {"customer_id", contact},
                {"teknisi_id", staff.id},
                {"kreditur_id", contact},
                {"debitur_id", contact},
                {"created_by", owner.id},
                {"hutang_id", hutang},
                {"piutang_id", piutang},
                {"jasa_trx_code", order},
                {"trx_jual_code", sale},
                {"trx_beli_code", purchase},
                {"trx_code", sale},
                {"nama", "sweep"},
                {"nm", "sweep"},
                {"comp_name", "sweep"},
                {"outlet_name", "sweep"},
                {"email", "sweep@b.id"},
                {"password", "sweep12345"},
                {"qty", 1},
                {"nominal", 1},
                {"nominal_bayar", 1},
                {"saldo", 1},
                {"total_harga", 1},
                {"jasa_nominal", 1},
                {"value", "1"},
                {"keterangan", "sweep"},
                {"produks", {{{"prd_id", produk}, {"produk_id", produk}, {"qty", 1}, {"stok_dipakai", 1}}}},
                {"jasas", {{{"prd_id", produk}, {"jasa_id", jasa}, {"jasa_nominal", 1}}}}};
  };
  // B's own body with no id of A's: the texts and amounts of body_for.
  json plain = json::object();
  const json full_b = body_for(b), full_a = body_for(a);
  for (const auto& [key, value] : full_b.items()) {
    if (key == "comp_id" || (value.is_string() && key.find("code") == std::string::npos) ||
        (value.is_number() && key.find("id") == std::string::npos && key != "created_by")) {
      plain[key] = value;
    }
  }
  plain["comp_id"] = b;
  auto multipart_of = [](const json& body) {
    std::vector<kbtest::Part> parts;
    for (const auto& [key, value] : body.items()) {
      if (value.is_structured()) continue;
      parts.push_back({key, value.is_string() ? value.get<std::string>() : value.dump()});
    }
    return kbtest::Multipart(parts);
  };

  // Every table, and which of its rows are A's (or, for the shared tables, everyone's).
  const std::string tables_sql =
      pg ? "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE TABLE'"
         : "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() AND "
           "table_type = 'BASE TABLE'";
  const std::string comp_sql =
      pg ? "SELECT table_name FROM information_schema.columns WHERE table_schema = 'public' AND column_name = 'comp_id'"
         : "SELECT table_name FROM information_schema.columns WHERE table_schema = DATABASE() AND "
           "column_name = 'comp_id'";
  std::set<std::string> with_comp;
  auto comp_set = db.Query(comp_sql);
  for (size_t i = 0; i < comp_set.rows(); ++i) with_comp.insert(std::string(comp_set.row(i).Text(0)));
  const std::set<std::string> shared_tables = {"m_role",    "m_role_company", "m_shift",       "m_country_code",
                                               "groups",    "m_jenis_jasa",   "m_tags",        "m_tipe_payment",
                                               "status_jasa", "status_work"};
  const std::string members = "(" + s(owner.id) + ", " + s(staff.id) + ")";
  std::map<std::string, std::string> scope_of;  // table -> WHERE condition of A's rows
  auto table_set = db.Query(tables_sql);
  for (size_t i = 0; i < table_set.rows(); ++i) {
    const std::string t(table_set.row(i).Text(0));
    if (kUnsnapshotted.count(t)) continue;
    if (with_comp.count(t)) {
      scope_of[t] = "comp_id = " + A;
    } else if (shared_tables.count(t)) {
      scope_of[t] = "1 = 1";
    } else if (t == "company") {
      scope_of[t] = "id = " + A;
    } else if (t == "login") {
      scope_of[t] = "id IN " + members;
    } else if (t == "login_auths") {
      scope_of[t] = "user_id IN " + members;
    } else if (t == "stok") {
      scope_of[t] = "produk_id = " + s(produk);
    } else {
      ADD_FAILURE() << "no snapshot rule for table " << t;
    }
  }
  auto rows_of = [&](const std::string& table, const std::string& where, const std::string& columns = "*") {
    std::vector<std::string> rows;
    auto set = db.Query("SELECT " + columns + " FROM " + quoted(table) + " WHERE " + where);
    for (size_t r = 0; r < set.rows(); ++r) {
      std::string line;
      for (size_t col = 0; col < set.columns(); ++col) {
        line += set.row(r).IsNull(col) ? std::string("NULL") : std::string(set.row(r).Text(col));
        line += '|';
      }
      rows.push_back(std::move(line));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  auto snapshot = [&] {
    std::map<std::string, std::vector<std::string>> snap;
    for (const auto& [table, where] : scope_of) snap[table] = rows_of(table, where);
    return snap;
  };
  // A digest of the same rows, every table in one statement: taken after each route, so that the
  // whole rows (one statement a table) are read again only after a route that changed something.
  std::string digest_sql;
  for (const auto& [table, where] : scope_of) {
    std::string part;
    if (pg) {
      part = "SELECT '" + table + "', count(*)::text || ':' || md5(coalesce(string_agg(t::text, E'\\n' ORDER BY " +
             "t::text), '')) FROM " + quoted(table) + " t WHERE " + where;
    } else {
      std::string cells;
      auto names = db.Query("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
                            "AND table_name = ? ORDER BY ordinal_position",
                            {table});
      for (size_t i = 0; i < names.rows(); ++i) {
        cells += std::string(cells.empty() ? "" : ", ") + "COALESCE(CAST(" + quoted(std::string(names.row(i).Text(0))) +
                 " AS CHAR), 'NULL')";
      }
      // The sum of the rows' checksums too: GROUP_CONCAT stops at its length limit.
      part = "SELECT '" + table + "', CONCAT(COUNT(*), ':', COALESCE(SUM(CRC32(r)), 0), ':', " +
             "MD5(COALESCE(GROUP_CONCAT(r ORDER BY r SEPARATOR '\\n'), ''))) FROM (SELECT CONCAT_WS('|', " + cells +
             ") AS r FROM " + quoted(table) + " WHERE " + where + ") x";
    }
    digest_sql += (digest_sql.empty() ? "" : " UNION ALL ") + part;
  }
  auto digest = [&] {
    std::map<std::string, std::string> digests;
    auto set = db.Query(digest_sql);
    for (size_t i = 0; i < set.rows(); ++i) digests[std::string(set.row(i).Text(0))] = set.row(i).Text(1);
    return digests;
  };
  for (const auto& [table, where] : scope_of) {
    if (!shared_tables.count(table)) {
      EXPECT_FALSE(rows_of(table, where).empty()) << "no row of A in " << table;
    }
  }

  // What an answer must never hold.
  auto leak_in = [&](const std::string& body, bool shared_allowed) -> std::string {
    std::string text = body;
    if (json parsed = json::parse(body, nullptr, false); !parsed.is_discarded()) {
      text = WithoutPartyIds(std::move(parsed)).dump();
    } else if (body.rfind("PK", 0) == 0) {
      json book = kbtest::ReadWorkbook(body);
      if (book.is_null()) return "unreadable workbook";
      text = book.dump();
    }
    if (Lower(text).find(Lower(kMarker)) != std::string::npos) return kMarker;
    for (const auto& t : tokens) {
      if (HoldsToken(text, t)) return t;
    }
    if (!shared_allowed) {
      for (const auto& t : shared_tokens) {
        if (HoldsToken(text, t)) return "installation-wide " + t + " (not in kSharedRoutes)";
      }
    }
    return "";
  };

  // The detector finds A's data where A's owner may see it: in a row, a document and a workbook.
  for (const std::string& target : {"/api/v1/produk/" + s(produk), "/api/v1/trx_jasa/" + order,
                                   "/api/v1/report/penjualan/omset?comp_id=" + A +
                                       "&start_date=2000-01-01&end_date=2100-12-31"}) {
    kbtest::HttpResult r = app.server().Request("GET", target, "", {{"Authorization", "Bearer " + owner.token}});
    EXPECT_EQ(r.status, 200) << target << ": " << r.body.substr(0, 300);
    const std::string found = leak_in(r.body, true);
    EXPECT_TRUE(!found.empty() && found != "unreadable workbook") << target << ": " << r.body.substr(0, 300);
  }

  int routes = 0, calls = 0;
  auto before = snapshot();
  auto before_digest = digest();
  ASSERT_EQ(before_digest.size(), scope_of.size());
  {
    // The digest sees a change of one cell, and a NULL where a text was.
    auto name = db.Query("SELECT comp_name FROM company WHERE id = " + A);
    const std::string kept(name.row(0).Text(0));
    db.Exec("UPDATE company SET comp_name = ? WHERE id = " + A, {kept + "x"});
    EXPECT_NE(digest()["company"], before_digest["company"]);
    db.Exec("UPDATE company SET comp_name = NULL WHERE id = " + A);
    EXPECT_NE(digest()["company"], before_digest["company"]);
    db.Exec("UPDATE company SET comp_name = ? WHERE id = " + A, {kept});
    EXPECT_EQ(digest(), before_digest);
  }
  for (const auto& route : kb::app::RouteTable()) {
    if (route.check != kb::app::Check::kSession) continue;
    ++routes;
    const std::string method = route.method, templ = route.path;
    Expansion expansion = ExpandPath(method, templ, fixtures);
    if (!expansion.error.empty()) {
      ADD_FAILURE() << expansion.error;
      continue;
    }
    const bool writes = method == "POST" || method == "PUT";
    const bool upload = route.upload;
    for (const auto& path : expansion.paths) {
      struct Probe {
        std::string target, body, type;
      };
      std::vector<Probe> probes = {{path, writes ? "{}" : "", writes ? "application/json" : ""}};
      if (writes) {
        for (int64_t comp : {a, b}) {
          probes.push_back({path + query, body_for(comp).dump(), "application/json"});
          if (upload) probes.push_back({path + query, multipart_of(body_for(comp)), kbtest::kMultipartType});
        }
        // On a write that names no row in its path, B's own body with one of A's ids at a time, so
        // that a check of one reference cannot hide a missing check of another.
        if (templ.find("/:") == std::string::npos) {
          for (const auto& [key, value] : full_a.items()) {
            if (plain.contains(key) && key != "comp_id") continue;
            json one = plain;
            one[key] = value;
            probes.push_back({path, one.dump(), "application/json"});
            if (upload && !value.is_array()) probes.push_back({path, multipart_of(one), kbtest::kMultipartType});
          }
        }
      } else {
        probes.push_back({path + query, "", ""});
      }
      for (const auto& p : probes) {
        ++calls;
        std::map<std::string, std::string> headers = {{"Authorization", "Bearer " + rival.token}};
        if (!p.type.empty()) headers["Content-Type"] = p.type;
        kbtest::HttpResult r = app.server().Request(method, p.target, p.body, headers);
        const std::string what = method + " " + p.target + " " + p.body.substr(0, 80);
        EXPECT_NE(r.status, 500) << what << ": " << r.body;
        EXPECT_NE(r.status, 401) << what << ": " << r.body;
        if (const std::string leak = leak_in(r.body, IsShared(templ)); !leak.empty()) {
          ADD_FAILURE() << what << " answers A's " << leak << ": " << r.body.substr(0, 400);
        }
      }
    }
    auto after_digest = digest();
    if (after_digest == before_digest) continue;
    auto after = snapshot();
    for (const auto& [table, rows] : before) {
      EXPECT_EQ(after[table], rows) << method << " " << templ << " changed " << table
                                    << (IsShared(templ) ? " (installation-wide)" : " of company A");
    }
    before = std::move(after);
    before_digest = std::move(after_digest);
  }

  // B's rows never point at A's: no cell of them holds an id, code or text of A's.
  const std::string columns_sql =
      std::string("SELECT column_name FROM information_schema.columns WHERE table_schema = ") +
      (pg ? "'public'" : "DATABASE()") + " AND table_name = ? ORDER BY ordinal_position";
  for (const auto& table : with_comp) {
    std::string columns;
    auto names = db.Query(columns_sql, {table});
    for (size_t i = 0; i < names.rows(); ++i) {
      const std::string name(names.row(i).Text(0));
      if (kPartyKeys.count(name)) continue;
      columns += (columns.empty() ? "" : ", ") + quoted(name);
    }
    for (const auto& row : rows_of(table, "comp_id = " + s(b), columns)) {
      std::string cells = row;
      std::replace(cells.begin(), cells.end(), '|', ' ');
      if (Lower(cells).find(Lower(kMarker)) != std::string::npos) ADD_FAILURE() << table << " of B: " << row;
      for (const auto& t : tokens) {
        if (HoldsToken(cells, t)) ADD_FAILURE() << table << " of B holds A's " << t << ": " << row;
      }
    }
  }
  // The other way round: A's owner writes A's own rows, each write route with A's rows in its path
  // and its body but for an outlet of B's (in the body, its lines and the query). Every route that
  // writes an outlet id must refuse another company's outlet, so afterwards no row of A stands at
  // B's outlet. The account routes go last, so that a change of the owner's own rights cannot hide
  // another route.
  const int64_t outlet_b = db.Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat B')", {b});
  json toward_b = full_a;
  toward_b["outlet_id"] = outlet_b;
  toward_b["produks"] = {{{"prd_id", produk}, {"produk_id", produk}, {"qty", 1}, {"outlet_id", outlet_b}}};
  toward_b["jasas"] = {{{"prd_id", produk}, {"jasa_id", jasa}, {"jasa_nominal", 1}, {"outlet_id", outlet_b}}};
  std::vector<std::string> with_outlet;
  for (const auto& table : with_comp) {
    auto names = db.Query(columns_sql, {table});
    for (size_t i = 0; i < names.rows(); ++i) {
      if (names.row(i).Text(0) == "outlet_id") with_outlet.push_back(table);
    }
  }
  std::vector<const kb::app::RouteEntry*> writes;
  for (const auto& route : kb::app::RouteTable()) {
    const std::string method = route.method;
    if (route.check == kb::app::Check::kSession && (method == "POST" || method == "PUT")) writes.push_back(&route);
  }
  std::stable_partition(writes.begin(), writes.end(),
                        [](const kb::app::RouteEntry* r) { return std::string(r->path).rfind("/api/v1/user/", 0) != 0; });
  for (const kb::app::RouteEntry* route : writes) {
    Expansion expansion = ExpandPath(route->method, route->path, fixtures);
    for (const auto& path : expansion.paths) {
      std::vector<std::pair<std::string, std::string>> bodies = {{toward_b.dump(), "application/json"}};
      if (route->upload) bodies.emplace_back(multipart_of(toward_b), kbtest::kMultipartType);
      for (const auto& [body, type] : bodies) {
        kbtest::HttpResult r =
            app.server().Request(route->method, path + "?comp_id=" + A + "&outlet_id=" + s(outlet_b), body,
                                 {{"Authorization", "Bearer " + owner.token}, {"Content-Type", type}});
        EXPECT_NE(r.status, 500) << route->method << " " << path << ": " << r.body;
      }
    }
    for (const auto& table : with_outlet) {
      auto at_b = db.Query("SELECT count(*) FROM " + quoted(table) + " WHERE comp_id = ? AND outlet_id = ?",
                           {a, outlet_b});
      if (at_b.row(0).Int(0) != 0) {
        ADD_FAILURE() << route->method << " " << route->path << " stored a row of A in " << table
                      << " at B's outlet";
        db.Exec("UPDATE " + quoted(table) + " SET outlet_id = ? WHERE comp_id = ? AND outlet_id = ?",
                {outlet, a, outlet_b});
      }
    }
  }

  RecordProperty("routes", routes);
  RecordProperty("calls", calls);
  std::printf("tenancy sweep on %s: %d session-checked routes, %d calls\n", kbtest::BackendName(GetParam()).c_str(),
              routes, calls);
}

// B's own documents and lines added at or moved to A's outlet, case by case: the service order, its
// lines, and the lines of sales and purchases.
TEST_P(TenancySweep, OrdersOfBStayAtOutletsOfB) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam());
  auto& db = app.db().Db();
  App::Account owner = app.CreateAccount("owner@a.id");
  App::Account rival = app.CreateAccount("rival@b.id");
  const int64_t a = app.CreateCompany("Toko A", owner.id), b = app.CreateCompany("Toko B", rival.id);
  const int64_t outlet_a = db.Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat A')", {a});
  const int64_t outlet_b = db.Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat B')", {b});
  const std::string order = "JSA-01012026-00000001";
  db.Exec("INSERT INTO trx_jasa (jasa_trx_code, comp_id, outlet_id, keterangan, comp_nama, outlet_nama, shift_nama, "
          "sn, kerusakan, kelengkapan) VALUES (?, ?, ?, '', '', '', '', '', 'null', '')",
          {order, b, outlet_b});
  const std::string line = std::to_string(db.Insert(
      "INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, outlet_id, jasa_nominal) VALUES (?, ?, ?, 10)",
      {b, order, outlet_b}));
  const int64_t produk_b = db.Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Barang B')", {b});
  const std::string sale = "JLI-01012026-00000001", purchase = "BLI-01012026-00000001";
  db.Exec("INSERT INTO trx_jual_detail (trx_jual_code, produk_id, qty, comp_id, outlet_id) VALUES (?, ?, 1, ?, ?)",
          {sale, produk_b, b, outlet_b});
  db.Exec("INSERT INTO trx_beli_detail (trx_beli_code, produk_id, qty, comp_id, outlet_id) VALUES (?, ?, 1, ?, ?)",
          {purchase, produk_b, b, outlet_b});
  const json sale_line = {{"produk_id", produk_b}, {"qty", 1}, {"comp_id", b}, {"outlet_id", outlet_a}};
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    json body;
    bool allowed;
  } cases[] = {
      {"sale line at A's outlet", "POST", "/api/v1/trx_jual/d/" + sale, sale_line, false},
      {"sale line moved to A's outlet", "PUT", "/api/v1/trx_jual/d/" + sale + "/" + std::to_string(produk_b),
       {{"outlet_id", outlet_a}}, false},
      {"purchase line at A's outlet", "POST", "/api/v1/trx_beli/d/" + purchase, sale_line, false},
      {"purchase line moved to A's outlet", "PUT", "/api/v1/trx_beli/d/" + purchase + "/" + std::to_string(produk_b),
       {{"outlet_id", outlet_a}}, false},
      {"sale line moved within B", "PUT", "/api/v1/trx_jual/d/" + sale + "/" + std::to_string(produk_b),
       {{"outlet_id", outlet_b}}, true},
      {"order at A's outlet", "POST", "/api/v1/trx_jasa/", {{"comp_id", b}, {"outlet_id", outlet_a}}, false},
      {"order moved to A's outlet", "PUT", "/api/v1/trx_jasa/" + order, {{"outlet_id", outlet_a}}, false},
      {"line at A's outlet", "POST", "/api/v1/trx_jasa/d",
       {{"jasa_trx_code", order}, {"outlet_id", outlet_a}, {"jasa_nominal", 5}}, false},
      {"line moved to A's outlet", "PUT", "/api/v1/trx_jasa/d/" + order + "/" + line, {{"outlet_id", outlet_a}},
       false},
      {"order at B's own outlet", "POST", "/api/v1/trx_jasa/", {{"comp_id", b}, {"outlet_id", outlet_b}}, true},
      {"line moved within B", "PUT", "/api/v1/trx_jasa/d/" + order + "/" + line, {{"outlet_id", outlet_b}}, true},
  };
  for (const auto& c : cases) {
    kbtest::ApiResult r = app.Call(c.method, c.path, rival.token, c.body);
    EXPECT_EQ(r.status, c.allowed ? 200 : 400) << c.what << ": " << r.body;
    if (!c.allowed) {
      EXPECT_EQ(r.message(), "Data tidak ditemukan") << c.what;
    }
  }
  auto count = [&](const char* sql) { return db.Query(sql, {outlet_a}).row(0).Int(0); };
  EXPECT_EQ(count("SELECT count(*) FROM trx_jasa WHERE outlet_id = ?"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM trx_jasa_detail WHERE outlet_id = ?"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM trx_jual_detail WHERE outlet_id = ?"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM trx_beli_detail WHERE outlet_id = ?"), 0);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, TenancySweep, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
