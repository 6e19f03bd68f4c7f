// The one-sheet workbook writer, read back with openpyxl: sheet name and active sheet, text cells,
// column widths from the longest byte length, texts with markup and control characters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/xlsx_read.hpp"
#include "services/xlsx/workbook.hpp"

namespace {

// libxlsxwriter stores a width with the column's padding added: a set width w reads back as a
// little more than w, never w + 1.
void ExpectWidth(const nlohmann::ordered_json& widths, const char* column, double width) {
  ASSERT_TRUE(widths[column].is_number()) << column << ": " << widths;
  EXPECT_GE(widths[column].get<double>(), width) << column;
  EXPECT_LT(widths[column].get<double>(), width + 1) << column;
}

using kb::services::xlsx::Failure;
using kb::services::xlsx::WriteTextSheet;

TEST(XlsxWriter, OneActiveSheetOfTextCellsWithWidths) {
  const std::string wide(300, 'w');  // wider than any column may be
  auto book = WriteTextSheet("Site Data", {{"No", "Nama", "Angka"}, {"1", "Toko <A> & \"B\"", "1500.00"},
                                           {"2", "", "-3.50"}, {"3", "x", wide}});
  ASSERT_EQ(book.failure, Failure::None);
  auto read = kbtest::ReadWorkbook(book.bytes);
  ASSERT_TRUE(read.is_object()) << "openpyxl could not open the workbook";
  EXPECT_EQ(read["sheets"], nlohmann::ordered_json::array({"Site Data"}));
  EXPECT_EQ(read["active"], "Site Data");
  EXPECT_TRUE(read["texts"].get<bool>());
  const auto rows = nlohmann::ordered_json::array({{"No", "Nama", "Angka"},
                               {"1", "Toko <A> & \"B\"", "1500.00"},
                               {"2", nullptr, "-3.50"},  // an empty text reads back as an empty cell
                               {"3", "x", wide}});
  EXPECT_EQ(read["rows"], rows);
  ExpectWidth(read["widths"], "A", 4);   // "No" + 2
  ExpectWidth(read["widths"], "B", 16);  // the 14 bytes of the second row + 2
  EXPECT_TRUE(read["widths"]["C"].is_null()) << read["widths"];  // 302 is above the limit
  EXPECT_TRUE(read["widths"]["D"].is_null());
}

// Widths count bytes, not letters; control bytes the format cannot hold are dropped.
TEST(XlsxWriter, MultiByteTextsAndControlBytes) {
  auto book = WriteTextSheet("Site Data", {{"Nama"}, {"Café\x01\x1f Ü"}});
  ASSERT_EQ(book.failure, Failure::None);
  auto read = kbtest::ReadWorkbook(book.bytes);
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read["rows"][1][0], "Café Ü");
  ExpectWidth(read["widths"], "A", 10);  // 8 bytes + 2
  EXPECT_EQ(kb::services::xlsx::CellText("a\tb\nc\x7f\x02"), "a\tb\nc\x7f");
}

TEST(XlsxWriter, HeaderOnlyAndRefusedSheetName) {
  auto header = WriteTextSheet("Site Data", {{"No"}});
  ASSERT_EQ(header.failure, Failure::None);
  auto read = kbtest::ReadWorkbook(header.bytes);
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read["rows"], nlohmann::ordered_json::array({nlohmann::ordered_json::array({"No"})}));
  // A sheet name the format refuses ([ ] : * ? / \ are not allowed) is the sheet failure.
  EXPECT_EQ(WriteTextSheet("a/b", {{"No"}}).failure, Failure::Sheet);
}

// A sheet written row by row goes to temporary files that have no names at any point (a process
// ended in the middle of a workbook leaves nothing in the folder), and a finished workbook is
// handed over as such an open file, which reads back whole.
TEST(XlsxWriter, StreamedSheetsLeaveNoFileBehind) {
  char dir[] = "/tmp/kb-test-xlsx-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_dir = saved ? saved : "";
  ::setenv("TMPDIR", dir, 1);
  auto files = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
    return n;
  };
  const std::vector<std::string> header{"No", "Nama"};
  {
    kb::services::xlsx::SheetWriter given_up("Site Data");
    EXPECT_EQ(files(), 0u);
    ASSERT_TRUE(given_up.AddRow(header));
    for (int i = 1; i <= 5000; ++i) ASSERT_TRUE(given_up.AddRow(std::vector<std::string>{std::to_string(i), "Toko"}));
    EXPECT_EQ(files(), 0u);
  }
  EXPECT_EQ(files(), 0u);

  kb::services::xlsx::SheetWriter writer("Site Data");
  ASSERT_TRUE(writer.AddRow(header));
  ASSERT_TRUE(writer.AddRow(std::vector<std::string>{"1", "Toko <A>"}));
  kb::services::xlsx::Finished book = writer.Finish();
  ASSERT_EQ(book.failure, Failure::None);
  EXPECT_EQ(files(), 0u);
  ASSERT_TRUE(book.file);
  std::string bytes(book.file.size(), '\0');
  ASSERT_EQ(::pread(book.file.fd(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  auto read = kbtest::ReadWorkbook(bytes);
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read["rows"], nlohmann::ordered_json::array({{"No", "Nama"}, {"1", "Toko <A>"}}));
  ExpectWidth(read["widths"], "B", 10);

  if (saved) {
    ::setenv("TMPDIR", saved_dir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
