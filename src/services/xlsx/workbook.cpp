#include "services/xlsx/workbook.hpp"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kb::services::xlsx {
namespace {

// A temporary file name of our own, the file created empty so that no other process takes it.
std::string TempPath() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string pattern = (dir / "kb-report-XXXXXX.xlsx").string();
  int fd = ::mkstemps(pattern.data(), 5);
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

// Removes the file when the write is done, whatever happened.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
  }
};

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

Written WriteTextSheet(std::string_view sheet_name, const std::vector<std::vector<std::string>>& rows) {
  RemoveOnExit file{TempPath()};
  if (file.path.empty()) return {Failure::Write, {}};

  lxw_workbook* book = workbook_new(file.path.c_str());
  if (book == nullptr) return {Failure::Write, {}};
  const std::string name(sheet_name);
  lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
  if (sheet == nullptr) {
    workbook_close(book);
    return {Failure::Sheet, {}};
  }

  std::vector<size_t> widths;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t col = 0; col < rows[r].size(); ++col) {
      const std::string text = CellText(rows[r][col]);
      if (widths.size() <= col) widths.resize(col + 1, 0);
      widths[col] = std::max(widths[col], text.size());
      // A refused cell (too long, past the sheet's edge) stays empty; the rest is still written.
      worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(col), text.c_str(), nullptr);
    }
  }
  for (size_t col = 0; col < widths.size(); ++col) {
    const size_t width = widths[col] + 2;
    if (width > kMaxColumnWidth) continue;
    const auto c = static_cast<lxw_col_t>(col);
    worksheet_set_column(sheet, c, c, static_cast<double>(width), nullptr);
  }
  worksheet_activate(sheet);
  if (workbook_close(book) != LXW_NO_ERROR) return {Failure::Write, {}};

  std::ifstream in(file.path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return {Failure::Write, {}};
  if (bytes.empty()) return {Failure::Write, {}};
  return {Failure::None, std::move(bytes)};
}

}  // namespace kb::services::xlsx
