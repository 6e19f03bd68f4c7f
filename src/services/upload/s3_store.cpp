/*
 * Stores an uploaded file in a bucket with one signed PUT. MakeS3Client() checks the endpoint and
 * credentials once, so the request code can join them into URLs and signing strings without
 * checking again. UploadFileS3() checks the file, builds its key and hands both to S3PutObject(),
 * which hashes the content, sends the request and turns the answer into a status. Error answers
 * are searched for two XML elements as plain text, with no XML parser.
 */
#include "services/upload/s3_store.hpp"

#include <openssl/evp.h>

#include <cctype>
#include <string>

#include "common/settings.hpp"
#include "services/outgoing/http_client.hpp"
#include "services/upload/upload.hpp"

namespace kb::services::upload {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
  // be.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Letters, digits, '-' and '.' only, so user info ("user@host") and bracketed IPv6 addresses are
// refused. A leading '.' would give an empty label once the bucket and its own dot go in front.
bool ValidHost(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (unsigned char ch : host) {
    if (std::isalnum(ch) == 0 && ch != '-' && ch != '.') return false;
  }
  return true;
}

bool ValidPort(std::string_view port) {
  // Five digits at most keep value at or below 99999, so the sum cannot overflow; the range check
  // then refuses "0" and "65536".
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (unsigned char ch : port) {
    if (std::isdigit(ch) == 0) return false;
    value = value * 10 + (ch - '0');
  }
  return value >= 1 && value <= 65535;
}

// The region becomes part of libcurl's "aws:amz:<region>:s3" and of the signature's scope.
bool ValidRegion(std::string_view region) {
  // A ':' here would shift the fields of the provider string. An empty region passes this loop, so
  // the caller tests for that first.
  for (unsigned char ch : region) {
    if (std::isalnum(ch) == 0 && ch != '-' && ch != '_' && ch != '.') return false;
  }
  return true;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  // Each byte gives two digits, high half first: 0xA7 becomes "a7", and the 32-byte digest 64
  // characters.
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

// The text of the first <tag>...</tag> of body, "" without one.
std::string_view XmlElement(std::string_view body, std::string_view tag) {
  // Matches the bare tag only, without attributes, and leaves entities undecoded. In
  // "<Error><Code>NoSuchBucket</Code></Error>" the tag starts at 7 and its text at 13, and the
  // closing tag at 25 gives a length of 12. The result points into body and must not outlive it.
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const size_t start = body.find(open);
  if (start == std::string_view::npos) return {};
  const size_t end = body.find(close, start + open.size());
  if (end == std::string_view::npos) return {};
  return body.substr(start + open.size(), end - start - open.size());
}

}  // namespace

Result<S3Client> MakeS3Client(std::string_view endpoint, std::string_view access_key, std::string_view secret_key,
                              std::string_view region) {
  static constexpr const char* kBadEndpoint = "DO_ENDPOINT is not an http or https address";
  S3Client client;
  std::string_view rest;
  const std::string lower = Lower(endpoint.substr(0, 8));
  if (lower.rfind("https://", 0) == 0) {
    client.scheme = "https";
    rest = endpoint.substr(8);
  } else if (lower.rfind("http://", 0) == 0) {
    client.scheme = "http";
    rest = endpoint.substr(7);
  } else {
    return Fail<S3Client>(kBadEndpoint);
  }
  // host[:port], then nothing but an optional "/": the bucket goes in front of the host and the
  // key is the whole path.
  const size_t end = rest.find_first_of("/?#");
  // Without a separator, end is npos and the whole rest is taken. "nyc3.example.com:443/" gives
  // "nyc3.example.com:443", while anything after that slash is refused on the next line.
  std::string_view authority = rest.substr(0, end);
  if (end != std::string_view::npos && rest.substr(end) != "/") return Fail<S3Client>(kBadEndpoint);
  // Splits at the first ':', so a second one falls into the port and fails its digit check, as
  // does "host:" with its empty port.
  const size_t colon = authority.find(':');
  std::string_view host = authority.substr(0, colon);
  if (!ValidHost(host)) return Fail<S3Client>(kBadEndpoint);
  if (colon != std::string_view::npos && !ValidPort(authority.substr(colon + 1))) return Fail<S3Client>(kBadEndpoint);
  client.authority = Lower(authority);

  // libcurl takes the key pair as "key:secret", split at the first ":".
  if (access_key.empty()) return Fail<S3Client>("DO_ACCESS_KEY is empty");
  if (access_key.find(':') != std::string_view::npos) return Fail<S3Client>("DO_ACCESS_KEY must not hold ':'");
  if (secret_key.empty()) return Fail<S3Client>("DO_SECRET_KEY is empty");
  if (region.empty()) return Fail<S3Client>("DO_REGION is empty");
  if (!ValidRegion(region)) return Fail<S3Client>("DO_REGION is not a region name");
  client.access_key = std::string(access_key);
  client.secret_key = std::string(secret_key);
  client.region = std::string(region);
  return Ok(std::move(client));
}

std::string S3EncodeKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (size_t start = 0;;) {
    const size_t slash = key.find('/', start);
    // Segments are encoded one by one because PercentEncode would turn '/' into %2F: "a b/c"
    // becomes "a%20b/c". For the last segment slash is npos, and substr cuts the oversized count
    // to what is left. Empty segments survive, so "a//b" keeps both slashes.
    out += outgoing::PercentEncode(key.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

// Leading slashes are dropped because one is added here: "/a/b" and "a/b" give the same URL. The
// bucket enters the host name unencoded, so it must already be fit for one.
std::string S3ObjectUrl(const S3Client& client, std::string_view bucket, std::string_view key) {
  while (!key.empty() && key.front() == '/') key.remove_prefix(1);
  return client.scheme + "://" + std::string(bucket) + "." + client.authority + "/" + S3EncodeKey(key);
}

// The code ends up in the failure text, so one that is too long or holds other characters is
// dropped whole, not shortened.
std::string S3ErrorCode(std::string_view body) {
  std::string_view code = XmlElement(body, "Code");
  if (code.empty() || code.size() > 64) return {};
  for (unsigned char ch : code) {
    if (std::isalnum(ch) == 0 && ch != '.') return {};
  }
  return std::string(code);
}

Status S3PutObject(const S3Client& client, std::string_view bucket, std::string_view key, std::string_view content,
                   std::string_view content_type) {
  outgoing::Request request;
  request.method = "PUT";
  request.url = S3ObjectUrl(client, bucket, key);
  // libcurl signs the request but leaves the payload hash to the caller; S3 refuses a signed
  // request without it.
  request.headers = {{"Content-Type", std::string(content_type)},
                     {"x-amz-acl", "public-read"},
                     {"x-amz-content-sha256", Sha256Hex(content)}};
  // Must be the same bytes that were hashed above, or the store will find that the payload hash
  // does not match.
  request.body = std::string(content);
  // The connection gets the client's usual limit, the whole transfer S3_TIMEOUT_SECONDS.
  request.total_timeout_ms = common::kS3TimeLimit.Milliseconds();
  request.aws_sigv4 = "aws:amz:" + client.region + ":s3";
  request.userpwd = client.access_key + ":" + client.secret_key;
  outgoing::Outcome outcome = outgoing::Send(request);
  if (!outcome.result.ok()) return Fail("failed to upload file: " + outcome.result.error);
  const outgoing::Response& response = *outcome.result.value;
  if (response.status >= 200 && response.status < 300) return OkStatus();
  // A refusal reads, for example, "failed to upload file: status 403 AccessDenied", or ends after
  // the number when no code is found.
  std::string cause = "status " + std::to_string(response.status);
  const std::string code = S3ErrorCode(response.body);
  if (!code.empty()) cause += " " + code;
  // The store's own explanation goes to the request's log line only.
  std::string_view message = XmlElement(response.body, "Message");
  if (!message.empty()) NoteCause("s3: " + std::string(message.substr(0, 300)));
  return Fail("failed to upload file: " + cause);
}

Result<std::string> UploadFileS3(http::Context& c, const http::FormFile& photo, std::string_view uploadPath,
                                 std::string_view bucketname) {
  Status st = CheckUpload(photo);
  if (!st.ok()) return Fail<std::string>(st.error);
  const std::string content_type = DetectContentType(photo);
  const utils::Time now = utils::NowUtc();
  // Folder and file name take the same now, so they cannot disagree when the clock passes a date
  // boundary between the two calls.
  const std::string key = UploadFolder(uploadPath, now) + "/" + StoredFileName(FileExtension(photo.filename), now);
  if (!GlobalConnectS3) return Fail<std::string>("failed to upload file: s3 client is not configured");
  Status put = S3PutObject(*GlobalConnectS3, bucketname, key, photo.content, content_type);
  if (!put.ok()) return Fail<std::string>(put.error);
  // The caller gets the plain key; percent-encoding is applied only in the request URL.
  return Ok(key);
}

}  // namespace kb::services::upload
