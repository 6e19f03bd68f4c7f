// Forgotten password: stores a fresh reset code on the account, then has the mail service send the
// account a link to the client's reset page carrying a 24-hour token of that code. The code is
// stored and committed before the mail goes out, outside any transaction, and it stays stored when
// the mail fails: a later request replaces it.
#include <string>

#include "auth/random.hpp"
#include "common/settings.hpp"
#include "controller/auths/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "http/binding.hpp"
#include "model/server.hpp"
#include "model/user.hpp"
#include "responses/responses.hpp"
#include "services/mail/mail.hpp"
#include "utils/reset_token.hpp"

namespace kb::controller::auths {

namespace {

inline constexpr std::size_t kResetCodeLength = 20;
inline constexpr const char* kResetSubject = "Reset Password";
inline constexpr const char* kResetMailSent = "Reset password berhasil, Silahkan cek email anda";

// The body format of the mail request: the form value "format" of a form body (as given, even
// empty), else "json". A JSON body has no form values.
std::string MailFormat(const http::Context& c) {
  auto body = http::ParsedBody(c);
  if (body.ok() && (*body.value)->IsForm()) {
    if (const http::BodyValue* format = (*body.value)->FindOwn("format")) return format->text;
  }
  return "json";
}

}  // namespace

void SendForgotPasswordEmail(http::Context& c) {
  const std::string token = utils::Encode(auth::RandomAlnum(kResetCodeLength));
  auto decoded = utils::Decode(token);
  if (!decoded.ok()) return responses::ErrorMessage(c, decoded.error);
  const std::string code = decoded.value->substr(0, decoded.value->find('|'));

  model::UserTables in;
  if (!BindOrAnswer(c, in, "UserTables")) return;
  db::Database& db = model::Model.Main();
  auto user = model::FindUserByEmail(db, in.Email);
  if (!user.ok()) return responses::ErrorMessage(c, user.error);
  Status stored = model::UpdateTokenResetPassword(db, in.Email, code);
  if (!stored.ok()) return responses::ErrorMessage(c, stored.error);

  const std::string link = common::Mainclientorigin + "/reset_password/" + token;
  auto sent = services::mail::SendMailForgotPassword(MailFormat(c), in.Email, kResetSubject, link, user.value->Nama);
  if (!sent.ok()) return responses::ErrorMessage(c, sent.error);
  responses::SuccesResponses(c, 200, "Success", kResetMailSent, true, nullptr, nullptr);
}

}  // namespace kb::controller::auths
