#pragma once
// The cash top-up of a company's drawer (POST /api/v1/toko/:id/saldo): one movement received,
// appended after the drawer's newest row under the company's lock (model/company_saldo.hpp).
#include <cstdint>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "flows/refusals.hpp"
#include "model/company_saldo.hpp"
#include "model/server.hpp"
#include "utils/result.hpp"

namespace kb::flows {

// The refusals of a top-up, in the order they are tried; each is answered with its entry's text,
// and nothing stays. The route makes the first before its transaction (the caller's membership of
// the company, then the company's read); TopUpDrawer the others. A top-up past them is refused no
// more.
enum class DrawerStep {
  kNoCompany,
  kNominal,
  kNoDrawer,
  kBalanceBeyondRange,
};
inline constexpr RefusalTable<DrawerStep, 4> kDrawerRefusals{{{
    {DrawerStep::kNoCompany, "a company not among the caller's live ones (a path id that is no number: company 0)",
     model::kNotFound},
    {DrawerStep::kNominal, "an amount received of 0 or below, or a negative amount paid out", model::kNominalInvalid},
    {DrawerStep::kNoDrawer, "a company without drawer row, or no longer live under its lock", model::kNotFound},
    {DrawerStep::kBalanceBeyondRange, "a balance after the movement beyond a double", model::kUpdateFailed},
}}};
static_assert(kDrawerRefusals.InStepOrder());

// Under the company's lock, reads the newest live drawer row of company id, then appends a row
// starting from its balance: saldo_awal = its saldo_akhir, total_penerimaan and total_pengeluaran,
// user_id, keterangan and tgl from `movement`, saldo_akhir = total_saldo = saldo_awal +
// total_penerimaan - total_pengeluaran, outlet_id of the newest row. The movement's other figures
// are ignored, so concurrent top-ups add up exactly. Gives the company as it was before the
// top-up (model::CompanyOfNewestTx). Failures: the refusals of kDrawerRefusals from kNominal on;
// kReadFailed; kUpdateFailed (the row's insert, which goes out with the transaction's next
// statement or its COMMIT).
Result<model::ResponseCompanySaldo> TopUpDrawer(db::Tx& tx, const model::KasLaciTables& movement, int64_t id,
                                                const auth::Scope& scope);

}  // namespace kb::flows
