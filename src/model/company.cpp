/*
 * Creates, reads, updates and soft-deletes company rows on an executor supplied by the caller, so
 * transactions are begun and committed outside. GetCompanyById is the shared read: the update, the
 * delete and the image change call it before they write and build their answer from the row it
 * found. Each of these methods checks the scope before it touches the database. Database errors
 * are turned into failed results here and are not rethrown.
 */
#include "model/company.hpp"

#include "db/record.hpp"
#include "model/server.hpp"
#include "model/table.hpp"
#include "utils/phone.hpp"

namespace kb::model {

namespace {

constexpr const char* kSelectCompany =
    "SELECT id, comp_name, comp_alamat, comp_email, comp_image, comp_phone, created_at, updated_at, deleted_at "
    "FROM company WHERE id = ? AND deleted_at IS NULL";

const table::Table kCompany{CompanyTable, true};

// Rows of the whole table (deleted ones too) holding this value in the column.
Result<int64_t> CountTaken(db::Executor& ex, const char* sql, const std::string& value) {
  // A count(*) without grouping gives exactly one row, so row(0) needs no check for an empty set.
  try {
    return Ok(ex.Query(sql, {value}).row(0).Int(0));
  } catch (const db::Error& e) {
    return Fail<int64_t>(e.what());
  }
}

}  // namespace

Result<CompanyTables> CreateCompanyTx(db::Executor& ex, CompanyTables td, ContactRule rule) {
  // Normalising comes first so that the count below compares the same form of the number that the
  // insert stores.
  td.Comp_Phone = utils::NormalizePhone(td.Comp_Phone);
  if (!td.Comp_Email.empty()) {
    auto n = CountTaken(ex, "SELECT count(*) FROM company WHERE comp_email = ?", td.Comp_Email);
    if (!n.ok()) return Fail<CompanyTables>("gagal mengecek email perusahaan: " + n.error);
    if (*n.value > 0) return Fail<CompanyTables>("email perusahaan sudah terdaftar");
  }
  if (!td.Comp_Phone.empty()) {
    auto n = CountTaken(ex, "SELECT count(*) FROM company WHERE comp_phone = ?", td.Comp_Phone);
    if (!n.ok()) return Fail<CompanyTables>("gagal mengecek nomor HP perusahaan: " + n.error);
    if (*n.value > 0) return Fail<CompanyTables>("nomor HP perusahaan sudah terdaftar");
  }
  // This tests the normalised phone, so a number that normalises to nothing counts as missing.
  if (rule == ContactRule::Required && td.Comp_Email.empty() && td.Comp_Phone.empty()) {
    return Fail<CompanyTables>("email atau nomor HP perusahaan harus diisi");
  }
  try {
    // Unset stamps are left out so the column defaults apply.
    td.Id = table::Insert(ex, kCompany, table::FieldsButId(td));
    return Ok(std::move(td));
  } catch (const db::Error& e) {
    // The counts above cannot see a company that a concurrent request has not committed yet.
    return Fail<CompanyTables>(e.kind() == db::ErrorKind::Duplicate ? kDuplicate : kInsertFailed, e);
  }
}

Result<CompanyTables> GetCompanyById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  // An id outside the scope gets the same answer as a missing one, so the caller cannot tell from
  // it that the company exists.
  if (!scope.Allows(id)) return Fail<CompanyTables>(kNotFound);
  try {
    auto set = ex.Query(kSelectCompany, {id});
    if (set.empty()) return Fail<CompanyTables>(kNotFound);
    CompanyTables row;
    db::ReadRecord(set.row(0), row);
    return Ok(std::move(row));
  } catch (const db::Error& e) {
    return Fail<CompanyTables>(kReadFailed, e);
  }
}

Result<CompanyTables> UpdateCompanyByIdTx(db::Executor& ex, const InputUpdateCompany& input, int64_t id,
                                          const auth::Scope& scope) {
  if (!scope.Allows(id)) return Fail<CompanyTables>(kUpdateFailed);
  InputUpdateCompany td = input;
  td.Comp_Phone = utils::NormalizePhone(td.Comp_Phone);
  // Read before the write, because this row is the base of the answer returned at the end.
  auto found = GetCompanyById(ex, id, scope);
  // A missing company is no read failure here: the write below then changes no row.
  if (!found.ok() && found.error != kNotFound) return Fail<CompanyTables>(kReadFailed);
  try {
    if (table::Update(ex, kCompany, id, table::ChangedFields(td)) == 0) {
      return Fail<CompanyTables>(kUpdateFailed);
    }
  } catch (const db::Error& e) {
    return Fail<CompanyTables>(e.kind() == db::ErrorKind::Duplicate ? kDuplicate : kUpdateFailed, e);
  }
  if (!found.ok()) return Fail<CompanyTables>(kUpdateFailed);
  // The answer is the row as read earlier with the non-empty inputs laid over it; it is not read
  // again. With name A and phone 1 stored, an input of name B alone answers name B and phone 1,
  // and Updated_At still shows the value from before the write.
  CompanyTables row = std::move(*found.value);
  if (!td.Comp_Name.empty()) row.Comp_Name = td.Comp_Name;
  if (!td.Comp_Alamat.empty()) row.Comp_Alamat = td.Comp_Alamat;
  if (!td.Comp_Email.empty()) row.Comp_Email = td.Comp_Email;
  if (!td.Comp_Phone.empty()) row.Comp_Phone = td.Comp_Phone;
  return Ok(std::move(row));
}

Result<CompanyTables> DeleteCompanyById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  if (!scope.Allows(id)) return Fail<CompanyTables>(kDeleteFailed);
  // The row has to be read before the removal, since GetCompanyById skips deleted companies and
  // would find nothing afterwards.
  auto found = GetCompanyById(ex, id, scope);
  if (!found.ok() && found.error != kNotFound) return Fail<CompanyTables>(kReadFailed);
  try {
    table::RemoveRow(ex, kCompany, id);
  } catch (const db::Error& e) {
    return Fail<CompanyTables>(kDeleteFailed, e);
  }
  // Deleting an id without a live company succeeds with a blank record, whose Id is 0.
  return Ok(found.ok() ? std::move(*found.value) : CompanyTables{});
}

Result<CompanyTables> UpdateCompanyImage(db::Executor& ex, int64_t id, const std::string& image, const auth::Scope& scope) {
  if (!scope.Allows(id)) return Fail<CompanyTables>(kNotFound);
  auto found = GetCompanyById(ex, id, scope);
  if (!found.ok() && found.error != kNotFound) return Fail<CompanyTables>(kReadFailed);
  try {
    // The column is named outright instead of going through ChangedFields, so an empty image is
    // handed to the write as well.
    table::Update(ex, kCompany, id, {{"comp_image", image}});
  } catch (const db::Error& e) {
    return Fail<CompanyTables>(kUpdateFailed, e);
  }
  CompanyTables row = found.ok() ? std::move(*found.value) : CompanyTables{};
  // Set just for a company that was found; otherwise the blank record would show an image that
  // belongs to no row.
  if (found.ok()) row.Comp_Image = image;
  return Ok(std::move(row));
}

}  // namespace kb::model
