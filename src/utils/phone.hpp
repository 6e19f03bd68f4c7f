#pragma once
// The one phone-number rule of the system, used by every writer of an account's or a company's
// phone and by the sign-in lookup: Indonesian numbers are kept in their international "+62" form.
#include <string>
#include <string_view>

namespace kb::utils {

// A leading "0" or "62" becomes "+62" ("0812..." and "62812..." give "+62812..."); any other text,
// "+62..." and the empty text included, is returned as given.
std::string NormalizePhone(std::string_view phone);

}  // namespace kb::utils
