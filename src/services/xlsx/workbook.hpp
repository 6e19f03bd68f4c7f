#pragma once
// A small spreadsheet writer over libxlsxwriter: one worksheet of text cells, its first row the
// header, each column as wide as its longest text. The workbook is written to a temporary file,
// read back into memory and the file removed before the call returns.
#include <string>
#include <string_view>
#include <vector>

namespace kb::services::xlsx {

// What went wrong, if anything: the sheet could not be made, or the file could not be written.
enum class Failure { None, Sheet, Write };

struct Written {
  Failure failure = Failure::None;
  std::string bytes;  // the .xlsx file when failure is None
};

// The widest column width a workbook takes; a wider column keeps the default width.
inline constexpr size_t kMaxColumnWidth = 255;

// The text as a cell can hold it: control bytes the file format cannot carry (below 0x20 but tab,
// line feed and carriage return) are dropped; markup characters are escaped by the library.
std::string CellText(std::string_view text);

// One active sheet named `sheet_name`; rows[r][col] is written as a text cell at row r, column col
// (rows[0] being the header). Each column's width is the byte length of its longest cell text plus
// 2, left unset above kMaxColumnWidth. A cell the library refuses is left empty.
Written WriteTextSheet(std::string_view sheet_name, const std::vector<std::vector<std::string>>& rows);

}  // namespace kb::services::xlsx
