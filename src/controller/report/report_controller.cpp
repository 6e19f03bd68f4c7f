// Turnover reports of the caller's companies. A download streams: rows come from the database a
// chunk at a time and each goes to the sheet as it comes (written in constant memory to a
// temporary file), and the finished workbook is answered from that file; the workbook is complete
// before the first byte is sent, so a failure on the way still answers its error.
#include <malloc.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>

#include "controller/crud.hpp"
#include "controller/report/handlers.hpp"
#include "model/report.hpp"
#include "services/xlsx/workbook.hpp"

namespace kb::controller::report {
namespace {

constexpr const char* kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
// Every table path pages under the one word of the service-order table.
constexpr const char* kTableWord = "report/servis/table/hasil_perteknisi";

std::string Criteria(const http::Context& c) {
  return utils::BuildSearchCriteria(c, kReportQuery);
}

// Two decimals after a point, no grouping, the sign kept.
std::string Figure(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.00");
}

// The file name of a download, stamped with the moment of the answer in UTC.
std::string FileName(const char* stem) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s_%d%02d%02d_%02d%02d%02d.xlsx", stem, tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// A download's rows pass through the heap a chunk at a time, and the allocator would keep the
// pages they used; they are given back to the system once the download is done, so that the
// process's size does not stay that of the largest report ever asked for. Slow routes only: the
// call walks every arena of the heap.
struct ReturnFreedMemory {
  ~ReturnFreedMemory() { malloc_trim(0); }
};

void Download(http::Context& c, model::Turnover kind) {
  const auth::Caller* caller = crud::CallerOrAnswer(c, ListFailureForm::EmptyList);
  if (caller == nullptr) return;
  ReturnFreedMemory trim;
  services::xlsx::SheetWriter sheet("Site Data");
  static const std::array<std::string, 5> kHeader{"No", "Nama Perusahaan", "Jumlah Transaksi", "Total Omset",
                                                  "Rata-Rata Omset"};
  std::array<std::string, 5> cells;
  int64_t number = 0;
  Status read = model::EachTurnoverRow(
      model::Model.Main(), kind, Criteria(c), auth::Scope::Of(*caller), [&](const model::ReportOmsetRow& row) {
        if (number == 0 && !sheet.AddRow(kHeader)) return false;
        cells = {std::to_string(++number), row.Nama_Perusahaan, Figure(row.Jumlah_Transaksi), Figure(row.Total_Omset),
                 Figure(row.Rata_Rata_Omset)};
        return sheet.AddRow(cells);
      });
  if (!read.ok()) {
    responses::ErrorResponses(c, 400, "Error", read.error, false, json::EmptyList{}, nullptr);
    return;
  }
  if (number == 0) sheet.AddRow(kHeader);
  services::xlsx::Finished book = sheet.Finish();
  if (book.failure == services::xlsx::Failure::Sheet) {
    c.Answer(500, "application/json", R"({"error":"Failed to create a new sheet"})");
    return;
  }
  if (book.failure != services::xlsx::Failure::None) {
    c.Answer(500, "application/json", R"({"error":"Failed to generate Excel"})");
    return;
  }
  const char* stem = kind == model::Turnover::Sales ? "report_penjualan_omset" : "report_service_omset";
  c.SetHeader("Content-Disposition", "attachment; filename=" + FileName(stem));
  c.AnswerFile(200, kXlsxType, std::move(book.file));
}

}  // namespace

void GenerateExcelOmsetPenjualan(http::Context& c) { Download(c, model::Turnover::Sales); }

void GenerateExcelOmsetService(http::Context& c) { Download(c, model::Turnover::Service); }

void GenerateExcelHasilPerTeknisiServiceTable(http::Context& c) {
  const auth::Caller* caller = crud::CallerOrAnswer(c, ListFailureForm::EmptyList);
  if (caller == nullptr) return;
  utils::Pagination pagination = utils::GeneratePaginationFromRequest(c);
  auto page =
      model::GetServiceTurnoverPage(model::Model.Main(), pagination, Criteria(c), auth::Scope::Of(*caller));
  AnswerList(c, page, pagination, kTableWord);
}

}  // namespace kb::controller::report
