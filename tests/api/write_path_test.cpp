// The toolkit's writes on both databases: the stored row an insert or update gives (RETURNING on
// PostgreSQL, the write and a read by id on MySQL) is the row a later read gives, and a many-row
// insert gives each row the column defaults of the fields it leaves out.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "db/record.hpp"
#include "db_support.hpp"
#include "model/outlet.hpp"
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

TEST_P(DataLayerWrites, StoredUpdateIsTheRowAReadGives) {
  const int64_t id = table::Insert(db(), kOutlets, table::FieldsButId(Outlet("Pusat")));
  const int64_t gone = table::Insert(db(), kOutlets, table::FieldsButId(Outlet("Lama")));
  ASSERT_EQ(kb::db::SoftDelete(db(), "outlet", gone), 1);

  struct Case {
    const char* what;
    int64_t id;
    kb::db::Columns cols;
    bool found;
    const char* name_after;  // the stored name of row `id` after the write
  };
  const Case cases[] = {
      {"a text", id, {{"outlet_name", "Cabang"}}, true, "Cabang"},
      {"a stamp finer than the column", id, {{"created_at", kFine}, {"comp_id", 2}}, true, "Cabang"},
      {"nothing to write reads the row", id, {}, true, "Cabang"},
      {"a missing row", 999999, {{"outlet_name", "X"}}, false, nullptr},
      {"a deleted row is not written", gone, {{"outlet_name", "X"}}, false, "Lama"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stored = table::UpdateStored<OutletTables>(db(), kOutlets, c.id, c.cols);
    EXPECT_EQ(stored.has_value(), c.found);
    auto read = Read(c.id);
    if (c.name_after != nullptr) {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->Outlet_Name, c.name_after);
    }
    if (stored && read) {
      EXPECT_EQ(Dump(*stored), Dump(*read));
    }
  }
  // The counting forms skip the deleted row as well.
  EXPECT_EQ(table::Update(db(), kOutlets, gone, {{"outlet_name", "X"}}), 0);
  EXPECT_EQ(table::UpdateWhere(db(), kOutlets, {{"outlet_phone", "0812"}}, "comp_id = ? OR outlet_name = ?",
                               {int64_t{2}, "Lama"}),
            1);
  EXPECT_EQ(Read(id)->Outlet_Phone, "0812");
  EXPECT_EQ(Read(gone)->Outlet_Phone, "");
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
