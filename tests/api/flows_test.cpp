// The write flows run directly on a transaction of each database, without a server: every row of
// the flow is written, or after a failed step and the caller's rollback none is.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db_support.hpp"
#include "auth/scope.hpp"
#include "flows/company.hpp"
#include "flows/produk.hpp"
#include "flows/stok_opname.hpp"
#include "flows/registration.hpp"
#include "model/company.hpp"
#include "model/company_saldo.hpp"
#include "model/company_user.hpp"
#include "model/outlet.hpp"
#include "model/profile.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/settings.hpp"

using kbtest::Backend;
using kbtest::TestDatabase;

namespace {

// Each test builds its own TestDatabase in SetUp. The tests count whole tables and add constraints
// under repeated names such as no_seven, so they depend on starting without another test's rows or
// constraints.
class Flows : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once and the test body is not run, so database_ stays null
    // without being used.
    if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP() << "no " << kbtest::BackendName(GetParam()) << " server";
    database_ = std::make_unique<TestDatabase>(GetParam());
    // The membership's role and shift, and the account's general role.
    db().Exec("INSERT INTO m_role (id, nm, ket) VALUES (2, 'user', 'user')");
    // Role 1 is the one the registration and company flows give the owner's membership; the tests
    // look for role_id = 1 afterwards.
    db().Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (1, 'admin', 'admin')");
    db().Exec("INSERT INTO m_shift (id, nm) VALUES (1, 'admin')");
  }
  kb::db::Database& db() { return database_->Db(); }
  // Reads the first column of the first row as a number, so the query must return at least one
  // row. It serves for plain values as well as counts: the stock tests read jml through it.
  int64_t Count(const std::string& sql) { return db().Query(sql).row(0).Int(0); }
  // Every row a registration writes.
  int64_t RegistrationRows() {
    // The scalar subqueries give one row with one column, as Count needs. A row left behind in any
    // of the six tables raises the total, so one comparison covers the whole flow.
    return Count("SELECT (SELECT count(*) FROM login) + (SELECT count(*) FROM company) + "
                 "(SELECT count(*) FROM outlet) + (SELECT count(*) FROM company_user) + "
                 "(SELECT count(*) FROM kas_laci) + (SELECT count(*) FROM settings)");
  }
  // Fills a registration that succeeds as it stands. Callers then change one thing, such as the
  // photo or the name, so that a failure has a single cause. E-mail and phone are parameters
  // because a repeated one could collide with an earlier registration.
  static kb::flows::Registration Registration(const std::string& email, const std::string& phone) {
    kb::flows::Registration in;
    in.email = email;
    in.password_hash = "$2a$10$hash";
    in.name = "Budi";
    in.phone = phone;
    in.now = kb::utils::NowUtc();
    return in;
  }
  std::unique_ptr<TestDatabase> database_;
};

// One registration is committed first and its row total becomes the baseline. Each failing
// registration must bring the total back to that number after its rollback, rather than to zero.
TEST_P(Flows, RegistrationWritesTheShopOrNothing) {
  auto in = Registration("budi@toko.id", "+62811");
  // The photo is a Result and not a plain link: a failed upload travels into the flow as a value
  // and comes out as the flow's own error, with the same text.
  in.photo = kb::Ok(std::string("http://localhost/me.png"));
  {
    // The block ends the transaction object before the counts below run on the database itself, so
    // those counts see what was committed. Commit returns an empty text on success and the error
    // otherwise.
    auto tx = db().Begin();
    auto done = kb::flows::Register(*tx, in);
    ASSERT_TRUE(done.ok()) << done.error;
    EXPECT_EQ(done.value->login.Photo, "http://localhost/me.png");
    ASSERT_EQ(tx->Commit(), "");
  }
  EXPECT_EQ(Count("SELECT count(*) FROM company_user WHERE role_id = 1"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci"), 1);
  // Only the presence of default settings is checked, so adding or removing a default does not
  // break this test.
  EXPECT_GT(Count("SELECT count(*) FROM settings"), 0);
  const int64_t after_first = RegistrationRows();

  // A failure at the photo step (the upload's, answered after the account and company are
  // written), at a later step, and at the unique keys: each rolled back leaves nothing.
  auto bad_photo = Registration("foto@toko.id", "+62822");
  bad_photo.photo = kb::Fail<std::string>("file content is not a PNG image");
  auto late = Registration("late@toko.id", "+62833");
  // The flow derives the outlet's name from the person's: "Late" becomes "Late Company Outlet",
  // exactly the text that the no_late constraint below refuses. The other cases keep the name
  // "Budi" and pass it.
  late.name = "Late";
  // Repeats the committed e-mail with a new phone number, so the e-mail is the value that
  // collides.
  auto taken = Registration("budi@toko.id", "+62844");
  struct Case {
    const char* what;
    kb::flows::Registration in;
    std::string message;
  } cases[] = {
      {"photo refused", bad_photo, "file content is not a PNG image"},
      {"outlet refused", late, kb::model::kInsertFailed},
      {"e-mail taken", taken, "email sudah terdaftar"},
  };
  // Added after the successful registration, whose outlet name does not match, so the existing row
  // satisfies it. It is run while no transaction is open, because MySQL commits implicitly on
  // ALTER TABLE.
  db().Exec("ALTER TABLE outlet ADD CONSTRAINT no_late CHECK (outlet_name <> 'Late Company Outlet')");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tx = db().Begin();
    auto failed = kb::flows::Register(*tx, c.in);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, c.message);
    // The flow reports the failure and leaves the rollback to its caller. The rows written before
    // the failed step disappear here, so the total is compared after this call.
    tx->Rollback();
    EXPECT_EQ(RegistrationRows(), after_first);
  }
}

TEST_P(Flows, ProductWithStockAndPictureOrNothing) {
  db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  // Company 2 exists in the table, so the refusal of its product below comes from the scope and
  // not from a missing company.
  const auto scope = kb::auth::Scope::Company(1);
  // The image given here stands for an upload that succeeded; the refused picture is put in
  // afterwards, over this value.
  auto product = [](int64_t comp, int64_t jml, std::string image) {
    kb::flows::NewProduk in;
    in.produk.Comp_Id = comp;
    in.produk.Nama = "Kabel";
    in.stok.Jml = jml;
    in.stok.Hpp = 1500;
    in.image = kb::Ok(std::move(image));
    return in;
  };
  {
    auto tx = db().Begin();
    auto created = kb::flows::CreateProduk(*tx, scope, product(1, 4, "http://localhost/p.png"));
    ASSERT_TRUE(created.ok()) << created.error;
    // The caller gives no product id for the stock row: the flow takes the id generated for the
    // product. Two ids that differ would leave the stock attached to another product.
    EXPECT_EQ(created.value->stok.Produk_Id, created.value->produk.Id);
    ASSERT_EQ(tx->Commit(), "");
  }
  EXPECT_EQ(Count("SELECT count(*) FROM produk WHERE image = 'http://localhost/p.png'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM stok WHERE jml = 4"), 1);

  // The committed row holds 4, so the constraint can be added to the filled table. From here on a
  // quantity of 7 fails at the stock row, and 4 still passes.
  db().Exec("ALTER TABLE stok ADD CONSTRAINT no_seven CHECK (jml <> 7)");
  // Quantity 4 passes the constraint and company 1 is in the scope, which leaves the picture as
  // the one reason to fail.
  auto refused_picture = product(1, 4, "");
  refused_picture.image = kb::Fail<std::string>("file content is not a PNG image");
  struct Case {
    const char* what;
    kb::flows::NewProduk in;
    std::string message;
  } cases[] = {
      {"company outside the scope", product(2, 4, ""), "You are not authorized to access this resource."},
      {"picture refused", refused_picture, "file content is not a PNG image"},
      {"stock row refused", product(1, 7, "http://localhost/q.png"), kb::model::kInsertFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tx = db().Begin();
    auto failed = kb::flows::CreateProduk(*tx, scope, c.in);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, c.message);
    tx->Rollback();
    // The stock row needs the product's id, so in the last case the product has already been
    // inserted when its stock is refused. Both counts staying at 1 shows that the rollback removed
    // it too.
    EXPECT_EQ(Count("SELECT count(*) FROM produk"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM stok"), 1);
  }
}

TEST_P(Flows, LocksRefuseWhatIsMissingOrOutsideTheScope) {
  db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  // Product 10 has a stock row, 11 belongs to company 1 but has none, and 20 has stock but belongs
  // to company 2. Each error below rests on one of these differences.
  db().Exec("INSERT INTO produk (id, comp_id, nama) VALUES (10, 1, 'a'), (11, 1, 'b'), (20, 2, 'c')");
  db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (10, 1, 0), (20, 1, 0)");
  const auto scope = kb::auth::Scope::Company(1);
  using kb::model::RowLocks;
  // Turns the lock's yes-or-no result into an error text, so that it fits the same table as the
  // other locks. The id is captured by value because the returned function runs after this call's
  // parameter is gone.
  auto company = [&](int64_t id) {
    return [&, id](kb::db::Tx& tx) { return RowLocks::Company(tx, id, scope) ? "" : kb::model::kNotFound; };
  };
  auto product = [&](int64_t id) {
    return [&, id](kb::db::Tx& tx) { return RowLocks::Product(tx, id, scope).error; };
  };
  // This lock is given company 1 as a plain id instead of a scope. The closure holds its own copy
  // of the ids.
  auto stock = [&](std::vector<int64_t> ids) {
    return [ids](kb::db::Tx& tx) { return RowLocks::DocumentStock(tx, 1, std::nullopt, ids).error; };
  };
  struct Case {
    const char* what;
    // One function type lets the company, product and stock locks share a table and a loop.
    std::function<std::string(kb::db::Tx&)> lock;
    std::string error;  // "" for success
  } cases[] = {
      {"company", company(1), ""},
      {"no such company", company(99), kb::model::kNotFound},
      {"company outside the scope", company(2), kb::model::kNotFound},
      {"product", product(11), ""},
      {"product of another company", product(20), kb::model::kNotFound},
      {"stock rows, unsorted with repeats", stock({10, 10}), ""},
      {"stock of another company's product", stock({10, 20}), kb::model::kNotFound},
      {"product without a stock row", stock({11}), kb::model::kListFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each lock gets a transaction of its own: the rollback releases the rows it holds, and a
    // failed case cannot affect the next one.
    auto tx = db().Begin();
    // One foreign product fails the whole set: {10, 20} gives kNotFound although 10 alone would be
    // locked. Product 11 is in the right company but has no stock row, and that gives kListFailed
    // instead.
    EXPECT_EQ(c.lock(*tx), c.error);
    tx->Rollback();
  }
}

// A proof kept past the end of its transaction writes nothing: the write through it fails, whether
// the transaction committed or rolled back.
TEST_P(Flows, ALockedRowIsNotWrittenAfterItsTransaction) {
  db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one')");
  db().Exec("INSERT INTO produk (id, comp_id, nama) VALUES (10, 1, 'a')");
  db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (10, 1, 0)");
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    auto tx = db().Begin();
    // The proof is declared after tx and tx stays in scope, so the delete below meets a
    // transaction that has ended but whose object still exists.
    auto product = kb::model::RowLocks::Product(*tx, 10, kb::auth::Scope::Company(1));
    ASSERT_TRUE(product.ok()) << product.error;
    if (commit) {
      EXPECT_EQ(tx->Commit(), "");
    } else {
      tx->Rollback();
    }
    // The delete takes no transaction argument: it works through the one the proof belongs to, and
    // so fails once that one has ended. The product therefore survives the first round and can be
    // locked again in the second.
    EXPECT_EQ(kb::model::DeleteProdukTx(*product.value).error, kb::model::kDeleteFailed);
    EXPECT_EQ(Count("SELECT count(*) FROM produk"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM stok"), 1);
  }
}

TEST_P(Flows, StockCountSetsTheStockOrNothing) {
  db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  db().Exec("INSERT INTO produk (id, comp_id, nama) VALUES (10, 1, 'a'), (20, 2, 'b')");
  db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (10, 5, 0), (20, 5, 0)");
  const auto scope = kb::auth::Scope::Company(1);
  // The recorded quantity is 5, the same as the seeded stock; the cases vary the company, the
  // product and the counted quantity.
  auto count = [](int64_t comp, int64_t prd, int64_t counted) {
    kb::model::StokOpnameTables in;
    in.Comp_Id = comp;
    in.Prd_Id = prd;
    in.Jumlah_Tercatat = 5;
    in.Jumlah_Dihitung = counted;
    return in;
  };
  auto stock = [&](int64_t prd) { return Count("SELECT jml FROM stok WHERE produk_id = " + std::to_string(prd)); };
  // Kept outside the block because the corrections further down change this same count.
  int64_t id = 0;
  {
    // A count of 0 sets the stock to 0.
    auto tx = db().Begin();
    auto done = kb::flows::RecordStokOpname(*tx, scope, count(1, 10, 0));
    ASSERT_TRUE(done.ok()) << done.error;
    id = done.value->Id;
    ASSERT_EQ(tx->Commit(), "");
  }
  EXPECT_EQ(stock(10), 0);

  // The stock rows hold 0 and 5 by now, so both satisfy the constraint when it is added.
  db().Exec("ALTER TABLE stok ADD CONSTRAINT no_seven CHECK (jml <> 7)");
  // Product 20 is used twice. Under company 2 the scope refuses the count; under company 1 the
  // scope accepts it and the product is then not found in that company. A count of 7 passes both
  // checks and fails when the stock is written, which gives kListFailed and not kInsertFailed.
  struct Case {
    const char* what;
    kb::model::StokOpnameTables in;
    std::string message;
  } cases[] = {
      {"company outside the scope", count(2, 20, 1), "You are not authorized to access this resource."},
      {"product of another company", count(1, 20, 1), kb::model::kNotFound},
      {"stock write refused", count(1, 10, 7), kb::model::kListFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tx = db().Begin();
    auto failed = kb::flows::RecordStokOpname(*tx, scope, c.in);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, c.message);
    tx->Rollback();
    EXPECT_EQ(Count("SELECT count(*) FROM stok_opname"), 1);
    EXPECT_EQ(stock(10), 0);
    // Product 20 is the target of two refused counts, so its stock is checked as well as that of
    // product 10.
    EXPECT_EQ(stock(20), 5);
  }

  // A correction sets the stock only when it carries a counted quantity; a count outside the scope
  // is refused and changes nothing.
  auto change = [](std::optional<int64_t> counted, std::string remark) {
    kb::model::InputStokOpname in;
    in.Jumlah_Dihitung = counted;
    in.Keterangan = std::move(remark);
    return in;
  };
  // The corrections run in order on the same count: the first moves the stock from 0 to 3, the
  // remark leaves it at 3, and the refused 4 leaves it at 3 again. Reordering them changes the
  // expected values.
  struct Correction {
    const char* what;
    kb::model::InputStokOpname change;
    kb::auth::Scope scope;
    bool ok;
    int64_t stock_after;
  } corrections[] = {
      {"recount", change(3, ""), scope, true, 3},
      {"remark only", change(std::nullopt, "recounted"), scope, true, 3},
      {"count outside the scope", change(4, ""), kb::auth::Scope::Company(2), false, 3},
  };
  for (const auto& c : corrections) {
    SCOPED_TRACE(c.what);
    auto tx = db().Begin();
    auto corrected = kb::flows::CorrectStokOpname(*tx, c.scope, id, c.change);
    EXPECT_EQ(corrected.ok(), c.ok) << corrected.error;
    if (c.ok) {
      ASSERT_EQ(tx->Commit(), "");
    } else {
      tx->Rollback();
    }
    EXPECT_EQ(stock(10), c.stock_after);
  }
  // The remark was stored although that correction carried no quantity, so leaving the stock alone
  // does not mean skipping the update.
  EXPECT_EQ(Count("SELECT count(*) FROM stok_opname WHERE keterangan = 'recounted'"), 1);
}

TEST_P(Flows, CompanyCreationWritesEveryRowOrNothing) {
  const int64_t owner = db().Insert("INSERT INTO login (email, nama) VALUES ('o@x.id', 'O')", {});
  // A second account, so that the constraint below can refuse its membership without touching the
  // first owner's.
  const int64_t refused_owner = db().Insert("INSERT INTO login (email, nama) VALUES ('r@x.id', 'R')", {});
  auto company = [&](const std::string& email, int64_t owner_id) {
    kb::flows::NewCompany in;
    in.company.Comp_Name = "Toko";
    in.company.Comp_Email = email;
    in.owner_id = owner_id;
    in.now = kb::utils::NowUtc();
    return in;
  };
  auto rows = [&] {
    return Count("SELECT (SELECT count(*) FROM company) + (SELECT count(*) FROM company_user) + "
                 "(SELECT count(*) FROM kas_laci) + (SELECT count(*) FROM settings)");
  };
  int64_t comp_id = 0;
  {
    auto in = company("toko@x.id", owner);
    in.logo = kb::Ok(std::string("http://localhost/logo.png"));
    auto tx = db().Begin();
    auto done = kb::flows::CreateCompany(*tx, in);
    ASSERT_TRUE(done.ok()) << done.error;
    comp_id = *done.value;
    ASSERT_EQ(tx->Commit(), "");
  }
  // Limits the checks to the new company, whose id is generated and known only from the flow's
  // result.
  const std::string of_it = " WHERE comp_id = " + std::to_string(comp_id);
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE comp_image = 'http://localhost/logo.png'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM company_user" + of_it + " AND role_id = 1 AND user_id = " +
                  std::to_string(owner)),
            1);
  EXPECT_EQ(Count("SELECT count(*) FROM kas_laci" + of_it), 1);
  EXPECT_GT(Count("SELECT count(*) FROM settings" + of_it), 0);
  const int64_t after_first = rows();

  auto bad_logo = company("logo@x.id", owner);
  bad_logo.logo = kb::Fail<std::string>("file content is not a PNG image");
  // The committed membership belongs to the other account, so the constraint can be added. Its id
  // is written into the SQL text as a literal.
  db().Exec("ALTER TABLE company_user ADD CONSTRAINT no_refused CHECK (user_id <> " + std::to_string(refused_owner) +
            ")");
  // Each case fails at a different point. The membership case uses an unused e-mail, so its
  // company row is accepted before the owner's row is refused, and the rollback has to remove it.
  struct Case {
    const char* what;
    kb::flows::NewCompany in;
    std::string message;
  } cases[] = {
      {"logo refused", bad_logo, "file content is not a PNG image"},
      {"e-mail taken", company("toko@x.id", owner), "email perusahaan sudah terdaftar"},
      {"membership refused", company("late@x.id", refused_owner), kb::model::kInsertFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tx = db().Begin();
    auto failed = kb::flows::CreateCompany(*tx, c.in);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, c.message);
    tx->Rollback();
    EXPECT_EQ(rows(), after_first);
  }
}

// The creates refuse a row of a company outside the scope, and the company reads do not see one,
// before any query.
TEST_P(Flows, CompanyRowsOutsideTheScopeAreRefused) {
  db().Exec("INSERT INTO company (id, comp_name) VALUES (1, 'one'), (2, 'two')");
  db().Exec("INSERT INTO produk (id, comp_id, nama) VALUES (20, 2, 'b')");
  db().Exec("INSERT INTO stok (produk_id, jml, hpp) VALUES (20, 5, 0)");
  const int64_t user = db().Insert("INSERT INTO login (email, nama) VALUES ('u@x.id', 'U')", {});
  // Company 2 gets a member and a cash drawer row, so the reads below would have something to
  // find. The last read, with the scope of company 2, proves that by succeeding.
  db().Exec("INSERT INTO company_user (comp_id, user_id, role_id) VALUES (2, ?, 1)", {user});
  db().Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, "
            "total_pengeluaran, total_saldo, keterangan) VALUES (2, ?, 0, 0, 0, 0, 0, 'x')",
            {user});
  const auto scope = kb::auth::Scope::Company(1);
  const std::string kRefused = "You are not authorized to access this resource.";
  // All calls share one transaction. On PostgreSQL a failed statement would abort it and make the
  // later ones fail too, so the successful read at the end also depends on the refusals before it
  // not breaking the transaction.
  auto tx = db().Begin();
  kb::model::OutletTables outlet;
  outlet.Comp_Id = 2;
  EXPECT_EQ(kb::model::CreateOutletTx(*tx, outlet, scope).error, kRefused);
  kb::model::ProfileTables profile;
  profile.Comp_Id = 2;
  EXPECT_EQ(kb::model::CreateProfileTx(*tx, profile, scope).error, kRefused);
  kb::model::ProdukTables produk;
  produk.Comp_Id = 2;
  EXPECT_EQ(kb::model::CreateProdukTx(*tx, produk, scope).error, kRefused);
  kb::model::StokOpnameTables count;
  count.Comp_Id = 2;
  // A real product of company 2, so the count is refused for its company and not for an unknown
  // product.
  count.Prd_Id = 20;
  EXPECT_EQ(kb::model::CreateStokOpnameTx(*tx, count, scope).error, kRefused);
  EXPECT_EQ(kb::model::CreateDefaultSettingsTx(*tx, 2, std::nullopt, scope).error, kRefused);
  kb::model::CompanyAssignTables member;
  member.Comp_Id = 2;
  member.User_Id = static_cast<uint64_t>(user);
  EXPECT_EQ(kb::model::CreateCompanyAssignTx(*tx, member, scope).error, kRefused);
  kb::model::KasLaciTables drawer;
  drawer.Comp_Id = 2;
  drawer.User_Id = user;
  drawer.Keterangan = "x";
  EXPECT_EQ(kb::model::CreateCompanySaldoTx(*tx, drawer, scope).error, kRefused);

  // Reads answer as if the company did not exist, while the creates above name the missing
  // permission. Update and delete answer with their own general failure texts.
  EXPECT_EQ(kb::model::GetCompanyById(*tx, 2, scope).error, kb::model::kNotFound);
  EXPECT_EQ(kb::model::GetCompanyWithSaldoById(*tx, 2, scope).error, kb::model::kNotFound);
  EXPECT_EQ(kb::model::GetSaldoTerakhirByCompIdTx(*tx, 2, scope).error, kb::model::kNotFound);
  EXPECT_EQ(kb::model::UpdateCompanyImage(*tx, 2, "http://localhost/x.png", scope).error, kb::model::kNotFound);
  EXPECT_EQ(kb::model::DeleteCompanyById(*tx, 2, scope).error, kb::model::kDeleteFailed);
  kb::model::InputUpdateCompany rename;
  rename.Comp_Name = "taken over";
  EXPECT_EQ(kb::model::UpdateCompanyByIdTx(*tx, rename, 2, scope).error, kb::model::kUpdateFailed);
  // The same reads reach the company inside the scope.
  EXPECT_TRUE(kb::model::GetCompanyWithSaldoById(*tx, 2, kb::auth::Scope::Company(2)).ok());
  tx->Rollback();

  // These four tables were not seeded, so their sum must be 0. Products, memberships and drawers
  // are left out because the setup wrote rows of company 2 there.
  EXPECT_EQ(Count("SELECT count(*) FROM outlet") + Count("SELECT count(*) FROM m_profile") +
                Count("SELECT count(*) FROM stok_opname") + Count("SELECT count(*) FROM settings"),
            0);
  EXPECT_EQ(Count("SELECT count(*) FROM company WHERE comp_name = 'two' AND deleted_at IS NULL"), 1);
}

// Runs each test once per database. The lambda puts the database's name into the test name in
// place of an index.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Flows, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
