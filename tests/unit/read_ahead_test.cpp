// Which statements may be sent ahead of the session check (db::SpeculativeRead::Of), and when a
// handler's statement is the one sent (Same).
#include <gtest/gtest.h>

#include "db/database.hpp"

using kb::db::Param;
using kb::db::SpeculativeRead;

namespace {

// A statement sent ahead runs even if the session check then fails, so it must change nothing,
// take no lock and not stall the connection. Beginning with SELECT is not enough: INTO, locking
// clauses, a second statement after ";" and calls such as nextval or pg_sleep are refused too.
TEST(SpeculativeRead, OnlyPlainReadsQualify) {
  const char* reads[] = {
      "SELECT l.id, l.role_id, cu.comp_id FROM login_auths la LEFT JOIN login l ON l.id = la.user_id"
      " WHERE la.user_id = ? AND la.auth_uuid = ? ORDER BY cu.id",
      "SELECT \"brand\".id, \"brand\".nama FROM \"brand\" WHERE \"brand\".id = ? AND \"brand\".comp_id IN (?) LIMIT 1",
      "select id from brand where id = ?",
      "SELECT\tid FROM brand",
  };
  const char* refused[] = {
      "UPDATE brand SET nama = ? WHERE id = ?",
      "INSERT INTO brand (nama) VALUES (?)",
      "DELETE FROM brand WHERE id = ?",
      "WITH gone AS (DELETE FROM brand RETURNING id) SELECT id FROM gone",
      " SELECT id FROM brand",
      "SELECT id FROM company WHERE id = ? FOR UPDATE",
      "SELECT id FROM company WHERE id = ? for\nupdate",
      "SELECT id FROM company WHERE id = ? FOR SHARE",
      "SELECT id FROM company WHERE id = ? FOR NO KEY UPDATE",
      "SELECT id INTO copy FROM brand",
      "SELECT nextval('brand_id_seq')",
      "SELECT setval('brand_id_seq', 1)",
      "SELECT pg_advisory_lock(1)",
      "SELECT pg_sleep(5)",
      "SELECT SLEEP(5)",
      "SELECT GET_LOCK('x', 1)",
      "SELECT set_config('x.y', '1', false)",
      "SELECT lo_unlink(1)",
      "SELECT 1; DELETE FROM brand",
      "BEGIN",
      "",
  };
  // Twice each, and the two lists interleaved: the second verdict may be one remembered.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < std::size(refused); ++i) {
      // The list of reads is the shorter one and runs out first. Entries beyond the length of
      // refused would not be visited, as that list bounds the loop.
      if (i < std::size(reads)) {
        EXPECT_TRUE(SpeculativeRead::Of(reads[i], {}).has_value()) << reads[i];
      }
      // The value list is empty although some texts hold "?", so the verdict rests on the text
      // alone.
      EXPECT_FALSE(SpeculativeRead::Of(refused[i], {}).has_value()) << refused[i];
    }
  }
}

// A result read ahead may be used only if the handler asks for exactly the same thing; otherwise
// it could receive another company's rows. Each case below changes one aspect, and order and type
// of the values count too: 7 and "7" differ.
TEST(SpeculativeRead, SameMeansTheSameTextAndValues) {
  kb::utils::Time t{1700000000, 5, 25200};
  auto read = SpeculativeRead::Of("SELECT id FROM brand WHERE id = ? AND comp_id IN (?, ?) AND created_at < ?",
                                  {Param(7), Param(1), Param(2), Param(t)});
  ASSERT_TRUE(read);
  std::vector<Param> same = {Param(7), Param(1), Param(2), Param(t)};
  EXPECT_TRUE(read->Same(read->sql(), same));

  struct Case {
    const char* name;
    std::string sql;
    std::vector<Param> params;
  };
  kb::utils::Time other_instant = t;
  // Only nanos changes, so a comparison by whole seconds would take the two instants for equal.
  other_instant.nanos = 6;
  const std::vector<Case> differ = {
      {"other text", read->sql() + " ", same},
      {"one company fewer", read->sql(), {Param(7), Param(1), Param(t)}},
      {"other company", read->sql(), {Param(7), Param(1), Param(3), Param(t)}},
      {"companies swapped", read->sql(), {Param(7), Param(2), Param(1), Param(t)}},
      {"number as text", read->sql(), {Param("7"), Param(1), Param(2), Param(t)}},
      {"null for a number", read->sql(), {Param(), Param(1), Param(2), Param(t)}},
      {"other instant", read->sql(), {Param(7), Param(1), Param(2), Param(other_instant)}},
  };
  for (const Case& c : differ) EXPECT_FALSE(read->Same(c.sql, c.params)) << c.name;
}

}  // namespace
