// The notes of the API reference, in the route table's order. Texts quoted as refusals are the
// handlers' meta.message texts, a part in angle brackets standing for a text that varies; the
// refusals that many routes answer (the session check, the binder's texts, the uploads, an
// unreachable database) are stated once (CommonRefusals), but a handler's fixed text for any body
// that does not bind is listed with its route (RequestDoc::bind_failure). The test run checks that
// every refusal a route answered is listed for it (kb_api_doc --check-refusals).
#include "app/api_notes.hpp"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "auth/scope.hpp"
#include "catalogue/resources.hpp"
#include "model/auth.hpp"
#include "model/dashboard.hpp"
#include "model/report.hpp"
#include "model/server.hpp"
#include "model/settlement.hpp"
#include "services/upload/upload.hpp"

namespace kb::app {

namespace {

// The texts spelled out here (kInvalidId, kTxFailed, kInvalidFormat) are tied to no constant of
// another header, so a handler's new wording has to be repeated by hand; the ones taken from auth
// and model follow their constants at the next build. All are held as std::string so that they go
// into the refusal lists as they are and compare by content.
const std::string kInvalidId = "Invalid ID format";
const std::string kNotAuthorized = auth::kNotAuthorized;
// Has to stand above kSettlementRefusals, which copies it: objects at namespace scope in one
// source file are built in the order of their definitions, and a list defined earlier would copy a
// string that is not built yet.
const std::string kNotFound = model::kNotFound;
const std::string kReadFailed = model::kReadFailed;
const std::string kListFailed = model::kListFailed;
const std::string kInsertFailed = model::kInsertFailed;
const std::string kUpdateFailed = model::kUpdateFailed;
const std::string kDeleteFailed = model::kDeleteFailed;
const std::string kDuplicate = model::kDuplicate;
// A second text for a missing row, kept apart from kNotFound because a route can answer either
// one: the login and the user update list both.
const std::string kRecordNotFound = model::kRecordNotFound;
const std::string kTxFailed = "Transaction failed";
const std::string kInvalidFormat = "Invalid format";
// The debts and their payments answer a path id that is no integer with the parser's own text.
const std::vector<std::string> kParserIdRefusals = {"strconv.Atoi: parsing \"<id>\": invalid syntax",
                                                    "strconv.Atoi: parsing \"<id>\": value out of range"};
// A `YYYY-MM-DD HH:MM:SS` text that a handler reads itself and cannot read.
const std::string kDateTimeText =
    "parsing time \"<text>\": expected year-month-day hours:minutes:seconds (2006-01-02 15:04:05)";
// What a payment answers when it pays nothing, when its debt is settled already, when it pays more
// than is left or than the total, when its debt is not the company's, and when the debt's settlement
// or the paid-off mark cannot be written.
const std::vector<std::string> kSettlementRefusals = {model::kNominalBayarInvalid, model::kSudahLunas,
                                                      model::kMelebihiSisa, model::kMelebihiTotal, kNotFound,
                                                      model::kUpdateFailed};
// The prefix is the model's constant and only the cause varies, so a change of the constant
// reaches every report note. The first operand is made a std::string so that + joins texts.
const std::string kReportFetch = std::string(model::kReportFetchFailed) + "<cause>";
const std::string kReportCount = std::string(model::kReportCountFailed) + "<cause>";

// A document line's change and removal act on every line of the code naming the product.
const std::string kLineWrite =
    "a line holding the values written, the rest empty; every line of the code naming the product takes "
    "the body's non-zero fields, `sub_total` is not recomputed, and no such line is no failure";
// Starts with the value of `data` ("null") and goes on with what the caller should know about it,
// the form the other notes use too. The purchase and the sale line removal share it, so a change
// here changes both.
const std::string kLineRemoval = "null; every line of the code naming the product goes, and no such line is no failure";
// A clause without a capital or a full stop, because it is spliced into longer sentences: after
// "and " in the note of a new sale, after "; " in the notes of a new payment.
const std::string kNoDrawer = "the cash drawer is not changed (only top-ups and purchases with `use_kas` move it)";
const std::string kPaidOff =
    "the payment that settles its debt marks the sale (`JLI-` code) or purchase (`BLI-`) bearing the debt's code "
    "paid off: `is_lunas` 1, its `terbayar` and `tgl_lunas` stay as they were";

// Both rights texts end without a full stop, since Catalogue appends "; fields left zero or empty
// are not written" to them for the update route.
const std::string kCompanyRows = "Rows of the caller's companies only; a write naming another company is refused";
const std::string kAdminWrites = "Installation-wide list: every signed-in caller reads it, general role 1 writes it";

using Notes = std::vector<RouteNote>;

// The refusals with the fixed text a handler answers for a body that does not bind, when it has one.
std::vector<std::string> With(std::vector<std::string> refusals, const std::string& bind_failure) {
  // The empty check matters: callers pass an empty text for "the binder's own text", and without
  // the check the route would list an empty refusal. The list is taken by value, so the caller's
  // own list stays as it was. With({A, B}, "Invalid format") gives {"Invalid format", A, B}.
  if (!bind_failure.empty()) refusals.insert(refusals.begin(), bind_failure);
  return refusals;
}

// Appends in order and does not look for duplicates; a caller whose two lists can overlap has to
// filter first, as Catalogue does for the references. Taking the first list by value lets shared
// constants such as kBeliLineFigures be extended without being changed.
std::vector<std::string> Plus(std::vector<std::string> refusals, const std::vector<std::string>& more) {
  refusals.insert(refusals.end(), more.begin(), more.end());
  return refusals;
}

// The five routes of a catalogue list served by the catalogue engine, with the refusals its
// descriptor gives them: the texts of its failures, its fixed answers for a body that does not bind,
// "Invalid ID format" unless a path id that does not parse reads as 0, and the failures of the check
// that its references name rows of the row's company.
void Catalogue(Notes& n, const std::string& base, const std::string& id_path, const std::string& rights,
               const std::string& row, const catalogue::Descriptor& d) {
  // Turns a null descriptor text into an empty one, because a std::string must not be built from a
  // null pointer; With then reads the empty text as "no fixed answer". It also makes the
  // comparisons below compare characters and not pointers. Only the count failure and the two bind
  // failures may be null: the other texts are put into the lists without a check.
  auto text = [](const char* t) { return t == nullptr ? std::string() : std::string(t); };
  // Begins the lists of the three by-id routes. When an id that does not parse reads as 0, the
  // list is empty and adds nothing, so these routes list only what a lookup of id 0 can answer.
  const std::vector<std::string> id = d.id_parse == catalogue::IdParse::Strict ? std::vector<std::string>{kInvalidId}
                                                                                : std::vector<std::string>{};
  // Both conditions are needed: the check compares the company of the referred row with the
  // company of the written one, so a list outside Scope::Company, or one without a referring
  // column, gets no refusals from it.
  const bool refers = d.scope == catalogue::Scope::Company &&
                      std::any_of(d.columns.begin(), d.columns.end(),
                                  [](const catalogue::Column& c) { return c.refers != nullptr; });
  const std::vector<std::string> references = refers ? std::vector<std::string>{kNotFound, kReadFailed}
                                                     : std::vector<std::string>{};
  std::vector<std::string> list = {d.list_failure};
  // The count failure is listed only when the descriptor has one and it reads differently from the
  // list failure. With the same text for both the list is {list failure, not authorized}; with two
  // texts it has three entries.
  if (d.count_failure != nullptr && text(d.count_failure) != d.list_failure) list.push_back(d.count_failure);
  list.push_back(kNotAuthorized);
  n.push_back({"GET " + base, rights, "a page of " + row + " rows", list});
  std::vector<std::string> get = Plus(id, {d.get_not_found});
  // Some descriptors may give a missing row and a failed read the same text; it is then listed
  // once.
  if (text(d.get_failure) != d.get_not_found) get.push_back(d.get_failure);
  n.push_back({"GET " + id_path, rights, "the " + row + " row", get});
  n.push_back({"POST " + base, rights, "the stored " + row + " row",
               With(Plus({kNotAuthorized, kInsertFailed, kTxFailed}, references), text(d.create_bind_failure))});
  // Built in steps because three sources can name the same text: the fixed entries, the
  // descriptor's read failure and the reference check. For a strict id, a read failure equal to
  // kReadFailed and a referring column, the list becomes invalid id, not authorized, not found,
  // read failed, update failed, transaction failed, and the loop below adds nothing. If the read
  // failure equals kNotFound, the loop adds kReadFailed at the end.
  std::vector<std::string> update = Plus(id, {kNotAuthorized, kNotFound});
  if (text(d.read_failure) != kNotFound) update.push_back(d.read_failure);
  update = Plus(update, {kUpdateFailed, kTxFailed});
  for (const auto& r : references) {
    if (std::find(update.begin(), update.end(), r) == update.end()) update.push_back(r);
  }
  // The update's fixed text for a body that does not bind comes from its own descriptor field,
  // apart from the create's, so one of the two routes may have such a text while the other answers
  // with the binder's.
  n.push_back({"PUT " + id_path, rights + "; fields left zero or empty are not written", "the " + row + " row",
               With(update, text(d.update_bind_failure))});
  std::vector<std::string> remove = Plus(id, {kNotAuthorized, kNotFound});
  if (text(d.read_failure) != kNotFound) remove.push_back(d.read_failure);
  // Searched in the whole list and not only compared with the read failure, because the delete
  // text may equal any entry gathered so far, kNotFound included.
  if (std::find(remove.begin(), remove.end(), text(d.delete_failure)) == remove.end()) remove.push_back(d.delete_failure);
  n.push_back({"DELETE " + id_path, rights, "null", remove});
}

// A by-id resource with list, read, create, update and delete; update_bind is the fixed text the
// update answers for a body that does not bind (empty: the binder's own text), id_refusals what a
// path id that is no integer answers.
void ById(Notes& n, const std::string& base, const std::string& rights, const std::string& row,
          const std::string& update_bind = "", const std::vector<std::string>& id_refusals = {kInvalidId}) {
  // The id is joined without a slash, so `base` must end in one: "/api/v1/outlet/" gives
  // "/api/v1/outlet/:id". A list whose path has no trailing slash cannot use this function;
  // Catalogue takes both paths for that reason.
  const std::string id_path = base + ":id";
  n.push_back({"GET " + base, rights, "a page of " + row + " rows", {kListFailed, kNotAuthorized}});
  n.push_back({"GET " + id_path, rights, "the " + row + " row", Plus(id_refusals, {kNotFound, kReadFailed})});
  n.push_back({"POST " + base, rights, "the stored " + row + " row", {kNotAuthorized, kInsertFailed, kTxFailed}});
  // With wraps the whole list, so the fixed bind text comes before the id texts. For `py_hutang`
  // the order is "Invalid format", the parser's two id texts, not authorized, not found, update
  // failed, transaction failed.
  n.push_back({"PUT " + id_path, rights, "the " + row + " row",
               With(Plus(id_refusals, {kNotAuthorized, kNotFound, kUpdateFailed, kTxFailed}), update_bind)});
  n.push_back({"DELETE " + id_path, rights, "null", Plus(id_refusals, {kNotAuthorized, kNotFound, kDeleteFailed})});
}

// Finds a note by its exact route text, method and slashes included. The returned reference points
// into the vector and holds only until the next push_back, which may move the notes, so use it at
// once. A route that is not noted yet throws, which turns a misspelled route, or an addition
// placed before its ById or Catalogue call, into a failure of Build instead of a silently lost
// text.
RouteNote& Note(Notes& n, const std::string& route) {
  for (auto& note : n) {
    if (note.route == route) return note;
  }
  throw std::logic_error("no note for " + route);
}

// Adds the refusals a route of ById or Catalogue answers beyond the common ones.
void AlsoRefuses(Notes& n, const std::string& route, const std::vector<std::string>& refusals) {
  // The reference may be kept through the loop because only the note's own refusals grow, not the
  // vector of notes. New texts go to the end, and one that is listed already is skipped. There is
  // no way to take a text out, so a route that answers fewer refusals than ById gives needs a note
  // written by hand.
  RouteNote& note = Note(n, route);
  for (const auto& text : refusals) {
    if (std::find(note.refusals.begin(), note.refusals.end(), text) == note.refusals.end()) {
      note.refusals.push_back(text);
    }
  }
}

// Adds a sentence to what the data of a route of ById or Catalogue says.
void AlsoSays(Notes& n, const std::string& route, const std::string& sentence) { Note(n, route).data += "; " + sentence; }

// The dashboard's views, each with the text its failures begin with; the five that need a company
// and both days answer "missing required filter parameters" without them, and their company must be
// an integer; the charts read an id that is no integer without that text in front.
struct DashboardView {
  const char* view;
  // Ends in ": " because DashboardRefusals joins the detail directly to it; a new view's text
  // needs the same ending.
  const char* failure;
  // Selects the list that DashboardRefusals builds: kRequired adds the missing-filter text, kChart
  // leaves the prefix off the id texts, kTasks adds the outlet id and the JSON failure.
  enum { kRequired, kChart, kTasks } kind;
};
// The order here is the order of the notes, since Build walks the table from top to bottom; `view`
// is the last part of the route's path.
constexpr DashboardView kDashboardViews[] = {
    {"info", "failed to fetch dashboard info: ", DashboardView::kRequired},
    {"chart_penjualan", "failed to fetch penjualan chart: ", DashboardView::kChart},
    {"chart_jasa", "failed to fetch chart jasa: ", DashboardView::kChart},
    {"profit_teknisi", "failed to fetch profit teknisi: ", DashboardView::kRequired},
    {"penjualan_terbanyak", "failed to fetch produk penjualan terbanyak: ", DashboardView::kRequired},
    {"count_status_jasa", "failed to fetch dashboard sum trx jasa detail by status jasa: ", DashboardView::kRequired},
    {"teknisitask", "failed to fetch teknisi task: ", DashboardView::kTasks},
    {"service_terbanyak", "failed to fetch service terbanyak: ", DashboardView::kRequired},
    {"chart_service", "failed to fetch chart service: ", DashboardView::kChart},
};

// Builds the refusals of one view. For `info` these are six: the missing-filter text, "failed to
// fetch dashboard info: invalid comp_id: <value>", the two date texts and the database error under
// the same prefix, and not authorized. A chart has six as well, with two unprefixed id texts in
// place of the first two. The tasks view has seven.
std::vector<std::string> DashboardRefusals(const DashboardView& v) {
  const std::string f = v.failure;
  std::vector<std::string> out;
  if (v.kind == DashboardView::kRequired) out.push_back(model::kMissingFilter);
  if (v.kind == DashboardView::kChart) {
    out.insert(out.end(), {"invalid comp_id: <value>", "invalid outlet_id: <value>"});
  } else {
    out.push_back(f + "invalid comp_id: <value>");
  }
  if (v.kind == DashboardView::kTasks) out.push_back(f + "invalid outlet_id: <value>");
  // The last of these ends in a part in angle brackets, which stands for any text, so it matches
  // every answer that starts with the view's prefix. The date texts are still listed by themselves
  // so that a reader sees them.
  out.insert(out.end(), {f + "invalid start_date: <value>", f + "invalid end_date: <value>", f + "<database error>"});
  if (v.kind == DashboardView::kTasks) out.push_back("failed to parse kerusakan JSON: <cause>");
  out.push_back(kNotAuthorized);
  return out;
}

// Fills the notes from top to bottom, each with its route, its rights, what its data holds and its
// refusals. Single routes are pushed directly, regular groups come from Catalogue and ById, and
// AlsoRefuses and AlsoSays then extend notes that are already there, so these calls must follow
// the group they extend. Keep a new note at the place its route has in the route table.
Notes Build() {
  Notes n;
  n.push_back({"GET /api/v1/", "", "null; the message greets the caller", {}});
  n.push_back({"GET /api/v1/auth/check_token", "", "null; the message says \"Valid Token\"", {kNotAuthorized}});
  n.push_back({"GET /api/v1/auth/refresh_token", "", "a new token with the account",
               {kNotAuthorized, "Please try to login later"}});
  n.push_back({"POST /api/v1/auth/login", "",
               "the token (`expires_in`: its expiry, Unix seconds), the account and one membership only: the "
               "account's live membership of a live company with the lowest membership id (its first), so a "
               "second company of the owner does not appear here (`GET /api/v1/toko/` lists every one)",
               {kInvalidFormat, kNotFound, kReadFailed, "password is incorrect", "could not verify password: <why>",
                "Please try to login later", kRecordNotFound}});
  // The password, e-mail and phone texts are spelled out again at the route that creates a user,
  // and the hash text at the user update too; a new wording has to be made in each of them.
  n.push_back({"POST /api/v1/auth/register", "", "the new account with its company",
               {"password harus diisi", "could not hash password bcrypt: <why>", "email sudah terdaftar",
                "nomor HP sudah terdaftar", kDuplicate, kInsertFailed, kTxFailed}});
  n.push_back({"POST /api/v1/auth/login_with_google", "", "the token and the account",
               {kInvalidFormat, "Token Google tidak valid", kInsertFailed, "Please try to login later"}});
  // The last entry is nothing but a part in angle brackets and so matches any text: the mail
  // request's own error is passed on and has no fixed beginning to list.
  n.push_back({"POST /api/v1/auth/forgot_password", "", "null; a reset code is mailed to the address",
               {kNotFound, kReadFailed, "unsupported format: <format>", "bad response status code: <status>",
                "mail service did not answer in time", "<error of the mail request>"}});
  n.push_back({"POST /api/v1/auth/logout", "", "null; the session ends", {kNotAuthorized}});
  n.push_back({"GET /api/v1/list_phone_code/", "", "a page of dialling codes", {kListFailed}});

  n.push_back({"GET /api/v1/toko/", "The caller's companies",
               "one row per membership of each company (a company with two members comes twice), with the "
               "newest cash-drawer row; a company without drawer rows (the seeded one) reads `comp_id` 0 and "
               "zero amounts",
               {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/toko/:id", "A company of the caller",
               "the company with its balance (`comp_id` 0 and zero amounts without drawer rows)",
               {kInvalidId, kNotFound, kReadFailed}});
  n.push_back({"POST /api/v1/toko/", "",
               "the new company (the caller becomes its owner) with its opening balance; no outlet is made (the "
               "owner's membership has none), unlike at registration",
               {"email atau nomor HP perusahaan harus diisi", "email perusahaan sudah terdaftar",
                "nomor HP perusahaan sudah terdaftar", kDuplicate, kNotAuthorized, kInsertFailed, kTxFailed}});
  n.push_back({"PUT /api/v1/toko/:id", "The company's owner", "the company with its balance",
               {kNotFound, kReadFailed, kDuplicate, kUpdateFailed, kTxFailed}});
  n.push_back({"POST /api/v1/toko/update_image/:id", "The company's owner", "the company with its new logo address",
               {kNotFound, "File not found", kReadFailed, kUpdateFailed, kTxFailed}});
  n.push_back({"DELETE /api/v1/toko/:id", "The company's owner", "null", {kReadFailed, kDeleteFailed}});
  n.push_back({"POST /api/v1/toko/:id/saldo", "A company of the caller",
               "the company with its new balance (a cash-drawer row of `saldo` received)",
               {model::kNominalInvalid, kNotAuthorized, kNotFound, kReadFailed, kUpdateFailed, kTxFailed}});

  // The refusals come from the descriptor, but the rights text is chosen by hand here. If a
  // descriptor's scope changes between company rows and an installation-wide list, the choice of
  // kCompanyRows or kAdminWrites must change with it.
  Catalogue(n, "/api/v1/jasa/", "/api/v1/jasa/:id", kCompanyRows, "service", catalogue::kJasa);
  Catalogue(n, "/api/v1/jenis_jasa/", "/api/v1/jenis_jasa/:id", kAdminWrites, "service type", catalogue::kJenisJasa);

  n.push_back({"GET /api/v1/trx_jasa/unique_code", "", "a preview of the next service-order code", {}});
  n.push_back({"GET /api/v1/trx_jasa/", kCompanyRows,
               "a page of service orders; `start_date` and `end_date` are whole days in UTC (`YYYY-MM-DD`)",
               {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/trx_jasa/d", kCompanyRows, "a page of service-order lines", {kListFailed, kNotAuthorized}});
  // Applies to the note pushed just before, so nothing may be pushed between the two statements,
  // or the names would land on another route.
  n.back().inert_query = {"outlet_id", "start_date", "end_date"};
  n.push_back({"GET /api/v1/trx_jasa/:code", kCompanyRows, "`trx_jasa` (the order) and `trx_jasa_detail` (its lines)",
               {kNotFound, kNotAuthorized}});
  // Two lines, one with `jasa_nominal` 50000 and `harga_jual_total` 20000, the other with 30000
  // and 0, give a `grand_total` of 100000. The date refusal names the field in angle brackets, so
  // one entry covers every date of the body.
  n.push_back({"POST /api/v1/trx_jasa/", kCompanyRows,
               "the stored order; its `grand_total` is the sum of `jasa_nominal` + `harga_jual_total` over its lines "
               "(as after every line's add, change or removal); a line naming a product (a part) takes no stock",
               {"Format tanggal tidak valid: <field>", model::kNominalInvalid, model::kPriceInvalid, kNotFound,
                kNotAuthorized, kInsertFailed, kTxFailed}});
  // The refusal quoted in the sentence is a literal, unlike the kUpdateFailed in the list, so a
  // change of that constant does not reach it. The notes on new purchases and sales build their
  // quoted text from the constant instead.
  n.push_back({"PUT /api/v1/trx_jasa/:code", kCompanyRows,
               "the order after its fields are written and before its total is recomputed (`kerusakan` as its "
               "JSON text); a date of another layout is refused with `Data gagal diupdate`",
               {model::kNominalInvalid, kNotFound, kReadFailed, kUpdateFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_jasa/:code", kCompanyRows, "null; the order and its lines are removed",
               {kNotFound, kReadFailed, kDeleteFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/trx_jasa/d/:code/:trx_jasa_id", kCompanyRows,
               "the line as stored; the order's `status_jasa` becomes 3 whatever it was (a paid, picked-up order "
               "too), which adding or removing a line does not do",
               Plus({kInvalidId, kNotFound, kReadFailed, kUpdateFailed, kNotAuthorized, kTxFailed}, {model::kPriceInvalid})});
  n.push_back({"DELETE /api/v1/trx_jasa/d/:code/:trx_jasa_id", kCompanyRows, "null",
               {kInvalidId, kNotFound, kReadFailed, kDeleteFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"POST /api/v1/trx_jasa/d", kCompanyRows,
               "the stored line; a line naming a product (a part) takes no stock",
               {model::kPriceInvalid, kNotFound, kNotAuthorized, kTxFailed}});

  Catalogue(n, "/api/v1/kerusakan/", "/api/v1/kerusakan/:id", kCompanyRows, "damage", catalogue::kKerusakan);
  Catalogue(n, "/api/v1/tags/", "/api/v1/tags/:id", kAdminWrites, "tag", catalogue::kTags);
  Catalogue(n, "/api/v1/model/", "/api/v1/model/:id", kCompanyRows, "device model", catalogue::kModel);
  Catalogue(n, "/api/v1/group/", "/api/v1/group/:id", kAdminWrites, "product group", catalogue::kGroup);
  Catalogue(n, "/api/v1/kategori/", "/api/v1/kategori/:id", kCompanyRows, "category", catalogue::kKategori);
  Catalogue(n, "/api/v1/brand/", "/api/v1/brand/:id", kCompanyRows, "brand", catalogue::kBrand);

  n.push_back({"GET /api/v1/produk/", kCompanyRows, "a page of products with their stock",
               {kNotFound, kListFailed, kNotAuthorized}});
  n.back().inert_query = {"id_jenis_jasa", "outlet_id"};
  n.push_back({"GET /api/v1/produk/:id", kCompanyRows, "the product with its stock", {kInvalidId, kNotFound, kReadFailed}});
  n.push_back({"POST /api/v1/produk/", kCompanyRows, "`produk` (the stored product with its picture address) and `stok`",
               {kDateTimeText, model::kJumlahInvalid, model::kNominalInvalid, kNotAuthorized,
                kNotFound, kReadFailed, kInsertFailed, kUpdateFailed, kTxFailed}});
  n.push_back({"PUT /api/v1/produk/:id", kCompanyRows, "the product with its stock",
               {kInvalidId, model::kJumlahInvalid, model::kNominalInvalid, kNotAuthorized, kNotFound, kReadFailed,
                kListFailed, kUpdateFailed, kTxFailed}});
  n.push_back({"DELETE /api/v1/produk/:id", kCompanyRows, "null",
               {kInvalidId, kNotFound, kReadFailed, kDeleteFailed, kTxFailed}});
  n.push_back({"POST /api/v1/produk/update_image/:id", kCompanyRows, "the product with its new picture address",
               {kInvalidId, kInsertFailed, kNotFound, kReadFailed, kUpdateFailed, kTxFailed}});

  // The figures checked on a purchase line and, below, on a sale line; only the purchase has a
  // check of the stock already used. The lists serve the change and the addition of a line, whose
  // bodies carry figures, and not the removal. A purchase line's change thus lists 3 + 5 = 8
  // refusals, a sale line's 2 + 5 = 7.
  const std::vector<std::string> kBeliLineFigures = {model::kQtyInvalid, model::kPriceInvalid,
                                                     model::kStokDipakaiInvalid};
  const std::vector<std::string> kJualLineFigures = {model::kQtyInvalid, model::kPriceInvalid};
  n.push_back({"GET /api/v1/trx_beli/unique_code", "", "a preview of the next purchase code", {}});
  n.push_back({"GET /api/v1/trx_beli/", kCompanyRows, "a page of purchases", {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/trx_beli/:code", kCompanyRows, "`trx_beli` (the header) and `produks` (its lines, each with its `produk`)",
               {kNotFound, kNotAuthorized}});
  // For the payable rule, `ppn_nominal` 10 and `grand_total` 100 make 110: a `terbayar` of 120
  // leaves -10 and is refused, while 110 leaves 0 and is not below the limit. The refusal's text
  // is taken from the model's constant so that the sentence and the list cannot drift apart.
  n.push_back({"POST /api/v1/trx_beli/", kCompanyRows,
               "the stored header; stock, average cost and the payable follow, and with `use_kas` the cash drawer "
               "pays `grand_total` (a drawer row). A payable (`hutang_piutang` 1) of `ppn_nominal` + `grand_total` "
               "below `terbayar` (a remainder below 0) is refused with `" + std::string(model::kNominalInvalid) +
                   "`, before anything is stored",
               {model::kQtyInvalid, model::kPriceInvalid, model::kStokDipakaiInvalid, model::kNominalInvalid,
                "Saldo tidak cukup", kNotFound, kListFailed, kInsertFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_beli/:code", kCompanyRows, "null", {kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/trx_beli/d/:code/:prd_id", kCompanyRows, kLineWrite,
               Plus(kBeliLineFigures, {kInvalidId, kNotFound, kNotAuthorized, kInsertFailed, kTxFailed})});
  n.push_back({"DELETE /api/v1/trx_beli/d/:code/:prd_id", kCompanyRows, kLineRemoval,
               {kInvalidId, kNotFound, kNotAuthorized, kDeleteFailed, kTxFailed}});
  n.push_back({"POST /api/v1/trx_beli/d/:code", kCompanyRows, "the stored line",
               Plus(kBeliLineFigures, {kNotFound, kNotAuthorized, kTxFailed})});

  n.push_back({"GET /api/v1/trx_jual/unique_code", "", "a preview of the next sale code", {}});
  n.push_back({"GET /api/v1/trx_jual/", kCompanyRows,
               "a page of sales; `search` matches the sale's code, `customer_nama` the whole name as stored (its "
               "letter case counts on PostgreSQL, not on MySQL)",
               {kListFailed, kNotAuthorized}});
  n.back().inert_query = {"comp_nama", "outlet_nama", "teknisi_id", "teknisi_nama"};
  n.push_back({"GET /api/v1/trx_jual/:code", kCompanyRows, "`trx_beli` (the sale's header, under that key) and `produks` (its lines)",
               {kNotFound, kNotAuthorized}});
  // The receivable adds the tax to `grand_total_ppn`, where the purchase adds it to `grand_total`;
  // keep the two field names apart when editing one note from the other.
  n.push_back({"POST /api/v1/trx_jual/", kCompanyRows,
               "the stored header; stock and the receivable follow, and " + kNoDrawer +
                   ". A receivable (`is_lunas` 0) of `ppn_nominal` + `grand_total_ppn` below `terbayar` (a remainder "
                   "below 0) is refused with `" + std::string(model::kNominalInvalid) + "`, before anything is stored",
               {kDateTimeText, model::kQtyInvalid, model::kPriceInvalid, model::kNominalInvalid, "Stok habis",
                "Stok kurang", kNotFound, kListFailed, kInsertFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/trx_jual/:code", kCompanyRows, "the deleted header", {kNotFound, kNotAuthorized, kTxFailed}});
  n.push_back({"PUT /api/v1/trx_jual/d/:code/:prd_id", kCompanyRows, kLineWrite,
               Plus(kJualLineFigures, {kInvalidId, kNotFound, kNotAuthorized, kInsertFailed, kTxFailed})});
  n.push_back({"DELETE /api/v1/trx_jual/d/:code/:prd_id", kCompanyRows, kLineRemoval,
               {kInvalidId, kNotFound, kNotAuthorized, kDeleteFailed, kTxFailed}});
  n.push_back({"POST /api/v1/trx_jual/d/:code", kCompanyRows, "the stored line",
               Plus(kJualLineFigures, {kNotFound, kNotAuthorized, kTxFailed})});

  n.push_back({"GET /api/v1/user/", "Members of the caller's companies", "a page of accounts with their memberships",
               {kListFailed, kNotAuthorized}});
  n.push_back({"GET /api/v1/user/:id", "Members of the caller's companies", "the account with its memberships",
               {kInvalidId, kNotFound, kNotAuthorized}});
  n.push_back({"POST /api/v1/user/", "A member of the named company", "the new account with its membership",
               {"password harus diisi", "could not hash password bcrypt: <why>", "email sudah terdaftar",
                "nomor HP sudah terdaftar", kDuplicate, kNotFound, kReadFailed, kNotAuthorized, kInsertFailed,
                kTxFailed}});
  n.push_back({"PUT /api/v1/user/:comp_id/:id", "A member of the company in the path",
               "the account with its membership; `nama` and `alamat` are written always (left out, they become "
               "empty), the other fields only when given",
               {kInvalidId, "could not hash password bcrypt: <why>", kNotFound, kRecordNotFound, kReadFailed,
                kDuplicate, kUpdateFailed, kNotAuthorized, kTxFailed}});
  n.push_back({"DELETE /api/v1/user/:id", "Members of the caller's companies", "null",
               {kInvalidId, kNotFound, kNotAuthorized, kDeleteFailed}});

  Catalogue(n, "/api/v1/tipe_payment/", "/api/v1/tipe_payment/:id", kAdminWrites, "payment type",
            catalogue::kTipePayment);

  n.push_back({"GET /api/v1/trx_hutang/unique_code", "", "a preview of the next payable code", {}});
  // The empty fourth argument is there only to reach the fifth: this update has no fixed text for
  // a body that does not bind, but its ids are answered with the parser's texts in place of
  // kInvalidId.
  ById(n, "/api/v1/trx_hutang/", kCompanyRows, "payable", "", kParserIdRefusals);
  AlsoRefuses(n, "POST /api/v1/trx_hutang/", {model::kNominalInvalid, kNotFound, kReadFailed});
  AlsoRefuses(n, "PUT /api/v1/trx_hutang/:id", {model::kNominalInvalid, model::kDateInvalid, kListFailed});
  AlsoRefuses(n, "DELETE /api/v1/trx_hutang/:id", {kListFailed, kTxFailed});
  ById(n, "/api/v1/py_hutang/", kCompanyRows, "payable payment (with its payable)", kInvalidFormat, kParserIdRefusals);
  AlsoRefuses(n, "POST /api/v1/py_hutang/", kSettlementRefusals);
  AlsoRefuses(n, "PUT /api/v1/py_hutang/:id", {model::kNominalBayarInvalid});
  // AlsoSays puts "; " in front, so the data reads "the stored payable payment (with its payable)
  // row; the payment that settles its debt ...; the cash drawer is not changed ...".
  AlsoSays(n, "POST /api/v1/py_hutang/", kPaidOff + "; " + kNoDrawer);
  ById(n, "/api/v1/stok_opname/", kCompanyRows, "stock count", kInvalidFormat);
  AlsoRefuses(n, "POST /api/v1/stok_opname/", {model::kJumlahInvalid, kNotFound, kReadFailed, kListFailed});
  AlsoRefuses(n, "PUT /api/v1/stok_opname/:id", {model::kJumlahInvalid, kReadFailed, kListFailed});
  // With 10 in stock, a count sent with `jumlah_dihitung` 12 and `selisih` 3 is stored with
  // `selisih` 3, not 2, and the product's stock becomes 12.
  AlsoSays(n, "POST /api/v1/stok_opname/",
           "`selisih` is stored as sent (not computed from the quantities), and the product's stock becomes "
           "`jumlah_dihitung`");
  AlsoSays(n, "PUT /api/v1/stok_opname/:id",
           "`selisih` is stored as sent, and a `jumlah_dihitung` given becomes the product's stock");

  // The loop variable is a std::string and not the literal's pointer so that + can join it. The
  // role paths have no trailing slash and no by-id read, so ById does not fit; each pass adds four
  // notes, for instance "PUT /api/v1/roles/general/:id", and the general roles come before the
  // company ones.
  for (const std::string kind : {"general", "company"}) {
    const std::string base = "/api/v1/roles/" + kind;
    n.push_back({"GET " + base, "", "a page of " + kind + " roles", {kListFailed}});
    n.push_back({"POST " + base, "General role 1 only", "the stored role", {kNotAuthorized, kInsertFailed, kTxFailed}});
    n.push_back({"PUT " + base + "/:id", "General role 1 only", "the role", {kInvalidId, kNotAuthorized, kNotFound, kUpdateFailed}});
    n.push_back({"DELETE " + base + "/:id", "General role 1 only; a role in use stays", "null",
                 {kInvalidId, kNotAuthorized, kNotFound, kDeleteFailed}});
  }

  ById(n, "/api/v1/profile/", kCompanyRows, "contact profile");
  AlsoRefuses(n, "POST /api/v1/profile/", {kNotFound, kReadFailed});
  ById(n, "/api/v1/outlet/", kCompanyRows, "outlet");

  for (const DashboardView& view : kDashboardViews) {
    n.push_back({"GET /api/v1/dashboard/" + std::string(view.view), "Companies of the caller",
                 "the dashboard figures of the period", DashboardRefusals(view)});
  }

  n.push_back({"GET /api/v1/trx_piutang/unique_code", "", "a preview of the next receivable code", {}});
  ById(n, "/api/v1/trx_piutang/", kCompanyRows, "receivable", "", kParserIdRefusals);
  AlsoRefuses(n, "POST /api/v1/trx_piutang/", {model::kNominalInvalid, kNotFound, kReadFailed});
  AlsoRefuses(n, "PUT /api/v1/trx_piutang/:id", {model::kNominalInvalid, kReadFailed});
  AlsoRefuses(n, "DELETE /api/v1/trx_piutang/:id", {kListFailed, kTxFailed});
  // Unlike the payable payments, the update here passes no fixed bind text, so a body that does
  // not bind is covered by the binder's common refusals.
  ById(n, "/api/v1/py_piutang/", kCompanyRows, "receivable payment (with its receivable)", "", kParserIdRefusals);
  AlsoRefuses(n, "POST /api/v1/py_piutang/", kSettlementRefusals);
  AlsoRefuses(n, "PUT /api/v1/py_piutang/:id", {model::kNominalBayarInvalid});
  AlsoSays(n, "POST /api/v1/py_piutang/", kPaidOff + "; " + kNoDrawer);
  ById(n, "/api/v1/pengeluaran/", kCompanyRows, "expense", kInvalidFormat);
  // The expenses depart from what ById gives on all four by-id and create routes, so each of them
  // is extended here; only the list route keeps its plain note.
  AlsoRefuses(n, "GET /api/v1/pengeluaran/:id", {kListFailed});
  AlsoRefuses(n, "POST /api/v1/pengeluaran/", {model::kNominalInvalid, kNotFound, kReadFailed});
  AlsoRefuses(n, "PUT /api/v1/pengeluaran/:id", {model::kNominalInvalid, kReadFailed});
  AlsoRefuses(n, "DELETE /api/v1/pengeluaran/:id", {kReadFailed, kListFailed});

  Catalogue(n, "/api/v1/alat/", "/api/v1/alat/:id", kCompanyRows, "tool", catalogue::kAlat);
  // These days are not the UTC days of the service orders: a day in UTC+7 begins at 17:00 UTC of
  // the day before, so the same filter value covers another span of hours on the two lists.
  AlsoSays(n, "GET /api/v1/alat/",
           "`start_date` and `end_date` are the shop's days (UTC+7, `YYYY-MM-DD`), the end day whole");

  // Written out and not made with ById because the lists are not supersets of ById's: the read of
  // one shift answers kListFailed where ById lists kNotFound and kReadFailed, and AlsoRefuses can
  // only add.
  n.push_back({"GET /api/v1/shift/", "", "a page of shifts", {kListFailed}});
  n.push_back({"GET /api/v1/shift/:id", "", "the shift", {kInvalidId, kListFailed}});
  n.push_back({"POST /api/v1/shift/", "General role 1 only", "the stored shift", {kNotAuthorized, kInsertFailed, kTxFailed}});
  n.push_back({"PUT /api/v1/shift/:id", "General role 1 only", "the shift",
               {kInvalidId, kInvalidFormat, kNotAuthorized, kNotFound, kReadFailed, kUpdateFailed}});
  n.push_back({"DELETE /api/v1/shift/:id", "General role 1 only; a shift in use stays", "null",
               {kInvalidId, kNotAuthorized, kNotFound, kReadFailed, kListFailed, kDeleteFailed}});

  n.push_back({"POST /api/v1/stok/", kCompanyRows, "the stored stock row",
               {kNotAuthorized, model::kJumlahInvalid, model::kNominalInvalid, kInsertFailed, kTxFailed}});
  // The answer holds the old values: a quantity changed from 5 to 8 is answered with 5. A caller
  // that needs the new figure has to read the product again.
  n.push_back({"PUT /api/v1/stok/:id", kCompanyRows,
               "the product's first stock row as it was before the change (the path id is the product's id)",
               {kInvalidId, kInvalidFormat, model::kJumlahInvalid, model::kNominalInvalid, kNotFound, kReadFailed,
                kListFailed, kTxFailed}});
  n.push_back({"DELETE /api/v1/stok/:id", kCompanyRows, "null", {kInvalidId, kNotFound, kReadFailed, kListFailed, kDeleteFailed}});

  // The work statuses' list has no trailing slash; their by-id routes hang below it.
  const std::string work_statuses = "/api/v1/status/work";
  Catalogue(n, work_statuses, work_statuses + "/:id", kAdminWrites, "work status", catalogue::kStatusWork);
  Catalogue(n, "/api/v1/status/jasa", "/api/v1/status/jasa/:id", kAdminWrites, "service status", catalogue::kStatusJasa);

  n.push_back({"GET /api/v1/settings/", kCompanyRows, "a page of settings rows", {kListFailed, kNotAuthorized}});
  // As with a single shift, a failed read of one row is answered with kListFailed, which is why
  // the settings have notes of their own.
  n.push_back({"GET /api/v1/settings/:id", kCompanyRows, "the settings row", {kInvalidId, kListFailed}});
  n.push_back({"PUT /api/v1/settings/:id", kCompanyRows, "the settings row",
               {kInvalidId, kInvalidFormat, kNotAuthorized, kNotFound, kUpdateFailed}});
  n.push_back({"DELETE /api/v1/settings/:id", kCompanyRows, "null", {kInvalidId, kListFailed, kDeleteFailed}});
  // Adds two notes per view, first all spreadsheet routes of the area and then all its table
  // routes, in two loops so that the order stays that of the route table. Only the area
  // "penjualan" gets the sales wording; any other area gets the service-order wording, and the
  // view changes nothing but the path. The three calls below add 8, 16 and 6 notes.
  auto report = [&](const std::string& area, std::initializer_list<const char*> views) {
    for (const char* view : views) {
      n.push_back({"GET /api/v1/report/" + area + "/" + view, "Companies of the caller",
                   std::string("a spreadsheet file (not the JSON envelope): the ") +
                       (area == "penjualan" ? "sales" : "service-order") + " turnover workbook, one row per " +
                       (area == "penjualan" ? "sale" : "service order") +
                       "; every cell is a text cell, the figures too (two decimals after a point: `150000.00`); "
                       "every filter may be left out",
                   {kNotAuthorized, kReportFetch}});
    }
    for (const char* view : views) {
      // The page also needs a count of its rows, so the table routes list kReportCount besides
      // kReportFetch; the spreadsheet routes do not.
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

// The notes are built once, at the first call, and every caller shares the same vector, which
// lives until the program ends. If Build throws, the exception reaches the caller and the next
// call builds again. Do not call this while another source file's namespace-scope objects are
// being initialised: the strings above may not be built yet.
const std::vector<RouteNote>& RouteNotes() {
  static const std::vector<RouteNote> notes = Build();
  return notes;
}

const std::vector<CommonRefusal>& CommonRefusals() {
  using Routes = CommonRefusal::Routes;
  namespace upload = services::upload;
  // Each row gives the routes it applies to, the status, the texts and their meaning. One route
  // can fall under several rows. The two 503 rows stay apart because the caller must act
  // differently: after the first the request may simply be sent again, after the second the write
  // may already be stored. The 10 MiB in the upload row's sentence is a literal, so a change of
  // the upload limit has to be made here as well.
  static const std::vector<CommonRefusal> refusals = {
      {Routes::kAll, 503, {"database unavailable"},
       "the database could not be reached; nothing was stored and the request may be sent again"},
      {Routes::kAll, 503, {"database unavailable: outcome of the write unknown"},
       "a write was sent and its answer lost with the connection; it may be stored, so look before sending the "
       "request again"},
      {Routes::kChecked, 401, {kNotAuthorized},
       "the token is missing, does not verify or has expired, or its session has ended (a handler's own rights "
       "check answers the text with 400)"},
      {Routes::kReading, 400,
       {"json: cannot unmarshal <value> into field <record>.<field> of type <type>",
        "json: cannot unmarshal <value> into field <record>.<field>", "json: cannot unmarshal <value> into an object",
        "json: cannot unmarshal <value> into an array",
        "<parser>: parsing \"<text>\": invalid syntax (field <record>.<field>)",
        "invalid number \"<text>\" for field <record>.<field>: not a finite number",
        "parsing time \"<text>\" for field <record>.<field>: <why>", "invalid JSON body", "invalid JSON body: <why>",
        "EOF", "invalid form value: <why>", "no multipart boundary param in Content-Type", "multipart: NextPart: EOF"},
       "a body (or query) that cannot be read, or a value of the wrong type or layout for its field"},
      {Routes::kUpload, 400,
       {upload::kNotMultipart, upload::kTooLarge, upload::kExtensionRefused, upload::kNotPng, upload::kNotJpeg,
        "failed to create directory: <cause>", "failed to save file: <cause>", "failed to upload file: <cause>",
        "failed to close writer: <cause>"},
       "the file part is read from a multipart form only; a file above 10 MiB, of another extension or whose "
       "content is no image of its extension is refused, and so is a store that fails (the local disk, S3, "
       "Google Cloud Storage)"},
  };
  return refusals;
}

}  // namespace kb::app
