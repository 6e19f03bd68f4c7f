// The descriptors of the catalogue resources: everything that sets one list apart from another.
#include "catalogue/resources.hpp"

namespace kb::catalogue {

namespace {

// Describe documents only columns with Role::Body, so giving the id its own role keeps it out of
// the request bodies of creates and updates.
Column Id() { return {"id", "id", Type::Int, false, Role::Id, false}; }
// The one name serves as both the column's SQL name and the key it is answered under. Where the
// two differ the column is written out in full, as kJasa does for jenis_jasa, answered as
// id_jenis_jasa.
Column Int(const char* name) { return {name, name, Type::Int}; }
Column NullableInt(const char* name) { return {name, name, Type::Int, true}; }
Column Text(const char* name) { return {name, name, Type::Text}; }
Column Money(const char* name) { return {name, name, Type::Double}; }
// A column naming a row of a company-scoped table by id.
Column Refers(Column c, const model::ScopedTable& table) {
  // Only the address is kept, so the table must outlive every descriptor that names it; a
  // temporary passed here would leave the pointer dangling.
  c.refers = &table;
  return c;
}
Column Outlet(Column c) { return Refers(c, model::kOutletRows); }
Column CreatedBy() { return {"created_by", "created_by", Type::Int, false, Role::CreatedBy, false}; }

Key Search(const char* column) { return {"search", KeyMatch::Contains, KeyEffect::Search, {column}}; }
// Equality with a text column, and with an integer column (a value that names no integer fails the list).
Key Equal(const char* key, const char* column) { return {key, KeyMatch::Contains, KeyEffect::Equal, {column}}; }
// The key doubles as the column name, so this fits only filters named like their integer column;
// Equal takes the two names apart.
Key EqualInt(const char* key) { return {key, KeyMatch::Contains, KeyEffect::EqualIntegerColumn, {key}}; }

constexpr const char* kTransactionFailedText = "Transaction failed";
// These two texts are not tied to one outcome: the not-found text also serves as a list, count or
// get failure, and the list text as a delete failure. Rewording one changes several answers.
constexpr const char* kNotFoundText = "Data tidak ditemukan";
constexpr const char* kListFailedText = "Data gagal diambil";

// The name-only lists shared by the whole installation (payment types, service types...).
Descriptor InstallationList(const char* name, const char* input, const char* table, const char* text_column,
                            const char* page_word) {
  // Starts from the Descriptor defaults and sets what the name-only lists share. Callers get their
  // own copy and may change it before it becomes const.
  Descriptor d;
  d.name = name;
  d.input_name = input;
  d.table = table;
  d.columns = {Id(), Text(text_column)};
  d.query_keys = {"search"};
  d.keys = {Search(text_column)};
  d.default_order = "id";
  d.default_direction = "ASC";
  d.page_word = page_word;
  d.get.paginated = true;
  d.create_commit = CommitFailure::CommitText;
  d.update_commit = CommitFailure::CommitText;
  // These tables list no comp_id column, so the data layer has to ignore the caller's scope for
  // them; a column added through Refers would have no company to be checked against.
  d.scope = Scope::Installation;
  return d;
}

// Shared base of kStatusJasa and kStatusWork. It leaves create_commit unset because the two differ
// there, so each caller sets its own.
Descriptor StatusList(const char* name, const char* input, const char* table, const char* page_word) {
  Descriptor d;
  d.name = name;
  d.input_name = input;
  d.table = table;
  d.columns = {Id(), Text("nm"), Text("ket")};
  d.query_keys = {"search"};
  d.keys = {Search("nm")};
  d.default_order = "id";
  d.default_direction = "DESC";
  d.search_resets_page = true;
  d.page_word = page_word;
  d.list_failure = kNotFoundText;
  d.get.paginated = true;
  d.create.paginated = true;
  d.update.paginated = true;
  d.remove.paginated = true;
  d.update_answer = UpdateAnswer::RowAfter;
  d.update_needs_change = false;
  d.body_before_id = false;
  d.update_commit = CommitFailure::TransactionFailed;
  d.scope = Scope::Installation;
  return d;
}

}  // namespace

// The lambda runs once, at program start, which lets the descriptor be filled step by step and
// still be const. Initializers of globals in other source files must not read it, as the order
// between files is not fixed.
const Descriptor kBrand = [] {
  Descriptor d;
  d.name = "BrandTables";
  d.input_name = "InputBrand";
  d.table = "brand";
  d.counted = true;
  // The order matters: a row's values are matched to these columns by index, and the fields are
  // answered in the same order.
  d.columns = {Id(), Int("comp_id"), Outlet(Int("outlet_id")), Text("nama"), Int("tampil_di")};
  d.query_keys = {"search", "comp_id", "outlet_id"};
  // A request's criteria text is built from query_keys, while keys decides what the list does with
  // that text. A new request filter therefore needs an entry in both.
  d.keys = {Search("nama"),
            {"order", KeyMatch::Contains, KeyEffect::OrderColumn, {}},
            {"sort", KeyMatch::Contains, KeyEffect::OrderDirection, {}},
            EqualInt("comp_id"),
            EqualInt("outlet_id"),
            {"tipe", KeyMatch::Contains, KeyEffect::TipeLocal, {}}};
  d.default_order = "id";
  d.default_direction = "DESC";
  // SQL cannot take a column name as a bound parameter, so keep this to real columns of the table.
  // The descriptors with an order key, this one and kAlat, are the ones that set it.
  d.sortable = {"id", "comp_id", "nama", "tampil_di", "outlet_id"};
  d.search_resets_page = true;
  d.page_word = "brand";
  d.get.paginated = true;
  return d;
}();

const Descriptor kModel = [] {
  Descriptor d;
  d.name = "ModelTables";
  d.input_name = "InputModel";
  d.table = "model";
  d.counted = true;
  // Both the outlet and the brand must belong to the company of the written row. With comp_id 1
  // and a brand_id owned by company 2, the write answers model::kNotFound and changes nothing.
  d.columns = {Id(),         Outlet(NullableInt("outlet_id")), Int("comp_id"), Refers(Int("brand_id"), model::kBrandRows),
               Text("nama"), Text("keterangan")};
  d.query_keys = {"search", "comp_id"};
  d.keys = {Search("nama"), EqualInt("comp_id"), EqualInt("brand_id")};
  d.default_order = "id";
  d.default_direction = "DESC";
  d.page_word = "model";
  d.get_failure = kNotFoundText;
  d.create_commit = CommitFailure::CommitText;
  d.update_commit = CommitFailure::CommitText;
  d.update_answer = UpdateAnswer::RowAfter;
  return d;
}();

const Descriptor kKategori = [] {
  Descriptor d;
  d.name = "KategoriTables";
  d.input_name = "InputKategori";
  d.table = "kategori";
  d.counted = true;
  // Unlike outlet_id, parent_id is not nullable. It is checked against kKategoriRows, so a parent
  // from another company is refused in the same way as a foreign outlet.
  d.columns = {Id(),         Outlet(NullableInt("outlet_id")), Int("comp_id"),
               Text("nama"), Refers(Int("parent_id"), model::kKategoriRows), Int("tampil_di")};
  d.query_keys = {"search", "comp_id", "outlet_id"};
  d.keys = {Search("nama"), EqualInt("comp_id"), EqualInt("parent_id"), EqualInt("tampil_di"), EqualInt("outlet_id")};
  d.default_order = "id";
  d.default_direction = "ASC";
  d.page_word = "kategori";
  d.get.paginated = true;
  d.update_commit = CommitFailure::CommitText;
  return d;
}();

// The shared list as it stands; the other callers of InstallationList go on to change their copy.
const Descriptor kGroup = [] {
  Descriptor d = InstallationList("GroupTables", "InputGroup", "groups", "nama", "group");
  return d;
}();

const Descriptor kJasa = [] {
  Descriptor d;
  d.name = "JasaTables";
  d.input_name = "InputJasa";
  d.table = "jasa";
  d.list_join = "JOIN company ON jasa.comp_id = company.id";
  // The extra condition sits in an inner join, so a row whose company has deleted_at set yields
  // nothing on a single read. The list join alone does not drop such a row.
  d.get_join = "JOIN company ON jasa.comp_id = company.id AND company.deleted_at IS NULL";
  // Built ahead of the column list because one flag is changed afterwards; the column itself stays
  // nullable.
  Column outlet = Outlet(NullableInt("outlet_id"));
  outlet.input_nullable = false;  // the update request holds a plain number: 0 is not written
  // company_name is selected from the joined company table, so it depends on the joins above. It
  // and the constant jenis_jasa_nm are answered on rows marked detail.
  d.columns = {Id(),
               outlet,
               Int("comp_id"),
               Text("nama"),
               Text("ket"),
               {"jenis_jasa", "id_jenis_jasa", Type::Text},
               Money("harga"),
               {"created_at", "created_at", Type::Time, false, Role::CreatedAt, false},
               CreatedBy(),
               {"company.comp_name AS company_name", "company_name", Type::Text, false, Role::Joined, false},
               {"", "jenis_jasa_nm", Type::Text, false, Role::Constant, false}};
  d.query_keys = {"search", "comp_id", "id_jenis_jasa", "outlet_id"};
  // id_jenis_jasa is compared as text with jenis_jasa, so a value like "abc" is an ordinary
  // comparison there, whereas comp_id with "abc" fails the list.
  d.keys = {Search("nama"), EqualInt("comp_id"), Equal("id_jenis_jasa", "jenis_jasa"), EqualInt("outlet_id")};
  d.default_order = "id";
  d.default_direction = "DESC";
  d.page_word = "jasa";
  d.create_commit = CommitFailure::CommitText;
  d.update_commit = CommitFailure::CommitText;
  d.update_answer = UpdateAnswer::RowAfter;
  return d;
}();

const Descriptor kJenisJasa = [] {
  Descriptor d = InstallationList("JenisJasaTables", "InputJenisJasa", "m_jenis_jasa", "nm", "jenis_jasa");
  d.update_answer = UpdateAnswer::RowAfter;
  return d;
}();

const Descriptor kKerusakan = [] {
  Descriptor d;
  d.name = "KerusakanTables";
  d.input_name = "InputKerusakan";
  d.table = "m_kerusakan";
  d.counted = true;
  d.columns = {Id(), Int("comp_id"), Outlet(NullableInt("outlet_id")), Text("nm")};
  d.query_keys = {"search", "comp_id", "outlet_id", "kategori_id"};
  d.keys = {Search("nm"), EqualInt("comp_id")};
  d.default_order = "id";
  d.default_direction = "ASC";
  d.page_word = "kerusakan";
  d.get.paginated = true;
  // A missing row and a failed read share one text, so a client cannot tell them apart by the
  // message.
  d.get_not_found = kListFailedText;
  d.get_failure = kListFailedText;
  d.create_commit = CommitFailure::CommitText;
  d.update_commit = CommitFailure::CommitText;
  d.update_answer = UpdateAnswer::RowAfter;
  return d;
}();

const Descriptor kTags = [] {
  Descriptor d = InstallationList("TagsTables", "InputTags", "m_tags", "tags", "tags");
  d.create.paginated = true;
  d.update.paginated = true;
  d.remove.paginated = true;
  d.update_answer = UpdateAnswer::RowAfter;
  // Describe copies these texts into the request documentation, so a change here shows there too.
  d.create_bind_failure = "Invalid format";
  d.update_bind_failure = "Invalid format";
  d.body_before_id = false;
  d.id_parse = IdParse::Lenient;
  return d;
}();

const Descriptor kAlat = [] {
  Descriptor d;
  d.name = "AlatTables";
  d.input_name = "InputAlat";
  d.table = "m_alat";
  d.counted = true;
  d.columns = {Id(),
               Int("comp_id"),
               Outlet(NullableInt("outlet_id")),
               Text("nama"),
               Text("ket"),
               Money("harga"),
               Int("stok"),
               CreatedBy(),
               {"created_at", "created_at", Type::Time, true, Role::CreatedAt, false},
               {"updated_at", "updated_at", Type::Time, true, Role::ReadOnly, false}};
  d.query_keys = {"search", "comp_id", "outlet_id", "start_date", "end_date"};
  // start_date and end_date both limit created_at, one from below and one from above; together
  // they give a range, and one alone leaves the other side open. Ordering uses a single key here,
  // where kBrand has separate ones for column and direction.
  d.keys = {{"search", KeyMatch::Contains, KeyEffect::Search, {"nama"}, true},
            EqualInt("comp_id"),
            {"order", KeyMatch::Contains, KeyEffect::OrderPair, {}},
            EqualInt("outlet_id"),
            {"start_date", KeyMatch::Contains, KeyEffect::DateFrom, {"created_at"}},
            {"end_date", KeyMatch::Contains, KeyEffect::DateUntil, {"created_at"}}};
  d.default_order = "id";
  d.default_direction = "ASC";
  d.sortable = {"id", "comp_id", "outlet_id", "nama", "ket", "harga", "stok", "created_by", "created_at", "updated_at"};
  d.search_resets_page = true;
  d.page_word = "alat";
  d.get.paginated = true;
  d.create_bind_failure = "Error";
  d.create_commit = CommitFailure::CommitText;
  d.update_commit = CommitFailure::CommitText;
  d.body_before_id = false;
  return d;
}();

const Descriptor kTipePayment = [] {
  Descriptor d = InstallationList("TipePayment", "TipePaymentInput", "m_tipe_payment", "nm", "tipe_payment");
  d.search_resets_page = true;
  // A list needs both a total and its rows, and here each of the two steps has its own failure
  // text.
  d.count_failure = kNotFoundText;
  d.read_failure = kListFailedText;
  d.delete_failure = kListFailedText;
  d.create.message = "Data berhasil ditambahkan";
  d.update.message = "Data berhasil diupdate";
  d.remove.message = "Data berhasil dihapus";
  d.update_answer = UpdateAnswer::RowAfter;
  return d;
}();

const Descriptor kStatusJasa = [] {
  Descriptor d = StatusList("StatusJasaTables", "InputStatusJasa", "status_jasa", "status_jasa");
  d.create_commit = CommitFailure::TransactionFailed;
  d.fixed_ids = {3};  // service-order lines move their order to status 3
  return d;
}();

const Descriptor kStatusWork = [] {
  Descriptor d = StatusList("StatusWorkTables", "InputStatusWork", "status_work", "status_work");
  // The create_commit that StatusList leaves open; kStatusJasa picks TransactionFailed instead.
  d.create_commit = CommitFailure::CommitText;
  d.delete_answers_row = true;
  d.fixed_ids = {1, 2, 3};  // in progress, done and cancelled, read by the daily service chart
  return d;
}();

}  // namespace kb::catalogue
