// The Google Cloud Storage store is not connected yet: after the common checks it refuses every
// upload with its failure message, so a deployment set to "gcs" gets a clear error answer.
#include "services/upload/upload.hpp"

namespace kb::services::upload {

Result<std::string> UploadFileGCS(http::Context& c, const http::FormFile& photo, std::string_view uploadPath,
                                  std::string_view bucketname) {
  Status st = CheckUpload(photo);
  if (!st.ok()) return Fail<std::string>(st.error);
  return Fail<std::string>("failed to close writer: google storage client is not configured");
}

}  // namespace kb::services::upload
