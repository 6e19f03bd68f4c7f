#include "controller/storage.hpp"

namespace kb::controller {

Status InitializeGoogleStorage(std::string_view bucketName) { return OkStatus(); }

}  // namespace kb::controller
