#include "common/settings.hpp"
#include "controller/storage.hpp"
#include "services/upload/s3_store.hpp"

namespace kb::controller {

// The bucket is named per upload (NAME_BUCKET), not here.
Status InitializeS3DigitalOceanSpaces(std::string_view) {
  auto client = services::upload::MakeS3Client(common::DOEndpoint, common::DOAccessKey, common::DOSecretKey,
                                               common::DORegion);
  if (!client.ok()) return Fail(client.error);
  services::upload::GlobalConnectS3 = std::move(*client.value);
  return OkStatus();
}

}  // namespace kb::controller
