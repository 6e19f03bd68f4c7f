#pragma once
// The data-access object: the one database handle of the process and the transaction operations.
// Table operations live beside their tables in src/model/<table>.hpp and take the executor they run
// on first: the main handle, or the transaction that the calling handler has open.
#include <string>

#include "db/database.hpp"
#include "utils/result.hpp"

namespace kb::model {

// The fixed failure messages of the data layer.
inline constexpr const char* kNotFound = "Data tidak ditemukan";
inline constexpr const char* kReadFailed = "Gagal mengambil data";
inline constexpr const char* kListFailed = "Data gagal diambil";
inline constexpr const char* kInsertFailed = "Data gagal ditambahkan";
inline constexpr const char* kUpdateFailed = "Data gagal diupdate";
inline constexpr const char* kDeleteFailed = "Data gagal dihapus";
// A write refused by a unique key: an e-mail or phone that a live account or company already has.
inline constexpr const char* kDuplicate = "Duplicate data";
// Refusals of the figures and dates that documents, their lines, debts and payments would store.
inline constexpr const char* kQtyInvalid = "Qty tidak valid";                    // quantity 0 or below
inline constexpr const char* kPriceInvalid = "Harga tidak valid";                // negative price
inline constexpr const char* kStokDipakaiInvalid = "Stok dipakai tidak valid";   // negative stok_dipakai
inline constexpr const char* kNominalInvalid = "Nominal tidak valid";            // negative amount, overpaid debt
inline constexpr const char* kNominalBayarInvalid = "Nominal bayar tidak valid"; // payment 0 or below
inline constexpr const char* kDateInvalid = "Format tanggal tidak valid";
// Refusal of a stock quantity or counted quantity below 0; a negative average cost or a cash
// top-up of 0 or below is kNominalInvalid.
inline constexpr const char* kJumlahInvalid = "Jumlah tidak valid";

class Server {
 public:
  utils::Owned<db::Database> DB;

  // TCP connection; driver "mysql" or "postgres" in any letter case.
  Result<db::Database*> Initialize(const std::string& DbDriver, const std::string& DbUser,
                                   const std::string& DbPassword, const std::string& DbPort,
                                   const std::string& DbHost, const std::string& DbName, bool DbDebugMode);
  // Managed database: MySQL through a Unix socket path; PostgreSQL through the socket folder that the
  // cloud provider's connection proxy serves for the instance connection name. Driver compared exactly.
  Result<db::Database*> InitializeUnixSocket(const std::string& Dbdriver, const std::string& DbUser,
                                             const std::string& DbPassword, const std::string& DbName,
                                             const std::string& unixSocketPath);

  // The main handle; throws db::NoDatabase when the process has none.
  db::Database& Main();
  utils::Owned<db::Tx> BeginTransaction();
  // The commit's error text, or "" on success.
  std::string CommitTransaction(db::Tx& tx);
  void RollbackTransaction(db::Tx& tx);
};

inline Server Model;

// The folder in which the connection proxy serves managed PostgreSQL instances.
inline constexpr const char* kCloudSqlSocketDir = "/cloudsql/";

}  // namespace kb::model
