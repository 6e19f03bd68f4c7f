// The route table against the published list of routes: every handler on its method and path with
// its check, and the totals per check kind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/routes.hpp"
#include "common/settings.hpp"
#include "http/engine.hpp"

namespace {

// Each entry reads "METHOD path check handler", separated by single blanks, exactly as the first
// test assembles it from a table entry; one blank too many counts as a different route. The order
// is free, since the entries are compared as a set. Paths keep their trailing slash as registered,
// so "/toko/" and "/toko/:id" are separate routes. Handler names may repeat, as many report routes
// share one, and the path keeps those lines apart.
const char* const kExpected[] = {
    "GET /api/v1/ open index.Index",
    "GET /api/v1/auth/check_token token auths.CheckToken",
    "GET /api/v1/auth/refresh_token token auths.RefreshToken",
    "POST /api/v1/auth/login open auths.Login",
    "POST /api/v1/auth/register open auths.Register",
    "POST /api/v1/auth/login_with_google open auths.LoginWithGoogle",
    "POST /api/v1/auth/forgot_password open auths.SendForgotPasswordEmail",
    "POST /api/v1/auth/logout token auths.LogOut",
    "GET /api/v1/list_phone_code/ open phone_country.GetAllPhoneCountry",
    "GET /api/v1/toko/ session company.GetAllCompaniesWithSaldo",
    "GET /api/v1/toko/:id session company.GetCompanyWithSaldoById",
    "POST /api/v1/toko/ session company.CreateCompany",
    "PUT /api/v1/toko/:id session company.UpdateCompanyById",
    "POST /api/v1/toko/update_image/:id session company.UpdateTokoImageById",
    "DELETE /api/v1/toko/:id session company.DeleteCompanyById",
    "POST /api/v1/toko/:id/saldo session company.UpdateCompanyWithSaldoById",
    "GET /api/v1/jasa/ session jasa.GetAllJasa",
    "GET /api/v1/jasa/:id session jasa.GetJasaById",
    "POST /api/v1/jasa/ session jasa.CreateJasa",
    "PUT /api/v1/jasa/:id session jasa.UpdateJasaById",
    "DELETE /api/v1/jasa/:id session jasa.DeleteJasaById",
    "GET /api/v1/jenis_jasa/ session jenis_jasa.GetAllJenisJasa",
    "GET /api/v1/jenis_jasa/:id session jenis_jasa.GetJenisJasaById",
    "POST /api/v1/jenis_jasa/ session jenis_jasa.CreateJenisJasa",
    "PUT /api/v1/jenis_jasa/:id session jenis_jasa.UpdateJenisJasaById",
    "DELETE /api/v1/jenis_jasa/:id session jenis_jasa.DeleteJenisJasaById",
    "GET /api/v1/trx_jasa/unique_code session jasa.GetUniqueCode",
    "GET /api/v1/trx_jasa/ session jasa.GetAllTrxJasa",
    "GET /api/v1/trx_jasa/d session jasa.GetAllTrxJasaDetail",
    "GET /api/v1/trx_jasa/:code session jasa.GetTrxJasaByCode",
    "POST /api/v1/trx_jasa/ session jasa.CreateTrxJasa",
    "PUT /api/v1/trx_jasa/:code session jasa.UpdateTrxJasa",
    "DELETE /api/v1/trx_jasa/:code session jasa.DeleteTrxJasaByCode",
    "PUT /api/v1/trx_jasa/d/:code/:trx_jasa_id session jasa.UpdateTrxJasaDetail",
    "DELETE /api/v1/trx_jasa/d/:code/:trx_jasa_id session jasa.DeleteTrxJasaDetail",
    "POST /api/v1/trx_jasa/d session jasa.CreateTrxJasaDetail",
    "GET /api/v1/kerusakan/ session kerusakan.GetAllKerusakan",
    "GET /api/v1/kerusakan/:id session kerusakan.GetKerusakanById",
    "POST /api/v1/kerusakan/ session kerusakan.CreateKerusakan",
    "PUT /api/v1/kerusakan/:id session kerusakan.UpdateKerusakanById",
    "DELETE /api/v1/kerusakan/:id session kerusakan.DeleteKerusakanById",
    "GET /api/v1/tags/ session tags.GetAllTags",
    "GET /api/v1/tags/:id session tags.GetTagsById",
    "POST /api/v1/tags/ session tags.CreateTags",
    "PUT /api/v1/tags/:id session tags.UpdateTagsById",
    "DELETE /api/v1/tags/:id session tags.DeleteTagsById",
    "GET /api/v1/model/ session m_model.GetAllModel",
    "GET /api/v1/model/:id session m_model.GetModelById",
    "POST /api/v1/model/ session m_model.CreateModel",
    "PUT /api/v1/model/:id session m_model.UpdateModelById",
    "DELETE /api/v1/model/:id session m_model.DeleteModelById",
    "GET /api/v1/group/ session group.GetAllGroup",
    "GET /api/v1/group/:id session group.GetGroupById",
    "POST /api/v1/group/ session group.CreateGroup",
    "PUT /api/v1/group/:id session group.UpdateGroupById",
    "DELETE /api/v1/group/:id session group.DeleteGroupById",
    "GET /api/v1/kategori/ session kategori.GetAllKategori",
    "GET /api/v1/kategori/:id session kategori.GetKategoriById",
    "POST /api/v1/kategori/ session kategori.CreateKategori",
    "PUT /api/v1/kategori/:id session kategori.UpdateKategoriById",
    "DELETE /api/v1/kategori/:id session kategori.DeleteKategoriById",
    "GET /api/v1/brand/ session brand.GetAllBrand",
    "GET /api/v1/brand/:id session brand.GetBrandById",
    "POST /api/v1/brand/ session brand.CreateBrand",
    "PUT /api/v1/brand/:id session brand.UpdateBrandById",
    "DELETE /api/v1/brand/:id session brand.DeleteBrandById",
    "GET /api/v1/produk/ session produk.GetAllProduk",
    "GET /api/v1/produk/:id session produk.GetProdukById",
    "POST /api/v1/produk/ session produk.CreateProduk",
    "PUT /api/v1/produk/:id session produk.UpdateProdukById",
    "DELETE /api/v1/produk/:id session produk.DeleteProdukById",
    "POST /api/v1/produk/update_image/:id session produk.UpdateProdukImageById",
    "GET /api/v1/trx_beli/unique_code session beli.GetUniqueCodeTrxBeli",
    "GET /api/v1/trx_beli/ session beli.GetAllTrxBeli",
    "GET /api/v1/trx_beli/:code session beli.GetTrxBeliWithDetailsByCode",
    "POST /api/v1/trx_beli/ session beli.CreateTrxBeliTx",
    "DELETE /api/v1/trx_beli/:code session beli.DeleteTrxBeliByCodeTx",
    "PUT /api/v1/trx_beli/d/:code/:prd_id session beli.UpdateTrxDetailProduk",
    "DELETE /api/v1/trx_beli/d/:code/:prd_id session beli.DeleteTrxDetailProduk",
    "POST /api/v1/trx_beli/d/:code session beli.CreateTrxDetailProduk",
    "GET /api/v1/trx_jual/unique_code session jual.GetUniqueCodeTrxJual",
    "GET /api/v1/trx_jual/ session jual.GetAllTrxJual",
    "GET /api/v1/trx_jual/:code session jual.GetTrxJualWithDetailsByCode",
    "POST /api/v1/trx_jual/ session jual.CreateTrxJualTx",
    "DELETE /api/v1/trx_jual/:code session jual.DeleteTrxJualByCodeTx",
    "PUT /api/v1/trx_jual/d/:code/:prd_id session jual.UpdateTrxJualDetailProduk",
    "DELETE /api/v1/trx_jual/d/:code/:prd_id session jual.DeleteTrxJualDetailProduk",
    "POST /api/v1/trx_jual/d/:code session jual.CreateTrxJualDetailProduk",
    "GET /api/v1/user/ session users.GetAllUsers",
    "GET /api/v1/user/:id session users.GetUserById",
    "POST /api/v1/user/ session users.CreateUser",
    "PUT /api/v1/user/:comp_id/:id session users.UpdateUser",
    "DELETE /api/v1/user/:id session users.DeleteUser",
    "GET /api/v1/tipe_payment/ session tipe_payment.GetAllTipePayment",
    "GET /api/v1/tipe_payment/:id session tipe_payment.GetTipePaymentById",
    "POST /api/v1/tipe_payment/ session tipe_payment.CreateTipePayment",
    "PUT /api/v1/tipe_payment/:id session tipe_payment.UpdateTipePaymentById",
    "DELETE /api/v1/tipe_payment/:id session tipe_payment.DeleteTipePaymentById",
    "GET /api/v1/trx_hutang/unique_code session hutang.GetUniqueCodeTrxHutang",
    "GET /api/v1/trx_hutang/ session hutang.GetAllTrxHutang",
    "GET /api/v1/trx_hutang/:id session hutang.GetTrxHutangById",
    "POST /api/v1/trx_hutang/ session hutang.CreateTrxHutang",
    "PUT /api/v1/trx_hutang/:id session hutang.UpdateTrxHutang",
    "DELETE /api/v1/trx_hutang/:id session hutang.DeleteTrxHutang",
    "GET /api/v1/py_hutang/ session hutang.GetAllPaymentHutang",
    "GET /api/v1/py_hutang/:id session hutang.GetPaymentHutangById",
    "POST /api/v1/py_hutang/ session hutang.CreatePaymentHutang",
    "PUT /api/v1/py_hutang/:id session hutang.UpdatePaymentHutangById",
    "DELETE /api/v1/py_hutang/:id session hutang.DeletePaymentHutangById",
    "GET /api/v1/stok_opname/ session stok.GetAllStokOpname",
    "GET /api/v1/stok_opname/:id session stok.GetStokOpnameById",
    "POST /api/v1/stok_opname/ session stok.CreateStokOpname",
    "PUT /api/v1/stok_opname/:id session stok.UpdateStokOpnameById",
    "DELETE /api/v1/stok_opname/:id session stok.DeleteStokOpnameById",
    "GET /api/v1/roles/general session roles.GetAllRolesGeneral",
    "POST /api/v1/roles/general session roles.CreateRolesGeneral",
    "PUT /api/v1/roles/general/:id session roles.UpdateRolesGeneral",
    "DELETE /api/v1/roles/general/:id session roles.DeleteRolesGeneral",
    "GET /api/v1/roles/company session roles.GetAllRolesCompany",
    "POST /api/v1/roles/company session roles.CreateRolesCompany",
    "PUT /api/v1/roles/company/:id session roles.UpdateRolesCompany",
    "DELETE /api/v1/roles/company/:id session roles.DeleteRolesCompany",
    "GET /api/v1/profile/ session profile.GetAllProfile",
    "GET /api/v1/profile/:id session profile.GetProfileById",
    "POST /api/v1/profile/ session profile.CreateProfile",
    "PUT /api/v1/profile/:id session profile.UpdateProfileById",
    "DELETE /api/v1/profile/:id session profile.DeleteProfileById",
    "GET /api/v1/outlet/ session outlet.GetAllOutlet",
    "GET /api/v1/outlet/:id session outlet.GetOutletById",
    "POST /api/v1/outlet/ session outlet.CreateOutlet",
    "PUT /api/v1/outlet/:id session outlet.UpdateOutletById",
    "DELETE /api/v1/outlet/:id session outlet.DeleteOutletById",
    "GET /api/v1/dashboard/info session dashboard.GetDashboardInfo",
    "GET /api/v1/dashboard/chart_penjualan session dashboard.GetChartPenjualan",
    "GET /api/v1/dashboard/chart_jasa session dashboard.GetChartJasa",
    "GET /api/v1/dashboard/profit_teknisi session dashboard.GetProfitTeknisi",
    "GET /api/v1/dashboard/penjualan_terbanyak session dashboard.GetPenjualanTerbanyak",
    "GET /api/v1/dashboard/count_status_jasa session dashboard.DashboardSumTrxJasaDetail",
    "GET /api/v1/dashboard/teknisitask session dashboard.GetTeknisiTask",
    "GET /api/v1/dashboard/service_terbanyak session dashboard.GetServiceTerbanyak",
    "GET /api/v1/dashboard/chart_service session dashboard.GetChartService",
    "GET /api/v1/trx_piutang/unique_code session piutang.GetUniqueCodeTrxPiutang",
    "GET /api/v1/trx_piutang/ session piutang.GetAllTrxPiutang",
    "GET /api/v1/trx_piutang/:id session piutang.GetTrxPiutangById",
    "POST /api/v1/trx_piutang/ session piutang.CreateTrxPiutang",
    "PUT /api/v1/trx_piutang/:id session piutang.UpdateTrxPiutang",
    "DELETE /api/v1/trx_piutang/:id session piutang.DeleteTrxPiutang",
    "GET /api/v1/py_piutang/ session piutang.GetAllPaymentPiutang",
    "GET /api/v1/py_piutang/:id session piutang.GetPaymentPiutangById",
    "POST /api/v1/py_piutang/ session piutang.CreatePaymentPiutang",
    "PUT /api/v1/py_piutang/:id session piutang.UpdatePaymentPiutangById",
    "DELETE /api/v1/py_piutang/:id session piutang.DeletePaymentPiutangById",
    "GET /api/v1/pengeluaran/ session pengeluaran.GetAllPengeluaran",
    "GET /api/v1/pengeluaran/:id session pengeluaran.GetPengeluaranById",
    "POST /api/v1/pengeluaran/ session pengeluaran.CreatePengeluaran",
    "PUT /api/v1/pengeluaran/:id session pengeluaran.UpdatePengeluaranById",
    "DELETE /api/v1/pengeluaran/:id session pengeluaran.DeletePengeluaranById",
    "GET /api/v1/alat/ session alat.GetAllAlat",
    "GET /api/v1/alat/:id session alat.GetAlatById",
    "POST /api/v1/alat/ session alat.CreateAlat",
    "PUT /api/v1/alat/:id session alat.UpdateAlatById",
    "DELETE /api/v1/alat/:id session alat.DeleteAlatById",
    "GET /api/v1/shift/ session shift.GetAllShift",
    "GET /api/v1/shift/:id session shift.GetShiftById",
    "POST /api/v1/shift/ session shift.CreateShift",
    "PUT /api/v1/shift/:id session shift.UpdateShiftById",
    "DELETE /api/v1/shift/:id session shift.DeleteShiftById",
    "POST /api/v1/stok/ session stok.CreateStok",
    "PUT /api/v1/stok/:id session stok.UpdateStokById",
    "DELETE /api/v1/stok/:id session stok.DeleteStokById",
    "GET /api/v1/status/work session status.GetAllStatusWork",
    "GET /api/v1/status/work/:id session status.GetStatusWorkById",
    "POST /api/v1/status/work session status.CreateStatusWork",
    "PUT /api/v1/status/work/:id session status.UpdateStatusWorkById",
    "DELETE /api/v1/status/work/:id session status.DeleteStatusWorkById",
    "GET /api/v1/status/jasa session status.GetAllStatusJasa",
    "GET /api/v1/status/jasa/:id session status.GetStatusJasaById",
    "POST /api/v1/status/jasa session status.CreateStatusJasa",
    "PUT /api/v1/status/jasa/:id session status.UpdateStatusJasa",
    "DELETE /api/v1/status/jasa/:id session status.DeleteStatusJasa",
    "GET /api/v1/settings/ session settings.GetAllSettings",
    "GET /api/v1/settings/:id session settings.GetSettingsById",
    "PUT /api/v1/settings/:id session settings.UpdateSettingsById",
    "DELETE /api/v1/settings/:id session settings.DeleteSettingsById",
    "GET /api/v1/report/servis/omset session report.GenerateExcelOmsetService",
    "GET /api/v1/report/servis/pengeluaran_sparepart session report.GenerateExcelPengeluaranSparepartService",
    "GET /api/v1/report/servis/nett_profit session report.GenerateExcelOmsetService",
    "GET /api/v1/report/servis/hasil_perteknisi session report.GenerateExcelOmsetService",
    "GET /api/v1/report/servis/table/omset session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/servis/table/pengeluaran_sparepart session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/servis/table/nett_profit session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/servis/table/hasil_perteknisi session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/omset session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/laba session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/kategori_terlaris session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/produk_terlaris session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/kategori_laba session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/produk_laba session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/pertgl session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/perbulan session report.GenerateExcelOmsetPenjualan",
    "GET /api/v1/report/penjualan/table/omset session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/table/laba session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/table/kategori_terlaris session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/table/produk_terlaris session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/table/kategori_laba session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/table/produk_laba session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/table/pertgl session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/penjualan/table/perbulan session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/pengeluaran/rutin session report.GenerateExcelOmsetService",
    "GET /api/v1/report/pengeluaran/sewaktu session report.GenerateExcelOmsetService",
    "GET /api/v1/report/pengeluaran/total_pengeluaran session report.GenerateExcelOmsetService",
    "GET /api/v1/report/pengeluaran/table/rutin session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/pengeluaran/table/sewaktu session report.GenerateExcelHasilPerTeknisiServiceTable",
    "GET /api/v1/report/pengeluaran/table/total_pengeluaran session report.GenerateExcelHasilPerTeknisiServiceTable",
};

// The words returned here have to match the third field of kExpected and the keys used in the
// counting test. A check kind added to the enum needs a case here as well, or its routes come out
// as "?".
std::string KindName(kb::app::Check check) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when a kind is added.
  switch (check) {
    case kb::app::Check::kOpen: return "open";
    case kb::app::Check::kSession: return "session";
    case kb::app::Check::kToken: return "token";
  }
  return "?";
}

// Compares the table with the list in both directions, so a dropped route and an added one are
// both reported. A route whose check changed appears twice: if "GET /api/v1/brand/" became open,
// the session line would be reported as missing and the open line as unexpected. Handlers are
// compared by the name in their table entry and are not called.
TEST(RouteTable, EveryRouteWithItsCheckAndHandler) {
  // A set drops repeats, so an entry present twice in the table passes here. The counting test
  // below goes through the table itself and would notice it.
  std::set<std::string> actual;
  for (const auto& e : kb::app::RouteTable()) {
    actual.insert(std::string(e.method) + " " + e.path + " " + KindName(e.check) + " " + e.name);
  }
  std::set<std::string> expected(std::begin(kExpected), std::end(kExpected));
  // Non-fatal checks list all differences in one run, which helps when a whole group of routes is
  // renamed.
  for (const auto& line : expected) EXPECT_TRUE(actual.count(line)) << "missing: " << line;
  for (const auto& line : actual) EXPECT_TRUE(expected.count(line)) << "unexpected: " << line;
}

// Pins the totals, so a route cannot gain or lose its check without a number changing here. The
// three add up to 205 + 3 + 8 = 216, the same figure the engine reports in the next test; a new
// route changes both tests and the list above.
TEST(RouteTable, CountsPerCheckKindWithTheStaticRoutes) {
  std::map<std::string, int> counts;
  // A missing key starts at zero when operator[] creates it, so the counters need no setup.
  for (const auto& e : kb::app::RouteTable()) counts[KindName(e.check)]++;
  // These two do not stand in RouteTable(), which holds 6 open entries; adding them gives the 8
  // expected below.
  counts["open"] += 2;  // the template and favicon routes, registered by route() itself
  EXPECT_EQ(counts["session"], 205);
  EXPECT_EQ(counts["token"], 3);
  EXPECT_EQ(counts["open"], 8);
}

// Several paths put a fixed segment where another route has a parameter, such as GET
// "/trx_jasa/unique_code" and "/trx_jasa/d" beside "/trx_jasa/:code". The engine has to take them
// all without throwing.
TEST(RouteTable, RegistersOnTheEngineWithoutConflicts) {
  kb::http::Engine engine;
  engine.SetDebug(false);
  // Fatal, because the count below says nothing about an engine whose registration stopped
  // halfway.
  ASSERT_NO_THROW(kb::app::route(engine));
  // 214 entries of the table plus the 2 routes that route() registers itself.
  EXPECT_EQ(engine.Routes().size(), 216u);
}

using kb::http::Pool;

// Turns a pool into text so that a failed map comparison prints readable names in place of
// enumerator values. Both the expected and the actual side go through this function, so two pools
// must not share a word or a mix-up between them would pass unseen.
const char* PoolName(Pool pool) {
  switch (pool) {
    case Pool::kFast: return "fast";
    case Pool::kHash: return "hash";
    case Pool::kOutside: return "outside";
    case Pool::kOpenOutside: return "open outside";
    case Pool::kSpreadsheet: return "spreadsheet";
    case Pool::kInline: return "inline";
  }
  return "?";
}

// Every route that runs on a pool of slow work, with its pool under the local store and under a
// cloud store (uploads are network calls only then). Password hashing, calls to outside services
// (open routes on their own pool) and spreadsheets each have theirs; a route that both hashes and
// uploads runs where its longest wait is.
struct SlowRoute {
  // Method, blank and path, the same form SlowRoutes builds for its keys. A parameter is written
  // as registered, ":id", and not as a value.
  const char* route;
  // kFast here means the route must be absent from the slow map under the local store. It is
  // listed because the other column differs.
  Pool local;
  Pool cloud;
};
// Registration shows how the columns work: with a local store its longest work is the hash, so it
// runs on kHash, while with a cloud store the upload takes over and moves it to kOpenOutside, as
// the route needs no session. Creating a user moves the same way but to kOutside, being behind a
// session. The "/table/" report routes do not appear, so the test requires that they stay off the
// slow pools. A route that gains slow work needs a row here.
const SlowRoute kSlowRoutes[] = {
    {"POST /api/v1/auth/login", Pool::kHash, Pool::kHash},
    {"POST /api/v1/auth/register", Pool::kHash, Pool::kOpenOutside},
    {"POST /api/v1/auth/login_with_google", Pool::kOpenOutside, Pool::kOpenOutside},
    {"POST /api/v1/auth/forgot_password", Pool::kOpenOutside, Pool::kOpenOutside},
    {"POST /api/v1/user/", Pool::kHash, Pool::kOutside},
    {"PUT /api/v1/user/:comp_id/:id", Pool::kHash, Pool::kHash},
    {"POST /api/v1/toko/", Pool::kFast, Pool::kOutside},
    {"POST /api/v1/toko/update_image/:id", Pool::kFast, Pool::kOutside},
    {"POST /api/v1/produk/", Pool::kFast, Pool::kOutside},
    {"POST /api/v1/produk/update_image/:id", Pool::kFast, Pool::kOutside},
    {"GET /api/v1/report/servis/omset", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/servis/pengeluaran_sparepart", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/servis/nett_profit", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/servis/hasil_perteknisi", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/omset", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/laba", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/kategori_terlaris", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/produk_terlaris", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/kategori_laba", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/produk_laba", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/pertgl", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/penjualan/perbulan", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/pengeluaran/rutin", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/pengeluaran/sewaktu", Pool::kSpreadsheet, Pool::kSpreadsheet},
    {"GET /api/v1/report/pengeluaran/total_pengeluaran", Pool::kSpreadsheet, Pool::kSpreadsheet},
};

// The routes the engine puts on a pool other than the fast one or the I/O thread, registered
// with the given file store, with their pools' names.
std::map<std::string, std::string> SlowRoutes(const std::string& file_store) {
  // The store name is a global of the process, so the value found is kept and put back for the
  // tests that run afterwards.
  const std::string saved = kb::common::WhereFileStored;
  kb::common::WhereFileStored = file_store;
  // A new engine for each call, because a route's pool is settled while it is registered and would
  // not follow a later change of the store.
  kb::http::Engine engine;
  engine.SetDebug(false);
  // Has to run between the two assignments of the store name. Routes() is read only after the old
  // value is back, and still yields the pools of file_store, since they were fixed by this call.
  kb::app::route(engine);
  kb::common::WhereFileStored = saved;
  std::map<std::string, std::string> slow;
  for (const auto& r : engine.Routes()) {
    // Fast and inline routes are left out, so the result holds just the exceptions. Under a cloud
    // store "POST /api/v1/toko/" maps to "outside"; under the local one it has no entry.
    if (r.pool != Pool::kFast && r.pool != Pool::kInline) slow[r.method + " " + r.path] = PoolName(r.pool);
  }
  return slow;
}

// Builds the expected map from one column of kSlowRoutes and compares it with what the engine
// holds after registration, once for each store name. Whether a name counts as a cloud store is
// written out in the case, so the expectation does not lean on the code under test.
TEST(RouteTable, SlowWorkRunsOnThePoolOfItsKind) {
  struct Case {
    const char* store;
    bool cloud;
  };
  for (const Case& c : {Case{"local", false}, Case{"", false}, Case{"gcs", true}, Case{"s3", true}}) {
    std::map<std::string, std::string> expected;
    for (const SlowRoute& r : kSlowRoutes) {
      const Pool pool = c.cloud ? r.cloud : r.local;
      // Mirrors the filter in SlowRoutes: a route that is fast under this store must not be
      // expected, or the two maps could never be equal. The product image upload is skipped for
      // "local" and expected on "outside" for "s3".
      if (pool != Pool::kFast) expected[r.route] = PoolName(pool);
    }
    // Comparing whole maps works in both directions. It catches a slow route on the wrong pool and
    // also a route that should be fast but was put on a slow one.
    EXPECT_EQ(SlowRoutes(c.store), expected) << "file store '" << c.store << "'";
  }
}

// Follows single requests through the engine's lookup to the pool that would serve them. Answers
// that need no real work, such as redirects, unknown paths and preflights, belong on the I/O
// thread, so they do not wait behind hashing or database work.
TEST(RouteTable, UnknownPathsRedirectsAndTheGreetingAreAnsweredInline) {
  kb::http::Engine engine;
  engine.SetDebug(false);
  // Registered with whatever store name is set at the time. That does no harm, because the cases
  // use routes with the same pool under a local and a cloud store: login is kHash in both columns
  // of kSlowRoutes. A route such as register would make this test depend on the settings.
  kb::app::route(engine);
  struct Case {
    const char* method;
    const char* path;
    kb::http::Pool pool;
  };
  // The first three rows differ by one detail each: the exact route goes to the hash pool, an
  // added slash makes it a redirect, and the wrong method finds no route. The phone code list
  // shows that being open does not make a route inline: like the greeting it needs no session, yet
  // it runs on the fast pool. "/brand/7" must match the ":id" route to get there.
  for (const Case& c : {Case{"POST", "/api/v1/auth/login", kb::http::Pool::kHash},
                        Case{"POST", "/api/v1/auth/login/", kb::http::Pool::kInline},  // a redirect
                        Case{"GET", "/api/v1/auth/login", kb::http::Pool::kInline},    // no such route
                        Case{"OPTIONS", "/api/v1/brand/7", kb::http::Pool::kInline},   // a preflight
                        Case{"GET", "/api/v1/", kb::http::Pool::kInline},
                        Case{"GET", "/api/v1/list_phone_code/", kb::http::Pool::kFast},
                        Case{"GET", "/api/v1/brand/7", kb::http::Pool::kFast}}) {
    // Only method and path are filled in, so the pool has to follow from these two; headers, query
    // and body play no part.
    kb::http::Request request;
    request.method = c.method;
    request.path = c.path;
    EXPECT_EQ(engine.Find(request).pool, c.pool) << c.method << " " << c.path;
  }
}

// The folder comes with or without slashes around it, and the result must have exactly one between
// segments. Plain joining would turn "/pub/" into "/api/v1//pub//template" and an empty folder
// into "/api/v1//template", neither of which would match the requested paths. The closing
// "*filepath" takes the whole rest of the path, so files in subfolders are covered by the one
// route.
TEST(RouteTable, TemplatePathFollowsThePublicFolder) {
  EXPECT_EQ(kb::app::TemplateRoutePath("public"), "/api/v1/public/template/*filepath");
  EXPECT_EQ(kb::app::TemplateRoutePath(""), "/api/v1/template/*filepath");
  EXPECT_EQ(kb::app::TemplateRoutePath("/pub/"), "/api/v1/pub/template/*filepath");
}

}  // namespace
