/*
 * Builds the Google Cloud Storage client at start-up from a credentials file. The file is read
 * whole, parsed into an account and moved into a client that is kept in a global pointer. A
 * failure at either earlier step returns its error text and leaves that pointer untouched.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/settings.hpp"
#include "controller/storage.hpp"
#include "services/upload/gcs_client.hpp"

namespace kb::controller {

namespace {

// "open public/template/sa.json: no such file or directory"
std::string SysError(const char* op, const std::string& path, int err) {
  std::string text = std::strerror(err);
  // Lowers only a leading ASCII capital, so "No such file" becomes "no such file".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return std::string(op) + " " + path + ": " + text;
}

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

Result<std::string> ReadWholeFile(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail<std::string>(SysError("open", path, errno));
  std::string content;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) content.append(buf, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart, so a partial read is
  // not returned as content.
  if (std::ferror(file.get())) return Fail<std::string>(SysError("read", path, errno));
  return Ok(std::move(content));
}

}  // namespace

// The bucket is named by each upload, not by the client.
Status InitializeGoogleStorage(std::string_view bucketName) {
  const std::string path = "public/template/" + common::PathSC + ".json";
  auto text = ReadWholeFile(path);
  if (!text.ok()) return Fail(text.error);
  auto account = services::upload::ParseServiceAccount(*text.value);
  if (!account.ok()) return Fail("credentials file " + path + ": " + account.error);
  services::upload::GlobalConnectGStorage = std::make_unique<services::upload::GoogleStorageClient>(
      std::move(*account.value), common::OrDefault(common::GcsTokenUrl, common::kDefaultGcsTokenUrl),
      common::OrDefault(common::GcsUploadUrl, common::kDefaultGcsUploadUrl));
  return OkStatus();
}

}  // namespace kb::controller
