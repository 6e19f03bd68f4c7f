// Password sign-in, and the token check, refresh and logout of a login session.
#include "auth/caller.hpp"
#include "auth/password.hpp"
#include "auth/token.hpp"
#include "controller/auths/handlers.hpp"
#include "controller/handler_steps.hpp"
#include "model/auth.hpp"
#include "model/company_user.hpp"
#include "model/server.hpp"
#include "model/user.hpp"
#include "responses/responses.hpp"

namespace kb::controller::auths {

namespace {

constexpr const char* kTryLater = "Please try to login later";

// Gives every token or session failure the same 401, so the client cannot tell which step refused
// it.
void Refuse(http::Context& c) { responses::ErrorMessage(c, auth::kNotAuthorized, 401); }

// The membership sign-in answers: the account's lowest-id live membership of a live company.
Result<std::vector<model::ResponseCompanyUser>> SignInMembership(db::Executor& ex, int64_t user_id) {
  using List = std::vector<model::ResponseCompanyUser>;
  // Works in two lookups: the first finds the account's memberships, the second loads the first
  // one's full view by its id. An empty list must be answered before front() is called on it.
  auto memberships = model::UserMemberships(ex, user_id);
  if (!memberships.ok()) return Fail<List>(memberships.error);
  if (memberships.value->empty()) return Fail<List>(model::kRecordNotFound);
  auto view = model::GetCompanyAssignWithRelationsById(ex, memberships.value->front().Id);
  if (!view.ok()) return Fail<List>(view.error);
  // Wrapped in a list of one, so the answer's company_user is encoded as an array.
  return Ok(List{std::move(*view.value)});
}

}  // namespace

// Each step answers its own error and returns, so exactly one response is sent. The password is
// verified before CreateAuth, so a wrong one opens no session.
void Login(http::Context& c) {
  model::LoginInput in;
  if (!BindOrAnswer(c, in, "LoginInput", kInvalidFormat)) return;
  db::Database& db = model::Model.Main();

  auto user = model::GetUserByEmailOrPhone(db, in.No_Hp);
  if (!user.ok()) return responses::ErrorMessage(c, user.error);
  Status password = auth::VerifyPassword(user.value->Password, in.Password);
  if (!password.ok()) return responses::ErrorMessage(c, password.error);

  const uint64_t user_id = static_cast<uint64_t>(user.value->Id);
  auto session = model::CreateAuth(db, user_id);
  if (!session.ok()) return responses::ErrorMessage(c, session.error);
  // The session has to exist first, because the token is signed over its AuthUUID together with
  // the user id. A signing failure is answered with a general text in place of its own error.
  auto token = auth::Authorize.SignIn({session.value->AuthUUID, user_id});
  if (!token.ok()) return responses::ErrorMessage(c, kTryLater);

  auto membership = SignInMembership(db, user.value->Id);
  if (!membership.ok()) return responses::ErrorMessage(c, membership.error);

  model::DataResponseUser data;
  data.AccessToken = std::move(*token.value);
  data.ExpiresIn = session.value->ExpiresIn;
  // The account and membership go in as ready JSON text, whereas the token and expiry are plain
  // fields.
  data.User.text = json::Encode(*user.value);
  data.CompanyUser.text = json::Encode(*membership.value);
  responses::SuccesResponses(c, 200, "Success", "Login Success", false, nullptr, data);
}

// A readable token is not enough: its session must also be found in the database, so a token can
// stop working before it expires.
void CheckToken(http::Context& c) {
  auto details = auth::ExtractTokenAuth(c);
  if (!details.ok()) return Refuse(c);
  if (!model::FetchAuth(model::Model.Main(), *details.value).ok()) return Refuse(c);
  responses::SuccesResponses(c, 200, "Success", "Valid Token", false, nullptr, nullptr);
}

// Swaps the caller's session for a new one. The new session takes its user id from the stored
// session, not from the token's details. If creating or signing fails, the handler returns before
// the deletion, so the current token keeps its session and the client can try again.
void RefreshToken(http::Context& c) {
  auto details = auth::ExtractTokenAuth(c);
  if (!details.ok()) return Refuse(c);
  db::Database& db = model::Model.Main();
  auto current = model::FetchAuth(db, *details.value);
  if (!current.ok()) return Refuse(c);

  auto fresh = model::CreateRefreshAuth(db, current.value->UserID);
  if (!fresh.ok()) return responses::ErrorMessage(c, fresh.error);
  auto token = auth::Authorize.SignIn({fresh.value->AuthUUID, fresh.value->UserID});
  if (!token.ok()) return responses::ErrorMessage(c, kTryLater);
  // The old session ends only once the new token exists.
  if (!model::DeleteAuth(db, *details.value).ok()) return Refuse(c);

  model::DataResponseRefresh data;
  data.AccessToken = std::move(*token.value);
  data.ExpiresIn = fresh.value->ExpiresIn;
  responses::SuccesResponses(c, 200, "Success", "Refresh token success", false, nullptr, data);
}

// Ends the session named by the token without fetching it first; a failed deletion is answered as
// not authorized, not as a server error.
void LogOut(http::Context& c) {
  auto details = auth::ExtractTokenAuth(c);
  if (!details.ok()) return Refuse(c);
  if (!model::DeleteAuth(model::Model.Main(), *details.value).ok()) return Refuse(c);
  responses::SuccesResponses(c, 200, "Success", "Logout Success", false, nullptr, nullptr);
}

}  // namespace kb::controller::auths
