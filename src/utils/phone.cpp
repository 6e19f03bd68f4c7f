/*
 * Rewrites a phone text by its prefix alone; digits, length and separators are not checked.
 */
#include "utils/phone.hpp"

namespace kb::utils {

std::string NormalizePhone(std::string_view phone) {
  if (phone.starts_with('0')) return "+62" + std::string(phone.substr(1));
  if (phone.starts_with("62")) return "+62" + std::string(phone.substr(2));
  return std::string(phone);
}

}  // namespace kb::utils
