#pragma once
// Products (table "produk"): the goods a company sells and buys. Each product has exactly one stock
// row (table "stok", model/stok.hpp) created in the same transaction. Products are company-scoped:
// every operation on stored products takes an auth::Scope, and a product outside it reads as missing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/list.hpp"
#include "model/locked.hpp"
#include "responses/json_writer.hpp"
#include "utils/pagination.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* ProdukTable = "produk";

// The stored columns of a product, in table order (what the database reads and writes).
struct ProdukRow {
  int64_t Id = 0;
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;  // nothing: the product belongs to no outlet
  std::string Nama;
  std::string Ket;
  int64_t Brand_Id = 0;
  int64_t Model_Id = 0;
  int64_t Kateg_Id = 0;
  int64_t Use_Stok = 0;   // stored as given
  int64_t P_Status = 0;   // stored as given
  int64_t Gudang_Id = 0;  // stored as given
  std::optional<utils::Time> Created_At;
  int64_t Created_By = 0;
  std::optional<utils::Time> Masa_Garansi;  // warranty date
  std::string Image;                       // public address of the picture, empty when none
  int64_t Group_Id = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    v("id", s.Id);
    v("comp_id", s.Comp_Id);
    v("outlet_id", s.Outlet_Id);
    v("nama", s.Nama);
    v("ket", s.Ket);
    v("brand_id", s.Brand_Id);
    v("model_id", s.Model_Id);
    v("kateg_id", s.Kateg_Id);
    v("use_stok", s.Use_Stok);
    v("p_status", s.P_Status);
    v("gudang_id", s.Gudang_Id);
    v("created_at", s.Created_At);
    v("created_by", s.Created_By);
    v("masa_garansi", s.Masa_Garansi);
    v("image", s.Image);
    v("group_id", s.Group_Id);
  }
};

namespace detail {
// The answer form of a product: its columns with the related brand, model and category records
// after their ids. No read loads those records, so they are always null. The warranty date is a
// date-time, or (garansi_text) its RFC 3339 text with "" for none.
template <class Self, class V>
void ProdukAnswerFields(Self& s, V&& v, bool garansi_text) {
  v("id", s.Id);
  v("comp_id", s.Comp_Id);
  v("outlet_id", s.Outlet_Id);
  v("nama", s.Nama);
  v("ket", s.Ket);
  v("brand_id", s.Brand_Id);
  v("brand", nullptr);
  v("model_id", s.Model_Id);
  v("model", nullptr);
  v("kateg_id", s.Kateg_Id);
  v("kateg", nullptr);
  v("use_stok", s.Use_Stok);
  v("p_status", s.P_Status);
  v("gudang_id", s.Gudang_Id);
  v("created_at", s.Created_At);
  v("created_by", s.Created_By);
  if (garansi_text) {
    v("masa_garansi", s.Masa_Garansi ? utils::FormatRfc3339(*s.Masa_Garansi) : std::string());
  } else {
    v("masa_garansi", s.Masa_Garansi);
  }
  v("image", s.Image);
  v("group_id", s.Group_Id);
}
}  // namespace detail

// A product as answered by its creation, update and picture routes.
struct ProdukTables : ProdukRow {
  static const char* TableName() { return ProdukTable; }

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    detail::ProdukAnswerFields(s, v, false);
  }
};

// A product joined with its stock row, as the database gives it: jml and hpp read 0 for a product
// without a stock row.
struct ProdukStockRow : ProdukRow {
  int64_t Jml = 0;
  double Hpp = 0;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    ProdukRow::Fields(s, v);
    v("jml", s.Jml);
    v("hpp", s.Hpp);
  }
};

// The row of the product list and detail: the product's answer form with its warranty date as text,
// then the stock quantity and average unit cost.
struct ProdukStock : ProdukStockRow {
  ProdukStock() = default;
  explicit ProdukStock(ProdukStockRow row) : ProdukStockRow(std::move(row)) {}

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    detail::ProdukAnswerFields(s, v, true);
    v("jml", s.Jml);
    v("hpp", s.Hpp);
  }
};

// The update input: the non-zero fields are written; outlet_id whenever it is given (0 included).
// The update route never fills created_by or masa_garansi ("year-month-day hh:mm:ss", UTC).
struct InputProduk {
  int64_t Comp_Id = 0;
  std::optional<int64_t> Outlet_Id;
  std::string Nama;
  std::string Ket;
  int64_t Brand_Id = 0;
  int64_t Model_Id = 0;
  int64_t Kateg_Id = 0;
  int64_t Use_Stok = 0;
  int64_t P_Status = 0;
  int64_t Gudang_Id = 0;
  int64_t Created_By = 0;
  std::string Masa_Garansi;
  int64_t Group_Id = 0;
};

// A date-time of the form "2006-01-02 15:04:05" (year-month-day hours:minutes:seconds), taken as
// UTC; nothing for any other text.
std::optional<utils::Time> ParseDateTimeText(std::string_view text);

// True when the product exists within the scope. Throws db::Error.
bool ProdukInScope(db::Executor& ex, int64_t produk_id, const auth::Scope& scope);

// Inserts every column but the id, zero values included, and gives the row with its new id.
// Runs on the caller's transaction. kNotFound when the outlet, brand, model or category is no row
// of the product's company; kInsertFailed when the database refuses the row; auth::kNotAuthorized
// for a company outside the scope.
Result<ProdukTables> CreateProdukTx(db::Executor& tx, ProdukTables row, const auth::Scope& scope);

// The products within the scope with their stock, newest id first. Criteria parts (a part
// belongs to a key when it contains the key's name): "search" (name contains, any letter case;
// sets the page to 1), "comp_id" (equals; text that is no integer fails). The total counts the same
// rows. Failure: kNotFound.
Result<ListPage<ProdukStock>> GetProdukListWithStok(db::Executor& ex, utils::Pagination& pagination,
                                                    std::string_view criteria, const auth::Scope& scope);

// The whole stored product (the read that sale and purchase reads attach to their lines). kNotFound
// on every failure.
Result<ProdukTables> GetProdukById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// The product by id, telling a missing product (kNotFound) from a failed read (kReadFailed).
Result<ProdukTables> ReadProdukById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// The product with its stock. kNotFound, kReadFailed.
Result<ProdukStock> GetProdukWithStokById(db::Executor& ex, int64_t id, const auth::Scope& scope);

// Reads the product in scope (kNotFound, kReadFailed), then writes the input's fields (see
// InputProduk) on the caller's transaction. Gives the row as read with the written fields replaced.
// kUpdateFailed when there is nothing to write or no row changes; kNotFound when a written outlet,
// brand, model or category (all four when comp_id moves) is no row of the product's company.
Result<ProdukTables> UpdateProdukByIdTx(db::Executor& tx, const InputProduk& input, int64_t id,
                                        const auth::Scope& scope);

// Deletes the locked product (RowLocks::Product) and its stock row on the transaction that locked
// it. A product that stock counts name is refused with kDeleteFailed and nothing is removed. Gives
// the deleted row. kDeleteFailed.
Result<ProdukTables> DeleteProdukTx(const Locked<ProdukTables>& product);

// Reads the product in scope (kNotFound, kReadFailed), then writes its picture address, an empty
// text included (kUpdateFailed). Gives the row with the new address.
Result<ProdukTables> UpdateProdukImage(db::Executor& ex, int64_t id, const std::string& image,
                                       const auth::Scope& scope);

}  // namespace kb::model
