// The toolkit's writes on both databases: the stored row an insert gives (RETURNING on PostgreSQL,
// the write and a read by id on MySQL) is the row a later read gives, updates and removals reach
// live rows only, a key other than "id" comes back, and a many-row insert gives each row the
// column defaults of the fields it leaves out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "db/record.hpp"
#include "db_support.hpp"
#include "model/outlet.hpp"
#include "model/trx_jual.hpp"
#include "model/table.hpp"
#include "utils/time.hpp"

using kb::model::OutletTables;
using kbtest::Backend;
using kbtest::TestDatabase;
namespace table = kb::model::table;

namespace {

const table::Table kOutlets{"outlet", true, "comp_id"};

// The record's fields as text, times to the nanosecond with their offset: equal texts, equal answers.
template <class R>
std::string Dump(const R& record) {
  std::string out;
  R::Fields(record, [&](std::string_view name, const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    out += name;
    out += '=';
    if constexpr (std::is_same_v<F, std::optional<kb::utils::Time>>) {
      out += field ? kb::utils::FormatRfc3339(*field) : "null";
    } else if constexpr (std::is_same_v<F, std::string>) {
      out += field;
    } else {
      out += std::to_string(field);
    }
    out += "; ";
  });
  return out;
}

OutletTables Outlet(std::string name, std::optional<kb::utils::Time> created = std::nullopt) {
  OutletTables o;
  o.Comp_Id = 1;
  o.Outlet_Name = std::move(name);
  o.Outlet_Alamat = "Jl. Merdeka";
  o.Created_At = created;
  return o;
}

class DataLayerWrites : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no " << kbtest::BackendName(GetParam()) << " server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  }
  kb::db::Database& db() { return database_->Db(); }
  // The row as a plain read by id gives it, deleted or not.
  std::optional<OutletTables> Read(int64_t id) {
    auto row = table::ReadById<OutletTables>(db(), table::Table{"outlet"}, id, kb::auth::Scope::Unscoped());
    if (!row.ok()) return std::nullopt;
    return *row.value;
  }
  std::unique_ptr<TestDatabase> database_;
};

// A time with more digits than the columns keep, so the stored row differs from the input.
const kb::utils::Time kFine = kb::utils::TimeFromUnix(1700000000, 123456789);

TEST_P(DataLayerWrites, StoredInsertIsTheRowAReadGives) {
  struct Case {
    const char* what;
    OutletTables input;
  };
  const Case cases[] = {
      {"stamps left to the defaults", Outlet("Pusat")},
      {"a stamp finer than the column", Outlet("Cabang", kFine)},
      {"empty texts", Outlet("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stored = table::CreateStored(db(), kOutlets, c.input);
    ASSERT_TRUE(stored.ok()) << stored.error;
    EXPECT_GT(stored.value->Id, 0);
    EXPECT_TRUE(stored.value->Created_At.has_value());
    EXPECT_TRUE(stored.value->Updated_At.has_value());
    auto read = Read(stored.value->Id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Dump(*stored.value), Dump(*read));
  }
  // The input form answers what was sent, with the new id.
  auto created = table::Create(db(), kOutlets, Outlet("Gudang"));
  ASSERT_TRUE(created.ok()) << created.error;
  EXPECT_GT(created.value->Id, 0);
  EXPECT_FALSE(created.value->Created_At.has_value());
  EXPECT_TRUE(Read(created.value->Id)->Created_At.has_value());
}

// The updates and removals by id and by condition reach live rows only on a soft-deleted table, and
// a removal there stamps deleted_at; on a table without it a removal deletes the row.
TEST_P(DataLayerWrites, UpdatesAndRemovalsReachLiveRowsOnly) {
  const int64_t id = table::Insert(db(), kOutlets, table::FieldsButId(Outlet("Pusat")));
  const int64_t gone = table::Insert(db(), kOutlets, table::FieldsButId(Outlet("Lama")));
  ASSERT_EQ(kb::db::SoftDelete(db(), "outlet", gone), 1);
  const table::Table kHardOutlets{"outlet"};  // the same rows, as a table without deleted_at

  struct Case {
    const char* what;
    std::function<int64_t()> write;
    int64_t matched;
  };
  const Case cases[] = {
      {"an update of a deleted row", [&] { return table::Update(db(), kOutlets, gone, {{"outlet_name", "X"}}); }, 0},
      {"an update where a deleted row matches too",
       [&] {
         return table::UpdateWhere(db(), kOutlets, {{"outlet_phone", "0812"}}, "id = ? OR outlet_name = ?",
                                   {id, "Lama"});
       },
       1},
      {"a removal of a deleted row", [&] { return table::RemoveRow(db(), kOutlets, gone); }, 0},
      {"a removal where a deleted row matches too",
       [&] { return table::RemoveWhere(db(), kOutlets, "outlet_name = ? OR outlet_name = ?", {"Pusat", "Lama"}); }, 1},
      {"the same removal again", [&] { return table::RemoveWhere(db(), kOutlets, "outlet_name = ?", {"Pusat"}); }, 0},
      {"a removal from a table without deleted_at", [&] { return table::RemoveWhere(db(), kHardOutlets, "id = ?", {gone}); },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.write(), c.matched);
  }
  auto kept = Read(id);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->Outlet_Name, "Pusat");
  EXPECT_EQ(kept->Outlet_Phone, "0812");
  EXPECT_TRUE(kept->Deleted_At.has_value());
  EXPECT_FALSE(Read(gone).has_value());
}

// A table keyed by another column than "id" gets its new key back from a one-row insert, and a
// many-row insert leaves the key to the database.
TEST_P(DataLayerWrites, AKeyOtherThanIdComesBack) {
  const table::Table kLines{"trx_jual_detail", false, "comp_id", "trx_jual_detail_id"};
  kb::model::TrxJualDetailTables line;
  line.Trx_Jual_Code = "JLI-01012026-00000001";
  line.Comp_Id = 1;
  line.Produk_Name = "Kabel";
  line.Qty = 2;
  auto first = table::Create(db(), kLines, line);
  ASSERT_TRUE(first.ok()) << first.error;
  line.Qty = 3;
  auto second = table::Create(db(), kLines, line);
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_GT(first.value->Trx_Jual_Detail_Id, 0);
  EXPECT_GT(second.value->Trx_Jual_Detail_Id, first.value->Trx_Jual_Detail_Id);
  EXPECT_EQ(db().Query("SELECT qty FROM trx_jual_detail WHERE trx_jual_detail_id = ?", {second.value->Trx_Jual_Detail_Id})
                .row(0).Int(0),
            3);
  const std::vector<kb::model::TrxJualDetailTables> more(2, line);
  ASSERT_TRUE(table::CreateMany(db(), kLines, std::span<const kb::model::TrxJualDetailTables>(more)).ok());
  EXPECT_EQ(db().Query("SELECT count(DISTINCT trx_jual_detail_id) FROM trx_jual_detail").row(0).Int(0), 4);
}

TEST_P(DataLayerWrites, ManyRowsInOneStatement) {
  auto count = [&] { return db().Query("SELECT count(*) FROM outlet").row(0).Int(0); };
  // None: nothing is sent.
  EXPECT_TRUE(table::CreateMany(db(), kOutlets, std::span<const OutletTables>{}).ok());
  EXPECT_EQ(count(), 0);

  // Rows that set a stamp and rows that leave it to the default, in either order; each stored as a
  // one-row insert stores it.
  auto single = table::CreateStored(db(), kOutlets, Outlet("0", kFine));
  ASSERT_TRUE(single.ok()) << single.error;
  const std::vector<OutletTables> rows = {Outlet("A"), Outlet("B", kFine), Outlet("C"), Outlet("D", kFine)};
  auto made = table::CreateMany(db(), kOutlets, std::span<const OutletTables>(rows));
  ASSERT_TRUE(made.ok()) << made.error;
  auto set = db().Query("SELECT " + kb::db::SelectList<OutletTables>() + " FROM outlet WHERE id <> ? ORDER BY outlet_name",
                        {single.value->Id});
  auto stored = kb::db::ReadAll<OutletTables>(set);
  ASSERT_EQ(stored.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].Outlet_Name);
    EXPECT_EQ(stored[i].Outlet_Name, rows[i].Outlet_Name);
    EXPECT_EQ(stored[i].Comp_Id, 1);
    ASSERT_TRUE(stored[i].Created_At.has_value());
    ASSERT_TRUE(stored[i].Updated_At.has_value());
    if (rows[i].Created_At) {
      EXPECT_EQ(kb::utils::FormatRfc3339(*stored[i].Created_At), kb::utils::FormatRfc3339(*single.value->Created_At));
    } else {
      EXPECT_NE(stored[i].Created_At->unix_seconds, kFine.unix_seconds);
    }
    EXPECT_FALSE(stored[i].Deleted_At.has_value());
  }

  // A row the database refuses fails the statement, and no row of it is kept.
  std::vector<OutletTables> refused = {Outlet("E"), Outlet("F")};
  refused[1].Comp_Id = 999;  // no such company
  auto tx = db().Begin();
  auto failed = table::CreateMany(*tx, kOutlets, std::span<const OutletTables>(refused));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error, kb::model::kInsertFailed);
  tx->Rollback();
  EXPECT_EQ(count(), static_cast<int64_t>(rows.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, DataLayerWrites, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
