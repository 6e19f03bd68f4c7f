#include "test_rsa.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

#include "auth/token.hpp"

namespace kbtest {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

std::string BignumBytes(const BIGNUM* bn) {
  std::string out(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

Pkey LoadPrivate(const std::string& pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

Pkey LoadPublic(const std::string& pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Pkey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

TestRsaKey TestRsaKey::Generate() {
  Pkey key(EVP_RSA_gen(2048));
  if (!key) throw std::runtime_error("test key: generation failed");
  TestRsaKey out;
  std::unique_ptr<BIO, BioFree> priv(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, BioFree> pub(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  PEM_write_bio_PUBKEY(pub.get(), key.get());
  out.private_pem = BioText(priv.get());
  out.public_pem = BioText(pub.get());
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  EVP_PKEY_get_bn_param(key.get(), "n", &n);
  EVP_PKEY_get_bn_param(key.get(), "e", &e);
  out.n_b64url = kb::auth::Base64UrlEncode(BignumBytes(n));
  out.e_b64url = kb::auth::Base64UrlEncode(BignumBytes(e));
  BN_free(n);
  BN_free(e);
  return out;
}

const TestRsaKey& TestRsaKey::Shared() {
  static const TestRsaKey key = Generate();
  return key;
}

std::string TestRsaKey::SignRs256(std::string_view input) const {
  Pkey key = LoadPrivate(private_pem);
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  size_t len = 0;
  if (!key || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size()) !=
          1) {
    throw std::runtime_error("test key: signing failed");
  }
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    throw std::runtime_error("test key: signing failed");
  }
  sig.resize(len);
  return sig;
}

bool TestRsaKey::VerifyRs256(std::string_view input, std::string_view signature) const {
  Pkey key = LoadPublic(public_pem);
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  if (!key || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
}

std::string TestRsaKey::Jwt(const nlohmann::json& header, const nlohmann::json& claims) const {
  std::string input = kb::auth::Base64UrlEncode(header.dump()) + "." + kb::auth::Base64UrlEncode(claims.dump());
  return input + "." + kb::auth::Base64UrlEncode(SignRs256(input));
}

nlohmann::json TestRsaKey::Jwk(const std::string& kid) const {
  return {{"kty", "RSA"}, {"alg", "RS256"}, {"use", "sig"}, {"kid", kid}, {"n", n_b64url}, {"e", e_b64url}};
}

}  // namespace kbtest
