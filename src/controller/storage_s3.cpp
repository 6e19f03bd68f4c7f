/*
 * Reports success at once; the bucket name is not read.
 */
#include "controller/storage.hpp"

namespace kb::controller {

Status InitializeS3DigitalOceanSpaces(std::string_view bucketName) { return OkStatus(); }

}  // namespace kb::controller
