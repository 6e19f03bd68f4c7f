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

Result<std::optional<http::FormFile>> FormFilePart(const http::Context& c, std::string_view field) {
  std::string_view type = c.GetHeader("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string lower;
  for (char ch : type) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (lower != "multipart/form-data") return Fail<std::optional<http::FormFile>>(kNotMultipart);
  http::Body body;
  Status st = body.Parse(c);
  if (!st.ok()) return Fail<std::optional<http::FormFile>>(st.error);
  const http::FormFile* file = body.File(field);
  if (file == nullptr) return Ok(std::optional<http::FormFile>());
  return Ok(std::optional<http::FormFile>(*file));
}

std::string FileExtension(std::string_view filename) {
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
  for (unsigned char ch : data.substr(0, 512)) {
    if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f' && ch != 0x1b) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

Status CheckUpload(const http::FormFile& photo) {
  if (static_cast<int64_t>(photo.content.size()) > kMaxUploadBytes) return Fail(kTooLarge);
  std::string ext = FileExtension(photo.filename);
  // The content must be an image of the kind its name claims.
  if (ext == ".png") return StartsWith(photo.content, kPngSignature) ? OkStatus() : Fail(kNotPng);
  if (ext == ".jpg" || ext == ".jpeg") return StartsWith(photo.content, kJpegSignature) ? OkStatus() : Fail(kNotJpeg);
  return Fail(kExtensionRefused);
}

std::string StoredFileName(std::string_view extension, const json::Time& now) {
  return auth::NewUuidV4() + "_" + std::to_string(now.unix_seconds) + std::string(extension);
}

std::string UploadFolder(std::string_view path, const json::Time& now) {
  std::time_t secs = static_cast<std::time_t>(now.unix_seconds);
  std::tm utc{};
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
  const json::Time now = json::NowUtc();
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
  out.close();
  if (!out) {
    std::filesystem::remove(target, ec);
    return Fail<std::string>("failed to save file: cannot write " + target);
  }
  return Ok(std::move(target));
}

Result<std::string> SwitchUpload(http::Context& c, const http::FormFile& photo, std::string_view uploadPath) {
  const std::string& store = common::WhereFileStored;
  if (store == "gcs") {
    auto stored = UploadFileGCS(c, photo, uploadPath, common::Namebucket);
    if (!stored.ok()) return stored;
    return Ok(Address(common::DomainUrlGCS, common::Namebucket + "/" + std::string(TrimLeadingSlashes(*stored.value))));
  }
  if (store == "s3") {
    auto stored = UploadFileS3(c, photo, uploadPath, common::Namebucket);
    if (!stored.ok()) return stored;
    return Ok(Address(common::DomainUrlS3, common::Namebucket + "/" + std::string(TrimLeadingSlashes(*stored.value))));
  }
  if (store == "local") {
    auto stored = UploadFileInternal(c, photo, uploadPath);
    if (!stored.ok()) return stored;
    return Ok(Address(common::Mainclientorigin, *stored.value));
  }
  return Ok(std::string());
}

}  // namespace kb::services::upload
