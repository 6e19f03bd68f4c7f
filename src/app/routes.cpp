#include "app/routes.hpp"

#include "catalogue/resources.hpp"
#include "catalogue/session_check.hpp"
#include "common/settings.hpp"
#include "controller/alat/handlers.hpp"
#include "controller/auths/handlers.hpp"
#include "controller/beli/handlers.hpp"
#include "controller/beli/create.hpp"
#include "controller/brand/handlers.hpp"
#include "controller/company/handlers.hpp"
#include "controller/dashboard/handlers.hpp"
#include "controller/debts.hpp"
#include "controller/group/handlers.hpp"
#include "controller/hutang/payments.hpp"
#include "controller/index.hpp"
#include "controller/jasa/handlers.hpp"
#include "controller/jasa/trx_handlers.hpp"
#include "controller/jenis_jasa/handlers.hpp"
#include "controller/jual/handlers.hpp"
#include "controller/jual/create.hpp"
#include "controller/kategori/handlers.hpp"
#include "controller/kerusakan/handlers.hpp"
#include "controller/m_model/handlers.hpp"
#include "controller/outlet/handlers.hpp"
#include "controller/pengeluaran/handlers.hpp"
#include "controller/phone_country/handlers.hpp"
#include "controller/piutang/payments.hpp"
#include "controller/produk/handlers.hpp"
#include "controller/profile/handlers.hpp"
#include "controller/report/handlers.hpp"
#include "controller/roles/handlers.hpp"
#include "controller/settings/handlers.hpp"
#include "controller/shift/handlers.hpp"
#include "controller/static_files.hpp"
#include "controller/status/handlers.hpp"
#include "controller/stok/handlers.hpp"
#include "controller/tags/handlers.hpp"
#include "controller/tipe_payment/handlers.hpp"
#include "controller/trx_code.hpp"
#include "controller/users/handlers.hpp"
#include "middlewares/middlewares.hpp"

namespace kb::app {

// Handlers still to be built are registered as nullptr and answer 501 "Not implemented". The
// column after the handler, when given, is the pool of what the handler waits on, followed by
// kUpload for a handler that stores an uploaded file (see RouteEntry and PoolOf).
using http::Pool;

const std::vector<RouteEntry>& RouteTable() {
  static const std::vector<RouteEntry> table = {
      {"GET", "/api/v1/", Check::kOpen, "index.Index", &controller::Index, Pool::kInline},
      {"GET", "/api/v1/auth/check_token", Check::kToken, "auths.CheckToken", &controller::auths::CheckToken},
      {"GET", "/api/v1/auth/refresh_token", Check::kToken, "auths.RefreshToken", &controller::auths::RefreshToken},
      {"POST", "/api/v1/auth/login", Check::kOpen, "auths.Login", &controller::auths::Login, Pool::kHash},
      {"POST", "/api/v1/auth/register", Check::kOpen, "auths.Register", &controller::auths::Register, Pool::kHash, kUpload},
      {"POST", "/api/v1/auth/login_with_google", Check::kOpen, "auths.LoginWithGoogle", &controller::auths::LoginWithGoogle, Pool::kOutside},
      {"POST", "/api/v1/auth/forgot_password", Check::kOpen, "auths.SendForgotPasswordEmail", &controller::auths::SendForgotPasswordEmail, Pool::kOutside},
      {"POST", "/api/v1/auth/logout", Check::kToken, "auths.LogOut", &controller::auths::LogOut},
      {"GET", "/api/v1/list_phone_code/", Check::kOpen, "phone_country.GetAllPhoneCountry", &controller::phone_country::GetAllPhoneCountry},
      {"GET", "/api/v1/toko/", Check::kSession, "company.GetAllCompaniesWithSaldo", &controller::company::GetAllCompaniesWithSaldo},
      {"GET", "/api/v1/toko/:id", Check::kSession, "company.GetCompanyWithSaldoById", &controller::company::GetCompanyWithSaldoById},
      {"POST", "/api/v1/toko/", Check::kSession, "company.CreateCompany", &controller::company::CreateCompany, Pool::kFast, kUpload},
      {"PUT", "/api/v1/toko/:id", Check::kSession, "company.UpdateCompanyById", &controller::company::UpdateCompanyById},
      {"POST", "/api/v1/toko/update_image/:id", Check::kSession, "company.UpdateTokoImageById", &controller::company::UpdateTokoImageById, Pool::kFast, kUpload},
      {"DELETE", "/api/v1/toko/:id", Check::kSession, "company.DeleteCompanyById", &controller::company::DeleteCompanyById},
      {"POST", "/api/v1/toko/:id/saldo", Check::kSession, "company.UpdateCompanyWithSaldoById", &controller::company::UpdateCompanyWithSaldoById},
      {"GET", "/api/v1/jasa/", Check::kSession, "jasa.GetAllJasa", &controller::jasa::GetAllJasa},
      {"GET", "/api/v1/jasa/:id", Check::kSession, "jasa.GetJasaById", &controller::jasa::GetJasaById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kJasa>},
      {"POST", "/api/v1/jasa/", Check::kSession, "jasa.CreateJasa", &controller::jasa::CreateJasa},
      {"PUT", "/api/v1/jasa/:id", Check::kSession, "jasa.UpdateJasaById", &controller::jasa::UpdateJasaById},
      {"DELETE", "/api/v1/jasa/:id", Check::kSession, "jasa.DeleteJasaById", &controller::jasa::DeleteJasaById},
      {"GET", "/api/v1/jenis_jasa/", Check::kSession, "jenis_jasa.GetAllJenisJasa", &controller::jenis_jasa::GetAllJenisJasa},
      {"GET", "/api/v1/jenis_jasa/:id", Check::kSession, "jenis_jasa.GetJenisJasaById", &controller::jenis_jasa::GetJenisJasaById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kJenisJasa>},
      {"POST", "/api/v1/jenis_jasa/", Check::kSession, "jenis_jasa.CreateJenisJasa", &controller::jenis_jasa::CreateJenisJasa},
      {"PUT", "/api/v1/jenis_jasa/:id", Check::kSession, "jenis_jasa.UpdateJenisJasaById", &controller::jenis_jasa::UpdateJenisJasaById},
      {"DELETE", "/api/v1/jenis_jasa/:id", Check::kSession, "jenis_jasa.DeleteJenisJasaById", &controller::jenis_jasa::DeleteJenisJasaById},
      {"GET", "/api/v1/trx_jasa/unique_code", Check::kSession, "jasa.GetUniqueCode", &controller::jasa::GetUniqueCode},
      {"GET", "/api/v1/trx_jasa/", Check::kSession, "jasa.GetAllTrxJasa", &controller::jasa::GetAllTrxJasa},
      {"GET", "/api/v1/trx_jasa/d", Check::kSession, "jasa.GetAllTrxJasaDetail", &controller::jasa::GetAllTrxJasaDetail},
      {"GET", "/api/v1/trx_jasa/:code", Check::kSession, "jasa.GetTrxJasaByCode", &controller::jasa::GetTrxJasaByCode},
      {"POST", "/api/v1/trx_jasa/", Check::kSession, "jasa.CreateTrxJasa", &controller::jasa::CreateTrxJasa},
      {"PUT", "/api/v1/trx_jasa/:code", Check::kSession, "jasa.UpdateTrxJasa", &controller::jasa::UpdateTrxJasa},
      {"DELETE", "/api/v1/trx_jasa/:code", Check::kSession, "jasa.DeleteTrxJasaByCode", &controller::jasa::DeleteTrxJasaByCode},
      {"PUT", "/api/v1/trx_jasa/d/:code/:trx_jasa_id", Check::kSession, "jasa.UpdateTrxJasaDetail", &controller::jasa::UpdateTrxJasaDetail},
      {"DELETE", "/api/v1/trx_jasa/d/:code/:trx_jasa_id", Check::kSession, "jasa.DeleteTrxJasaDetail", &controller::jasa::DeleteTrxJasaDetail},
      {"POST", "/api/v1/trx_jasa/d", Check::kSession, "jasa.CreateTrxJasaDetail", &controller::jasa::CreateTrxJasaDetail},
      {"GET", "/api/v1/kerusakan/", Check::kSession, "kerusakan.GetAllKerusakan", &controller::kerusakan::GetAllKerusakan},
      {"GET", "/api/v1/kerusakan/:id", Check::kSession, "kerusakan.GetKerusakanById", &controller::kerusakan::GetKerusakanById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kKerusakan>},
      {"POST", "/api/v1/kerusakan/", Check::kSession, "kerusakan.CreateKerusakan", &controller::kerusakan::CreateKerusakan},
      {"PUT", "/api/v1/kerusakan/:id", Check::kSession, "kerusakan.UpdateKerusakanById", &controller::kerusakan::UpdateKerusakanById},
      {"DELETE", "/api/v1/kerusakan/:id", Check::kSession, "kerusakan.DeleteKerusakanById", &controller::kerusakan::DeleteKerusakanById},
      {"GET", "/api/v1/tags/", Check::kSession, "tags.GetAllTags", &controller::tags::GetAllTags},
      {"GET", "/api/v1/tags/:id", Check::kSession, "tags.GetTagsById", &controller::tags::GetTagsById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kTags>},
      {"POST", "/api/v1/tags/", Check::kSession, "tags.CreateTags", &controller::tags::CreateTags},
      {"PUT", "/api/v1/tags/:id", Check::kSession, "tags.UpdateTagsById", &controller::tags::UpdateTagsById},
      {"DELETE", "/api/v1/tags/:id", Check::kSession, "tags.DeleteTagsById", &controller::tags::DeleteTagsById},
      {"GET", "/api/v1/model/", Check::kSession, "m_model.GetAllModel", &controller::m_model::GetAllModel},
      {"GET", "/api/v1/model/:id", Check::kSession, "m_model.GetModelById", &controller::m_model::GetModelById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kModel>},
      {"POST", "/api/v1/model/", Check::kSession, "m_model.CreateModel", &controller::m_model::CreateModel},
      {"PUT", "/api/v1/model/:id", Check::kSession, "m_model.UpdateModelById", &controller::m_model::UpdateModelById},
      {"DELETE", "/api/v1/model/:id", Check::kSession, "m_model.DeleteModelById", &controller::m_model::DeleteModelById},
      {"GET", "/api/v1/group/", Check::kSession, "group.GetAllGroup", &controller::group::GetAllGroup},
      {"GET", "/api/v1/group/:id", Check::kSession, "group.GetGroupById", &controller::group::GetGroupById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kGroup>},
      {"POST", "/api/v1/group/", Check::kSession, "group.CreateGroup", &controller::group::CreateGroup},
      {"PUT", "/api/v1/group/:id", Check::kSession, "group.UpdateGroupById", &controller::group::UpdateGroupById},
      {"DELETE", "/api/v1/group/:id", Check::kSession, "group.DeleteGroupById", &controller::group::DeleteGroupById},
      {"GET", "/api/v1/kategori/", Check::kSession, "kategori.GetAllKategori", &controller::kategori::GetAllKategori},
      {"GET", "/api/v1/kategori/:id", Check::kSession, "kategori.GetKategoriById", &controller::kategori::GetKategoriById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kKategori>},
      {"POST", "/api/v1/kategori/", Check::kSession, "kategori.CreateKategori", &controller::kategori::CreateKategori},
      {"PUT", "/api/v1/kategori/:id", Check::kSession, "kategori.UpdateKategoriById", &controller::kategori::UpdateKategoriById},
      {"DELETE", "/api/v1/kategori/:id", Check::kSession, "kategori.DeleteKategoriById", &controller::kategori::DeleteKategoriById},
      {"GET", "/api/v1/brand/", Check::kSession, "brand.GetAllBrand", &controller::brand::GetAllBrand},
      {"GET", "/api/v1/brand/:id", Check::kSession, "brand.GetBrandById", &controller::brand::GetBrandById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kBrand>},
      {"POST", "/api/v1/brand/", Check::kSession, "brand.CreateBrand", &controller::brand::CreateBrand},
      {"PUT", "/api/v1/brand/:id", Check::kSession, "brand.UpdateBrandById", &controller::brand::UpdateBrandById},
      {"DELETE", "/api/v1/brand/:id", Check::kSession, "brand.DeleteBrandById", &controller::brand::DeleteBrandById},
      {"GET", "/api/v1/produk/", Check::kSession, "produk.GetAllProduk", &controller::produk::GetAllProduk},
      {"GET", "/api/v1/produk/:id", Check::kSession, "produk.GetProdukById", &controller::produk::GetProdukById},
      {"POST", "/api/v1/produk/", Check::kSession, "produk.CreateProduk", &controller::produk::CreateProduk, Pool::kFast, kUpload},
      {"PUT", "/api/v1/produk/:id", Check::kSession, "produk.UpdateProdukById", &controller::produk::UpdateProdukById},
      {"DELETE", "/api/v1/produk/:id", Check::kSession, "produk.DeleteProdukById", &controller::produk::DeleteProdukById},
      {"POST", "/api/v1/produk/update_image/:id", Check::kSession, "produk.UpdateProdukImageById", &controller::produk::UpdateProdukImageById, Pool::kFast, kUpload},
      {"GET", "/api/v1/trx_beli/unique_code", Check::kSession, "beli.GetUniqueCodeTrxBeli", &controller::beli::GetUniqueCodeTrxBeli},
      {"GET", "/api/v1/trx_beli/", Check::kSession, "beli.GetAllTrxBeli", &controller::beli::GetAllTrxBeli},
      {"GET", "/api/v1/trx_beli/:code", Check::kSession, "beli.GetTrxBeliWithDetailsByCode", &controller::beli::GetTrxBeliWithDetailsByCode},
      {"POST", "/api/v1/trx_beli/", Check::kSession, "beli.CreateTrxBeliTx", &controller::beli::CreateTrxBeliTx},
      {"DELETE", "/api/v1/trx_beli/:code", Check::kSession, "beli.DeleteTrxBeliByCodeTx", &controller::beli::DeleteTrxBeliByCodeTx},
      {"PUT", "/api/v1/trx_beli/d/:code/:prd_id", Check::kSession, "beli.UpdateTrxDetailProduk", &controller::beli::UpdateTrxDetailProduk},
      {"DELETE", "/api/v1/trx_beli/d/:code/:prd_id", Check::kSession, "beli.DeleteTrxDetailProduk", &controller::beli::DeleteTrxDetailProduk},
      {"POST", "/api/v1/trx_beli/d/:code", Check::kSession, "beli.CreateTrxDetailProduk", &controller::beli::CreateTrxDetailProduk},
      {"GET", "/api/v1/trx_jual/unique_code", Check::kSession, "jual.GetUniqueCodeTrxJual", &controller::jual::GetUniqueCodeTrxJual},
      {"GET", "/api/v1/trx_jual/", Check::kSession, "jual.GetAllTrxJual", &controller::jual::GetAllTrxJual},
      {"GET", "/api/v1/trx_jual/:code", Check::kSession, "jual.GetTrxJualWithDetailsByCode", &controller::jual::GetTrxJualWithDetailsByCode},
      {"POST", "/api/v1/trx_jual/", Check::kSession, "jual.CreateTrxJualTx", &controller::jual::CreateTrxJualTx},
      {"DELETE", "/api/v1/trx_jual/:code", Check::kSession, "jual.DeleteTrxJualByCodeTx", &controller::jual::DeleteTrxJualByCodeTx},
      {"PUT", "/api/v1/trx_jual/d/:code/:prd_id", Check::kSession, "jual.UpdateTrxJualDetailProduk", &controller::jual::UpdateTrxJualDetailProduk},
      {"DELETE", "/api/v1/trx_jual/d/:code/:prd_id", Check::kSession, "jual.DeleteTrxJualDetailProduk", &controller::jual::DeleteTrxJualDetailProduk},
      {"POST", "/api/v1/trx_jual/d/:code", Check::kSession, "jual.CreateTrxJualDetailProduk", &controller::jual::CreateTrxJualDetailProduk},
      {"GET", "/api/v1/user/", Check::kSession, "users.GetAllUsers", &controller::users::GetAllUsers},
      {"GET", "/api/v1/user/:id", Check::kSession, "users.GetUserById", &controller::users::GetUserById},
      {"POST", "/api/v1/user/", Check::kSession, "users.CreateUser", &controller::users::CreateUser, Pool::kHash, kUpload},
      {"PUT", "/api/v1/user/:comp_id/:id", Check::kSession, "users.UpdateUser", &controller::users::UpdateUser, Pool::kHash},
      {"DELETE", "/api/v1/user/:id", Check::kSession, "users.DeleteUser", &controller::users::DeleteUser},
      {"GET", "/api/v1/tipe_payment/", Check::kSession, "tipe_payment.GetAllTipePayment", &controller::tipe_payment::GetAllTipePayment},
      {"GET", "/api/v1/tipe_payment/:id", Check::kSession, "tipe_payment.GetTipePaymentById", &controller::tipe_payment::GetTipePaymentById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kTipePayment>},
      {"POST", "/api/v1/tipe_payment/", Check::kSession, "tipe_payment.CreateTipePayment", &controller::tipe_payment::CreateTipePayment},
      {"PUT", "/api/v1/tipe_payment/:id", Check::kSession, "tipe_payment.UpdateTipePaymentById", &controller::tipe_payment::UpdateTipePaymentById},
      {"DELETE", "/api/v1/tipe_payment/:id", Check::kSession, "tipe_payment.DeleteTipePaymentById", &controller::tipe_payment::DeleteTipePaymentById},
      {"GET", "/api/v1/trx_hutang/unique_code", Check::kSession, "hutang.GetUniqueCodeTrxHutang", &controller::hutang::GetUniqueCodeTrxHutang},
      {"GET", "/api/v1/trx_hutang/", Check::kSession, "hutang.GetAllTrxHutang", &controller::hutang::GetAllTrxHutang},
      {"GET", "/api/v1/trx_hutang/:id", Check::kSession, "hutang.GetTrxHutangById", &controller::hutang::GetTrxHutangById},
      {"POST", "/api/v1/trx_hutang/", Check::kSession, "hutang.CreateTrxHutang", &controller::hutang::CreateTrxHutang},
      {"PUT", "/api/v1/trx_hutang/:id", Check::kSession, "hutang.UpdateTrxHutang", &controller::hutang::UpdateTrxHutang},
      {"DELETE", "/api/v1/trx_hutang/:id", Check::kSession, "hutang.DeleteTrxHutang", &controller::hutang::DeleteTrxHutang},
      {"GET", "/api/v1/py_hutang/", Check::kSession, "hutang.GetAllPaymentHutang", &controller::hutang::GetAllPaymentHutang},
      {"GET", "/api/v1/py_hutang/:id", Check::kSession, "hutang.GetPaymentHutangById", &controller::hutang::GetPaymentHutangById},
      {"POST", "/api/v1/py_hutang/", Check::kSession, "hutang.CreatePaymentHutang", &controller::hutang::CreatePaymentHutang},
      {"PUT", "/api/v1/py_hutang/:id", Check::kSession, "hutang.UpdatePaymentHutangById", &controller::hutang::UpdatePaymentHutangById},
      {"DELETE", "/api/v1/py_hutang/:id", Check::kSession, "hutang.DeletePaymentHutangById", &controller::hutang::DeletePaymentHutangById},
      {"GET", "/api/v1/stok_opname/", Check::kSession, "stok.GetAllStokOpname", &controller::stok::GetAllStokOpname},
      {"GET", "/api/v1/stok_opname/:id", Check::kSession, "stok.GetStokOpnameById", &controller::stok::GetStokOpnameById},
      {"POST", "/api/v1/stok_opname/", Check::kSession, "stok.CreateStokOpname", &controller::stok::CreateStokOpname},
      {"PUT", "/api/v1/stok_opname/:id", Check::kSession, "stok.UpdateStokOpnameById", &controller::stok::UpdateStokOpnameById},
      {"DELETE", "/api/v1/stok_opname/:id", Check::kSession, "stok.DeleteStokOpnameById", &controller::stok::DeleteStokOpnameById},
      {"GET", "/api/v1/roles/general", Check::kSession, "roles.GetAllRolesGeneral", &controller::roles::GetAllRolesGeneral},
      {"POST", "/api/v1/roles/general", Check::kSession, "roles.CreateRolesGeneral", &controller::roles::CreateRolesGeneral},
      {"PUT", "/api/v1/roles/general/:id", Check::kSession, "roles.UpdateRolesGeneral", &controller::roles::UpdateRolesGeneral},
      {"DELETE", "/api/v1/roles/general/:id", Check::kSession, "roles.DeleteRolesGeneral", &controller::roles::DeleteRolesGeneral},
      {"GET", "/api/v1/roles/company", Check::kSession, "roles.GetAllRolesCompany", &controller::roles::GetAllRolesCompany},
      {"POST", "/api/v1/roles/company", Check::kSession, "roles.CreateRolesCompany", &controller::roles::CreateRolesCompany},
      {"PUT", "/api/v1/roles/company/:id", Check::kSession, "roles.UpdateRolesCompany", &controller::roles::UpdateRolesCompany},
      {"DELETE", "/api/v1/roles/company/:id", Check::kSession, "roles.DeleteRolesCompany", &controller::roles::DeleteRolesCompany},
      {"GET", "/api/v1/profile/", Check::kSession, "profile.GetAllProfile", &controller::profile::GetAllProfile},
      {"GET", "/api/v1/profile/:id", Check::kSession, "profile.GetProfileById", &controller::profile::GetProfileById},
      {"POST", "/api/v1/profile/", Check::kSession, "profile.CreateProfile", &controller::profile::CreateProfile},
      {"PUT", "/api/v1/profile/:id", Check::kSession, "profile.UpdateProfileById", &controller::profile::UpdateProfileById},
      {"DELETE", "/api/v1/profile/:id", Check::kSession, "profile.DeleteProfileById", &controller::profile::DeleteProfileById},
      {"GET", "/api/v1/outlet/", Check::kSession, "outlet.GetAllOutlet", &controller::outlet::GetAllOutlet},
      {"GET", "/api/v1/outlet/:id", Check::kSession, "outlet.GetOutletById", &controller::outlet::GetOutletById},
      {"POST", "/api/v1/outlet/", Check::kSession, "outlet.CreateOutlet", &controller::outlet::CreateOutlet},
      {"PUT", "/api/v1/outlet/:id", Check::kSession, "outlet.UpdateOutletById", &controller::outlet::UpdateOutletById},
      {"DELETE", "/api/v1/outlet/:id", Check::kSession, "outlet.DeleteOutletById", &controller::outlet::DeleteOutletById},
      {"GET", "/api/v1/dashboard/info", Check::kSession, "dashboard.GetDashboardInfo", &controller::dashboard::GetDashboardInfo},
      {"GET", "/api/v1/dashboard/chart_penjualan", Check::kSession, "dashboard.GetChartPenjualan", &controller::dashboard::GetChartPenjualan},
      {"GET", "/api/v1/dashboard/chart_jasa", Check::kSession, "dashboard.GetChartJasa", &controller::dashboard::GetChartJasa},
      {"GET", "/api/v1/dashboard/profit_teknisi", Check::kSession, "dashboard.GetProfitTeknisi", &controller::dashboard::GetProfitTeknisi},
      {"GET", "/api/v1/dashboard/penjualan_terbanyak", Check::kSession, "dashboard.GetPenjualanTerbanyak", &controller::dashboard::GetPenjualanTerbanyak},
      {"GET", "/api/v1/dashboard/count_status_jasa", Check::kSession, "dashboard.DashboardSumTrxJasaDetail", &controller::dashboard::DashboardSumTrxJasaDetail},
      {"GET", "/api/v1/dashboard/teknisitask", Check::kSession, "dashboard.GetTeknisiTask", &controller::dashboard::GetTeknisiTask},
      {"GET", "/api/v1/dashboard/service_terbanyak", Check::kSession, "dashboard.GetServiceTerbanyak", &controller::dashboard::GetServiceTerbanyak},
      {"GET", "/api/v1/dashboard/chart_service", Check::kSession, "dashboard.GetChartService", &controller::dashboard::GetChartService},
      {"GET", "/api/v1/trx_piutang/unique_code", Check::kSession, "piutang.GetUniqueCodeTrxPiutang", &controller::piutang::GetUniqueCodeTrxPiutang},
      {"GET", "/api/v1/trx_piutang/", Check::kSession, "piutang.GetAllTrxPiutang", &controller::piutang::GetAllTrxPiutang},
      {"GET", "/api/v1/trx_piutang/:id", Check::kSession, "piutang.GetTrxPiutangById", &controller::piutang::GetTrxPiutangById},
      {"POST", "/api/v1/trx_piutang/", Check::kSession, "piutang.CreateTrxPiutang", &controller::piutang::CreateTrxPiutang},
      {"PUT", "/api/v1/trx_piutang/:id", Check::kSession, "piutang.UpdateTrxPiutang", &controller::piutang::UpdateTrxPiutang},
      {"DELETE", "/api/v1/trx_piutang/:id", Check::kSession, "piutang.DeleteTrxPiutang", &controller::piutang::DeleteTrxPiutang},
      {"GET", "/api/v1/py_piutang/", Check::kSession, "piutang.GetAllPaymentPiutang", &controller::piutang::GetAllPaymentPiutang},
      {"GET", "/api/v1/py_piutang/:id", Check::kSession, "piutang.GetPaymentPiutangById", &controller::piutang::GetPaymentPiutangById},
      {"POST", "/api/v1/py_piutang/", Check::kSession, "piutang.CreatePaymentPiutang", &controller::piutang::CreatePaymentPiutang},
      {"PUT", "/api/v1/py_piutang/:id", Check::kSession, "piutang.UpdatePaymentPiutangById", &controller::piutang::UpdatePaymentPiutangById},
      {"DELETE", "/api/v1/py_piutang/:id", Check::kSession, "piutang.DeletePaymentPiutangById", &controller::piutang::DeletePaymentPiutangById},
      {"GET", "/api/v1/pengeluaran/", Check::kSession, "pengeluaran.GetAllPengeluaran", &controller::pengeluaran::GetAllPengeluaran},
      {"GET", "/api/v1/pengeluaran/:id", Check::kSession, "pengeluaran.GetPengeluaranById", &controller::pengeluaran::GetPengeluaranById},
      {"POST", "/api/v1/pengeluaran/", Check::kSession, "pengeluaran.CreatePengeluaran", &controller::pengeluaran::CreatePengeluaran},
      {"PUT", "/api/v1/pengeluaran/:id", Check::kSession, "pengeluaran.UpdatePengeluaranById", &controller::pengeluaran::UpdatePengeluaranById},
      {"DELETE", "/api/v1/pengeluaran/:id", Check::kSession, "pengeluaran.DeletePengeluaranById", &controller::pengeluaran::DeletePengeluaranById},
      {"GET", "/api/v1/alat/", Check::kSession, "alat.GetAllAlat", &controller::alat::GetAllAlat},
      {"GET", "/api/v1/alat/:id", Check::kSession, "alat.GetAlatById", &controller::alat::GetAlatById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kAlat>},
      {"POST", "/api/v1/alat/", Check::kSession, "alat.CreateAlat", &controller::alat::CreateAlat},
      {"PUT", "/api/v1/alat/:id", Check::kSession, "alat.UpdateAlatById", &controller::alat::UpdateAlatById},
      {"DELETE", "/api/v1/alat/:id", Check::kSession, "alat.DeleteAlatById", &controller::alat::DeleteAlatById},
      {"GET", "/api/v1/shift/", Check::kSession, "shift.GetAllShift", &controller::shift::GetAllShift},
      {"GET", "/api/v1/shift/:id", Check::kSession, "shift.GetShiftById", &controller::shift::GetShiftById},
      {"POST", "/api/v1/shift/", Check::kSession, "shift.CreateShift", &controller::shift::CreateShift},
      {"PUT", "/api/v1/shift/:id", Check::kSession, "shift.UpdateShiftById", &controller::shift::UpdateShiftById},
      {"DELETE", "/api/v1/shift/:id", Check::kSession, "shift.DeleteShiftById", &controller::shift::DeleteShiftById},
      {"POST", "/api/v1/stok/", Check::kSession, "stok.CreateStok", &controller::stok::CreateStok},
      {"PUT", "/api/v1/stok/:id", Check::kSession, "stok.UpdateStokById", &controller::stok::UpdateStokById},
      {"DELETE", "/api/v1/stok/:id", Check::kSession, "stok.DeleteStokById", &controller::stok::DeleteStokById},
      {"GET", "/api/v1/status/work", Check::kSession, "status.GetAllStatusWork", &controller::status::GetAllStatusWork},
      {"GET", "/api/v1/status/work/:id", Check::kSession, "status.GetStatusWorkById", &controller::status::GetStatusWorkById},
      {"POST", "/api/v1/status/work", Check::kSession, "status.CreateStatusWork", &controller::status::CreateStatusWork},
      {"PUT", "/api/v1/status/work/:id", Check::kSession, "status.UpdateStatusWorkById", &controller::status::UpdateStatusWorkById},
      {"DELETE", "/api/v1/status/work/:id", Check::kSession, "status.DeleteStatusWorkById", &controller::status::DeleteStatusWorkById},
      {"GET", "/api/v1/status/jasa", Check::kSession, "status.GetAllStatusJasa", &controller::status::GetAllStatusJasa},
      {"GET", "/api/v1/status/jasa/:id", Check::kSession, "status.GetStatusJasaById", &controller::status::GetStatusJasaById, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kStatusJasa>},
      {"POST", "/api/v1/status/jasa", Check::kSession, "status.CreateStatusJasa", &controller::status::CreateStatusJasa},
      {"PUT", "/api/v1/status/jasa/:id", Check::kSession, "status.UpdateStatusJasa", &controller::status::UpdateStatusJasa},
      {"DELETE", "/api/v1/status/jasa/:id", Check::kSession, "status.DeleteStatusJasa", &controller::status::DeleteStatusJasa},
      {"GET", "/api/v1/settings/", Check::kSession, "settings.GetAllSettings", &controller::settings::GetAllSettings},
      {"GET", "/api/v1/settings/:id", Check::kSession, "settings.GetSettingsById", &controller::settings::GetSettingsById},
      {"PUT", "/api/v1/settings/:id", Check::kSession, "settings.UpdateSettingsById", &controller::settings::UpdateSettingsById},
      {"DELETE", "/api/v1/settings/:id", Check::kSession, "settings.DeleteSettingsById", &controller::settings::DeleteSettingsById},
      {"GET", "/api/v1/report/servis/omset", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/pengeluaran_sparepart", Check::kSession, "report.GenerateExcelPengeluaranSparepartService", &controller::report::GenerateExcelOmsetService, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/nett_profit", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/hasil_perteknisi", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/table/omset", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/servis/table/pengeluaran_sparepart", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/servis/table/nett_profit", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/servis/table/hasil_perteknisi", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/omset", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/laba", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/kategori_terlaris", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/produk_terlaris", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/kategori_laba", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/produk_laba", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/pertgl", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/perbulan", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/table/omset", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/table/laba", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/table/kategori_terlaris", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/table/produk_terlaris", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/table/kategori_laba", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/table/produk_laba", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/table/pertgl", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/penjualan/table/perbulan", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/pengeluaran/rutin", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/pengeluaran/sewaktu", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/pengeluaran/total_pengeluaran", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/pengeluaran/table/rutin", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/pengeluaran/table/sewaktu", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
      {"GET", "/api/v1/report/pengeluaran/table/total_pengeluaran", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable},
  };
  return table;
}

std::string CollapseSlashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    if (ch == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(ch);
  }
  return out;
}

std::string TemplateRoutePath(std::string_view public_path) {
  return CollapseSlashes("/api/v1/" + std::string(public_path) + "/template/*filepath");
}

http::Pool PoolOf(const RouteEntry& route, std::string_view file_store) {
  const bool cloud = file_store == "gcs" || file_store == "s3";
  const http::Pool pool = route.upload && cloud ? http::Pool::kOutside : route.pool;
  if (pool == http::Pool::kOutside && route.check == Check::kOpen) return http::Pool::kOpenOutside;
  return pool;
}

void route(http::Engine& router) {
  router.Handle("GET", TemplateRoutePath(common::Path_public), "static.Template", {&controller::ServeTemplate});
  router.Handle("GET", "/favicon.ico", "static.Favicon", {&controller::ServeFavicon});
  for (const auto& entry : RouteTable()) {
    std::vector<http::HandlerFunc> handlers;
    if (entry.check == Check::kSession) {
      handlers.push_back(entry.session_check != nullptr ? entry.session_check : middlewares::CheckTokenAuthMiddleware());
    }
    if (entry.check == Check::kToken) handlers.push_back(middlewares::TokenAuthMiddleware());
    handlers.push_back(entry.handler != nullptr ? entry.handler : &controller::NotImplemented);
    router.Handle(entry.method, entry.path, entry.name, std::move(handlers), PoolOf(entry, common::WhereFileStored));
  }
}

}  // namespace kb::app
