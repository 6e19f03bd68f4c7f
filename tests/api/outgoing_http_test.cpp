// The outgoing HTTP client against a local stand-in service: what arrives, how failures are told
// apart, and that credentials never reach the debug log.
#include <gtest/gtest.h>

#include <chrono>

#include "common/settings.hpp"
#include "http_stub.hpp"
#include "services/outgoing/http_client.hpp"
#include "support.hpp"

namespace {

using kb::services::outgoing::FailureKind;
using OutgoingRequest = kb::services::outgoing::Request;
using kb::services::outgoing::Send;

TEST(OutgoingHttp, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  kbtest::HttpStub stub([](const kbtest::StubRequest&) {
    kbtest::StubResponse res;
    res.status = 201;
    res.body = "made";
    res.headers = {{"Cache-Control", "public, max-age=60"}};
    return res;
  });
  OutgoingRequest req;
  req.method = "PUT";
  req.url = stub.Url("/a/b?x=1");
  req.headers = {{"Content-Type", "text/plain"}, {"X-Empty", ""}};
  // The explicit length 13 keeps the zero byte: 4 letters, the NUL and 8 more characters. Built
  // from the literal alone, the string would end after "line" and the test would not notice a body
  // cut at a NUL.
  req.body = std::string("line\0with nul", 13);
  auto out = Send(req);
  ASSERT_TRUE(out.result.ok()) << out.result.error;
  EXPECT_EQ(out.kind, FailureKind::kNone);
  EXPECT_EQ(out.result.value->status, 201);
  EXPECT_EQ(out.result.value->body, "made");
  // The stub sent "Cache-Control", so this lookup also checks that header names match whatever
  // their case.
  EXPECT_EQ(out.result.value->Header("cache-control"), "public, max-age=60");

  auto got = stub.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "PUT");
  EXPECT_EQ(got[0].target, "/a/b?x=1");
  EXPECT_EQ(got[0].Header("content-type"), "text/plain");
  // Counting the key tells a header that arrived empty from one that was dropped on the way.
  EXPECT_EQ(got[0].headers.count("x-empty"), 1u);
  // An "Expect: 100-continue" header would let a client hold its body back until the server agrees
  // to take it.
  EXPECT_EQ(got[0].headers.count("expect"), 0u);
  EXPECT_EQ(got[0].body, std::string("line\0with nul", 13));
}

TEST(OutgoingHttp, FailuresAreToldApart) {
  // A service that accepts and never answers: the total limit ends the wait.
  kbtest::HttpStub hanging([](const kbtest::StubRequest&) {
    kbtest::StubResponse res;
    res.hang = true;
    return res;
  });
  OutgoingRequest slow;
  slow.url = hanging.Url("/");
  slow.total_timeout_ms = 300;
  const auto started = std::chrono::steady_clock::now();
  auto timed_out = Send(slow);
  // The bound is far above the 300 ms limit so that a slow machine passes, yet a wait that ignores
  // the limit fails.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(timed_out.result.ok());
  EXPECT_EQ(timed_out.kind, FailureKind::kTimeout);

  OutgoingRequest refused;
  refused.url = "http://127.0.0.1:1/";  // port 1: no test server can listen there
  auto down = Send(refused);
  ASSERT_FALSE(down.result.ok());
  EXPECT_EQ(down.kind, FailureKind::kTransport);
  EXPECT_NE(down.result.error.find("127.0.0.1"), std::string::npos) << down.result.error;

  // An empty URL and schemes other than HTTP come back as ordinary transport failures, not as an
  // exception or a file's content.
  for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/"}) {
    OutgoingRequest bad;
    bad.url = url;
    auto out = Send(bad);
    EXPECT_FALSE(out.result.ok()) << url;
    EXPECT_EQ(out.kind, FailureKind::kTransport) << url;
  }
}

TEST(OutgoingHttp, DebugLogShowsNoCredentials) {
  kbtest::HttpStub stub;
  const std::string saved = kb::common::Routermode;
  kb::common::Routermode = "debug";
  OutgoingRequest req;
  req.method = "POST";
  // The four secrets share the start "s3cr3t" and differ in their last letter (q, a, k, b), so one
  // search covers query, both headers and body, and a leak shows its source.
  req.url = stub.Url("/token?secret-query=s3cr3tq");
  req.headers = {{"Authorization", "Bearer s3cr3ta"}, {"API-Key", "s3cr3tk"}, {"X-Amz-Acl", "public-read"},
                 {"Content-Type", "application/json"}};
  req.body = "s3cr3tb";
  testing::internal::CaptureStdout();
  auto out = Send(req);
  const std::string log = testing::internal::GetCapturedStdout();
  // Restored before the first ASSERT, which returns on failure and would leave debug mode on for
  // later tests.
  kb::common::Routermode = saved;
  ASSERT_TRUE(out.result.ok()) << out.result.error;
  // These two finds prove that the request was logged; with an empty log the search for secrets
  // would pass without testing anything.
  EXPECT_NE(log.find("POST"), std::string::npos) << log;
  EXPECT_NE(log.find("application/json"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
}

TEST(OutgoingHttp, PercentEncodeKeepsOnlyUnreserved) {
  EXPECT_EQ(kb::services::outgoing::PercentEncode("aZ09-._~ /+=&?%"), "aZ09-._~%20%2F%2B%3D%26%3F%25");
  // Bytes above 0x7F are encoded one by one, so a two-byte UTF-8 character gives two escapes.
  EXPECT_EQ(kb::services::outgoing::PercentEncode("\xC3\xA9"), "%C3%A9");
}

}  // namespace
