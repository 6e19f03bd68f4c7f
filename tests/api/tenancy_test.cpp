// Who may touch what, across the account areas: one table of (caller, route, target) cases over
// two companies and three accounts, each checked by its answer and by what the database still
// holds afterwards.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "utils/time.hpp"

using kbtest::App;
using kbtest::ApiResult;
using kbtest::Backend;
using json = nlohmann::ordered_json;

namespace {

// Runs two scenarios once per database backend, each starting from its own App and seeding rows
// directly through SQL. A table of HTTP requests then runs from top to bottom against that one
// database. Each answer is checked on the spot, and the tables are queried once the whole table
// has run. Allowed writes stay in place, so later cases and the closing counts build on them;
// adding or reordering a case can change the expected numbers. The first scenario varies the
// caller; the second keeps one caller and varies the rows that a request refers to.
class Tenancy : public ::testing::TestWithParam<Backend> {};

// Status codes alone would not show a write that happened before the refusal, so the closing
// queries compare the tables with the seeded values. The list and dashboard calls come last and
// look for A's data in answers that succeed.
TEST_P(Tenancy, CallersReachOnlyWhatTheirCompaniesHold) {
  // GTEST_SKIP returns from the test body, so it must stand before the App is built for a backend
  // that cannot be reached.
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam());
  auto& db = app.db().Db();
  // Role 2 has to exist before staff joins company A, because AddMember below is given that
  // number.
  db.Exec("INSERT INTO m_role_company (id, nm, ket) VALUES (2, 'kasir', 'kasir')");
  App::Account owner = app.CreateAccount("owner@a.id");  // owner of company A
  App::Account staff = app.CreateAccount("staff@a.id");  // cashier of company A
  App::Account rival = app.CreateAccount("rival@b.id");  // owner of company B
  // Each company gets a different owner, so rival has no link to A. The closing check expects
  // exactly these two live companies.
  const int64_t a = app.CreateCompany("Toko A", owner.id);
  const int64_t b = app.CreateCompany("Toko B", rival.id);
  app.AddMember(staff.id, a, 2);
  const int64_t outlet = db.Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat A')", {a});
  const int64_t setting = db.Insert(
      "INSERT INTO settings (name, description, data_type, value, comp_id) VALUES ('margin_laba', 'd', 'int', '30', ?)",
      {a});
  // The drawer holds 0 + 100 - 0 = 100. That covers the 50 which the refused purchase asks for, so
  // a low balance cannot be the reason for its refusal, and the same 100 comes back later as the
  // dashboard's total_kas.
  db.Exec("INSERT INTO kas_laci (comp_id, user_id, saldo_awal, saldo_akhir, total_penerimaan, total_pengeluaran, "
          "total_saldo, keterangan, created_at) VALUES (?, ?, 0, 100, 100, 0, 100, 'awal', ?)",
          {a, owner.id, kb::utils::NowUtc()});
  // A sale and a purchase of A, each with a line of A's product.
  const int64_t produk = db.Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Layar')", {a});
  // Text form of the product id, for the line routes that end in document code and product.
  const std::string P = std::to_string(produk);
  const std::string sale = "JLI-01012026-00000001", purchase = "BLI-01012026-00000001";
  db.Exec("INSERT INTO trx_jual (trx_code, comp_id) VALUES (?, ?)", {sale, a});
  // The seeded quantity is 1, while the cases try to set 9 or to add a line of 2, so any write
  // that gets through is visible in qty or in the number of lines.
  db.Exec("INSERT INTO trx_jual_detail (trx_jual_code, produk_id, comp_id, qty) VALUES (?, ?, ?, 1)", {sale, produk, a});
  db.Exec("INSERT INTO trx_beli (trx_code, comp_id) VALUES (?, ?)", {purchase, a});
  db.Exec("INSERT INTO trx_beli_detail (trx_beli_code, produk_id, comp_id, qty) VALUES (?, ?, ?, 1)",
          {purchase, produk, a});
  // Product and company both belong to A, so the body fits A's documents and only the caller is
  // out of place when rival posts it.
  const json line = {{"produk_id", produk}, {"qty", 2}, {"comp_id", a}};
  const std::string A = std::to_string(a), B = std::to_string(b);
  const std::string S = std::to_string(staff.id), O = std::to_string(owner.id);
  // A debt of each kind of A with a payment each, and a payable of B with its payment.
  auto debt_of = [&](const char* table, const char* code, int64_t comp) {
    // Table names cannot be bound as SQL parameters, so the name is concatenated from literals in
    // this test while the values are bound. The amounts agree with each other: 100 owed, 10 paid,
    // 90 left. Returns the new row's id.
    return db.Insert(std::string("INSERT INTO ") + table +
                         " (trx_code, nominal, jmlh_terbayar, sisa, comp_id) VALUES (?, 100, 10, 90, ?)",
                     {std::string(code), comp});
  };
  // The key argument picks the column that points at the debt, hutang_id or piutang_id. Each
  // payment is 10, matching the jmlh_terbayar of the debt it belongs to.
  auto payment_of = [&](const char* table, const char* key, int64_t comp, int64_t debt) {
    return db.Insert(std::string("INSERT INTO ") + table + " (comp_id, " + key +
                         ", nominal_bayar, notes) VALUES (?, ?, 10, 'awal')",
                     {comp, debt});
  };
  const int64_t hutang_a = debt_of("trx_hutang", "HUT-A", a), piutang_a = debt_of("trx_piutang", "PIU-A", a);
  // B needs a payable of its own so that rival holds a payment it may normally edit. The cases
  // then try to point that payment at A's debt or move it into A.
  const int64_t hutang_b = debt_of("trx_hutang", "HUT-B", b);
  const std::string PH = std::to_string(payment_of("payment_hutang", "hutang_id", a, hutang_a));
  const std::string PP = std::to_string(payment_of("payment_piutang", "piutang_id", a, piutang_a));
  // Kept as a number because the closing queries bind it again; the cases turn it into text where
  // they build a path.
  const int64_t payment_b = payment_of("payment_hutang", "hutang_id", b, hutang_b);
  const std::string HA = std::to_string(hutang_a), PA = std::to_string(piutang_a);
  // Returns the id already as text, ready for a path. Both companies' expenses start at 500, so a
  // refused change to 1 would show.
  auto expense_of = [&](int64_t comp) {
    return std::to_string(db.Insert(
        "INSERT INTO trx_pengeluaran (comp_id, user_name, total_harga, description) VALUES (?, 'Kasir', 500, 'awal')",
        {comp}));
  };
  // B's expense exists for the attempt to move it into A, where the caller owns the row but not
  // the destination.
  const std::string expense_a = expense_of(a), expense_b = expense_of(b);
  // The staff read takes the membership's id.
  const std::string staff_membership =
      std::to_string(db.Query("SELECT id FROM company_user WHERE user_id = ?", {staff.id}).row(0).Int(0));
  // A service order of A with one line.
  const std::string order_a = "JSA-01012024-00000001";
  // The empty keterangan and the total of 100 are the values the closing query looks for, so a
  // refused update that still wrote its "x" would be noticed.
  db.Exec("INSERT INTO trx_jasa (jasa_trx_code, comp_id, grand_total, keterangan, comp_nama, outlet_nama, shift_nama, "
          "sn, kerusakan, kelengkapan) VALUES (?, ?, 100, '', '', '', '', '', 'null', '')",
          {order_a, a});
  // One line of 100 accounts for the whole order total of 100.
  const std::string line_a = std::to_string(db.Insert(
      "INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, jasa_nominal) VALUES (?, ?, 100)", {a, order_a}));

  // One request with its expected outcome. The struct is local to the test because its paths and
  // bodies are built from ids known only after seeding.
  struct Case {
    // Printed with every failed expectation, since all cases share the same assertion lines.
    const char* who;
    // Points at one of the three local accounts, whose token the loop sends.
    const App::Account* caller;
    const char* method;
    std::string path;
    // A nullptr in the table becomes JSON null, used by the reads and deletes, which have nothing
    // to send.
    json body;
    // Means "answered with 200", not "something changed". The case where rival deletes staff is
    // marked true although the account must survive; the count of live logins after the loop
    // verifies that part.
    bool allowed;
  } cases[] = {
      // Companies: members read their own; others find nothing; only owners change them.
      {"rival reads A", &rival, "GET", "/api/v1/toko/" + A, nullptr, false},
      {"staff reads A", &staff, "GET", "/api/v1/toko/" + A, nullptr, true},
      {"rival renames A", &rival, "PUT", "/api/v1/toko/" + A, {{"comp_name", "Milik B"}}, false},
      {"staff renames A", &staff, "PUT", "/api/v1/toko/" + A, {{"comp_name", "Milik kasir"}}, false},
      {"rival tops up A", &rival, "POST", "/api/v1/toko/" + A + "/saldo", {{"saldo", 5}, {"keterangan", "x"}}, false},
      {"rival deletes A", &rival, "DELETE", "/api/v1/toko/" + A, nullptr, false},
      // Documents of A: neither a sale nor a purchase paid from A's drawer.
      {"rival sells for A", &rival, "POST", "/api/v1/trx_jual/", {{"comp_id", a}, {"is_lunas", 0}}, false},
      {"rival buys from A's drawer", &rival, "POST", "/api/v1/trx_beli/",
       {{"comp_id", a}, {"use_kas", true}, {"grand_total", 50}}, false},
      // Company-scoped rows of A.
      {"rival reads A's outlet", &rival, "GET", "/api/v1/outlet/" + std::to_string(outlet), nullptr, false},
      {"rival moves an outlet into A", &rival, "POST", "/api/v1/outlet/",
       {{"comp_id", a}, {"outlet_name", "Sisipan"}}, false},
      {"rival changes A's setting", &rival, "PUT", "/api/v1/settings/" + std::to_string(setting),
       {{"value", "99"}, {"comp_id", a}}, false},
      {"rival reads A's staff", &rival, "GET", "/api/v1/user/" + staff_membership, nullptr, false},
      {"owner reads A's staff", &owner, "GET", "/api/v1/user/" + staff_membership, nullptr, true},
      // Payables and receivables of A: another company's caller neither reads, changes, moves,
      // deletes nor adds them; A's cashier reads them.
      {"rival reads A's payable", &rival, "GET", "/api/v1/trx_hutang/" + HA, nullptr, false},
      {"rival reads A's receivable", &rival, "GET", "/api/v1/trx_piutang/" + PA, nullptr, false},
      {"rival changes A's payable", &rival, "PUT", "/api/v1/trx_hutang/" + HA, {{"sisa", 1}}, false},
      {"rival changes A's receivable", &rival, "PUT", "/api/v1/trx_piutang/" + PA, {{"sisa", 1}}, false},
      {"owner moves A's payable to B", &owner, "PUT", "/api/v1/trx_hutang/" + HA, {{"comp_id", b}}, false},
      {"rival deletes A's payable", &rival, "DELETE", "/api/v1/trx_hutang/" + HA, nullptr, false},
      {"rival deletes A's receivable", &rival, "DELETE", "/api/v1/trx_piutang/" + PA, nullptr, false},
      {"rival adds a payable to A", &rival, "POST", "/api/v1/trx_hutang/", {{"comp_id", a}, {"nominal", 5}}, false},
      {"rival adds a receivable to A", &rival, "POST", "/api/v1/trx_piutang/", {{"comp_id", a}, {"nominal", 5}}, false},
      {"staff reads A's payable", &staff, "GET", "/api/v1/trx_hutang/" + HA, nullptr, true},
      {"staff reads A's receivable", &staff, "GET", "/api/v1/trx_piutang/" + PA, nullptr, true},
      // Expenses of A: read, changed, deleted or added only by A's members; none moves into A.
      {"rival reads A's expense", &rival, "GET", "/api/v1/pengeluaran/" + expense_a, nullptr, false},
      {"staff reads A's expense", &staff, "GET", "/api/v1/pengeluaran/" + expense_a, nullptr, true},
      {"rival changes A's expense", &rival, "PUT", "/api/v1/pengeluaran/" + expense_a, {{"total_harga", 1}}, false},
      {"rival deletes A's expense", &rival, "DELETE", "/api/v1/pengeluaran/" + expense_a, nullptr, false},
      {"rival adds an expense to A", &rival, "POST", "/api/v1/pengeluaran/", {{"comp_id", a}, {"total_harga", 1}},
       false},
      {"rival moves its expense into A", &rival, "PUT", "/api/v1/pengeluaran/" + expense_b, {{"comp_id", a}}, false},
      // The takeover attempt: changing another company's account through one's own company.
      {"rival takes over staff via B", &rival, "PUT", "/api/v1/user/" + B + "/" + S,
       {{"email", "rival-owned@b.id"}, {"password", "dicuri123"}, {"nama", "x"}}, false},
      {"rival takes over staff via A", &rival, "PUT", "/api/v1/user/" + A + "/" + S,
       {{"email", "rival-owned@b.id"}, {"password", "dicuri123"}, {"nama", "x"}}, false},
      {"staff takes over the owner", &staff, "PUT", "/api/v1/user/" + A + "/" + O,
       {{"email", "staff-owned@a.id"}, {"password", "dicuri123"}, {"nama", "x"}}, false},
      // Deleting an account the caller cannot see answers as for a missing account, and removes nothing.
      {"rival deletes staff", &rival, "DELETE", "/api/v1/user/" + S, nullptr, true},
      // Sales and purchases of A, their lines and their deletion.
      {"staff reads A's sale", &staff, "GET", "/api/v1/trx_jual/" + sale, nullptr, true},
      {"rival reads A's sale", &rival, "GET", "/api/v1/trx_jual/" + sale, nullptr, false},
      {"rival changes A's sale line", &rival, "PUT", "/api/v1/trx_jual/d/" + sale + "/" + P, {{"qty", 9}}, false},
      {"rival removes A's sale line", &rival, "DELETE", "/api/v1/trx_jual/d/" + sale + "/" + P, nullptr, false},
      {"rival adds a line to A's sale", &rival, "POST", "/api/v1/trx_jual/d/" + sale, line, false},
      {"rival deletes A's sale", &rival, "DELETE", "/api/v1/trx_jual/" + sale, nullptr, false},
      {"rival reads A's purchase", &rival, "GET", "/api/v1/trx_beli/" + purchase, nullptr, false},
      {"rival changes A's purchase line", &rival, "PUT", "/api/v1/trx_beli/d/" + purchase + "/" + P, {{"qty", 9}},
       false},
      {"rival removes A's purchase line", &rival, "DELETE", "/api/v1/trx_beli/d/" + purchase + "/" + P, nullptr, false},
      {"rival adds a line to A's purchase", &rival, "POST", "/api/v1/trx_beli/d/" + purchase, line, false},
      {"rival deletes A's purchase", &rival, "DELETE", "/api/v1/trx_beli/" + purchase, nullptr, false},
      // Installation-wide lists: everyone reads, only general role 1 writes; fixed rows stay.
      {"rival reads shifts", &rival, "GET", "/api/v1/shift/", nullptr, true},
      {"rival adds a shift", &rival, "POST", "/api/v1/shift/", {{"nm", "malam"}}, false},
      {"rival deletes general role 2", &rival, "DELETE", "/api/v1/roles/general/2", nullptr, false},
      {"rival deletes company role 1", &rival, "DELETE", "/api/v1/roles/company/1", nullptr, false},
      // Payments: those of A's debts are A's; a payment of B cannot name A's debt.
      {"rival reads A's payable payment", &rival, "GET", "/api/v1/py_hutang/" + PH, nullptr, false},
      {"rival reads A's receivable payment", &rival, "GET", "/api/v1/py_piutang/" + PP, nullptr, false},
      {"staff reads A's payable payment", &staff, "GET", "/api/v1/py_hutang/" + PH, nullptr, true},
      {"rival pays A's payable for A", &rival, "POST", "/api/v1/py_hutang/",
       {{"comp_id", a}, {"hutang_id", hutang_a}, {"nominal_bayar", 5}}, false},
      {"rival pays A's payable as B", &rival, "POST", "/api/v1/py_hutang/",
       {{"comp_id", b}, {"hutang_id", hutang_a}, {"nominal_bayar", 5}}, false},
      {"rival pays A's receivable as B", &rival, "POST", "/api/v1/py_piutang/",
       {{"comp_id", b}, {"piutang_id", piutang_a}, {"nominal_bayar", 5}}, false},
      {"rival changes A's payment", &rival, "PUT", "/api/v1/py_hutang/" + PH, {{"nominal_bayar", 1}}, false},
      {"rival moves B's payment to A's payable", &rival, "PUT", "/api/v1/py_hutang/" + std::to_string(payment_b),
       {{"hutang_id", hutang_a}}, false},
      {"rival moves B's payment into A", &rival, "PUT", "/api/v1/py_hutang/" + std::to_string(payment_b),
       {{"comp_id", a}}, false},
      {"rival deletes A's payment", &rival, "DELETE", "/api/v1/py_piutang/" + PP, nullptr, false},
      // Service orders of A and their lines.
      {"rival reads A's order", &rival, "GET", "/api/v1/trx_jasa/" + order_a, nullptr, false},
      {"staff reads A's order", &staff, "GET", "/api/v1/trx_jasa/" + order_a, nullptr, true},
      {"rival creates an order for A", &rival, "POST", "/api/v1/trx_jasa/", {{"comp_id", a}}, false},
      {"rival updates A's order", &rival, "PUT", "/api/v1/trx_jasa/" + order_a, {{"keterangan", "x"}}, false},
      {"rival adds a line to A's order", &rival, "POST", "/api/v1/trx_jasa/d",
       {{"jasa_trx_code", order_a}, {"comp_id", b}, {"jasa_nominal", 5}}, false},
      {"rival changes A's line", &rival, "PUT", "/api/v1/trx_jasa/d/" + order_a + "/" + line_a, {{"jasa_nominal", 5}},
       false},
      {"rival deletes A's line", &rival, "DELETE", "/api/v1/trx_jasa/d/" + order_a + "/" + line_a, nullptr, false},
      {"rival deletes A's order", &rival, "DELETE", "/api/v1/trx_jasa/" + order_a, nullptr, false},
      // Allowed changes at the end: the owner edits the staff account, the staff edits itself.
      {"owner edits staff", &owner, "PUT", "/api/v1/user/" + A + "/" + S, {{"nama", "Kasir Satu"}}, true},
      {"staff edits itself", &staff, "PUT", "/api/v1/user/" + A + "/" + S, {{"nama", "Kasir Dua"}}, true},
  };
  // Adds up sales, purchases and receivables, which start at 1 + 1 + 1 = 3. Receivables are
  // included so that a refused sale sent with is_lunas 0 is also caught if it leaves a row there.
  auto documents = [&] {
    return db.Query("SELECT (SELECT count(*) FROM trx_jual) + (SELECT count(*) FROM trx_beli) + "
                    "(SELECT count(*) FROM trx_piutang)")
        .row(0)
        .Int(0);
  };
  // Has to be read after seeding and before the first request, otherwise the later comparison
  // would accept rows added by the cases.
  const int64_t documents_before = documents();
  // Runs in table order with EXPECT, so one failing case is reported and the rest still run. The
  // two allowed edits of the staff account stand last because the name check below depends on
  // which of them wrote last.
  for (const auto& c : cases) {
    ApiResult r = app.Call(c.method, c.path, c.caller->token, c.body);
    // A refusal is answered with 400 here, whether the row belongs to another company or the
    // caller's role is too low.
    EXPECT_EQ(r.status, c.allowed ? 200 : 400) << c.who << ": " << r.body;
    if (!c.allowed) {
      // The is_object test comes first because operator[] with a text key throws on a JSON array
      // or string. An unexpected body then fails this case instead of ending the test with an
      // exception.
      EXPECT_TRUE(r.json.is_object() && r.json["meta"]["status"] == "Error") << c.who << ": " << r.body;
    }
  }

  // Nothing the refused calls aimed at changed.
  EXPECT_EQ(db.Query("SELECT comp_name FROM company WHERE id = ?", {a}).row(0).Text(0), "Toko A");
  // Counts only rows without deleted_at, so a company that was merely marked as deleted would
  // lower the count as well.
  EXPECT_EQ(db.Query("SELECT count(*) FROM company WHERE deleted_at IS NULL").row(0).Int(0), 2);
  // Still just the seeded drawer row: neither the refused top-up nor the refused purchase with
  // use_kas has added another.
  EXPECT_EQ(db.Query("SELECT count(*) FROM kas_laci WHERE comp_id = ?", {a}).row(0).Int(0), 1);
  EXPECT_EQ(documents(), documents_before);
  EXPECT_EQ(db.Query("SELECT count(*) FROM outlet WHERE comp_id = ?", {a}).row(0).Int(0), 1);
  // The refused request tried to write 99 over this value.
  EXPECT_EQ(db.Query("SELECT value FROM settings WHERE id = ?", {setting}).row(0).Text(0), "30");
  // Both takeover routes, through B and through A, tried to replace this address together with the
  // password.
  EXPECT_EQ(db.Query("SELECT email FROM login WHERE id = ?", {staff.id}).row(0).Text(0), "staff@a.id");
  EXPECT_EQ(db.Query("SELECT email FROM login WHERE id = ?", {owner.id}).row(0).Text(0), "owner@a.id");
  // This is the real check for rival's delete of the staff account, which was answered with 200:
  // all three accounts must still be live.
  EXPECT_EQ(db.Query("SELECT count(*) FROM login WHERE deleted_at IS NULL").row(0).Int(0), 3);
  // No statement in this test inserts a shift, so the one row was there before the cases ran, and
  // the refused POST must not make it two.
  EXPECT_EQ(db.Query("SELECT count(*) FROM m_shift").row(0).Int(0), 1);
  EXPECT_EQ(db.Query("SELECT count(*) FROM m_role").row(0).Int(0), 3);
  // The owner wrote "Kasir Satu" first and staff then wrote "Kasir Dua". Finding the second name
  // shows that both allowed edits ran in order and that the later one was stored.
  EXPECT_EQ(db.Query("SELECT nama FROM login WHERE id = ?", {staff.id}).row(0).Text(0), "Kasir Dua");
  // Counted per table because the sum in documents() would stay the same if one table lost a row
  // and another gained one.
  for (const char* table : {"trx_jual", "trx_beli"}) {
    EXPECT_EQ(db.Query(std::string("SELECT count(*) FROM ") + table).row(0).Int(0), 1) << table;
  }
  // A line changed to 9 or removed would bring this to 0. An added line of 2 would slip past the
  // qty filter, which is why the total of all lines is checked as well.
  EXPECT_EQ(db.Query("SELECT count(*) FROM trx_jual_detail WHERE qty = 1").row(0).Int(0), 1);
  EXPECT_EQ(db.Query("SELECT count(*) FROM trx_beli_detail WHERE qty = 1").row(0).Int(0), 1);
  // One sale line plus one purchase line. This catches lines added with any quantity.
  EXPECT_EQ(db.Query("SELECT (SELECT count(*) FROM trx_jual_detail) + (SELECT count(*) FROM trx_beli_detail)")
                .row(0)
                .Int(0),
            2);
  // One payment of A's payable and one of B's. The refused payments named A's debt under either
  // company, so the count has no company filter.
  EXPECT_EQ(db.Query("SELECT count(*) FROM payment_hutang").row(0).Int(0), 2);
  EXPECT_EQ(db.Query("SELECT count(*) FROM payment_piutang").row(0).Int(0), 1);
  // 10 + 10 = 20. If the refused change to 1 had been applied, the sum would be 11.
  EXPECT_EQ(db.Query("SELECT sum(nominal_bayar) FROM payment_hutang").row(0).Double(0), 20);
  // Debt and company are checked separately because two different cases tried to move this
  // payment, one by hutang_id and one by comp_id.
  EXPECT_EQ(db.Query("SELECT hutang_id, comp_id FROM payment_hutang WHERE id = ?", {payment_b}).row(0).Int(0), hutang_b);
  EXPECT_EQ(db.Query("SELECT comp_id FROM payment_hutang WHERE id = ?", {payment_b}).row(0).Int(0), b);
  // 90 for A and 90 for B. The refused write of 1 to A's payable would give 91.
  EXPECT_EQ(db.Query("SELECT sum(sisa) FROM trx_hutang").row(0).Double(0), 180);
  EXPECT_EQ(db.Query("SELECT sisa FROM trx_piutang").row(0).Double(0), 90);
  // A debt moved to B or deleted outright would leave 0 for A, and a debt added by rival would
  // make it 2.
  for (const char* table : {"trx_hutang", "trx_piutang"}) {
    EXPECT_EQ(db.Query(std::string("SELECT count(*) FROM ") + table + " WHERE comp_id = ?", {a}).row(0).Int(0), 1)
        << table;
  }
  // The amount is part of the condition, so a change to 1 fails this check just as a removed row
  // does.
  EXPECT_EQ(db.Query("SELECT count(*) FROM trx_pengeluaran WHERE comp_id = ? AND total_harga = 500", {a}).row(0).Int(0),
            1);
  // If B's expense had been moved into A, B would have none left.
  EXPECT_EQ(db.Query("SELECT count(*) FROM trx_pengeluaran WHERE comp_id = ?", {b}).row(0).Int(0), 1);
  EXPECT_EQ(db.Query("SELECT count(*) FROM trx_jasa WHERE comp_id = ? AND keterangan = '' AND grand_total = 100",
                     {a}).row(0).Int(0),
            1);
  // Finds an edit of the seeded line, since the refused change would have set 5. The next check
  // counts all lines and so finds one added under either company.
  EXPECT_EQ(db.Query("SELECT count(*) FROM trx_jasa_detail WHERE jasa_nominal = 100").row(0).Int(0), 1);
  EXPECT_EQ(db.Query("SELECT count(*) FROM trx_jasa_detail").row(0).Int(0), 1);

  // Lists never show another company's rows, also when a filter names it.
  ApiResult outlets = app.Call("GET", "/api/v1/outlet/?comp_id=" + A, rival.token);
  // Lists behave differently from single reads: a filter naming a foreign company is answered with
  // 200 and no rows, not with 400.
  EXPECT_EQ(outlets.status, 200);
  EXPECT_TRUE(outlets.data().empty() || outlets.data().is_null()) << outlets.body;
  for (const char* list : {"/api/v1/trx_hutang/?comp_id=", "/api/v1/trx_piutang/?comp_id="}) {
    ApiResult debts = app.Call("GET", list + A, rival.token);
    EXPECT_EQ(debts.status, 200) << debts.body;
    // For nlohmann json, empty() is true for null as well as for an empty array, so both forms of
    // "no rows" pass.
    EXPECT_TRUE(debts.data().empty()) << debts.body;
  }
  ApiResult expenses = app.Call("GET", "/api/v1/pengeluaran/?comp_id=" + A, rival.token);
  EXPECT_EQ(expenses.status, 200) << expenses.body;
  EXPECT_TRUE(expenses.data().empty()) << expenses.body;
  // The total must be 0 too, since it would otherwise tell rival how many expenses A has. A
  // missing field falls back to -1 and fails.
  EXPECT_EQ(expenses.json["pagination"].value("total_data", -1), 0) << expenses.body;
  ApiResult companies = app.Call("GET", "/api/v1/toko/", rival.token);
  // ASSERT ends the test here, so the loop below never walks the data of a failed answer.
  ASSERT_EQ(companies.status, 200) << companies.body;
  // Rival's own company may be listed, so the check is only that A's name is absent. A row without
  // comp_name counts as an empty name.
  for (const auto& row : companies.data()) EXPECT_NE(row.value("comp_name", ""), "Toko A") << companies.body;
  for (const char* list : {"/api/v1/trx_jual/?comp_id=", "/api/v1/trx_beli/?comp_id="}) {
    // Inside this loop the name hides the documents lambda defined above.
    ApiResult documents = app.Call("GET", list + A, rival.token);
    EXPECT_EQ(documents.status, 200) << list;
    // Stricter than the lists above: the data must be an empty array, and null would fail.
    EXPECT_EQ(documents.data(), json::array()) << list << ": " << documents.body;
  }
  for (const char* list : {"/api/v1/py_hutang/?comp_id=", "/api/v1/py_piutang/?comp_id="}) {
    ApiResult payments = app.Call("GET", list + A, rival.token);
    ASSERT_EQ(payments.status, 200) << payments.body;
    // B has a payment of its own, so rows may come back here; the rule is that none of them
    // belongs to A.
    for (const auto& row : payments.data()) EXPECT_NE(row["comp_id"], a) << payments.body;
  }
  for (const char* list : {"/api/v1/trx_jasa/?comp_id=", "/api/v1/trx_jasa/d?comp_id="}) {
    ApiResult orders = app.Call("GET", list + A, rival.token);
    EXPECT_EQ(orders.status, 200) << orders.body;
    EXPECT_TRUE(orders.data().empty()) << orders.body;
    EXPECT_EQ(orders.json["pagination"]["total_data"], 0) << orders.body;
  }
  ApiResult staff_list = app.Call("GET", "/api/v1/user/", rival.token);
  // Searches the raw body, so the address is found in whatever field it might appear.
  EXPECT_EQ(staff_list.body.find("staff@a.id"), std::string::npos) << staff_list.body;

  // The dashboard answers A's figures to A's members only: named by B's owner, directly or slipped
  // into another parameter, A answers like a company without rows; without a company, B's owner
  // sees B's (none). The range runs from yesterday to tomorrow in UTC, which holds the shop's today.
  auto day = [](int64_t offset_days) {
    // Shifts the current time by whole days of 86400 seconds, cuts it to midnight UTC and keeps
    // the first ten characters, the date part of RFC 3339. With an offset of -1,
    // 2026-01-02T03:04:05Z becomes 2026-01-01.
    kb::utils::Time t = kb::utils::NowUtc();
    t.unix_seconds += offset_days * 24 * 60 * 60;
    return kb::utils::FormatRfc3339(kb::utils::DateAtUtcMidnight(t)).substr(0, 10);
  };
  // Starts with "&", so it can only be appended to a query that already has its first parameter.
  const std::string range = "&start_date=" + day(-1) + "&end_date=" + day(1);
  // Every dashboard request must answer 200, also for a company the caller does not belong to. The
  // difference between callers lies only in the returned data, which is what the callers of this
  // lambda compare.
  auto dashboard = [&](const App::Account& who, const std::string& query) {
    ApiResult r = app.Call("GET", "/api/v1/dashboard/" + query, who.token);
    EXPECT_EQ(r.status, 200) << query << ": " << r.body;
    return r.data();
  };
  // Shows first that A's figures are not zero for a member: 100 from the drawer row and one
  // product. Without this, the zeros expected for rival would prove nothing.
  const json own = dashboard(staff, "info?comp_id=" + A + range);
  EXPECT_EQ(own["total_kas"], 100) << own;
  EXPECT_EQ(own["total_produk"], 1) << own;
  for (const std::string& query :
       {"info?comp_id=" + A + range, "info?comp_id=" + B + "&outlet_id=1,comp_id:" + A + range}) {
    const json figures = dashboard(rival, query);
    // Without the size check, an empty object would pass, because the loop below would have
    // nothing to compare.
    EXPECT_EQ(figures.size(), 6u) << figures;
    for (const auto& [key, figure] : figures.items()) EXPECT_EQ(figure, 0) << query << " " << key;
  }
  // A member of A gets one entry from each of these, so the null answers expected below come from
  // who is asking, not from missing data.
  EXPECT_EQ(dashboard(staff, "chart_penjualan?comp_id=" + A).size(), 1u);
  EXPECT_EQ(dashboard(staff, "teknisitask?comp_id=" + A).size(), 1u);
  // The vector type is spelled out because the list mixes std::string with plain literals, and a
  // bare braced list needs one common type to be deduced.
  for (const std::string& query :
       std::vector<std::string>{"chart_penjualan?comp_id=" + A, "chart_penjualan", "teknisitask?comp_id=" + A,
                                "teknisitask", "teknisitask?comp_id=" + B + "&outlet_id=1,comp_id:" + A,
                                "penjualan_terbanyak?comp_id=" + A + range}) {
    // The answer must be null itself; an empty array would fail.
    EXPECT_TRUE(dashboard(rival, query).is_null()) << query;
  }
}

// A company's rows may name only rows of the same company: B's owner writing B's rows that point at
// A's brand, model, category, outlet, product or accounts is answered "Data tidak ditemukan" and
// nothing is written; the same writes naming B's own rows pass.
TEST_P(Tenancy, RowsNameOnlyTheirOwnCompanysRows) {
  if (!kbtest::BackendAvailable(GetParam())) GTEST_SKIP();
  App app(GetParam());
  auto& db = app.db().Db();
  App::Account owner = app.CreateAccount("owner@a.id");  // owner of company A
  // All requests of this test are sent with this account's token. It owns both B and C, so a
  // refusal comes from the row that is referred to and not from missing rights.
  App::Account rival = app.CreateAccount("rival@b.id");  // owner of companies B and C
  const int64_t a = app.CreateCompany("Toko A", owner.id);
  const int64_t b = app.CreateCompany("Toko B", rival.id);
  // A second company of the same owner separates "may write there" from "belongs together": moves
  // from B to C are permitted by ownership and must still fail when they leave a link behind.
  const int64_t c = app.CreateCompany("Toko C", rival.id);
  auto outlet_of = [&](int64_t comp) {
    return db.Insert("INSERT INTO outlet (comp_id, outlet_name) VALUES (?, 'Pusat')", {comp});
  };
  auto brand_of = [&](int64_t comp) { return db.Insert("INSERT INTO brand (comp_id, nama) VALUES (?, 'Merk')", {comp}); };
  // Takes the brand as an argument so that the seeded model and its brand belong to the same
  // company.
  auto model_of = [&](int64_t comp, int64_t brand) {
    return db.Insert("INSERT INTO model (comp_id, brand_id, nama) VALUES (?, ?, 'Tipe')", {comp, brand});
  };
  auto kategori_of = [&](int64_t comp) {
    return db.Insert("INSERT INTO kategori (comp_id, nama) VALUES (?, 'Jenis')", {comp});
  };
  // Stock is kept in its own table, so each product gets a row of 5 pieces. A's quantity is read
  // again at the end.
  auto produk_of = [&](int64_t comp) {
    int64_t id = db.Insert("INSERT INTO produk (comp_id, nama) VALUES (?, 'Barang')", {comp});
    db.Exec("INSERT INTO stok (produk_id, jml) VALUES (?, 5)", {id});
    return id;
  };
  const int64_t outlet_a = outlet_of(a), outlet_b = outlet_of(b), deleted_outlet_b = outlet_of(b);
  // Marks one of B's own outlets as deleted. It belongs to the right company, yet a brand naming
  // it must be refused like one naming a foreign outlet.
  db.Exec("UPDATE outlet SET deleted_at = ? WHERE id = ?", {kb::utils::NowUtc(), deleted_outlet_b});
  const int64_t brand_a = brand_of(a), brand_b = brand_of(b);
  const int64_t model_a = model_of(a, brand_a), model_b = model_of(b, brand_b);
  const int64_t kategori_a = kategori_of(a), kategori_b = kategori_of(b);
  const int64_t produk_a = produk_of(a), produk_b = produk_of(b);
  // Seeded without account or outlet, so any link to A's rows found at the end can only come from
  // a request.
  const int64_t profile_b = db.Insert("INSERT INTO m_profile (comp_id, nama) VALUES (?, 'Pelanggan')", {b});
  const int64_t setting_b = db.Insert(
      "INSERT INTO settings (name, description, data_type, value, comp_id) VALUES ('margin_laba', 'd', 'int', '30', ?)",
      {b});
  const int64_t count_b = db.Insert(
      "INSERT INTO stok_opname (comp_id, prd_id, jumlah_dihitung, created_by) VALUES (?, ?, 5, ?)",
      {b, produk_b, rival.id});
  // The expense names B's outlet. Changing only its comp_id to C would leave that link pointing
  // into B, which is what the refused move tests.
  const int64_t expense_b = db.Insert(
      "INSERT INTO trx_pengeluaran (comp_id, outlet_id, user_id, total_harga) VALUES (?, ?, ?, 5)",
      {b, outlet_b, rival.id});
  const std::string B = std::to_string(b);
  auto path = [](const char* base, int64_t id) { return std::string(base) + std::to_string(id); };
  // Service orders of B and C (both the rival's), one line on B's, and services of A and B.
  const std::string order_b = "JSA-01012024-00000002", order_c = "JSA-01012024-00000003";
  // No grand_total is given for these orders. The 15 expected for B's order at the end is made up
  // of its lines.
  for (auto [code, comp] : {std::pair{order_b, b}, std::pair{order_c, c}}) {
    db.Exec("INSERT INTO trx_jasa (jasa_trx_code, comp_id, keterangan, comp_nama, outlet_nama, shift_nama, sn, "
            "kerusakan, kelengkapan) VALUES (?, ?, '', '', '', '', '', 'null', '')",
            {code, comp});
  }
  // Stored without a service; the closing check finds it again by jasa_id 0.
  const std::string line_b = std::to_string(
      db.Insert("INSERT INTO trx_jasa_detail (comp_id, jasa_trx_code, jasa_nominal) VALUES (?, ?, 10)", {b, order_b}));
  // Both services carry the same name, so only the company tells them apart.
  const int64_t jasa_a = db.Insert("INSERT INTO jasa (comp_id, nama) VALUES (?, 'Servis')", {a});
  const int64_t jasa_b = db.Insert("INSERT INTO jasa (comp_id, nama) VALUES (?, 'Servis')", {b});

  // There is no caller field, unlike in the first test, since the token is the same for every
  // case.
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    // In nlohmann's brace notation a list of pairs that start with text becomes an object, and one
    // more pair of braces around it makes an array. That is how produks and jasas hold a list of
    // line objects.
    json body;
    bool allowed;
  } cases[] = {
      // Products: brand, model, category and outlet.
      {"product with A's brand", "POST", "/api/v1/produk/", {{"comp_id", b}, {"nama", "x"}, {"brand_id", brand_a}}, false},
      {"product with A's model", "POST", "/api/v1/produk/", {{"comp_id", b}, {"nama", "x"}, {"model_id", model_a}}, false},
      {"product with A's category", "POST", "/api/v1/produk/",
       {{"comp_id", b}, {"nama", "x"}, {"kateg_id", kategori_a}}, false},
      {"product with A's outlet", "POST", "/api/v1/produk/", {{"comp_id", b}, {"nama", "x"}, {"outlet_id", outlet_a}},
       false},
      {"product with an unknown brand", "POST", "/api/v1/produk/", {{"comp_id", b}, {"nama", "x"}, {"brand_id", 999999}},
       false},
      {"product changed to A's brand", "PUT", path("/api/v1/produk/", produk_b), {{"brand_id", brand_a}}, false},
      {"product changed to A's category", "PUT", path("/api/v1/produk/", produk_b), {{"kateg_id", kategori_a}}, false},
      {"product changed to B's own rows", "PUT", path("/api/v1/produk/", produk_b),
       {{"brand_id", brand_b}, {"model_id", model_b}, {"kateg_id", kategori_b}, {"outlet_id", outlet_b}}, true},
      // Catalogue rows: a model's brand, a category's parent, an outlet of a brand or a tool.
      {"model of A's brand", "POST", "/api/v1/model/", {{"comp_id", b}, {"brand_id", brand_a}, {"nama", "x"}}, false},
      {"model changed to A's brand", "PUT", path("/api/v1/model/", model_b), {{"brand_id", brand_a}}, false},
      {"model of B's own brand", "POST", "/api/v1/model/", {{"comp_id", b}, {"brand_id", brand_b}, {"nama", "own"}},
       true},
      {"category under A's category", "POST", "/api/v1/kategori/",
       {{"comp_id", b}, {"parent_id", kategori_a}, {"nama", "x"}}, false},
      {"category moved under A's category", "PUT", path("/api/v1/kategori/", kategori_b), {{"parent_id", kategori_a}},
       false},
      {"brand of A's outlet", "POST", "/api/v1/brand/", {{"comp_id", b}, {"outlet_id", outlet_a}, {"nama", "x"}}, false},
      {"brand of a deleted outlet", "POST", "/api/v1/brand/",
       {{"comp_id", b}, {"outlet_id", deleted_outlet_b}, {"nama", "x"}}, false},
      {"tool of A's outlet", "POST", "/api/v1/alat/", {{"comp_id", b}, {"outlet_id", outlet_a}, {"nama", "x"}}, false},
      // Contact profiles: the account and the outlet.
      {"contact of A's account", "POST", "/api/v1/profile/", {{"comp_id", b}, {"user_id", owner.id}, {"nama", "x"}},
       false},
      {"contact at A's outlet", "POST", "/api/v1/profile/", {{"comp_id", b}, {"outlet_id", outlet_a}, {"nama", "x"}},
       false},
      {"contact changed to A's account", "PUT", path("/api/v1/profile/", profile_b), {{"user_id", owner.id}}, false},
      {"contact of B's own account and outlet", "POST", "/api/v1/profile/",
       {{"comp_id", b}, {"user_id", rival.id}, {"outlet_id", outlet_b}, {"nama", "own"}}, true},
      // Settings, stock counts and memberships.
      {"setting at A's outlet", "PUT", path("/api/v1/settings/", setting_b), {{"outlet_id", outlet_a}}, false},
      {"count of A's product", "POST", "/api/v1/stok_opname/", {{"comp_id", b}, {"prd_id", produk_a}}, false},
      {"count at A's outlet", "POST", "/api/v1/stok_opname/",
       {{"comp_id", b}, {"prd_id", produk_b}, {"outlet_id", outlet_a}}, false},
      {"count at B's own outlet", "POST", "/api/v1/stok_opname/",
       {{"comp_id", b}, {"prd_id", produk_b}, {"outlet_id", outlet_b}, {"jumlah_dihitung", 5}}, true},
      {"count credited to A's account", "PUT", path("/api/v1/stok_opname/", count_b), {{"created_by", owner.id}}, false},
      {"membership at A's outlet", "PUT", "/api/v1/user/" + B + "/" + std::to_string(rival.id),
       {{"nama", "Rival"}, {"outlet_id", outlet_a}}, false},
      // Expenses: the outlet and the account they are booked for.
      {"expense at A's outlet", "POST", "/api/v1/pengeluaran/", {{"comp_id", b}, {"outlet_id", outlet_a}}, false},
      {"expense booked for A's account", "POST", "/api/v1/pengeluaran/", {{"comp_id", b}, {"user_id", owner.id}},
       false},
      {"expense changed to A's outlet", "PUT", path("/api/v1/pengeluaran/", expense_b), {{"outlet_id", outlet_a}},
       false},
      {"expense moved to C with B's outlet", "PUT", path("/api/v1/pengeluaran/", expense_b), {{"comp_id", c}}, false},
      {"expense of B's own outlet and account", "POST", "/api/v1/pengeluaran/",
       {{"comp_id", b}, {"outlet_id", outlet_b}, {"user_id", rival.id}, {"total_harga", 10}}, true},
      // Service orders: a line's service and product, and the order a line moves to.
      {"order line with A's service", "POST", "/api/v1/trx_jasa/d", {{"jasa_trx_code", order_b}, {"jasa_id", jasa_a}},
       false},
      {"order line with A's product", "POST", "/api/v1/trx_jasa/d", {{"jasa_trx_code", order_b}, {"prd_id", produk_a}},
       false},
      {"order with a line of A's product", "POST", "/api/v1/trx_jasa/",
       {{"comp_id", b}, {"jasas", {{{"prd_id", produk_a}, {"jasa_nominal", 1}}}}}, false},
      {"order line changed to A's service", "PUT", "/api/v1/trx_jasa/d/" + order_b + "/" + line_b,
       {{"jasa_id", jasa_a}}, false},
      {"order line moved to C's order", "PUT", "/api/v1/trx_jasa/d/" + order_b + "/" + line_b,
       {{"jasa_trx_code", order_c}}, false},
      {"order line with B's own service and product", "POST", "/api/v1/trx_jasa/d",
       {{"jasa_trx_code", order_b}, {"jasa_id", jasa_b}, {"prd_id", produk_b}, {"jasa_nominal", 5}}, true},
      // Moving B's product to C would leave it pointing at B's brand.
      {"product moved away from its brand", "PUT", path("/api/v1/produk/", produk_b), {{"comp_id", c}}, false},
      // Sales and purchases: every line's product and the outlet must be the document's company's.
      {"sale of A's product", "POST", "/api/v1/trx_jual/",
       {{"comp_id", b}, {"produks", {{{"prd_id", produk_b}, {"qty", 1}}, {{"prd_id", produk_a}, {"qty", 1}}}}}, false},
      {"purchase of A's product", "POST", "/api/v1/trx_beli/",
       {{"comp_id", b}, {"produks", {{{"prd_id", produk_a}, {"qty", 1}, {"stok_dipakai", 1}}}}}, false},
      {"sale at A's outlet", "POST", "/api/v1/trx_jual/",
       {{"comp_id", b}, {"outlet_id", outlet_a}, {"produks", {{{"prd_id", produk_b}, {"qty", 1}}}}}, false},
      {"sale of B's own product at B's outlet", "POST", "/api/v1/trx_jual/",
       {{"comp_id", b}, {"outlet_id", outlet_b}, {"is_lunas", 1}, {"produks", {{{"prd_id", produk_b}, {"qty", 1}}}}},
       true},
  };
  // Order matters: B's product gets its brand, model, category and outlet from an allowed update
  // first. Only then does the later move to C have links that would be left behind.
  for (const auto& t : cases) {
    ApiResult r = app.Call(t.method, t.path, rival.token, t.body);
    if (t.allowed) {
      EXPECT_EQ(r.status, 200) << t.what << ": " << r.body;
    } else {
      EXPECT_EQ(r.status, 400) << t.what << ": " << r.body;
      // The same message is required for a foreign row, an id that does not exist such as 999999,
      // and a deleted outlet, so the answer does not reveal which of these it was.
      EXPECT_EQ(r.message(), "Data tidak ditemukan") << t.what << ": " << r.body;
    }
  }

  // The refused writes left nothing behind; the allowed ones are stored.
  auto count = [&](const std::string& sql, std::initializer_list<kb::db::Param> params) {
    // Reads the first column of the first row, which count(*) always provides. The queries for jml
    // and grand_total use it too and rely on their row being there.
    return db.Query(sql, params).row(0).Int(0);
  };
  // Only the seeded product is left. A refused POST that was stored would raise the count, and a
  // completed move to C would lower it to 0.
  EXPECT_EQ(count("SELECT count(*) FROM produk WHERE comp_id = ?", {b}), 1);
  // Shows that the allowed update stored all four links, and that the refused move afterwards left
  // the company as it was.
  EXPECT_EQ(count("SELECT count(*) FROM produk WHERE id = ? AND comp_id = ? AND brand_id = ? AND model_id = ? AND "
                  "kateg_id = ? AND outlet_id = ?",
                  {produk_b, b, brand_b, model_b, kategori_b, outlet_b}),
            1);
  // The seeded model plus the one created as "own". The next check finds only A's seeded model
  // under A's brand.
  EXPECT_EQ(count("SELECT count(*) FROM model WHERE comp_id = ? AND brand_id = ?", {b, brand_b}), 2);
  EXPECT_EQ(count("SELECT count(*) FROM model WHERE brand_id = ?", {brand_a}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM kategori WHERE parent_id = ?", {kategori_a}), 0);
  // Only the seeded brand: neither the one at A's outlet nor the one at the deleted outlet was
  // stored.
  EXPECT_EQ(count("SELECT count(*) FROM brand WHERE comp_id = ?", {b}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM m_alat", {}), 0);
  // The seeded contact plus the allowed one.
  EXPECT_EQ(count("SELECT count(*) FROM m_profile WHERE comp_id = ?", {b}), 2);
  EXPECT_EQ(count("SELECT count(*) FROM m_profile WHERE user_id = ? OR outlet_id = ?", {owner.id, outlet_a}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE id = ? AND outlet_id IS NULL", {setting_b}), 1);
  // The seeded count plus the allowed one at B's outlet.
  EXPECT_EQ(count("SELECT count(*) FROM stok_opname WHERE comp_id = ?", {b}), 2);
  EXPECT_EQ(count("SELECT count(*) FROM stok_opname WHERE outlet_id = ?", {outlet_a}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM stok_opname WHERE created_by = ?", {owner.id}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM company_user WHERE outlet_id = ?", {outlet_a}), 0);
  // A refused sale and a refused purchase both named this product, so its stock must still be the
  // seeded 5.
  EXPECT_EQ(count("SELECT jml FROM stok WHERE produk_id = ?", {produk_a}), 5);
  EXPECT_EQ(count("SELECT count(*) FROM trx_jual WHERE comp_id = ? AND outlet_id = ?", {b, outlet_b}), 1);
  // Only the last case's sale exists. One refused sale lists B's valid product before A's, so a
  // document saved before all its lines were checked would show up here.
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM trx_jual) + (SELECT count(*) FROM trx_beli)", {}), 1);
  // The seeded expense plus the allowed one. Had the move to C gone through, B would be left with
  // one.
  EXPECT_EQ(count("SELECT count(*) FROM trx_pengeluaran WHERE comp_id = ?", {b}), 2);
  EXPECT_EQ(count("SELECT count(*) FROM trx_pengeluaran WHERE id = ? AND outlet_id = ?", {expense_b, outlet_b}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM trx_pengeluaran WHERE outlet_id = ? OR user_id = ?", {outlet_a, owner.id}), 0);
  // Just the two seeded orders; the refused order with a line of A's product must not leave a
  // header without lines.
  EXPECT_EQ(count("SELECT count(*) FROM trx_jasa", {}), 2);
  // This is the seeded line. It would no longer match had it been moved to C's order or given A's
  // service.
  EXPECT_EQ(count("SELECT count(*) FROM trx_jasa_detail WHERE jasa_trx_code = ? AND jasa_id = 0", {order_b}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM trx_jasa_detail WHERE jasa_trx_code = ? AND jasa_id = ?", {order_b, jasa_b}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM trx_jasa_detail WHERE jasa_id = ? OR prd_id = ?", {jasa_a, produk_a}), 0);
  // The seeded line of 10 plus the allowed one of 5. The total covers both lines, including the
  // one inserted by SQL, and none of the refused ones.
  EXPECT_EQ(count("SELECT grand_total FROM trx_jasa WHERE jasa_trx_code = ?", {order_b}), 15);
}

// Without an instantiation the TEST_P bodies would have no parameters to run with. The generator
// labels each run with its backend; GoogleTest requires these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Tenancy, ::testing::Values(Backend::Postgres, Backend::MySql),
                         [](const auto& info) { return kbtest::BackendName(info.param); });

}  // namespace
