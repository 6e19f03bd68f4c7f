// Google sign-in: a verified Google identity token signs the account in, and signs it up on its
// first use (an account row alone: no company, outlet or membership).
#include "auth/google_id_token.hpp"
#include "auth/token.hpp"
#include "controller/auths/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "model/auth.hpp"
#include "model/server.hpp"
#include "model/social.hpp"
#include "model/user.hpp"
#include "responses/responses.hpp"

namespace kb::controller::auths {

namespace {

constexpr const char* kGoogleTokenInvalid = "Token Google tidak valid";
constexpr const char* kSignInLater = "Please try to login later";

// Ends the account's other sessions, opens a new one and answers the sign-in.
Status generateAuthAndResponse(http::Context& c, const model::UserTables& user) {
  db::Database& db = model::Model.Main();
  const uint64_t user_id = static_cast<uint64_t>(user.Id);
  auto session = model::CreateAuth(db, user_id);
  if (!session.ok()) {
    responses::ErrorMessage(c, session.error);
    return Fail(session.error);
  }
  auto token = auth::Authorize.SignIn({session.value->AuthUUID, user_id});
  if (!token.ok()) {
    NoteCause(token.error);
    responses::ErrorMessage(c, kSignInLater);
    return Fail(kSignInLater);
  }
  model::DataResponseUser data;
  data.AccessToken = std::move(*token.value);
  data.ExpiresIn = session.value->ExpiresIn;
  data.User.text = json::Encode(user);  // "company_user" stays null: a Google account has no membership
  responses::SuccesResponses(c, 200, "Success", "Login Success", false, nullptr, data);
  return OkStatus();
}

// Stores the first sign-in's account, then signs it in. The account stays when the sign-in fails.
Status registerNewUser(http::Context& c, const std::string& google_uid, const std::string& name,
                       const std::string& photo, const std::string& email) {
  utils::Time now = utils::NowUtc();
  now.nanos -= now.nanos % 1000;  // the databases keep microseconds: answer the stored instant
  model::UserTables row;
  row.Email = email;
  row.Email_Verified = 1;
  row.Nama = name;
  row.Photo = photo;
  row.Role_Id = model::kGoogleGeneralRole;
  row.Google_Uid = google_uid;
  row.Created_At = now;
  row.Updated_At = now;
  auto stored = model::InsertUser(model::Model.Main(), std::move(row));
  if (!stored.ok()) {
    responses::ErrorMessage(c, stored.error);
    return Fail(stored.error);
  }
  return generateAuthAndResponse(c, *stored.value);
}

}  // namespace

void LoginWithGoogle(http::Context& c) {
  model::SignInWithGoogleInput in;
  if (!http::Bind(c, in, "SignInWithGoogleInput").ok() || !in.Complete()) {
    return responses::ErrorMessage(c, kInvalidFormat);
  }
  // The account id and e-mail are the verified token's, not the posted ones.
  auto identity = auth::GoogleSignInVerifier().Verify(in.Id_Token);
  if (!identity.ok()) {
    NoteCause(identity.error);
    return responses::ErrorMessage(c, kGoogleTokenInvalid);
  }
  auto found = model::GetUserByOnlyEmailTempPass(model::Model.Main(), identity.value->Subject);
  if (!found.ok()) return responses::ErrorMessage(c, found.error);
  // A returning account keeps its stored name, photo and e-mail.
  if (*found.value) {
    generateAuthAndResponse(c, **found.value);
  } else {
    registerNewUser(c, identity.value->Subject, in.Name, in.Photo, identity.value->Email);
  }
}

}  // namespace kb::controller::auths
