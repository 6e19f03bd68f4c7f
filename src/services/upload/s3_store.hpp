#pragma once
// The S3 store (an S3-compatible bucket such as DigitalOcean Spaces): one PUT Object per upload,
// signed with AWS Signature Version 4, the bucket named in the host (virtual-hosted addressing:
// endpoint https://nyc3.example.com, bucket b -> https://b.nyc3.example.com/<key>).
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kb::services::upload {

// The client settings, checked once at start and only read afterwards.
struct S3Client {
  std::string scheme;     // "http" or "https"
  std::string authority;  // host[:port] of the endpoint, lower-case host
  std::string access_key;
  std::string secret_key;
  std::string region;
};

// The store's client: made by controller::InitializeS3DigitalOceanSpaces at start-up when the
// store setting is "s3", before the routes serve, and only read afterwards (UploadFileS3). It lives
// beside the store so that the store does not reach up into the controller.
inline std::optional<S3Client> GlobalConnectS3;

// Checks and keeps the settings. Refusals: the endpoint is no http(s) address of a host (with an
// optional port and nothing after it but "/"), or the access key, secret key or region is empty
// (or holds a character that cannot go into the signature's scope or credentials).
Result<S3Client> MakeS3Client(std::string_view endpoint, std::string_view access_key, std::string_view secret_key,
                              std::string_view region);

// The object key as the path of the request: each "/"-separated segment percent-encoded as S3
// expects (every byte but A-Z a-z 0-9 - . _ ~ as %XX, upper-case hex).
std::string S3EncodeKey(std::string_view key);

// <scheme>://<bucket>.<authority>/<encoded key>
std::string S3ObjectUrl(const S3Client& client, std::string_view bucket, std::string_view key);

// The <Code> of an S3 XML error answer; "" when the body holds none (or no plausible one).
std::string S3ErrorCode(std::string_view body);

// Puts one object: ACL public-read, the given content type. The failure text is
// "failed to upload file: <cause>", the cause being the transport's error text, or
// "status <HTTP status>" followed by the S3 error code when the answer carries one.
Status S3PutObject(const S3Client& client, std::string_view bucket, std::string_view key, std::string_view content,
                   std::string_view content_type);

}  // namespace kb::services::upload
