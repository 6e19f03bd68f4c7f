/*
 * Holds the server's table of API routes and registers it, together with two static routes, on an
 * http::Engine. route() walks the table row by row, puts the check a row asks for in front of its
 * handler and lets PoolOf pick the pool from the row and the place where files are stored.
 * RouteTable() gives out the same rows as read-only data, so registration and the API reference
 * work from one list. The template route's path is built from a setting and freed of doubled
 * slashes. Both settings are read while route() runs and need their final values by then.
 */
#include "app/routes.hpp"

#include "app/request_docs.hpp"
#include "catalogue/request_doc.hpp"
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
#include "flows/trx_beli.hpp"
#include "middlewares/middlewares.hpp"
#include "model/auth.hpp"
#include "model/company.hpp"
#include "model/company_saldo.hpp"
#include "model/debts.hpp"
#include "model/outlet.hpp"
#include "model/payments.hpp"
#include "model/pengeluaran.hpp"
#include "model/profile.hpp"
#include "model/role.hpp"
#include "model/settings.hpp"
#include "model/social.hpp"
#include "model/stok.hpp"
#include "model/stok_opname.hpp"
#include "model/trx_beli.hpp"
#include "model/trx_jasa.hpp"
#include "model/trx_jual.hpp"
#include "model/user.hpp"

namespace kb::app {

// One line per route: method, path, check, name and handler. The column after the handler is what
// the handler reads from the request (see RouteEntry::request; nullptr for nothing),
// then, when given, the pool of what the handler waits on, followed by kUpload for a handler that
// stores an uploaded file (see RouteEntry and PoolOf).
using http::Pool;

// Returns the one shared list of routes, in the order in which route() registers them. Method and
// path together identify a row. The name does not, since report routes share names:
// report.GenerateExcelOmsetPenjualan stands on eight rows. A new route needs a row here and an
// entry in RouteNotes() under the same "METHOD path", for instance "GET /api/v1/toko/:id", because
// the API reference test checks one against the other. The list is const and lives until the
// program ends, so a caller may keep references to its rows.
const std::vector<RouteEntry>& RouteTable() {
  // Built on the first call; the language guarantees that this happens once even when several
  // threads call at the same time. Columns are filled by position, so a later one can be given
  // only when all before it are written out. That is why the catalogue get rows spell out nullptr,
  // Pool::kFast and false: these lead up to the last column, the row's own session check. In the
  // same way a row with kUpload must name its pool first. A row that stops early leaves the other
  // columns at the defaults of RouteEntry.
  static const std::vector<RouteEntry> table = {
      {"GET", "/api/v1/", Check::kOpen, "index.Index", &controller::Index, &http::NoBody, Pool::kInline},
      {"GET", "/api/v1/auth/check_token", Check::kToken, "auths.CheckToken", &controller::auths::CheckToken, &http::NoBody},
      {"GET", "/api/v1/auth/refresh_token", Check::kToken, "auths.RefreshToken", &controller::auths::RefreshToken, &http::NoBody},
      {"POST", "/api/v1/auth/login", Check::kOpen, "auths.Login", &controller::auths::Login, &http::BodyAs<"LoginInput", model::LoginInput, "Invalid format">, Pool::kHash},
      {"POST", "/api/v1/auth/register", Check::kOpen, "auths.Register", &controller::auths::Register, &requests::Register, Pool::kHash, kUpload},
      {"POST", "/api/v1/auth/login_with_google", Check::kOpen, "auths.LoginWithGoogle", &controller::auths::LoginWithGoogle, &http::BodyAs<"SignInWithGoogleInput", model::SignInWithGoogleInput, "Invalid format">, Pool::kOutside},
      {"POST", "/api/v1/auth/forgot_password", Check::kOpen, "auths.SendForgotPasswordEmail", &controller::auths::SendForgotPasswordEmail, &requests::ForgotPassword, Pool::kOutside},
      {"POST", "/api/v1/auth/logout", Check::kToken, "auths.LogOut", &controller::auths::LogOut, &http::NoBody},
      {"GET", "/api/v1/list_phone_code/", Check::kOpen, "phone_country.GetAllPhoneCountry", &controller::phone_country::GetAllPhoneCountry, &http::PagedQuery<controller::phone_country::kGetAllPhoneCountryQuery>},
      {"GET", "/api/v1/toko/", Check::kSession, "company.GetAllCompaniesWithSaldo", &controller::company::GetAllCompaniesWithSaldo, &http::PagedQuery<controller::company::kGetAllCompaniesWithSaldoQuery>},
      {"GET", "/api/v1/toko/:id", Check::kSession, "company.GetCompanyWithSaldoById", &controller::company::GetCompanyWithSaldoById},
      {"POST", "/api/v1/toko/", Check::kSession, "company.CreateCompany", &controller::company::CreateCompany, &requests::CreateCompany, Pool::kFast, kUpload},
      {"PUT", "/api/v1/toko/:id", Check::kSession, "company.UpdateCompanyById", &controller::company::UpdateCompanyById, &http::BodyAs<"InputUpdateCompany", model::InputUpdateCompany>},
      {"POST", "/api/v1/toko/update_image/:id", Check::kSession, "company.UpdateTokoImageById", &controller::company::UpdateTokoImageById, &requests::CompanyImage, Pool::kFast, kUpload},
      {"DELETE", "/api/v1/toko/:id", Check::kSession, "company.DeleteCompanyById", &controller::company::DeleteCompanyById},
      {"POST", "/api/v1/toko/:id/saldo", Check::kSession, "company.UpdateCompanyWithSaldoById", &controller::company::UpdateCompanyWithSaldoById, &http::BodyAs<"InputUpdateCompanyWithSaldo", model::InputUpdateCompanyWithSaldo>},
      {"GET", "/api/v1/jasa/", Check::kSession, "jasa.GetAllJasa", &controller::jasa::GetAllJasa, &catalogue::RequestOf<catalogue::kJasa, catalogue::Request::kList>},
      {"GET", "/api/v1/jasa/:id", Check::kSession, "jasa.GetJasaById", &controller::jasa::GetJasaById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kJasa>},
      {"POST", "/api/v1/jasa/", Check::kSession, "jasa.CreateJasa", &controller::jasa::CreateJasa, &catalogue::RequestOf<catalogue::kJasa, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/jasa/:id", Check::kSession, "jasa.UpdateJasaById", &controller::jasa::UpdateJasaById, &catalogue::RequestOf<catalogue::kJasa, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/jasa/:id", Check::kSession, "jasa.DeleteJasaById", &controller::jasa::DeleteJasaById},
      {"GET", "/api/v1/jenis_jasa/", Check::kSession, "jenis_jasa.GetAllJenisJasa", &controller::jenis_jasa::GetAllJenisJasa, &catalogue::RequestOf<catalogue::kJenisJasa, catalogue::Request::kList>},
      {"GET", "/api/v1/jenis_jasa/:id", Check::kSession, "jenis_jasa.GetJenisJasaById", &controller::jenis_jasa::GetJenisJasaById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kJenisJasa>},
      {"POST", "/api/v1/jenis_jasa/", Check::kSession, "jenis_jasa.CreateJenisJasa", &controller::jenis_jasa::CreateJenisJasa, &catalogue::RequestOf<catalogue::kJenisJasa, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/jenis_jasa/:id", Check::kSession, "jenis_jasa.UpdateJenisJasaById", &controller::jenis_jasa::UpdateJenisJasaById, &catalogue::RequestOf<catalogue::kJenisJasa, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/jenis_jasa/:id", Check::kSession, "jenis_jasa.DeleteJenisJasaById", &controller::jenis_jasa::DeleteJenisJasaById},
      {"GET", "/api/v1/trx_jasa/unique_code", Check::kSession, "jasa.GetUniqueCode", &controller::jasa::GetUniqueCode, &requests::CodePreview},
      {"GET", "/api/v1/trx_jasa/", Check::kSession, "jasa.GetAllTrxJasa", &controller::jasa::GetAllTrxJasa, &http::PagedQuery<controller::jasa::kTrxJasaListQuery>},
      {"GET", "/api/v1/trx_jasa/d", Check::kSession, "jasa.GetAllTrxJasaDetail", &controller::jasa::GetAllTrxJasaDetail, &http::PagedQuery<controller::jasa::kTrxJasaListQuery>},
      {"GET", "/api/v1/trx_jasa/:code", Check::kSession, "jasa.GetTrxJasaByCode", &controller::jasa::GetTrxJasaByCode},
      {"POST", "/api/v1/trx_jasa/", Check::kSession, "jasa.CreateTrxJasa", &controller::jasa::CreateTrxJasa, &requests::CreateTrxJasa},
      {"PUT", "/api/v1/trx_jasa/:code", Check::kSession, "jasa.UpdateTrxJasa", &controller::jasa::UpdateTrxJasa, &requests::UpdateTrxJasa},
      {"DELETE", "/api/v1/trx_jasa/:code", Check::kSession, "jasa.DeleteTrxJasaByCode", &controller::jasa::DeleteTrxJasaByCode},
      {"PUT", "/api/v1/trx_jasa/d/:code/:trx_jasa_id", Check::kSession, "jasa.UpdateTrxJasaDetail", &controller::jasa::UpdateTrxJasaDetail, &http::BodyAs<"InputTrxJasaDetail", model::InputTrxJasaDetail>},
      {"DELETE", "/api/v1/trx_jasa/d/:code/:trx_jasa_id", Check::kSession, "jasa.DeleteTrxJasaDetail", &controller::jasa::DeleteTrxJasaDetail},
      {"POST", "/api/v1/trx_jasa/d", Check::kSession, "jasa.CreateTrxJasaDetail", &controller::jasa::CreateTrxJasaDetail, &http::BodyAs<"InputTrxJasaDetail", model::InputTrxJasaDetail>},
      {"GET", "/api/v1/kerusakan/", Check::kSession, "kerusakan.GetAllKerusakan", &controller::kerusakan::GetAllKerusakan, &catalogue::RequestOf<catalogue::kKerusakan, catalogue::Request::kList>},
      {"GET", "/api/v1/kerusakan/:id", Check::kSession, "kerusakan.GetKerusakanById", &controller::kerusakan::GetKerusakanById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kKerusakan>},
      {"POST", "/api/v1/kerusakan/", Check::kSession, "kerusakan.CreateKerusakan", &controller::kerusakan::CreateKerusakan, &catalogue::RequestOf<catalogue::kKerusakan, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/kerusakan/:id", Check::kSession, "kerusakan.UpdateKerusakanById", &controller::kerusakan::UpdateKerusakanById, &catalogue::RequestOf<catalogue::kKerusakan, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/kerusakan/:id", Check::kSession, "kerusakan.DeleteKerusakanById", &controller::kerusakan::DeleteKerusakanById},
      {"GET", "/api/v1/tags/", Check::kSession, "tags.GetAllTags", &controller::tags::GetAllTags, &catalogue::RequestOf<catalogue::kTags, catalogue::Request::kList>},
      {"GET", "/api/v1/tags/:id", Check::kSession, "tags.GetTagsById", &controller::tags::GetTagsById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kTags>},
      {"POST", "/api/v1/tags/", Check::kSession, "tags.CreateTags", &controller::tags::CreateTags, &catalogue::RequestOf<catalogue::kTags, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/tags/:id", Check::kSession, "tags.UpdateTagsById", &controller::tags::UpdateTagsById, &catalogue::RequestOf<catalogue::kTags, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/tags/:id", Check::kSession, "tags.DeleteTagsById", &controller::tags::DeleteTagsById},
      {"GET", "/api/v1/model/", Check::kSession, "m_model.GetAllModel", &controller::m_model::GetAllModel, &catalogue::RequestOf<catalogue::kModel, catalogue::Request::kList>},
      {"GET", "/api/v1/model/:id", Check::kSession, "m_model.GetModelById", &controller::m_model::GetModelById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kModel>},
      {"POST", "/api/v1/model/", Check::kSession, "m_model.CreateModel", &controller::m_model::CreateModel, &catalogue::RequestOf<catalogue::kModel, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/model/:id", Check::kSession, "m_model.UpdateModelById", &controller::m_model::UpdateModelById, &catalogue::RequestOf<catalogue::kModel, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/model/:id", Check::kSession, "m_model.DeleteModelById", &controller::m_model::DeleteModelById},
      {"GET", "/api/v1/group/", Check::kSession, "group.GetAllGroup", &controller::group::GetAllGroup, &catalogue::RequestOf<catalogue::kGroup, catalogue::Request::kList>},
      {"GET", "/api/v1/group/:id", Check::kSession, "group.GetGroupById", &controller::group::GetGroupById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kGroup>},
      {"POST", "/api/v1/group/", Check::kSession, "group.CreateGroup", &controller::group::CreateGroup, &catalogue::RequestOf<catalogue::kGroup, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/group/:id", Check::kSession, "group.UpdateGroupById", &controller::group::UpdateGroupById, &catalogue::RequestOf<catalogue::kGroup, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/group/:id", Check::kSession, "group.DeleteGroupById", &controller::group::DeleteGroupById},
      {"GET", "/api/v1/kategori/", Check::kSession, "kategori.GetAllKategori", &controller::kategori::GetAllKategori, &catalogue::RequestOf<catalogue::kKategori, catalogue::Request::kList>},
      {"GET", "/api/v1/kategori/:id", Check::kSession, "kategori.GetKategoriById", &controller::kategori::GetKategoriById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kKategori>},
      {"POST", "/api/v1/kategori/", Check::kSession, "kategori.CreateKategori", &controller::kategori::CreateKategori, &catalogue::RequestOf<catalogue::kKategori, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/kategori/:id", Check::kSession, "kategori.UpdateKategoriById", &controller::kategori::UpdateKategoriById, &catalogue::RequestOf<catalogue::kKategori, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/kategori/:id", Check::kSession, "kategori.DeleteKategoriById", &controller::kategori::DeleteKategoriById},
      {"GET", "/api/v1/brand/", Check::kSession, "brand.GetAllBrand", &controller::brand::GetAllBrand, &catalogue::RequestOf<catalogue::kBrand, catalogue::Request::kList>},
      {"GET", "/api/v1/brand/:id", Check::kSession, "brand.GetBrandById", &controller::brand::GetBrandById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kBrand>},
      {"POST", "/api/v1/brand/", Check::kSession, "brand.CreateBrand", &controller::brand::CreateBrand, &catalogue::RequestOf<catalogue::kBrand, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/brand/:id", Check::kSession, "brand.UpdateBrandById", &controller::brand::UpdateBrandById, &catalogue::RequestOf<catalogue::kBrand, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/brand/:id", Check::kSession, "brand.DeleteBrandById", &controller::brand::DeleteBrandById},
      {"GET", "/api/v1/produk/", Check::kSession, "produk.GetAllProduk", &controller::produk::GetAllProduk, &http::PagedQuery<controller::produk::kGetAllProdukQuery>},
      {"GET", "/api/v1/produk/:id", Check::kSession, "produk.GetProdukById", &controller::produk::GetProdukById},
      {"POST", "/api/v1/produk/", Check::kSession, "produk.CreateProduk", &controller::produk::CreateProduk, &controller::produk::CreateProdukRequest, Pool::kFast, kUpload},
      {"PUT", "/api/v1/produk/:id", Check::kSession, "produk.UpdateProdukById", &controller::produk::UpdateProdukById, &controller::produk::UpdateProdukRequest},
      {"DELETE", "/api/v1/produk/:id", Check::kSession, "produk.DeleteProdukById", &controller::produk::DeleteProdukById},
      {"POST", "/api/v1/produk/update_image/:id", Check::kSession, "produk.UpdateProdukImageById", &controller::produk::UpdateProdukImageById, &requests::ProdukImage, Pool::kFast, kUpload},
      {"GET", "/api/v1/trx_beli/unique_code", Check::kSession, "beli.GetUniqueCodeTrxBeli", &controller::beli::GetUniqueCodeTrxBeli, &requests::CodePreview},
      {"GET", "/api/v1/trx_beli/", Check::kSession, "beli.GetAllTrxBeli", &controller::beli::GetAllTrxBeli, &http::PagedQuery<controller::beli::kGetAllTrxBeliQuery>},
      {"GET", "/api/v1/trx_beli/:code", Check::kSession, "beli.GetTrxBeliWithDetailsByCode", &controller::beli::GetTrxBeliWithDetailsByCode},
      {"POST", "/api/v1/trx_beli/", Check::kSession, "beli.CreateTrxBeliTx", &controller::beli::CreateTrxBeliTx, &http::BodyAs<"InputTrxBeli", flows::InputTrxBeli>},
      {"DELETE", "/api/v1/trx_beli/:code", Check::kSession, "beli.DeleteTrxBeliByCodeTx", &controller::beli::DeleteTrxBeliByCodeTx},
      {"PUT", "/api/v1/trx_beli/d/:code/:prd_id", Check::kSession, "beli.UpdateTrxDetailProduk", &controller::beli::UpdateTrxDetailProduk, &http::BodyAs<"TrxBeliDetailInput", model::TrxBeliDetailTables>},
      {"DELETE", "/api/v1/trx_beli/d/:code/:prd_id", Check::kSession, "beli.DeleteTrxDetailProduk", &controller::beli::DeleteTrxDetailProduk},
      {"POST", "/api/v1/trx_beli/d/:code", Check::kSession, "beli.CreateTrxDetailProduk", &controller::beli::CreateTrxDetailProduk, &http::BodyAs<"TrxBeliDetailTables", model::TrxBeliDetailTables>},
      {"GET", "/api/v1/trx_jual/unique_code", Check::kSession, "jual.GetUniqueCodeTrxJual", &controller::jual::GetUniqueCodeTrxJual, &requests::CodePreview},
      {"GET", "/api/v1/trx_jual/", Check::kSession, "jual.GetAllTrxJual", &controller::jual::GetAllTrxJual, &http::PagedQuery<controller::jual::kGetAllTrxJualQuery>},
      {"GET", "/api/v1/trx_jual/:code", Check::kSession, "jual.GetTrxJualWithDetailsByCode", &controller::jual::GetTrxJualWithDetailsByCode},
      {"POST", "/api/v1/trx_jual/", Check::kSession, "jual.CreateTrxJualTx", &controller::jual::CreateTrxJualTx, &requests::CreateTrxJual},
      {"DELETE", "/api/v1/trx_jual/:code", Check::kSession, "jual.DeleteTrxJualByCodeTx", &controller::jual::DeleteTrxJualByCodeTx},
      {"PUT", "/api/v1/trx_jual/d/:code/:prd_id", Check::kSession, "jual.UpdateTrxJualDetailProduk", &controller::jual::UpdateTrxJualDetailProduk, &http::BodyAs<"TrxJualDetailInput", model::TrxJualDetailTables>},
      {"DELETE", "/api/v1/trx_jual/d/:code/:prd_id", Check::kSession, "jual.DeleteTrxJualDetailProduk", &controller::jual::DeleteTrxJualDetailProduk},
      {"POST", "/api/v1/trx_jual/d/:code", Check::kSession, "jual.CreateTrxJualDetailProduk", &controller::jual::CreateTrxJualDetailProduk, &http::BodyAs<"TrxJualDetailTables", model::TrxJualDetailTables>},
      {"GET", "/api/v1/user/", Check::kSession, "users.GetAllUsers", &controller::users::GetAllUsers, &http::PagedQuery<controller::users::kGetAllUsersQuery>},
      {"GET", "/api/v1/user/:id", Check::kSession, "users.GetUserById", &controller::users::GetUserById},
      {"POST", "/api/v1/user/", Check::kSession, "users.CreateUser", &controller::users::CreateUser, &requests::CreateUser, Pool::kHash, kUpload},
      {"PUT", "/api/v1/user/:comp_id/:id", Check::kSession, "users.UpdateUser", &controller::users::UpdateUser, &http::BodyAs<"InputUser", model::InputUser>, Pool::kHash},
      {"DELETE", "/api/v1/user/:id", Check::kSession, "users.DeleteUser", &controller::users::DeleteUser},
      {"GET", "/api/v1/tipe_payment/", Check::kSession, "tipe_payment.GetAllTipePayment", &controller::tipe_payment::GetAllTipePayment, &catalogue::RequestOf<catalogue::kTipePayment, catalogue::Request::kList>},
      {"GET", "/api/v1/tipe_payment/:id", Check::kSession, "tipe_payment.GetTipePaymentById", &controller::tipe_payment::GetTipePaymentById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kTipePayment>},
      {"POST", "/api/v1/tipe_payment/", Check::kSession, "tipe_payment.CreateTipePayment", &controller::tipe_payment::CreateTipePayment, &catalogue::RequestOf<catalogue::kTipePayment, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/tipe_payment/:id", Check::kSession, "tipe_payment.UpdateTipePaymentById", &controller::tipe_payment::UpdateTipePaymentById, &catalogue::RequestOf<catalogue::kTipePayment, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/tipe_payment/:id", Check::kSession, "tipe_payment.DeleteTipePaymentById", &controller::tipe_payment::DeleteTipePaymentById},
      {"GET", "/api/v1/trx_hutang/unique_code", Check::kSession, "hutang.GetUniqueCodeTrxHutang", &controller::hutang::GetUniqueCodeTrxHutang, &requests::CodePreview},
      {"GET", "/api/v1/trx_hutang/", Check::kSession, "hutang.GetAllTrxHutang", &controller::hutang::GetAllTrxHutang, &http::PagedQuery<controller::hutang::kGetAllTrxHutangQuery>},
      {"GET", "/api/v1/trx_hutang/:id", Check::kSession, "hutang.GetTrxHutangById", &controller::hutang::GetTrxHutangById},
      {"POST", "/api/v1/trx_hutang/", Check::kSession, "hutang.CreateTrxHutang", &controller::hutang::CreateTrxHutang, &http::BodyAs<"TrxHutangTables", model::TrxHutangTables>},
      {"PUT", "/api/v1/trx_hutang/:id", Check::kSession, "hutang.UpdateTrxHutang", &controller::hutang::UpdateTrxHutang, &requests::UpdateTrxHutang},
      {"DELETE", "/api/v1/trx_hutang/:id", Check::kSession, "hutang.DeleteTrxHutang", &controller::hutang::DeleteTrxHutang},
      {"GET", "/api/v1/py_hutang/", Check::kSession, "hutang.GetAllPaymentHutang", &controller::hutang::GetAllPaymentHutang, &http::PagedQuery<controller::hutang::kGetAllPaymentHutangQuery>},
      {"GET", "/api/v1/py_hutang/:id", Check::kSession, "hutang.GetPaymentHutangById", &controller::hutang::GetPaymentHutangById},
      {"POST", "/api/v1/py_hutang/", Check::kSession, "hutang.CreatePaymentHutang", &controller::hutang::CreatePaymentHutang, &http::BodyAs<"PaymentHutangTables", model::PaymentTables<model::HutangPayment>>},
      {"PUT", "/api/v1/py_hutang/:id", Check::kSession, "hutang.UpdatePaymentHutangById", &controller::hutang::UpdatePaymentHutangById, &http::BodyAs<"InputPaymentHutang", model::InputPayment<model::HutangPayment>, "Invalid format">},
      {"DELETE", "/api/v1/py_hutang/:id", Check::kSession, "hutang.DeletePaymentHutangById", &controller::hutang::DeletePaymentHutangById},
      {"GET", "/api/v1/stok_opname/", Check::kSession, "stok.GetAllStokOpname", &controller::stok::GetAllStokOpname, &http::PagedQuery<controller::stok::kGetAllStokOpnameQuery>},
      {"GET", "/api/v1/stok_opname/:id", Check::kSession, "stok.GetStokOpnameById", &controller::stok::GetStokOpnameById},
      {"POST", "/api/v1/stok_opname/", Check::kSession, "stok.CreateStokOpname", &controller::stok::CreateStokOpname, &http::BodyAs<"StokOpnameTables", model::StokOpnameTables>},
      {"PUT", "/api/v1/stok_opname/:id", Check::kSession, "stok.UpdateStokOpnameById", &controller::stok::UpdateStokOpnameById, &http::BodyAs<"InputStokOpname", model::InputStokOpname, "Invalid format">},
      {"DELETE", "/api/v1/stok_opname/:id", Check::kSession, "stok.DeleteStokOpnameById", &controller::stok::DeleteStokOpnameById},
      {"GET", "/api/v1/roles/general", Check::kSession, "roles.GetAllRolesGeneral", &controller::roles::GetAllRolesGeneral, &http::PagedQuery<controller::roles::kRolesListQuery>},
      {"POST", "/api/v1/roles/general", Check::kSession, "roles.CreateRolesGeneral", &controller::roles::CreateRolesGeneral, &http::BodyAs<"RoleTables", model::RoleTables>},
      {"PUT", "/api/v1/roles/general/:id", Check::kSession, "roles.UpdateRolesGeneral", &controller::roles::UpdateRolesGeneral, &http::BodyAs<"InputRole", model::InputRole>},
      {"DELETE", "/api/v1/roles/general/:id", Check::kSession, "roles.DeleteRolesGeneral", &controller::roles::DeleteRolesGeneral},
      {"GET", "/api/v1/roles/company", Check::kSession, "roles.GetAllRolesCompany", &controller::roles::GetAllRolesCompany, &http::PagedQuery<controller::roles::kRolesListQuery>},
      {"POST", "/api/v1/roles/company", Check::kSession, "roles.CreateRolesCompany", &controller::roles::CreateRolesCompany, &http::BodyAs<"RoleCompanyTables", model::RoleCompanyTables>},
      {"PUT", "/api/v1/roles/company/:id", Check::kSession, "roles.UpdateRolesCompany", &controller::roles::UpdateRolesCompany, &http::BodyAs<"InputRoleCompany", model::InputRoleCompany>},
      {"DELETE", "/api/v1/roles/company/:id", Check::kSession, "roles.DeleteRolesCompany", &controller::roles::DeleteRolesCompany},
      {"GET", "/api/v1/profile/", Check::kSession, "profile.GetAllProfile", &controller::profile::GetAllProfile, &http::PagedQuery<controller::profile::kGetAllProfileQuery>},
      {"GET", "/api/v1/profile/:id", Check::kSession, "profile.GetProfileById", &controller::profile::GetProfileById},
      {"POST", "/api/v1/profile/", Check::kSession, "profile.CreateProfile", &controller::profile::CreateProfile, &http::BodyAs<"ProfileTables", model::ProfileTables>},
      {"PUT", "/api/v1/profile/:id", Check::kSession, "profile.UpdateProfileById", &controller::profile::UpdateProfileById, &http::BodyAs<"InputProfile", model::InputProfile>},
      {"DELETE", "/api/v1/profile/:id", Check::kSession, "profile.DeleteProfileById", &controller::profile::DeleteProfileById},
      {"GET", "/api/v1/outlet/", Check::kSession, "outlet.GetAllOutlet", &controller::outlet::GetAllOutlet, &http::PagedQuery<controller::outlet::kGetAllOutletQuery>},
      {"GET", "/api/v1/outlet/:id", Check::kSession, "outlet.GetOutletById", &controller::outlet::GetOutletById},
      {"POST", "/api/v1/outlet/", Check::kSession, "outlet.CreateOutlet", &controller::outlet::CreateOutlet, &http::BodyAs<"OutletTables", model::OutletTables>},
      {"PUT", "/api/v1/outlet/:id", Check::kSession, "outlet.UpdateOutletById", &controller::outlet::UpdateOutletById, &http::BodyAs<"InputOutlet", model::InputOutlet>},
      {"DELETE", "/api/v1/outlet/:id", Check::kSession, "outlet.DeleteOutletById", &controller::outlet::DeleteOutletById},
      {"GET", "/api/v1/dashboard/info", Check::kSession, "dashboard.GetDashboardInfo", &controller::dashboard::GetDashboardInfo, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/chart_penjualan", Check::kSession, "dashboard.GetChartPenjualan", &controller::dashboard::GetChartPenjualan, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/chart_jasa", Check::kSession, "dashboard.GetChartJasa", &controller::dashboard::GetChartJasa, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/profit_teknisi", Check::kSession, "dashboard.GetProfitTeknisi", &controller::dashboard::GetProfitTeknisi, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/penjualan_terbanyak", Check::kSession, "dashboard.GetPenjualanTerbanyak", &controller::dashboard::GetPenjualanTerbanyak, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/count_status_jasa", Check::kSession, "dashboard.DashboardSumTrxJasaDetail", &controller::dashboard::DashboardSumTrxJasaDetail, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/teknisitask", Check::kSession, "dashboard.GetTeknisiTask", &controller::dashboard::GetTeknisiTask, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/service_terbanyak", Check::kSession, "dashboard.GetServiceTerbanyak", &controller::dashboard::GetServiceTerbanyak, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/dashboard/chart_service", Check::kSession, "dashboard.GetChartService", &controller::dashboard::GetChartService, &http::FilterQuery<controller::dashboard::kDashboardQuery>},
      {"GET", "/api/v1/trx_piutang/unique_code", Check::kSession, "piutang.GetUniqueCodeTrxPiutang", &controller::piutang::GetUniqueCodeTrxPiutang, &requests::CodePreview},
      {"GET", "/api/v1/trx_piutang/", Check::kSession, "piutang.GetAllTrxPiutang", &controller::piutang::GetAllTrxPiutang, &http::PagedQuery<controller::piutang::kGetAllTrxPiutangQuery>},
      {"GET", "/api/v1/trx_piutang/:id", Check::kSession, "piutang.GetTrxPiutangById", &controller::piutang::GetTrxPiutangById},
      {"POST", "/api/v1/trx_piutang/", Check::kSession, "piutang.CreateTrxPiutang", &controller::piutang::CreateTrxPiutang, &http::BodyAs<"TrxPiutangTables", model::TrxPiutangTables>},
      {"PUT", "/api/v1/trx_piutang/:id", Check::kSession, "piutang.UpdateTrxPiutang", &controller::piutang::UpdateTrxPiutang, &requests::UpdateTrxPiutang},
      {"DELETE", "/api/v1/trx_piutang/:id", Check::kSession, "piutang.DeleteTrxPiutang", &controller::piutang::DeleteTrxPiutang},
      {"GET", "/api/v1/py_piutang/", Check::kSession, "piutang.GetAllPaymentPiutang", &controller::piutang::GetAllPaymentPiutang, &http::PagedQuery<controller::piutang::kGetAllPaymentPiutangQuery>},
      {"GET", "/api/v1/py_piutang/:id", Check::kSession, "piutang.GetPaymentPiutangById", &controller::piutang::GetPaymentPiutangById},
      {"POST", "/api/v1/py_piutang/", Check::kSession, "piutang.CreatePaymentPiutang", &controller::piutang::CreatePaymentPiutang, &http::BodyAs<"PaymentPiutangTables", model::PaymentTables<model::PiutangPayment>>},
      {"PUT", "/api/v1/py_piutang/:id", Check::kSession, "piutang.UpdatePaymentPiutangById", &controller::piutang::UpdatePaymentPiutangById, &http::BodyAs<"InputPaymentPiutang", model::InputPayment<model::PiutangPayment>>},
      {"DELETE", "/api/v1/py_piutang/:id", Check::kSession, "piutang.DeletePaymentPiutangById", &controller::piutang::DeletePaymentPiutangById},
      {"GET", "/api/v1/pengeluaran/", Check::kSession, "pengeluaran.GetAllPengeluaran", &controller::pengeluaran::GetAllPengeluaran, &http::PagedQuery<controller::pengeluaran::kGetAllPengeluaranQuery>},
      {"GET", "/api/v1/pengeluaran/:id", Check::kSession, "pengeluaran.GetPengeluaranById", &controller::pengeluaran::GetPengeluaranById},
      {"POST", "/api/v1/pengeluaran/", Check::kSession, "pengeluaran.CreatePengeluaran", &controller::pengeluaran::CreatePengeluaran, &http::BodyAs<"InputTrxPengeluaran", model::InputTrxPengeluaran>},
      {"PUT", "/api/v1/pengeluaran/:id", Check::kSession, "pengeluaran.UpdatePengeluaranById", &controller::pengeluaran::UpdatePengeluaranById, &http::BodyAs<"InputTrxPengeluaran", model::InputTrxPengeluaran, "Invalid format">},
      {"DELETE", "/api/v1/pengeluaran/:id", Check::kSession, "pengeluaran.DeletePengeluaranById", &controller::pengeluaran::DeletePengeluaranById},
      {"GET", "/api/v1/alat/", Check::kSession, "alat.GetAllAlat", &controller::alat::GetAllAlat, &catalogue::RequestOf<catalogue::kAlat, catalogue::Request::kList>},
      {"GET", "/api/v1/alat/:id", Check::kSession, "alat.GetAlatById", &controller::alat::GetAlatById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kAlat>},
      {"POST", "/api/v1/alat/", Check::kSession, "alat.CreateAlat", &controller::alat::CreateAlat, &catalogue::RequestOf<catalogue::kAlat, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/alat/:id", Check::kSession, "alat.UpdateAlatById", &controller::alat::UpdateAlatById, &catalogue::RequestOf<catalogue::kAlat, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/alat/:id", Check::kSession, "alat.DeleteAlatById", &controller::alat::DeleteAlatById},
      {"GET", "/api/v1/shift/", Check::kSession, "shift.GetAllShift", &controller::shift::GetAllShift, &http::PagedQuery<controller::shift::kGetAllShiftQuery>},
      {"GET", "/api/v1/shift/:id", Check::kSession, "shift.GetShiftById", &controller::shift::GetShiftById},
      {"POST", "/api/v1/shift/", Check::kSession, "shift.CreateShift", &controller::shift::CreateShift, &controller::shift::CreateShiftRequest},
      {"PUT", "/api/v1/shift/:id", Check::kSession, "shift.UpdateShiftById", &controller::shift::UpdateShiftById, &controller::shift::UpdateShiftRequest},
      {"DELETE", "/api/v1/shift/:id", Check::kSession, "shift.DeleteShiftById", &controller::shift::DeleteShiftById},
      {"POST", "/api/v1/stok/", Check::kSession, "stok.CreateStok", &controller::stok::CreateStok, &http::BodyAs<"StokTables", model::StokTables>},
      {"PUT", "/api/v1/stok/:id", Check::kSession, "stok.UpdateStokById", &controller::stok::UpdateStokById, &http::BodyAs<"InputStok", model::InputStok, "Invalid format">},
      {"DELETE", "/api/v1/stok/:id", Check::kSession, "stok.DeleteStokById", &controller::stok::DeleteStokById},
      {"GET", "/api/v1/status/work", Check::kSession, "status.GetAllStatusWork", &controller::status::GetAllStatusWork, &catalogue::RequestOf<catalogue::kStatusWork, catalogue::Request::kList>},
      {"GET", "/api/v1/status/work/:id", Check::kSession, "status.GetStatusWorkById", &controller::status::GetStatusWorkById},
      {"POST", "/api/v1/status/work", Check::kSession, "status.CreateStatusWork", &controller::status::CreateStatusWork, &catalogue::RequestOf<catalogue::kStatusWork, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/status/work/:id", Check::kSession, "status.UpdateStatusWorkById", &controller::status::UpdateStatusWorkById, &catalogue::RequestOf<catalogue::kStatusWork, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/status/work/:id", Check::kSession, "status.DeleteStatusWorkById", &controller::status::DeleteStatusWorkById},
      {"GET", "/api/v1/status/jasa", Check::kSession, "status.GetAllStatusJasa", &controller::status::GetAllStatusJasa, &catalogue::RequestOf<catalogue::kStatusJasa, catalogue::Request::kList>},
      {"GET", "/api/v1/status/jasa/:id", Check::kSession, "status.GetStatusJasaById", &controller::status::GetStatusJasaById, nullptr, Pool::kFast, false, &catalogue::GetSessionCheck<catalogue::kStatusJasa>},
      {"POST", "/api/v1/status/jasa", Check::kSession, "status.CreateStatusJasa", &controller::status::CreateStatusJasa, &catalogue::RequestOf<catalogue::kStatusJasa, catalogue::Request::kCreate>},
      {"PUT", "/api/v1/status/jasa/:id", Check::kSession, "status.UpdateStatusJasa", &controller::status::UpdateStatusJasa, &catalogue::RequestOf<catalogue::kStatusJasa, catalogue::Request::kUpdate>},
      {"DELETE", "/api/v1/status/jasa/:id", Check::kSession, "status.DeleteStatusJasa", &controller::status::DeleteStatusJasa},
      {"GET", "/api/v1/settings/", Check::kSession, "settings.GetAllSettings", &controller::settings::GetAllSettings, &http::PagedQuery<controller::settings::kGetAllSettingsQuery>},
      {"GET", "/api/v1/settings/:id", Check::kSession, "settings.GetSettingsById", &controller::settings::GetSettingsById},
      {"PUT", "/api/v1/settings/:id", Check::kSession, "settings.UpdateSettingsById", &controller::settings::UpdateSettingsById, &http::BodyAs<"InputSettings", model::InputSettings, "Invalid format">},
      {"DELETE", "/api/v1/settings/:id", Check::kSession, "settings.DeleteSettingsById", &controller::settings::DeleteSettingsById},
      {"GET", "/api/v1/report/servis/omset", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/pengeluaran_sparepart", Check::kSession, "report.GenerateExcelPengeluaranSparepartService", &controller::report::GenerateExcelOmsetService, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/nett_profit", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/hasil_perteknisi", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/servis/table/omset", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/servis/table/pengeluaran_sparepart", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/servis/table/nett_profit", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/servis/table/hasil_perteknisi", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/omset", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/laba", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/kategori_terlaris", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/produk_terlaris", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/kategori_laba", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/produk_laba", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/pertgl", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/perbulan", Check::kSession, "report.GenerateExcelOmsetPenjualan", &controller::report::GenerateExcelOmsetPenjualan, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/penjualan/table/omset", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/table/laba", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/table/kategori_terlaris", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/table/produk_terlaris", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/table/kategori_laba", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/table/produk_laba", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/table/pertgl", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/penjualan/table/perbulan", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/pengeluaran/rutin", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/pengeluaran/sewaktu", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/pengeluaran/total_pengeluaran", Check::kSession, "report.GenerateExcelOmsetService", &controller::report::GenerateExcelOmsetService, &http::FilterQuery<controller::report::kReportQuery>, Pool::kSpreadsheet},
      {"GET", "/api/v1/report/pengeluaran/table/rutin", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/pengeluaran/table/sewaktu", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
      {"GET", "/api/v1/report/pengeluaran/table/total_pengeluaran", Check::kSession, "report.GenerateExcelHasilPerTeknisiServiceTable", &controller::report::GenerateExcelHasilPerTeknisiServiceTable, &http::PagedQuery<controller::report::kReportQuery>},
  };
  // Some paths above fit two patterns: "GET /api/v1/trx_jasa/d" also has the shape of
  // "/api/v1/trx_jasa/:code", and the unique_code paths stand beside a :code or :id path in the
  // same way. The literal row comes first in each of these groups; keep that order when adding
  // rows. The report rows come in two kinds: those with "/table/" in the path describe a paged
  // query and name no pool, while the others describe a filter query and ask for
  // Pool::kSpreadsheet. A new report row should follow the kind its handler belongs to.
  return table;
}

// Copies a path and keeps one slash from each run of slashes, so "/api/v1//public//template"
// becomes "/api/v1/public/template". Nothing else changes: a single slash at the end stays, dot
// segments such as "/./" are not resolved, and an empty path gives an empty string. A second pass
// over the result would change nothing. It suits bare paths only, since a full address would lose
// one of the two slashes after its scheme.
std::string CollapseSlashes(std::string_view path) {
  // Serves as the result and as the memory of the loop: its last character tells whether a slash
  // has just been kept, so no separate flag or index is needed.
  std::string out;
  // The result can only be as long as the input or shorter, so this one reservation covers every
  // append below and the string does not grow again inside the loop. For a path without doubled
  // slashes the size is exact; otherwise a few bytes stay unused.
  out.reserve(path.size());
  // Goes through the path once, byte by byte. That is sound for UTF-8 text as well, because no
  // byte of a multi-byte character equals '/', so such characters are copied whole.
  for (char ch : path) {
    // Looks at the last character kept, not at the previous character of the input, and so handles
    // runs of any length. For "///a" the first slash is kept because out is still empty, the
    // second and third are skipped because out ends in '/', and 'a' is appended, which gives "/a".
    // The empty test has to stand before out.back(), since calling back() on an empty string is
    // undefined behaviour.
    if (ch == '/' && !out.empty() && out.back() == '/') continue;
    // Reached by all characters other than '/' and by the first slash of a run. A slash at the
    // very start of the path also lands here, so an absolute path stays absolute.
    out.push_back(ch);
  }
  // The returned string owns its characters and does not point into path. The caller's text may
  // therefore be a temporary, as it is in TemplateRoutePath.
  return out;
}

std::string TemplateRoutePath(std::string_view public_path) {
  return CollapseSlashes("/api/v1/" + std::string(public_path) + "/template/*filepath");
}

// Chooses the pool for a route from the row's own pool, its upload flag, its check and the name of
// the file store. The result differs from the row's pool in two cases only: an upload that goes to
// cloud storage, and an open route that waits on something outside. With a store other than gcs or
// s3, POST /api/v1/user/ gives kHash, GET /api/v1/ gives kInline and POST
// /api/v1/auth/login_with_google gives kOpenOutside. The function reads no settings itself, so any
// row can be tried with any store name.
http::Pool PoolOf(const RouteEntry& route, std::string_view file_store) {
  // The name is compared exactly, case included: "s3" counts as cloud, while "S3" or an empty name
  // does not, and an upload then stays in the pool of its row. Any further remote store has to be
  // added here; without that, the image routes, for example, would go on waiting in kFast while
  // their files travel over the network.
  const bool cloud = file_store == "gcs" || file_store == "s3";
  // The condition groups as (route.upload && cloud), so both must hold. When they do, the row's
  // pool is replaced and not combined: POST /api/v1/user/ asks for kHash and carries kUpload, and
  // with "gcs" it moves to kOutside as a whole. With local storage the same row keeps kHash. The
  // flag is the only sign of a stored file that this function has, so a handler that starts to
  // store uploads needs kUpload in its row.
  const http::Pool pool = route.upload && cloud ? http::Pool::kOutside : route.pool;
  // Has to follow the upload rule and test its outcome, not route.pool. POST /api/v1/auth/register
  // is open and names kHash; with "s3" the line above turns that into kOutside and this one into
  // kOpenOutside, whereas a test of route.pool would miss it. Outside waits that anyone can start
  // without a token are thus kept in a pool apart from those of checked routes. The two rows that
  // name kOutside themselves, the Google sign-in and the forgotten password, are both open, so
  // they end here whatever the store.
  if (pool == http::Pool::kOutside && route.check == Check::kOpen) return http::Pool::kOpenOutside;
  // Reached by checked routes with any pool and by open routes whose pool is not kOutside. Being
  // open changes nothing by itself: POST /api/v1/auth/login stays in kHash and the phone code list
  // in the pool of its row. The rows that arrive here with kOutside are the uploads behind a
  // session check, such as POST /api/v1/toko/, when files go to gcs or s3.
  return pool;
}

// Registers the two static routes and then the whole table on the given engine. Call it after the
// settings are loaded: the public path and the file store are read here, and a later change to
// either leaves the registered paths and pools as they were. Each call adds the full set again, so
// an engine should get one call only. The chain for a table row has at most two links, the check
// and the handler, and an open route has the handler alone.
void route(http::Engine& router) {
  // Registered without any check, so templates can be fetched with no token. The path depends on
  // configuration, which is why this route is added by hand and has no row in the constant table.
  // As a result it is also absent from whatever is derived from RouteTable(). No pool is passed,
  // so the default of Handle applies, and PoolOf has no part in it.
  router.Handle("GET", TemplateRoutePath(common::Path_public), "static.Template", {&controller::ServeTemplate});
  // Stands at the root and not below "/api/v1/", because browsers ask for the icon at this fixed
  // address on their own. They do so without the API's token, so a check in front of it would
  // refuse them. Like the template route it bypasses the table and PoolOf.
  router.Handle("GET", "/favicon.ico", "static.Favicon", {&controller::ServeFavicon});
  // Builds the table at this point if nothing has asked for it before. Rows are read by reference
  // and left unchanged, and they are registered strictly in table order. No row is filtered out,
  // so adding a line to the table is enough to put a route into service.
  for (const auto& entry : RouteTable()) {
    // Declared inside the loop so that each row starts with an empty chain. The vector is moved
    // from at the end of the pass, which leaves its content unspecified; one vector shared by all
    // rows would have to be cleared each time, or a check or handler of one route could end up in
    // the chain of the next.
    std::vector<http::HandlerFunc> handlers;
    // The check is pushed before the handler so that it stands first in the chain; the other way
    // round the handler would come ahead of the decision on whether the caller may use it. This
    // test and the one for kToken exclude each other, so a row gets one check at most. A kOpen row
    // passes both and gets none. Any further Check value needs a branch of its own here, since
    // otherwise its routes would be registered with the handler alone.
    if (entry.check == Check::kSession) {
      // A row may bring its own session check, as the get-by-id rows of kJasa, kTags, kBrand and
      // other catalogue records do; it then takes the place of the general one and does not run in
      // addition to it. Such a check therefore carries the whole session test for its route. Rows
      // without one, such as GET /api/v1/toko/:id, get the general check. The row's check is
      // pushed as it stands, while CheckTokenAuthMiddleware() is called here and its result is
      // pushed. The column is read for kSession rows only, so setting it on a kOpen or kToken row
      // has no effect.
      handlers.push_back(entry.session_check != nullptr ? entry.session_check : middlewares::CheckTokenAuthMiddleware());
    }
    // Used by the routes that work on the token itself: check_token, refresh_token and logout.
    // They get TokenAuthMiddleware in place of the session check, not on top of it. A route moved
    // from kToken to kSession thus changes which middleware guards it, and its handler must be
    // able to work with what that other middleware provides.
    if (entry.check == Check::kToken) handlers.push_back(middlewares::TokenAuthMiddleware());
    // Pushed last, so it ends the chain. A row with a null handler is still registered and answers
    // through NotImplemented, which makes it possible to list a route before its handler exists.
    // The fallback stands behind the same check as a real handler would, so on a kSession or
    // kToken row the check still comes first. It also keeps a null handler from reaching the
    // engine.
    handlers.push_back(entry.handler != nullptr ? entry.handler : &controller::NotImplemented);
    // Hands the finished chain over by move, which is fine because the vector is not used again in
    // this pass. The order in which the arguments are evaluated does not matter, as PoolOf looks
    // at the row and the store name and not at the chain. The pool is worked out once per route,
    // here at registration, and not for each request. With "s3" as the store, for instance, POST
    // /api/v1/produk/ is registered for kOutside although its row says kFast.
    router.Handle(entry.method, entry.path, entry.name, std::move(handlers), PoolOf(entry, common::WhereFileStored));
  }
}

}  // namespace kb::app
