#include "services/mail/mail.hpp"

#include <cstddef>
#include <utility>

#include "common/settings.hpp"
#include "responses/json_writer.hpp"
#include "services/outgoing/http_client.hpp"

namespace kb::services::mail {

namespace {

struct MailFields {
  std::string_view to, subject, url, first_name;
};

// Keys in sorted order, so that the body's bytes do not depend on the order of the arguments.
std::string JsonBody(const MailFields& f) {
  json::Writer w;
  w.BeginObject();
  w.Key("first_name");
  w.String(f.first_name);
  w.Key("subject");
  w.String(f.subject);
  w.Key("to");
  w.String(f.to);
  w.Key("url");
  w.String(f.url);
  w.EndObject();
  return w.Take();
}

// application/x-www-form-urlencoded escaping: every byte but the unreserved characters as %XX, a
// space as "+" (so "+", "/" and "=" of a Base64 token survive the receiver's decoding). Every "%"
// of the percent-encoded text starts an escape, so "%20" there always stands for a space.
void AppendFormEscaped(std::string& out, std::string_view text) {
  const std::string escaped = outgoing::PercentEncode(text);
  for (std::size_t i = 0; i < escaped.size();) {
    if (escaped.compare(i, 3, "%20") == 0) {
      out += '+';
      i += 3;
    } else {
      out += escaped[i++];
    }
  }
}

std::string FormBody(const MailFields& f) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"first_name", f.first_name}, {"subject", f.subject}, {"to", f.to}, {"url", f.url}};
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    AppendFormEscaped(out, name);
    out += '=';
    AppendFormEscaped(out, value);
  }
  return out;
}

}  // namespace

Result<std::string> SendMailForgotPassword(std::string_view format, std::string_view to, std::string_view subject,
                                           std::string_view url, std::string_view first_name, Timeouts timeouts) {
  const MailFields fields{to, subject, url, first_name};
  outgoing::Request request;
  if (format == "json") {
    request.body = JsonBody(fields);
    request.headers.emplace_back("Content-Type", "application/json");
  } else if (format == "form") {
    request.body = FormBody(fields);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  } else {
    return Fail<std::string>(kUnsupportedFormat + std::string(format));
  }
  request.method = "POST";
  request.url = common::Serverphpforgotpassurl;
  request.headers.emplace_back("API-Key", common::Apikeymail);
  request.connect_timeout_ms = timeouts.connect_ms;
  request.total_timeout_ms = timeouts.total_ms;

  outgoing::Outcome outcome = outgoing::Send(request);
  if (!outcome.result.ok()) {
    if (outcome.kind == outgoing::FailureKind::kTimeout) {
      NoteCause("mail service: " + outcome.result.error);
      return Fail<std::string>(kTimedOut);
    }
    return Fail<std::string>(outcome.result.error);
  }
  const long status = outcome.result.value->status;
  if (status != 200) return Fail<std::string>(kBadStatus + std::to_string(status));
  return Ok(std::string(kSuccess));
}

}  // namespace kb::services::mail
