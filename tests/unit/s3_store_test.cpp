// The S3 store's rules that need no server: which endpoint settings are taken, how an object's
// address is built from endpoint, bucket and key, and what is read from an S3 error answer.
#include <gtest/gtest.h>

#include "services/upload/s3_store.hpp"

namespace up = kb::services::upload;

namespace {

TEST(S3Store, EndpointsAreHttpAddressesOfAHost) {
  struct Case {
    const char* endpoint;
    const char* scheme;     // "" when refused
    const char* authority;
  } cases[] = {
      {"https://nyc3.example.com", "https", "nyc3.example.com"},
      {"https://nyc3.example.com/", "https", "nyc3.example.com"},
      {"http://s3.localhost:4568", "http", "s3.localhost:4568"},
      {"HTTPS://NYC3.Example.com:443", "https", "nyc3.example.com:443"},
      {"", "", ""},
      {"nyc3.example.com", "", ""},
      {"ftp://nyc3.example.com", "", ""},
      {"https://", "", ""},
      {"https://:443", "", ""},
      {"https://nyc3.example.com/base", "", ""},
      {"https://nyc3.example.com?x=1", "", ""},
      {"https://key@nyc3.example.com", "", ""},
      {"https://[::1]:9000", "", ""},
      {"https://nyc3.example.com:0", "", ""},
      {"https://nyc3.example.com:65536", "", ""},
      {"https://nyc3.example.com:", "", ""},
      {"https://nyc3 example.com", "", ""},
      {" https://nyc3.example.com", "", ""},
  };
  for (const auto& c : cases) {
    auto client = up::MakeS3Client(c.endpoint, "AK", "SK", "nyc3");
    // The refusals share one message, so a failing row shows that an endpoint was wrongly taken,
    // not which rule should have stopped it. The row ends here because the checks below
    // dereference client.value.
    if (*c.scheme == '\0') {
      EXPECT_EQ(client.error, "DO_ENDPOINT is not an http or https address") << c.endpoint;
      continue;
    }
    ASSERT_TRUE(client.ok()) << c.endpoint << ": " << client.error;
    EXPECT_EQ(client.value->scheme, c.scheme) << c.endpoint;
    EXPECT_EQ(client.value->authority, c.authority) << c.endpoint;
  }
}

TEST(S3Store, KeysAndRegionMustBeUsable) {
  struct Case {
    const char* access;
    const char* secret;
    const char* region;
    const char* error;
  } cases[] = {
      {"", "SK", "nyc3", "DO_ACCESS_KEY is empty"},
      {"A:K", "SK", "nyc3", "DO_ACCESS_KEY must not hold ':'"},
      {"AK", "", "nyc3", "DO_SECRET_KEY is empty"},
      {"AK", "SK", "", "DO_REGION is empty"},
      {"AK", "SK", "us:east", "DO_REGION is not a region name"},
      {"AK", "SK", "us east", "DO_REGION is not a region name"},
  };
  // Each row spoils a single value, so the error must name exactly that one. An access key with
  // ':' is refused because it would move the place where the joined pair is split.
  for (const auto& c : cases) {
    EXPECT_EQ(up::MakeS3Client("https://nyc3.example.com", c.access, c.secret, c.region).error, c.error)
        << c.access << "/" << c.secret << "/" << c.region;
  }
  // A secret may hold anything, ":" included: only the first ":" splits the pair.
  auto client = up::MakeS3Client("https://nyc3.example.com", "AK", "s:e/c+r=t", "us-east-1");
  ASSERT_TRUE(client.ok()) << client.error;
  EXPECT_EQ(client.value->secret_key, "s:e/c+r=t");
  EXPECT_EQ(client.value->region, "us-east-1");
}

// Both clients are dereferenced without an ok() check, since the endpoint table above already
// holds these two addresses as accepted.
TEST(S3Store, ObjectAddressNamesTheBucketInTheHost) {
  auto https = *up::MakeS3Client("https://nyc3.example.com/", "AK", "SK", "nyc3").value;
  auto local = *up::MakeS3Client("http://s3.localhost:4568", "AK", "SK", "us-east-1").value;
  EXPECT_EQ(up::S3ObjectUrl(https, "shop", "public/data_upload/toko/2026/12/14/a_1.png"),
            "https://shop.nyc3.example.com/public/data_upload/toko/2026/12/14/a_1.png");
  // A key that starts with a slash still gives one slash after the authority, and the port stays
  // behind the host that the bucket was put in front of.
  EXPECT_EQ(up::S3ObjectUrl(local, "kb-bucket", "/p/x.jpg"), "http://kb-bucket.s3.localhost:4568/p/x.jpg");
}

TEST(S3Store, KeySegmentsArePercentEncoded) {
  struct Case {
    // This is a std::string because a key may hold a NUL: as a plain C string the "n\0l" row would
    // end after the "n".
    std::string key;
    const char* encoded;
  } cases[] = {
      {"public/data_upload/produk/2026/01/02/0f1e-AZaz09_.~.png", "public/data_upload/produk/2026/01/02/0f1e-AZaz09_.~.png"},
      {"a b/c+d=e&f", "a%20b/c%2Bd%3De%26f"},
      {"x:y?z#w%", "x%3Ay%3Fz%23w%25"},
      {"caf\xC3\xA9.png", "caf%C3%A9.png"},
      {std::string("n\0l", 3), "n%00l"},
      {"a//b/", "a//b/"},
  };
  // Encoding goes byte by byte, so the two UTF-8 bytes C3 A9 become "%C3%A9". Slashes stay as
  // separators and empty segments are kept, which is why "a//b/" comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(up::S3EncodeKey(c.key), c.encoded) << c.key;
}

TEST(S3Store, ErrorCodeComesFromTheXmlAnswer) {
  struct Case {
    const char* body;
    const char* code;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<Error><Code>SignatureDoesNotMatch</Code><Message>x</Message></Error>",
       "SignatureDoesNotMatch"},
      {"<Error><Code>NoSuchBucket</Code></Error>", "NoSuchBucket"},
      {"", ""},
      {"Bad Gateway", ""},
      {"<Error><Code></Code></Error>", ""},
      {"<Error><Code>NoEnd", ""},
      {"<Error><Code>two words</Code></Error>", ""},
      {"<Error><Code><b>x</b></Code></Error>", ""},
  };
  // Only a closed, non-empty code without blanks or markup is returned. Plain text, an empty body
  // or an answer cut off inside the code gives "", which callers can tell from a real code.
  for (const auto& c : cases) EXPECT_EQ(up::S3ErrorCode(c.body), c.code) << c.body;
}

}  // namespace
