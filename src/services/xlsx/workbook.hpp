#pragma once
// A small spreadsheet writer over libxlsxwriter: one worksheet of text cells, its first row the
// header, each column as wide as its longest text. The sheet is written row by row in the
// library's constant-memory mode (a row goes to a temporary file as soon as the next one starts,
// its texts as inline strings), so that a sheet of any length holds about one row in memory. The
// workbook is written to a file whose name is removed as soon as it is made, and handed over open.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/open_file.hpp"

struct lxw_workbook;
struct lxw_worksheet;

namespace kb::services::xlsx {

// What went wrong, if anything: the sheet could not be made, or the file could not be written.
enum class Failure { None, Sheet, Write };

struct Finished {
  Failure failure = Failure::None;
  utils::OpenFile file;  // the .xlsx file when failure is None
};

struct Written {
  Failure failure = Failure::None;
  std::string bytes;  // the .xlsx file when failure is None
};

// The widest column width a workbook takes; a wider column keeps the default width.
inline constexpr size_t kMaxColumnWidth = 255;

// The text as a cell can hold it: control bytes the file format cannot carry (below 0x20 but tab,
// line feed and carriage return) are dropped; markup characters are escaped by the library.
std::string CellText(std::string_view text);

// One active sheet named `sheet_name`, written a row at a time in order (the first row being the
// header). Each column's width is the byte length of its longest cell text plus 2, left unset above
// kMaxColumnWidth. A cell the library refuses (too long, past the sheet's last row) is left empty.
// Nothing is written before the first row or Finish; the files written after that have no names,
// so a writer given up (or a process ended) at any point leaves no file behind, and what it wrote
// is freed when the writer goes (or with the process).
class SheetWriter {
 public:
  explicit SheetWriter(std::string_view sheet_name);
  ~SheetWriter();
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  // Writes the next row. false once the workbook has failed (the sheet could not be made, memory
  // ran out): nothing more is written, and Finish gives the failure.
  bool AddRow(std::span<const std::string> cells);
  // Sets the widths and closes the workbook.
  Finished Finish();

 private:
  bool Open();
  void Abandon();

  std::string sheet_name_;
  utils::OpenFile file_;  // the workbook's file, from Open() to Finish()
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  Failure failure_ = Failure::None;
  size_t next_row_ = 0;
  std::vector<size_t> widths_;
};

// The whole workbook of `rows` in memory (rows[0] being the header), for sheets of a few rows.
Written WriteTextSheet(std::string_view sheet_name, const std::vector<std::vector<std::string>>& rows);

}  // namespace kb::services::xlsx
