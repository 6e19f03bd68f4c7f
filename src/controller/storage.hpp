#pragma once
// Set-up of the cloud object stores, once at start-up before the routes serve: the store that
// GCS_WHERE_FILE_STORED selects is made and kept for every upload; the other is never made.
#include <string_view>

#include "utils/result.hpp"

namespace kb::controller {

// The S3-compatible store (static keys, endpoint, region, bucket in the host name).
Status InitializeS3DigitalOceanSpaces(std::string_view bucketName);

// The Google Cloud Storage store, authenticated with the service-account credentials file
// "public/template/<GCS_SERVICE_ACCOUNT_FILE_PATH>.json" under the working directory.
Status InitializeGoogleStorage(std::string_view bucketName);

}  // namespace kb::controller
