#pragma once
// The caller's account as one request sees it: its general role and its live memberships. Kept
// apart from caller.hpp, and free of the database and HTTP headers, so that the request context
// can hold it for the request's later steps.
#include <cstdint>
#include <vector>

namespace kb::auth {

inline constexpr int64_t kOwnerRole = 1;      // company role of a company's owner
inline constexpr int64_t kAdminGeneralRole = 1;  // general role that may write installation-wide lists

struct Membership {
  int64_t comp_id = 0;
  int64_t role_id = 0;
  bool operator==(const Membership&) const = default;
};

struct Caller {
  int64_t user_id = 0;
  int64_t general_role = 0;
  std::vector<Membership> memberships;  // live memberships of live companies

  bool IsMember(int64_t comp_id) const;
  bool IsOwner(int64_t comp_id) const;
  bool IsAdmin() const { return general_role == kAdminGeneralRole; }
  std::vector<int64_t> CompanyIds() const;
  bool operator==(const Caller&) const = default;
};

}  // namespace kb::auth
