#pragma once
// Random identifiers from the operating system's cryptographic generator (via OpenSSL).
// Both functions throw std::runtime_error in the practically impossible case that the generator
// fails; a request handler's exception is answered 500 by the recovery middleware.
#include <cstddef>
#include <string>

namespace kb::auth {

// A version-4 UUID in canonical form: 36 characters, lower-case hex in groups 8-4-4-4-12.
std::string NewUuidV4();

// n characters drawn uniformly from A-Z, a-z and 0-9.
std::string RandomAlnum(std::size_t n);

}  // namespace kb::auth
