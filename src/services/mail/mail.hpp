#pragma once
// Password-reset mail. The system sends no mail itself: it posts the message's four fields to the
// mail service at MAIL_URL (key MAIL_API_KEY in the "API-Key" header), which composes and delivers
// it. Of the answer only the status is read. The link the mail carries holds a reset code, so it
// is never logged: the outgoing client logs no bodies and nothing here writes the fields out.
#include <string>
#include <string_view>

#include "common/settings.hpp"
#include "utils/result.hpp"

namespace kb::services::mail {

inline constexpr const char* kSuccess = "success";
inline constexpr const char* kUnsupportedFormat = "unsupported format: ";    // + the format
inline constexpr const char* kBadStatus = "bad response status code: ";      // + the status
// A mail service that does not finish its answer within the total time-out.
inline constexpr const char* kTimedOut = "mail service did not answer in time";

// A mail service that never answers must not hold a worker for ever: the total limit is
// MAIL_TIMEOUT_SECONDS (15 s unless set).
struct Timeouts {
  long connect_ms = 5000;
  long total_ms = common::kMailTimeLimit.Milliseconds();
};

// One POST to MAIL_URL with the fields "to", "subject", "url" and "first_name":
//  - format "json": {"first_name":..,"subject":..,"to":..,"url":..} (keys sorted), application/json;
//  - format "form": the same pairs form-encoded (space as "+", every other byte outside
//    A-Z a-z 0-9 - . _ ~ as %XX), application/x-www-form-urlencoded;
//  - any other format (case counts): kUnsupportedFormat + format, and nothing is sent.
// Gives kSuccess for status 200 only; another status gives kBadStatus + status; a transport failure
// gives the transport's own text (for an empty MAIL_URL its complaint about the missing address),
// and a time-out kTimedOut, with the transport's text noted as the request's cause.
Result<std::string> SendMailForgotPassword(std::string_view format, std::string_view to, std::string_view subject,
                                           std::string_view url, std::string_view first_name,
                                           Timeouts timeouts = {});

}  // namespace kb::services::mail
