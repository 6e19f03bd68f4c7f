#pragma once
// Companies (table "company"): the shops of the installation. Soft deletes; every read skips
// deleted companies, while the creation's uniqueness counts include them (a deleted company's
// e-mail and phone stay taken).
#include <cstdint>
#include <optional>
#include <string>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "responses/json_writer.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* CompanyTable = "company";

struct CompanyTables {
  int64_t Id = 0;
  std::string Comp_Name;
  std::string Comp_Alamat;
  std::string Comp_Email;
  std::string Comp_Image;  // public address of the logo as the upload gave it; empty when none
  std::string Comp_Phone;
  std::optional<utils::Time> Created_At;  // nothing: the column default
  std::optional<utils::Time> Updated_At;
  std::optional<utils::Time> Deleted_At;  // nothing while live

  static const char* TableName() { return CompanyTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_name", s.Comp_Name);
    v("comp_alamat", s.Comp_Alamat);
    v("comp_email", s.Comp_Email);
    v("comp_image", s.Comp_Image);
    v("comp_phone", s.Comp_Phone);
    v("created_at", s.Created_At);
    v("updated_at", s.Updated_At);
    v("deleted_at", s.Deleted_At);
  }
};

// Body of the company creation (the image arrives as the file part "comp_image").
struct InputCompany {
  std::string Comp_Name;
  std::string Comp_Alamat;
  std::string Comp_Email;
  std::string Comp_Phone;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_name", s.Comp_Name);
    v("comp_alamat", s.Comp_Alamat);
    v("comp_email", s.Comp_Email);
    v("comp_phone", s.Comp_Phone);
  }
};

// Body of the company update: only the non-empty fields are written.
struct InputUpdateCompany {
  std::string Comp_Name;
  std::string Comp_Alamat;
  std::string Comp_Email;
  std::string Comp_Phone;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("comp_name", s.Comp_Name);
    v("comp_alamat", s.Comp_Alamat);
    v("comp_email", s.Comp_Email);
    v("comp_phone", s.Comp_Phone);
  }
};

// Whether a new company must have an e-mail or a phone. Registration, whose body carries no
// company contact, builds its company from the name alone and waives the rule.
enum class ContactRule { Required, Waived };

// Normalises the phone (NormalizePhone), refuses an e-mail or phone that any stored company has
// (deleted ones included) or a record with neither, and inserts. Run it on the creating
// transaction. Messages: "gagal mengecek email perusahaan: ...", "email perusahaan sudah
// terdaftar", "gagal mengecek nomor HP perusahaan: ...", "nomor HP perusahaan sudah terdaftar",
// "email atau nomor HP perusahaan harus diisi" (unless waived), kInsertFailed; kDuplicate when the
// unique keys refuse what the counts could not see (a concurrent creation with the same value).
Result<CompanyTables> CreateCompanyTx(db::Executor& ex, CompanyTables td, ContactRule rule = ContactRule::Required);

// One live company inside the scope; kNotFound or kReadFailed.
Result<CompanyTables> GetCompanyById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Writes the non-empty fields of td into live company id, the phone normalised (NormalizePhone).
// kReadFailed; kDuplicate when another live company has the e-mail or phone; kUpdateFailed when no
// row changed (no live company, one outside the scope, nothing to write, or another database
// error).
Result<CompanyTables> UpdateCompanyByIdTx(db::Executor& ex, const InputUpdateCompany& td, int64_t id,
                                          const auth::Scope& scope);

// Soft delete. An id with no live company is no error; one outside the scope is refused with
// kDeleteFailed. kReadFailed or kDeleteFailed.
Result<CompanyTables> DeleteCompanyById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Writes comp_image of live company id. No matching row is no error; a company outside the scope
// is kNotFound. kReadFailed or kUpdateFailed.
Result<CompanyTables> UpdateCompanyImage(db::Executor& ex, int64_t id, const std::string& image,
                                         const auth::Scope& scope);

}  // namespace kb::model
