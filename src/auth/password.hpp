#pragma once
// Account passwords are stored only as bcrypt hashes (60 characters, version 2a, cost 10).
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kb::auth {

// bcrypt of the password's bytes with cost 10 and a fresh random salt, as "$2a$10$...".
// Errors (nothing else about length or content is checked; the empty password is hashed):
//   "could not hash password bcrypt: password length exceeds 72 bytes"
//   "could not hash password bcrypt: password contains a NUL byte" (bcrypt in C stops at the
//     first NUL, so such a password would silently lose its tail; it is refused instead)
Result<std::string> HashPassword(std::string_view password);

// Checks a password against a stored hash; cost and salt come from the stored hash, and
// "$2$", "$2a$", "$2b$" and "$2y$" hashes are all plain bcrypt. Errors:
//   "password is incorrect" when the stored text is a bcrypt hash that does not match;
//   "could not verify password: " + reason when the stored text is not a bcrypt hash, for
//     example "crypto/bcrypt: hashedSecret too short to be a bcrypted password" when it is
//     shorter than 59 bytes (the empty text included).
// Only the first 72 bytes of the password take part, as in hashing (bcrypt ignores the rest);
// a password with a NUL byte among those 72 never matches, since HashPassword refuses such ones.
Status VerifyPassword(std::string_view hashedPassword, std::string_view password);

// True for a 60-character "$2a$", "$2b$" or "$2y$" hash with a two-digit cost 04..31, a '$' and
// 53 characters of the bcrypt alphabet (./A-Za-z0-9).
bool LooksLikeBcryptHash(std::string_view text);

}  // namespace kb::auth
