#pragma once
// What registration and the staff writes share: the answer, an account with its membership of a
// company (the membership with its company, outlet, shift and role names), and the refusal of a
// new account without a password.
#include "model/company_user.hpp"
#include "model/user.hpp"

namespace kb::controller {

inline constexpr const char* kPasswordRequired = "password harus diisi";

struct AccountAnswer {
  model::UserTables login;
  model::ResponseCompanyUser company_user;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("login", s.login);
    v("company_user", s.company_user);
  }
};

}  // namespace kb::controller
