/*
 * Takes an image from a multipart request, checks its size, extension and leading bytes, and hands
 * it to the store that one setting names, giving back a public address. Store is the one switch
 * between stores, and both SwitchUpload and StagedUpload::Stage go through it. SwitchUpload passes
 * on the address alone, while a StagedUpload also holds a local file's path and deletes that file
 * on destruction unless Keep() came first. The local store checks the file before it touches the
 * disk.
 */
#include "services/upload/upload.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "auth/random.hpp"
#include "common/settings.hpp"

namespace kb::services::upload {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view TrimTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

std::string_view TrimLeadingSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

// The public address of a stored object: base without trailing "/", "/", path without leading "/".
std::string Address(std::string_view base, std::string_view path) {
  std::string out(TrimTrailingSlashes(base));
  out += '/';
  out += TrimLeadingSlashes(path);
  return out;
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kJpegSignature = "\xFF\xD8\xFF";

}  // namespace

Result<const http::FormFile*> FormFilePart(const http::Context& c, std::string_view field) {
  // The type is compared without parameters, trailing blanks or letter case: "Multipart/Form-Data
  // ; boundary=x" becomes "multipart/form-data". Without a ";" find gives npos, and substr keeps
  // the whole value.
  std::string_view type = c.GetHeader("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string lower;
  for (char ch : type) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (lower != "multipart/form-data") return Fail<const http::FormFile*>(kNotMultipart);
  auto body = http::ParsedBody(c);
  if (!body.ok()) return Fail<const http::FormFile*>(body.error);
  // A null pointer here is a success: the form was readable but has no such part. Callers must
  // test for it, as Stage does.
  return Ok((*body.value)->File(field));
}

std::string FileExtension(std::string_view filename) {
  // The last path element is cut out first, so a dot in a folder name does not count: "a.b/photo"
  // has no extension, while "a.b/photo.png" gives ".png".
  size_t slash = filename.rfind('/');
  std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(base.substr(dot));
}

std::string DetectContentType(const http::FormFile& photo) {
  std::string_view data = photo.content;
  if (StartsWith(data, kPngSignature)) return "image/png";
  if (StartsWith(data, kJpegSignature)) return "image/jpeg";
  if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return "image/gif";
  if (StartsWith(data, "RIFF") && data.substr(8, 4) == "WEBP") return "image/webp";
  if (StartsWith(data, "BM")) return "image/bmp";
  if (StartsWith(data, "%PDF-")) return "application/pdf";
  if (data.empty()) return "text/plain; charset=utf-8";
  // Only the first 512 bytes decide. As unsigned char, bytes from 0x80 up stay out of the control
  // range, so UTF-8 text still counts as text.
  for (unsigned char ch : data.substr(0, 512)) {
    if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f' && ch != 0x1b) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

Status CheckUpload(const http::FormFile& photo) {
  // A file of exactly 10485760 bytes passes; one byte more is refused.
  if (static_cast<int64_t>(photo.content.size()) > kMaxUploadBytes) return Fail(kTooLarge);
  std::string ext = FileExtension(photo.filename);
  // The content must be an image of the kind its name claims.
  if (ext == ".png") return StartsWith(photo.content, kPngSignature) ? OkStatus() : Fail(kNotPng);
  // The comparison is case-sensitive, so ".JPG" falls through to kExtensionRefused.
  if (ext == ".jpg" || ext == ".jpeg") return StartsWith(photo.content, kJpegSignature) ? OkStatus() : Fail(kNotJpeg);
  return Fail(kExtensionRefused);
}

std::string StoredFileName(std::string_view extension, const utils::Time& now) {
  return auth::NewUuidV4() + "_" + std::to_string(now.unix_seconds) + std::string(extension);
}

std::string UploadFolder(std::string_view path, const utils::Time& now) {
  std::time_t secs = static_cast<std::time_t>(now.unix_seconds);
  std::tm utc{};
  // gmtime_r fills the caller's own buffer, so concurrent requests share no result. tm_year counts
  // from 1900 and tm_mon from 0, hence the additions below.
  gmtime_r(&secs, &utc);
  char date[32];
  std::snprintf(date, sizeof(date), "/%04d/%02d/%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  std::string folder = std::string(kUploadRoot) + "/" + std::string(TrimLeadingSlashes(path)) + date;
  for (char& ch : folder) {
    if (ch == '\\') ch = '/';
  }
  return folder;
}

Result<std::string> UploadFileInternal(http::Context& c, const http::FormFile& photo, std::string_view path) {
  Status st = CheckUpload(photo);
  if (!st.ok()) return Fail<std::string>(st.error);
  // One reading serves both name and folder, so the seconds in the name fall on the folder's UTC
  // day even around midnight.
  const utils::Time now = utils::NowUtc();
  // Only the checked extension of the client's name is kept; the rest of the name is generated.
  std::string name = StoredFileName(FileExtension(photo.filename), now);
  std::string folder = UploadFolder(path, now);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Fail<std::string>("failed to create directory: " + ec.message());
  std::string target = folder + "/" + name;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return Fail<std::string>("failed to save file: cannot open " + target);
  out.write(photo.content.data(), static_cast<std::streamsize>(photo.content.size()));
  // Buffered bytes may be written out only at close, so the stream is tested after it; a full disk
  // can first show here.
  out.close();
  if (!out) {
    std::filesystem::remove(target, ec);
    return Fail<std::string>("failed to save file: cannot write " + target);
  }
  return Ok(std::move(target));
}

namespace {

struct StoredFile {
  std::string address;
  std::string local_path;  // the file on this machine's disk, "" for a cloud store or no store
};

Result<StoredFile> Store(http::Context& c, const http::FormFile& photo, std::string_view uploadPath) {
  const std::string& store = common::WhereFileStored;
  if (store == "gcs") {
    auto stored = UploadFileGCS(c, photo, uploadPath, common::Namebucket);
    if (!stored.ok()) return Fail<StoredFile>(stored.error);
    return Ok(StoredFile{
        Address(common::DomainUrlGCS, common::Namebucket + "/" + std::string(TrimLeadingSlashes(*stored.value))), ""});
  }
  if (store == "s3") {
    auto stored = UploadFileS3(c, photo, uploadPath, common::Namebucket);
    if (!stored.ok()) return Fail<StoredFile>(stored.error);
    return Ok(StoredFile{
        Address(common::DomainUrlS3, common::Namebucket + "/" + std::string(TrimLeadingSlashes(*stored.value))), ""});
  }
  if (store == "local") {
    auto stored = UploadFileInternal(c, photo, uploadPath);
    if (!stored.ok()) return Fail<StoredFile>(stored.error);
    // The stored path is used twice, as the tail of the address and as the path to delete later,
    // so it is copied, not moved.
    return Ok(StoredFile{Address(common::Mainclientorigin, *stored.value), *stored.value});
  }
  // No store matched: this is a success with both fields empty, and CheckUpload has not run.
  return Ok(StoredFile{});
}

}  // namespace

Result<std::string> SwitchUpload(http::Context& c, const http::FormFile& photo, std::string_view uploadPath) {
  auto stored = Store(c, photo, uploadPath);
  if (!stored.ok()) return Fail<std::string>(stored.error);
  return Ok(std::move(stored.value->address));
}

StagedUpload StagedUpload::Stage(http::Context& c, std::string_view field, std::string_view folder) {
  StagedUpload staged;
  auto file = FormFilePart(c, field);
  if (!file.ok()) {
    staged.address_ = Fail<std::string>(file.error);
    return staged;
  }
  if (*file.value == nullptr) return staged;
  // Set before storing, so that a refused file still counts as given.
  staged.given_ = true;
  auto stored = Store(c, **file.value, folder);
  if (!stored.ok()) {
    staged.address_ = Fail<std::string>(stored.error);
    return staged;
  }
  staged.address_ = Ok(std::move(stored.value->address));
  staged.local_path_ = std::move(stored.value->local_path);
  return staged;
}

StagedUpload::StagedUpload(StagedUpload&& other) noexcept
    : address_(std::move(other.address_)), local_path_(std::move(other.local_path_)), given_(other.given_) {
  // A moved-from string may still hold text. Without the clear, the source's destructor could
  // delete the file that now belongs to the new object.
  other.local_path_.clear();
}

// Only a local file is taken back. A cloud object stays in its bucket (stored files are never
// deleted); its address simply never reaches the database.
StagedUpload::~StagedUpload() {
  if (local_path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(local_path_, ec);
}

}  // namespace kb::services::upload
