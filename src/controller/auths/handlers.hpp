/*
 * Declares the account and session handlers, which return void because successes and errors alike
 * are answered through the Context.
 */
#pragma once
#include "http/context.hpp"

namespace kb::controller::auths {

void CheckToken(http::Context& c);
void RefreshToken(http::Context& c);
void Login(http::Context& c);
void Register(http::Context& c);
void LogOut(http::Context& c);
void LoginWithGoogle(http::Context& c);
void SendForgotPasswordEmail(http::Context& c);

}  // namespace kb::controller::auths
