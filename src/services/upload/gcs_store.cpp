// The Google Cloud Storage store: the file goes up in one media upload, authorised by the shared
// client's access token.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/settings.hpp"
#include "services/outgoing/http_client.hpp"
#include "services/upload/gcs_client.hpp"
#include "services/upload/upload.hpp"

namespace kb::services::upload {

namespace {

// The store's one failure text for everything after the checks: the upload completes when its
// writer closes.
constexpr const char* kCloseFailed = "failed to close writer: ";

Status MediaUpload(GoogleStorageClient& client, const http::FormFile& photo, std::string_view bucket,
                   const std::string& object) {
  auto token = client.tokens.Token();
  if (!token.ok()) return Fail(token.error);

  outgoing::Request request;
  request.method = "POST";
  request.url = client.upload_url + "/b/" + outgoing::PercentEncode(bucket) +
                "/o?uploadType=media&name=" + outgoing::PercentEncode(object);
  // A media upload carries the object's type; the checks made sure the content is this image.
  request.headers = {{"Authorization", "Bearer " + *token.value}, {"Content-Type", DetectContentType(photo)}};
  request.body = photo.content;
  // A 10 MB file over a slow line may take long: GCS_UPLOAD_TIMEOUT_SECONDS, two minutes unless set.
  request.total_timeout_ms = common::kGcsUploadTimeLimit.Milliseconds();
  auto outcome = outgoing::Send(request);
  if (!outcome.result.ok()) return Fail(outcome.result.error);
  const auto& response = *outcome.result.value;
  if (response.status == 200) return OkStatus();
  // A refused token is not used again; the next upload fetches a new one.
  if (response.status == 401) client.tokens.Forget();
  std::string text = "upload answered HTTP " + std::to_string(response.status);
  // Google's error answers say why in error.message.
  auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_object()) {
    const auto& error = body["error"];
    if (auto m = error.find("message"); m != error.end() && m->is_string() && !m->get<std::string>().empty()) {
      text += ": " + m->get<std::string>().substr(0, 200);
    }
  }
  return Fail(std::move(text));
}

}  // namespace

Result<std::string> UploadFileGCS(http::Context& c, const http::FormFile& photo, std::string_view uploadPath,
                                  std::string_view bucketname) {
  Status st = CheckUpload(photo);
  if (!st.ok()) return Fail<std::string>(st.error);
  const utils::Time now = utils::NowUtc();
  const std::string name = StoredFileName(FileExtension(photo.filename), now);
  const std::string folder = UploadFolder(uploadPath, now);
  const std::string object = folder + "/" + name;
  const std::string lines = folder + "\n" + name + "\n" + object + "\n";
  // One write keeps the three lines together among the output of concurrent requests.
  ssize_t ignored = ::write(STDOUT_FILENO, lines.data(), lines.size());
  (void)ignored;

  if (!GlobalConnectGStorage) return Fail<std::string>(std::string(kCloseFailed) + "google storage client is not configured");
  Status uploaded = MediaUpload(*GlobalConnectGStorage, photo, bucketname, object);
  if (!uploaded.ok()) return Fail<std::string>(kCloseFailed + uploaded.error);
  return Ok(object);
}

}  // namespace kb::services::upload
