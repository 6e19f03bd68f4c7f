#pragma once
// An RSA key for tests that stand in for Google: signing identity tokens and checking service-account
// assertions (RS256).
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kbtest {

struct TestRsaKey {
  std::string private_pem;  // PKCS#8 "-----BEGIN PRIVATE KEY-----"
  std::string public_pem;   // SubjectPublicKeyInfo "-----BEGIN PUBLIC KEY-----"
  std::string n_b64url;     // modulus, base64url without padding (JWK "n")
  std::string e_b64url;     // public exponent (JWK "e")

  // One 2048-bit key made once per test process.
  static const TestRsaKey& Shared();
  static TestRsaKey Generate();

  // The raw RS256 (RSASSA-PKCS1-v1_5 with SHA-256) signature of input.
  std::string SignRs256(std::string_view input) const;
  bool VerifyRs256(std::string_view input, std::string_view signature) const;
  // base64url(header) "." base64url(claims) "." base64url(signature).
  std::string Jwt(const nlohmann::json& header, const nlohmann::json& claims) const;
  // {"kty":"RSA","alg":"RS256","use":"sig","kid":kid,"n":...,"e":...}
  nlohmann::json Jwk(const std::string& kid) const;
};

}  // namespace kbtest
