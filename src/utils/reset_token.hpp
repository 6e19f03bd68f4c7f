#pragma once
// Reset tokens: a value and the moment it stops being valid, in a form that fits into a link. A
// token is the standard Base64 encoding (alphabet with "+" and "/", "=" padding) of
// "<value>|<expiry>", the expiry being Unix time in whole seconds, in decimal. Pure functions of
// their arguments and the clock.
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kb::utils {

// How long a token made by Encode stays valid.
inline constexpr int64_t kResetTokenLifetimeSeconds = 24 * 60 * 60;

inline constexpr const char* kTokenExpired = "Token expired";
// A decoded text that does not end in "|<digits>" (not a token Encode made).
inline constexpr const char* kTokenMalformed = "Token malformed";

// A token for s, valid for 24 hours from now. Never fails.
std::string Encode(std::string_view s);
// The same with an explicit current time (Unix seconds).
std::string EncodeAt(std::string_view s, int64_t now_unix);

// The whole decoded text (value, "|" and expiry); the value is the text before the first "|".
// Errors: "illegal base64 data at input byte <n>" for text that is not standard Base64 with
// padding, kTokenMalformed, and kTokenExpired once the expiry second has passed (a token is valid
// up to and including that second).
Result<std::string> Decode(std::string_view s);
Result<std::string> DecodeAt(std::string_view s, int64_t now_unix);

}  // namespace kb::utils
