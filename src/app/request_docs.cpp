/*
 * Builds the request descriptions for routes whose input is more than one record's plain fields. A
 * function starts from a record, an empty body or a bare RequestDoc, and the file-local helpers
 * add file parts, the multipart flag or a record name where needed. The route table stores the
 * functions' addresses in its request column, so they take no arguments.
 */
#include "app/request_docs.hpp"

#include "flows/trx_jasa.hpp"
#include "flows/trx_jual.hpp"
#include "model/debts.hpp"
#include "model/trx_jasa.hpp"
#include "model/user.hpp"
#include "model/company.hpp"

namespace kb::app::requests {

namespace {

// The given list replaces the one in doc, so all part names belong in a single call. Taking and
// returning the doc by value lets these helpers nest.
http::RequestDoc WithFiles(http::RequestDoc doc, std::vector<std::string> files) {
  doc.files = std::move(files);
  return doc;
}

// A handler that reads its file part before anything else refuses any body that is no multipart form.
http::RequestDoc MultipartOnly(http::RequestDoc doc) {
  doc.multipart_only = true;
  return doc;
}

http::RequestDoc Named(http::RequestDoc doc, std::string record) {
  doc.record = std::move(record);
  return doc;
}

}  // namespace

// The two helpers set separate fields, so their nesting order has no effect.
http::RequestDoc Register() {
  return MultipartOnly(WithFiles(http::BodyAs<"RegisterInputUser", model::RegisterInputUser>(), {"photo"}));
}

http::RequestDoc ForgotPassword() {
  http::RequestDoc doc = http::BodyAs<"UserTables", model::UserTables>();
  doc.note = "Only `email` is used. A form body may give `format`, the mail service's body format (default `json`).";
  return doc;
}

// The code preview reads the hour offset from a multipart body's own fields (controller/trx_code.cpp).
http::RequestDoc CodePreview() {
  // No record backs this request, so its single field is entered by hand.
  http::RequestDoc doc;
  doc.fields.push_back({"gmt", "integer", "", {}});
  doc.note = "`gmt` is read from a multipart form only; missing or not a whole number: 0.";
  return doc;
}

http::RequestDoc CreateCompany() { return WithFiles(http::BodyAs<"InputCompany", model::InputCompany>(), {"comp_image"}); }

http::RequestDoc CompanyImage() { return WithFiles(http::NoBody(), {"comp_image"}); }

http::RequestDoc ProdukImage() { return WithFiles(http::NoBody(), {"image"}); }

http::RequestDoc CreateUser() {
  return MultipartOnly(WithFiles(http::BodyAs<"InputUser", model::InputUser>(), {"photo"}));
}

http::RequestDoc CreateTrxJasa() {
  // Both records bind under the name InputTrxJasa.
  http::RequestDoc doc = http::TextDates(Named(http::BodyOf<flows::InputTrxJasa, flows::KerusakanBody>(), "InputTrxJasa"),
                                         {"tgl", "tgl_bayar", "tgl_lunas", "tgl_masuk", "tgl_keluar", "tgl_transaksi"},
                                         http::kDateTimeTextLayout);
  doc.note = "`kerusakan` is read from a JSON body only.";
  return doc;
}

// Three of the six date fields of the create request, in the same layout.
http::RequestDoc UpdateTrxJasa() {
  return http::TextDates(http::BodyAs<"UpdateTrxJasa", model::UpdateTrxJasa>(), {"tgl", "tgl_bayar", "tgl_lunas"},
                         http::kDateTimeTextLayout);
}

http::RequestDoc CreateTrxJual() {
  return http::TextDates(http::BodyAs<"InputTrxJual", flows::InputTrxJual>(), {"tgl_bayar", "tgl_lunas"},
                         http::kDateTimeTextLayout);
}

// These dates use kDayOrRfc3339Layout, unlike the jasa and jual requests above, so the layout
// constants are not interchangeable.
http::RequestDoc UpdateTrxHutang() {
  return http::TextDates(http::BodyAs<"InputTrxHutang", model::InputTrxHutang>(), {"date", "due_date"},
                         http::kDayOrRfc3339Layout);
}

http::RequestDoc UpdateTrxPiutang() {
  http::RequestDoc doc = http::BodyAs<"InputTrxPiutang", model::InputTrxPiutang>();
  doc.note = "`outlet_id` is written whenever the body gives it.";
  return doc;
}

}  // namespace kb::app::requests
