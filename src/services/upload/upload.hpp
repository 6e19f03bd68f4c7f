#pragma once
// Image uploads (company logos, user photos, product pictures). SwitchUpload sends the file to the
// store chosen by GCS_WHERE_FILE_STORED ("gcs", "s3" or "local", exact) and gives its public
// address; any other setting stores nothing and gives an empty address. Every store first refuses
// a file above 10 MiB, a name whose extension is not exactly .png, .jpg or .jpeg, and content that
// is not an image of that kind. The stored name is generated (<uuid>_<unix seconds><extension>):
// no text of the client's file name but its checked extension reaches the disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/binding.hpp"
#include "http/context.hpp"
#include "responses/json_writer.hpp"
#include "utils/result.hpp"

namespace kb::services::upload {

inline constexpr int64_t kMaxUploadBytes = 10LL * 1024 * 1024;
inline constexpr const char* kTooLarge = "file size too large, maximum allowed is 10 MB";
inline constexpr const char* kExtensionRefused =
    "file extension not allowed, only .png, .jpg, and .jpeg are allowed";
// An allowed extension whose content is not an image of that kind.
inline constexpr const char* kNotPng = "file content is not a PNG image";
inline constexpr const char* kNotJpeg = "file content is not a JPEG image";
inline constexpr const char* kUploadRoot = "public/data_upload";

// Folder words of the callers.
inline constexpr const char* kFolderUser = "/user";
inline constexpr const char* kFolderToko = "/toko";
inline constexpr const char* kFolderProduk = "/produk";

inline constexpr const char* kNotMultipart = "request Content-Type isn't multipart/form-data";

// Whether GCS_WHERE_FILE_STORED names a store ("gcs", "s3" or "local", exact); with any other
// value an upload is dropped and its address is empty.
inline bool KnownFileStore(std::string_view where) { return where == "gcs" || where == "s3" || where == "local"; }

// The file part `field` of the request, read in place from the request's parsed body: nullptr when
// the body is a multipart form without that part; the form reader's error when the body is no
// readable multipart form.
Result<const http::FormFile*> FormFilePart(const http::Context& c, std::string_view field);

// The text from the last "." of the name's last path element to its end; empty without a ".".
std::string FileExtension(std::string_view filename);

// The MIME type sniffed from the leading bytes: "image/png", "image/jpeg", "image/gif",
// "image/webp", "image/bmp", "application/pdf", "text/plain; charset=utf-8" or
// "application/octet-stream".
std::string DetectContentType(const http::FormFile& photo);

// The checks every store makes first, in order: size (kTooLarge), extension (kExtensionRefused),
// content matching the extension (kNotPng, kNotJpeg).
Status CheckUpload(const http::FormFile& photo);

// "<uuid>_<seconds><extension>" for the clock reading `now`.
std::string StoredFileName(std::string_view extension, const utils::Time& now);
// "public/data_upload" + folder word + "/yyyy/mm/dd" (UTC date of now), backslashes made "/".
std::string UploadFolder(std::string_view path, const utils::Time& now);

// The local store: saves under the working directory at UploadFolder(path)/<stored name> and gives
// that path. Messages: the checks', "failed to create directory: ...", "failed to save file: ...".
Result<std::string> UploadFileInternal(http::Context& c, const http::FormFile& photo, std::string_view path);

// The cloud stores: give the object path. Their failures read "failed to upload file: ..." (S3) or
// "failed to close writer: ..." (Google Cloud Storage), also without a configured client.
Result<std::string> UploadFileGCS(http::Context& c, const http::FormFile& photo, std::string_view uploadPath,
                                  std::string_view bucketname);
Result<std::string> UploadFileS3(http::Context& c, const http::FormFile& photo, std::string_view uploadPath,
                                 std::string_view bucketname);

// The public address of the stored file, "" when the setting names no store, or the store's error.
Result<std::string> SwitchUpload(http::Context& c, const http::FormFile& photo, std::string_view uploadPath);

// A request's file stored before the transaction that writes its address begins, so that no
// pooled connection and no row lock waits on a disk or a network store. The file is removed again
// when the object goes away without Keep() (the transaction rolled back, or failed to commit);
// call Keep() once the address is committed, or when the commit's outcome is unknown (the row
// that names the file may be stored).
//
// Stage(c, field, folder) reads the file part `field` and stores it as SwitchUpload does. Its
// outcome is kept, not answered at once: Address() gives the stored address ("" when the request
// has no such part, or the setting names no store), or the failure text (the form reader's or the
// store's), for the flow to answer at the step where the address is written, after the checks
// that come before it.
class StagedUpload {
 public:
  static StagedUpload Stage(http::Context& c, std::string_view field, std::string_view folder);

  StagedUpload(StagedUpload&& other) noexcept;
  StagedUpload& operator=(StagedUpload&&) = delete;
  StagedUpload(const StagedUpload&) = delete;
  StagedUpload& operator=(const StagedUpload&) = delete;
  ~StagedUpload();

  const Result<std::string>& Address() const { return address_; }
  // Whether a file part was given at all (stored or refused).
  bool Given() const { return given_; }
  void Keep() { local_path_.clear(); }

 private:
  StagedUpload() = default;
  Result<std::string> address_ = Ok(std::string());
  std::string local_path_;  // the stored file to remove, "" when nothing is to be removed
  bool given_ = false;
};

}  // namespace kb::services::upload
