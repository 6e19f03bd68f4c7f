// The S3 store is not connected yet: after the common checks it refuses every upload with its
// failure message, so a deployment set to "s3" gets a clear error answer.
#include "services/upload/upload.hpp"

namespace kb::services::upload {

Result<std::string> UploadFileS3(http::Context& c, const http::FormFile& photo, std::string_view uploadPath,
                                 std::string_view bucketname) {
  Status st = CheckUpload(photo);
  if (!st.ok()) return Fail<std::string>(st.error);
  return Fail<std::string>("failed to upload file: s3 client is not configured");
}

}  // namespace kb::services::upload
