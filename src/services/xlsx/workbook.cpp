#include "services/xlsx/workbook.hpp"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace kb::services::xlsx {
namespace {

std::string TempDir() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : dir.string();
}

}  // namespace

std::string CellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') continue;
    out += ch;
  }
  return out;
}

SheetWriter::SheetWriter(std::string_view sheet_name) : sheet_name_(sheet_name) {}

SheetWriter::~SheetWriter() { Abandon(); }

bool SheetWriter::Open() {
  const std::string dir = TempDir();
  // The workbook's file has no name from the start: a stop that cuts the build (or a crash)
  // leaves nothing behind. The library writes it through the descriptor's name.
  file_ = utils::OpenFile::CreateNameless(dir, "kb-report-");
  if (!file_) {
    failure_ = Failure::Write;
    return false;
  }
  // The library keeps the sheet's rows in temporary files of its own beside it, whose names it
  // removes as it makes them.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(dir.c_str());
  book_ = workbook_new_opt(file_.Path().c_str(), &options);
  if (book_ == nullptr) {
    failure_ = Failure::Write;
    return false;
  }
  sheet_ = workbook_add_worksheet(book_, sheet_name_.c_str());
  if (sheet_ == nullptr) {
    failure_ = Failure::Sheet;
    return false;
  }
  return true;
}

// An unfinished workbook is freed without being written out, its rows' temporary file closed
// (which frees it), and our file closed.
void SheetWriter::Abandon() {
  if (book_ != nullptr) {
    if (sheet_ != nullptr && sheet_->optimize_tmpfile != nullptr) {
      std::fclose(sheet_->optimize_tmpfile);
      sheet_->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(book_);
    book_ = nullptr;
    sheet_ = nullptr;
  }
  file_ = utils::OpenFile();
}

bool SheetWriter::AddRow(std::span<const std::string> cells) {
  if (failure_ == Failure::None && book_ == nullptr) Open();
  if (failure_ != Failure::None) return false;
  const auto row = static_cast<lxw_row_t>(std::min<size_t>(next_row_++, LXW_ROW_MAX));
  if (widths_.size() < cells.size()) widths_.resize(cells.size(), 0);
  for (size_t col = 0; col < cells.size(); ++col) {
    const std::string text = CellText(cells[col]);
    widths_[col] = std::max(widths_[col], text.size());
    // A refused cell (too long, past the sheet's edge) stays empty; the rest is still written.
    lxw_error e = worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(col), text.c_str(), nullptr);
    if (e == LXW_ERROR_MEMORY_MALLOC_FAILED) {
      failure_ = Failure::Write;
      return false;
    }
  }
  return true;
}

Finished SheetWriter::Finish() {
  if (failure_ == Failure::None && book_ == nullptr) Open();
  if (failure_ != Failure::None) {
    Abandon();
    return {failure_, {}};
  }
  for (size_t col = 0; col < widths_.size(); ++col) {
    const size_t width = widths_[col] + 2;
    if (width > kMaxColumnWidth) continue;
    const auto c = static_cast<lxw_col_t>(col);
    worksheet_set_column(sheet_, c, c, static_cast<double>(width), nullptr);
  }
  worksheet_activate(sheet_);
  lxw_error closed;
  {
    // Closing writes the document's creation time through gmtime(), whose result lives in one
    // buffer for the whole process: two workbooks closed at once would write it together.
    static std::mutex closing;
    std::lock_guard lock(closing);
    closed = workbook_close(book_);  // frees the workbook whatever the outcome
  }
  book_ = nullptr;
  sheet_ = nullptr;
  utils::OpenFile file = std::move(file_);
  if (closed != LXW_NO_ERROR || !file.Measure() || file.size() == 0) return {Failure::Write, {}};
  return {Failure::None, std::move(file)};
}

Written WriteTextSheet(std::string_view sheet_name, const std::vector<std::vector<std::string>>& rows) {
  SheetWriter writer(sheet_name);
  for (const auto& row : rows) {
    if (!writer.AddRow(row)) break;
  }
  Finished book = writer.Finish();
  if (book.failure != Failure::None) return {book.failure, {}};
  std::string bytes(book.file.size(), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(book.file.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) return {Failure::Write, {}};
    done += static_cast<size_t>(n);
  }
  return {Failure::None, std::move(bytes)};
}

}  // namespace kb::services::xlsx
