// The notes of the API reference, in the route table's order. Texts quoted as refusals are the
// handlers' fixed meta.message texts; a binding error (a value of the wrong type) is not repeated,
// but a handler's fixed text for any body that does not bind is (RequestDoc::bind_failure).
#include "app/api_notes.hpp"

#include <initializer_list>

#include "model/report.hpp"
#include "model/server.hpp"
#include "model/settlement.hpp"

namespace kb::app {

namespace {

const std::string kInvalidId = "Invalid ID format";
const std::string kNotAuthorized = "You are not authorized to access this resource.";
const std::string kNotFound = "Data tidak ditemukan";
const std::string kReadFailed = "Gagal mengambil data";
const std::string kListFailed = "Data gagal diambil";
const std::string kInsertFailed = "Data gagal ditambahkan";
const std::string kUpdateFailed = "Data gagal diupdate";
const std::string kDeleteFailed = "Data gagal dihapus";
const std::string kTxFailed = "Transaction failed";
const std::string kInvalidFormat = "Invalid format";
// What a payment answers when its debt is settled already, when it pays more than is left, when it
// pays nothing, and when its debt is not the company's.
const std::vector<std::string> kSettlementRefusals = {model::kSudahLunas, model::kMelebihiSisa,
                                                      model::kNominalBayarInvalid, kNotFound};
const std::string kReportFetch = std::string(model::kReportFetchFailed) + "<cause>";
const std::string kReportCount = std::string(model::kReportCountFailed) + "<cause>";

// A document line's change and removal act on every line of the code naming the product.
const std::string kLineWrite =
    "a line holding the values written, the rest empty; every line of the code naming the product takes "
    "the body's non-zero fields, `sub_total` is not recomputed, and no such line is no failure";
const std::string kLineRemoval = "null; every line of the code naming the product goes, and no such line is no failure";

const std::string kCompanyRows = "Rows of the caller's companies only; a write naming another company is refused";
const std::string kAdminWrites = "Installation-wide list: every signed-in caller reads it, general role 1 writes it";

using Notes = std::vector<RouteNote>;

// The refusals with the fixed text a handler answers for a body that does not bind, when it has one.
std::vector<std::string> With(std::vector<std::string> refusals, const std::string& bind_failure) {
  if (!bind_failure.empty()) refusals.insert(refusals.begin(), bind_failure);
  return refusals;
}

// The five routes of a catalogue list served by the catalogue engine; create_bind and update_bind
// are the fixed texts the create and the update answer for a body that does not bind (empty: the
// binder's own text).
void Catalogue(Notes& n, const std::string& base, const std::string& id_path, const std::string& rights,
               const std::string& row, const std::string& create_bind = "", const std::string& update_bind = "") {
  n.push_back({"GET " + base, rights, "a page of " + row + " rows", {kListFailed, kNotAuthorized}});
  n.push_back({"GET " + id_path, rights, "the " + row + " row", {kInvalidId, kNotFound, kReadFailed}});
  n.push_back({"POST " + base, rights, "the stored " + row + " row",
               With({kNotAuthorized, kInsertFailed, kTxFailed}, create_bind)});
  n.push_back({"PUT " + id_path, rights + "; fields left zero or empty are not written", "the " + row + " row",
               With({kInvalidId, kNotAuthorized, kNotFound, kUpdateFailed, kTxFailed}, update_bind)});
  n.push_back({"DELETE " + id_path, rights, "null", {kInvalidId, kNotAuthorized, kNotFound, kDeleteFailed}});
}

// A by-id resource with list, read, create, update and delete; update_bind is the fixed text the
// update answers for a body that does not bind (empty: the binder's own text).
void ById(Notes& n, const std::string& base, const std::string& rights, const std::string& row,
          const std::string& update_bind = "") {
  const std::string id_path = base + ":id";
  n.push_back({"GET " + base, rights, "a page of " + row + " rows", {kListFailed, kNotAuthorized}});
  n.push_back({"GET " + id_path, rights, "the " + row + " row", {kInvalidId, kNotFound, kReadFailed}});
  n.push_back({"POST " + base, rights, "the stored " + row + " row", {kNotAuthorized, kInsertFailed, kTxFailed}});
  n.push_back({"PUT " + id_path, rights, "the " + row + " row",
               With({kInvalidId, kNotAuthorized, kNotFound, kUpdateFailed, kTxFailed}, update_bind)});
  n.push_back({"DELETE " + id_path, rights, "null", {kInvalidId, kNotAuthorized, kNotFound, kDeleteFailed}});
}

// Adds the refusals a route of ById answers beyond the common ones.
void AlsoRefuses(Notes& n, const std::string& route, const std::vector<std::string>& refusals) {
  for (auto& note : n) {
    if (note.route == route) note.refusals.insert(note.refusals.end(), refusals.begin(), refusals.end());
  }
}

// Adds to what the data of a route of Catalogue or ById says.
void AlsoSays(Notes& n, const std::string& route, const std::string& text) {
  for (auto& note : n) {
    if (note.route == route) note.data += "; " + text;
  }
}

Notes Build() {
  Notes n;
  n.push_back({"GET /api/v1/", "", "null; the message greets the caller", {}});
  n.push_back({"GET /api/v1/auth/check_token", "", "null; the message says \"Valid Token\"", {kNotAuthorized}});
  n.push_back({"GET /api/v1/auth/refresh_token", "", "a new token with the account", {kNotAuthorized}});
  n.push_back({"POST /api/v1/auth/login", "",
               "the token (`expires_in`: its expiry, Unix seconds), the account and its memberships",
               {kInvalidFormat, "record not found"}});
  n.push_back({"POST /api/v1/auth/register", "", "the new account with its company",
               {"email sudah terdaftar", "nomor HP sudah terdaftar", kTxFailed}});
  n.push_back({"POST /api/v1/auth/login_with_google", "", "the token and the account", {kInvalidFormat, kNotAuthorized}});
  n.push_back({"POST /api/v1/auth/forgot_password", "", "null; a reset code is mailed to the address",
               {"record not found"}});
  n.push_back({"POST /api/v1/auth/logout", "", "null; the session ends", {kNotAuthorized}});
  n.push_back({"GET /api/v1/list_phone_code/", "", "a page of dialling codes", {kListFailed}});

  n.push_back({"GET /api/v1/toko/", "The caller's companies",
               "one row per membership of each company (a company with two members comes twice), with the "
               "newest cash-drawer row; a company without drawer rows (the seeded one) reads `comp_id` 0 and "
               "zero amounts",
               {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/toko/:id", "A company of the caller",
               "the company with its balance (`comp_id` 0 and zero amounts without drawer rows)", {kNotFound}});
  n.push_back({"POST /api/v1/toko/", "", "the new company (the caller becomes its owner) with its opening balance",
               {kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/toko/:id", "The company's owner", "the company with its balance",
               {kNotFound, kUpdateFailed}});
  n.push_back({"POST /api/v1/toko/update_image/:id", "The company's owner", "the company with its new logo address",
               {kNotFound, "file size too large, maximum allowed is 10 MB"}});
  n.push_back({"DELETE /api/v1/toko/:id", "The company's owner", "null", {kNotFound, kDeleteFailed}});
  n.push_back({"POST /api/v1/toko/:id/saldo", "A company of the caller", "the company with its new balance",
               {kNotFound, kTxFailed}});

  Catalogue(n, "/api/v1/jasa/", "/api/v1/jasa/:id", kCompanyRows, "service");
  Catalogue(n, "/api/v1/jenis_jasa/", "/api/v1/jenis_jasa/:id", kAdminWrites, "service type");

  n.push_back({"GET /api/v1/trx_jasa/unique_code", "", "a preview of the next service-order code", {}});
  n.push_back({"GET /api/v1/trx_jasa/", kCompanyRows,
               "a page of service orders; `start_date` and `end_date` are whole days in UTC (`YYYY-MM-DD`)",
               {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/trx_jasa/d", kCompanyRows, "a page of service-order lines", {kListFailed, kNotAuthorized}});
  n.back().inert_query = {"outlet_id", "start_date", "end_date"};
  n.push_back({"GET /api/v1/trx_jasa/:code", kCompanyRows, "`trx_jasa` (the order) and `trx_jasa_detail` (its lines)",
               {kNotFound, kNotAuthorized}});
  n.push_back({"POST /api/v1/trx_jasa/", kCompanyRows,
               "the stored order; its `grand_total` is the sum of `jasa_nominal` + `harga_jual_total` over its lines "
               "(as after every line's add, change or removal)",
               {"Format tanggal tidak valid: <field>", kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/trx_jasa/:code", kCompanyRows,
               "the order after its fields are written and before its total is recomputed (`kerusakan` as its "
               "JSON text); a date of another layout is refused with `Data gagal diupdate`",
               {kNotFound, kReadFailed, kUpdateFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_jasa/:code", kCompanyRows, "null; the order and its lines are removed",
               {kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/trx_jasa/d/:code/:trx_jasa_id", kCompanyRows, "the line as stored",
               {kInvalidId, kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_jasa/d/:code/:trx_jasa_id", kCompanyRows, "null",
               {kInvalidId, kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"POST /api/v1/trx_jasa/d", kCompanyRows, "the stored line", {kNotFound, kNotAuthorized, kTxFailed}});

  Catalogue(n, "/api/v1/kerusakan/", "/api/v1/kerusakan/:id", kCompanyRows, "damage");
  Catalogue(n, "/api/v1/tags/", "/api/v1/tags/:id", kAdminWrites, "tag", kInvalidFormat, kInvalidFormat);
  Catalogue(n, "/api/v1/model/", "/api/v1/model/:id", kCompanyRows, "device model");
  Catalogue(n, "/api/v1/group/", "/api/v1/group/:id", kAdminWrites, "product group");
  Catalogue(n, "/api/v1/kategori/", "/api/v1/kategori/:id", kCompanyRows, "category");
  Catalogue(n, "/api/v1/brand/", "/api/v1/brand/:id", kCompanyRows, "brand");

  n.push_back({"GET /api/v1/produk/", kCompanyRows, "a page of products with their stock", {kListFailed, kNotAuthorized}});
  n.back().inert_query = {"id_jenis_jasa", "outlet_id"};
  n.push_back({"GET /api/v1/produk/:id", kCompanyRows, "the product with its stock", {kInvalidId, kNotFound}});
  n.push_back({"POST /api/v1/produk/", kCompanyRows, "`produk` (the stored product with its picture address) and `stok`",
               {kNotAuthorized, "Jumlah tidak valid", "Harga tidak valid", kTxFailed}});
  n.push_back({"PUT /api/v1/produk/:id", kCompanyRows, "the product with its stock",
               {kInvalidId, kNotAuthorized, kNotFound, kTxFailed}});
  n.push_back({"DELETE /api/v1/produk/:id", kCompanyRows, "null", {kInvalidId, kNotFound, kDeleteFailed}});
  n.push_back({"POST /api/v1/produk/update_image/:id", kCompanyRows, "the product with its new picture address",
               {kInvalidId, kNotFound, "file size too large, maximum allowed is 10 MB"}});

  n.push_back({"GET /api/v1/trx_beli/unique_code", "", "a preview of the next purchase code", {}});
  n.push_back({"GET /api/v1/trx_beli/", kCompanyRows, "a page of purchases", {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/trx_beli/:code", kCompanyRows, "`trx_beli` (the header) and `produks` (its lines, each with its `produk`)",
               {kNotFound, kNotAuthorized}});
  n.push_back({"POST /api/v1/trx_beli/", kCompanyRows,
               "the stored header; stock, average cost, the drawer and the payable follow. A payable "
               "(`hutang_piutang` 1) of `ppn_nominal` + `grand_total` below `terbayar` (a remainder below 0) is "
               "refused with `" + std::string(model::kNominalInvalid) + "`, before anything is stored",
               {model::kQtyInvalid, model::kPriceInvalid, model::kStokDipakaiInvalid, model::kNominalInvalid,
                "Saldo tidak cukup", kNotFound, kListFailed, kInsertFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_beli/:code", kCompanyRows, "null", {kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/trx_beli/d/:code/:prd_id", kCompanyRows, kLineWrite,
               {kInvalidId, kNotFound, kNotAuthorized, kInsertFailed, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_beli/d/:code/:prd_id", kCompanyRows, kLineRemoval,
               {kInvalidId, kNotFound, kNotAuthorized, kDeleteFailed, kTxFailed}});
  n.push_back({"POST /api/v1/trx_beli/d/:code", kCompanyRows, "the stored line", {kNotFound, kNotAuthorized, kTxFailed}});

  n.push_back({"GET /api/v1/trx_jual/unique_code", "", "a preview of the next sale code", {}});
  n.push_back({"GET /api/v1/trx_jual/", kCompanyRows,
               "a page of sales; `search` matches the sale's code, `customer_nama` the whole name as stored (its "
               "letter case counts on PostgreSQL, not on MySQL)",
               {kListFailed, kNotAuthorized}});
  n.back().inert_query = {"comp_nama", "outlet_nama", "teknisi_id", "teknisi_nama"};
  n.push_back({"GET /api/v1/trx_jual/:code", kCompanyRows, "`trx_beli` (the sale's header, under that key) and `produks` (its lines)",
               {kNotFound, kNotAuthorized}});
  n.push_back({"POST /api/v1/trx_jual/", kCompanyRows,
               "the stored header; stock and the receivable follow. A receivable (`is_lunas` 0) of `ppn_nominal` + "
               "`grand_total_ppn` below `terbayar` (a remainder below 0) is refused with `" +
                   std::string(model::kNominalInvalid) + "`, before anything is stored",
               {model::kQtyInvalid, model::kPriceInvalid, model::kNominalInvalid, "Stok habis", "Stok kurang",
                kNotFound, kListFailed, kInsertFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_jual/:code", kCompanyRows, "the deleted header", {kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/trx_jual/d/:code/:prd_id", kCompanyRows, kLineWrite,
               {kInvalidId, kNotFound, kNotAuthorized, kInsertFailed, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_jual/d/:code/:prd_id", kCompanyRows, kLineRemoval,
               {kInvalidId, kNotFound, kNotAuthorized, kDeleteFailed, kTxFailed}});
  n.push_back({"POST /api/v1/trx_jual/d/:code", kCompanyRows, "the stored line", {kNotFound, kNotAuthorized, kTxFailed}});

  n.push_back({"GET /api/v1/user/", "Members of the caller's companies", "a page of accounts with their memberships",
               {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/user/:id", "Members of the caller's companies", "the account with its memberships",
               {kInvalidId, kNotFound, kNotAuthorized}});
  n.push_back({"POST /api/v1/user/", "A member of the named company", "the new account with its membership",
               {"email sudah terdaftar", "nomor HP sudah terdaftar", kNotAuthorized, kInsertFailed, kTxFailed}});
  n.push_back({"PUT /api/v1/user/:comp_id/:id", "A member of the company in the path", "the account with its membership",
               {kInvalidId, kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/user/:id", "Members of the caller's companies", "null",
               {kInvalidId, kNotFound, kNotAuthorized, kDeleteFailed}});

  Catalogue(n, "/api/v1/tipe_payment/", "/api/v1/tipe_payment/:id", kAdminWrites, "payment type");

  n.push_back({"GET /api/v1/trx_hutang/unique_code", "", "a preview of the next payable code", {}});
  ById(n, "/api/v1/trx_hutang/", kCompanyRows, "payable");
  ById(n, "/api/v1/py_hutang/", kCompanyRows, "payable payment (with its payable)",
       kInvalidFormat);
  ById(n, "/api/v1/stok_opname/", kCompanyRows, "stock count", kInvalidFormat);
  AlsoRefuses(n, "POST /api/v1/py_hutang/", kSettlementRefusals);

  for (const std::string kind : {"general", "company"}) {
    const std::string base = "/api/v1/roles/" + kind;
    n.push_back({"GET " + base, "", "a page of " + kind + " roles", {kListFailed}});
    n.push_back({"POST " + base, "General role 1 only", "the stored role", {kNotAuthorized, kInsertFailed, kTxFailed}});
    n.push_back({"PUT " + base + "/:id", "General role 1 only", "the role", {kInvalidId, kNotAuthorized, kNotFound, kUpdateFailed}});
    n.push_back({"DELETE " + base + "/:id", "General role 1 only; a role in use stays", "null",
                 {kInvalidId, kNotAuthorized, kNotFound, kDeleteFailed}});
  }

  ById(n, "/api/v1/profile/", kCompanyRows, "contact profile");
  ById(n, "/api/v1/outlet/", kCompanyRows, "outlet");

  const std::string kDashboard = "Companies of the caller";
  for (const std::string view : {"info", "chart_penjualan", "chart_jasa", "profit_teknisi", "penjualan_terbanyak",
                                 "count_status_jasa", "teknisitask", "service_terbanyak", "chart_service"}) {
    n.push_back({"GET /api/v1/dashboard/" + view, kDashboard, "the dashboard figures of the period",
                 {"missing required filter parameters", kNotAuthorized}});
  }

  n.push_back({"GET /api/v1/trx_piutang/unique_code", "", "a preview of the next receivable code", {}});
  ById(n, "/api/v1/trx_piutang/", kCompanyRows, "receivable");
  ById(n, "/api/v1/py_piutang/", kCompanyRows, "receivable payment (with its receivable)");
  AlsoRefuses(n, "POST /api/v1/py_piutang/", kSettlementRefusals);
  AlsoRefuses(n, "POST /api/v1/stok_opname/", {kNotFound});
  ById(n, "/api/v1/pengeluaran/", kCompanyRows, "expense", kInvalidFormat);

  Catalogue(n, "/api/v1/alat/", "/api/v1/alat/:id", kCompanyRows, "tool", "Error");
  AlsoSays(n, "GET /api/v1/alat/",
           "`start_date` and `end_date` are the shop's days (UTC+7, `YYYY-MM-DD`), the end day whole");

  n.push_back({"GET /api/v1/shift/", "", "a page of shifts", {kListFailed}});
  n.push_back({"GET /api/v1/shift/:id", "", "the shift", {kInvalidId, kNotFound}});
  n.push_back({"POST /api/v1/shift/", "General role 1 only", "the stored shift", {kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/shift/:id", "General role 1 only", "the shift", {kInvalidId, kInvalidFormat, kNotAuthorized, kNotFound}});
  n.push_back({"DELETE /api/v1/shift/:id", "General role 1 only; a shift in use stays", "null",
               {kInvalidId, kNotAuthorized, kDeleteFailed}});

  n.push_back({"POST /api/v1/stok/", kCompanyRows, "the stored stock row", {kNotAuthorized, "Jumlah tidak valid", kTxFailed}});
  n.push_back({"PUT /api/v1/stok/:id", kCompanyRows,
               "the product's first stock row as it was before the change (the path id is the product's id)",
               {kInvalidId, kInvalidFormat, "Jumlah tidak valid", kNotFound, kTxFailed}});
  n.push_back({"DELETE /api/v1/stok/:id", kCompanyRows, "null", {kInvalidId, kNotFound, kDeleteFailed}});

  Catalogue(n, "/api/v1/status/work", "/api/v1/status/work/:id", kAdminWrites, "work status");
  Catalogue(n, "/api/v1/status/jasa", "/api/v1/status/jasa/:id", kAdminWrites, "service status");

  n.push_back({"GET /api/v1/settings/", kCompanyRows, "a page of settings rows", {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/settings/:id", kCompanyRows, "the settings row", {kInvalidId, kListFailed}});
  n.push_back({"PUT /api/v1/settings/:id", kCompanyRows, "the settings row",
               {kInvalidId, kInvalidFormat, kNotAuthorized, kNotFound, kUpdateFailed}});
  n.push_back({"DELETE /api/v1/settings/:id", kCompanyRows, "null", {kInvalidId, kListFailed, kDeleteFailed}});
  auto report = [&](const std::string& area, std::initializer_list<const char*> views) {
    for (const char* view : views) {
      n.push_back({"GET /api/v1/report/" + area + "/" + view, "Companies of the caller",
                   std::string("a spreadsheet file (not the JSON envelope): the ") +
                       (area == "penjualan" ? "sales" : "service-order") + " turnover workbook, one row per " +
                       (area == "penjualan" ? "sale" : "service order") + "; every filter may be left out",
                   {kNotAuthorized, kReportFetch}});
    }
    for (const char* view : views) {
      n.push_back({"GET /api/v1/report/" + area + "/table/" + view, "Companies of the caller",
                   "a page of service-order turnover rows (every table route answers these); every filter may be "
                   "left out",
                   {kNotAuthorized, kReportFetch, kReportCount}});
    }
  };
  report("servis", {"omset", "pengeluaran_sparepart", "nett_profit", "hasil_perteknisi"});
  report("penjualan", {"omset", "laba", "kategori_terlaris", "produk_terlaris", "kategori_laba", "produk_laba", "pertgl",
                       "perbulan"});
  report("pengeluaran", {"rutin", "sewaktu", "total_pengeluaran"});
  return n;
}

}  // namespace

const std::vector<RouteNote>& RouteNotes() {
  static const std::vector<RouteNote> notes = Build();
  return notes;
}

}  // namespace kb::app
