// The upload rules that need no server: extensions, the checks, names and folders, and what each
// store setting does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "common/settings.hpp"
#include "services/upload/upload.hpp"

namespace up = kb::services::upload;

namespace {

// The PNG signature followed by four bytes that are no image data. The cases that accept this
// content show that the check goes by the leading bytes and decodes no picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
const std::string kJpeg = std::string("\xFF\xD8\xFF\xDB", 4) + "data";

kb::http::FormFile File(std::string filename, std::string content) {
  kb::http::FormFile f;
  f.field = "comp_image";
  f.filename = std::move(filename);
  f.content = std::move(content);
  return f;
}

// Only a dot after the last slash counts, so "dir.v2/logo" has no extension, while a trailing dot
// is itself the extension. Case is kept, which matters to the check that refuses "a.PNG".
TEST(Upload, FileExtensionIsTheLastDotOfTheLastElement) {
  struct Case {
    const char* name;
    const char* ext;
  } cases[] = {{"logo.png", ".png"},        {"photo.backup.jpg", ".jpg"}, {"logo", ""},
               {"dir.v2/logo", ""},         {"a/b.c/d.jpeg", ".jpeg"},    {"logo.", "."},
               {"logo.PNG", ".PNG"},        {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(up::FileExtension(c.name), c.ext) << c.name;
}

TEST(Upload, ChecksSizeThenExtensionThenContent) {
  // Zero padding brings this to exactly kMaxUploadBytes, the largest size accepted; one byte more
  // is refused.
  std::string largest = kPng + std::string(up::kMaxUploadBytes - kPng.size(), '\0');
  // Files that break two rules pin the order: the oversized "a.txt" reports its size, and "a.gif"
  // holding "GIF89a" reports its extension.
  struct Case {
    kb::http::FormFile file;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {File("a.png", largest), nullptr},
      {File("a.png", largest + "x"), up::kTooLarge},
      {File("a.txt", largest + "x"), up::kTooLarge},
      {File("a.png", kPng), nullptr},
      {File("a.jpg", kJpeg), nullptr},
      {File("a.jpeg", kJpeg), nullptr},
      {File("a.PNG", kPng), up::kExtensionRefused},
      {File("a.gif", "GIF89a"), up::kExtensionRefused},
      {File("a", kPng), up::kExtensionRefused},
      {File("a.gif", kPng), up::kExtensionRefused},
      // An allowed extension over other content names the content as the cause.
      {File("a.png", kJpeg), up::kNotPng},
      {File("a.jpg", kPng), up::kNotJpeg},
      {File("a.jpeg", "GIF89a"), up::kNotJpeg},
      {File("a.png", ""), up::kNotPng},
      {File("a.png", "\x89PNG"), up::kNotPng},
  };
  for (const auto& c : cases) {
    auto st = up::CheckUpload(c.file);
    if (c.error == nullptr) {
      EXPECT_TRUE(st.ok()) << c.file.filename << ": " << st.error;
    } else {
      EXPECT_EQ(st.error, c.error) << c.file.filename;
    }
  }
}

// The name "x" has no extension, so each answer can come only from the bytes.
TEST(Upload, DetectsTheContentType) {
  EXPECT_EQ(up::DetectContentType(File("x", kPng)), "image/png");
  EXPECT_EQ(up::DetectContentType(File("x", kJpeg)), "image/jpeg");
  EXPECT_EQ(up::DetectContentType(File("x", std::string("\x01\x02\x03", 3))), "application/octet-stream");
}

TEST(Upload, NamesAndFoldersFollowTheClock) {
  const kb::utils::Time t = kb::utils::TimeFromUnix(1797206400, 0);  // 2026-12-14T00:00:00Z
  EXPECT_EQ(up::UploadFolder("/produk", t), "public/data_upload/produk/2026/12/14");
  EXPECT_EQ(up::UploadFolder("//toko", t), "public/data_upload/toko/2026/12/14");
  // The backslash becomes a slash but is not stripped as leading slashes are, so two slashes
  // remain before "user".
  EXPECT_EQ(up::UploadFolder("\\user", t), "public/data_upload//user/2026/12/14");
  // Both names share one instant and extension, so only the random UUID part can keep them apart.
  std::string a = up::StoredFileName(".png", t), b = up::StoredFileName(".png", t);
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}_1797206400\\.png")))
      << a;
  EXPECT_NE(a, b);
}

// Upload folders are relative paths, so each test works inside its own temporary directory. The
// working directory and the store settings belong to the whole process, so these tests must not
// overlap within one.
class UploadStores : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("kb-upload-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // Two trailing slashes, which must not show up in the URLs built from this origin.
    kb::common::Mainclientorigin = "http://localhost:3001//";
  }
  void TearDown() override {
    // Leave the directory before deleting it; otherwise the process would stand in a removed
    // directory and the next SetUp could not read its current path.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    kb::common::WhereFileStored.clear();
    kb::common::Mainclientorigin.clear();
  }
  size_t Files() {
    size_t n = 0;
    // Nothing creates "public" until a file is stored, and the iterator below would throw on a
    // missing directory.
    if (!std::filesystem::exists(dir_ / "public")) return 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "public")) n += e.is_regular_file();
    return n;
  }
  std::filesystem::path dir_, old_;
  kb::http::Context c_{kb::http::Request{}};
};

TEST_F(UploadStores, LocalStoreSavesTheBytesUnderAGeneratedName) {
  kb::common::WhereFileStored = "local";
  auto r = up::SwitchUpload(c_, File("../../escape.png", kPng), "/toko");
  ASSERT_TRUE(r.ok()) << r.error;
  const std::string prefix = "http://localhost:3001/public/data_upload/toko/";
  ASSERT_EQ(r.value->rfind(prefix, 0), 0u) << *r.value;
  // Cutting the origin and its slash off the URL leaves "public/data_upload/toko/...", the path of
  // the saved file below dir_.
  std::filesystem::path saved = dir_ / r.value->substr(std::string("http://localhost:3001/").size());
  std::ifstream in(saved, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), kPng);
  EXPECT_EQ(r.value->find(".."), std::string::npos);

  auto refused = up::SwitchUpload(c_, File("logo.png", "not an image"), "/toko");
  EXPECT_EQ(refused.error, up::kNotPng);
  // The one file is from the accepted upload; the refused one added none.
  EXPECT_EQ(Files(), 1u);
}

TEST_F(UploadStores, OtherSettingsStoreNothing) {
  // Settings match exactly, case included. An unknown one gives success with an empty URL, so ok()
  // alone does not mean that a file was stored.
  for (const char* setting : {"", "GCS", "Local", "ftp"}) {
    kb::common::WhereFileStored = setting;
    auto r = up::SwitchUpload(c_, File("logo.png", kPng), "/toko");
    ASSERT_TRUE(r.ok()) << setting;
    EXPECT_EQ(*r.value, "") << setting;
  }
  // Cloud stores without a client fail with their own message, after the common checks.
  kb::common::WhereFileStored = "gcs";
  EXPECT_EQ(up::SwitchUpload(c_, File("logo.gif", kPng), "/toko").error, up::kExtensionRefused);
  EXPECT_EQ(up::SwitchUpload(c_, File("logo.png", kPng), "/toko").error.rfind("failed to close writer: ", 0), 0u);
  kb::common::WhereFileStored = "s3";
  EXPECT_EQ(up::SwitchUpload(c_, File("logo.png", kPng), "/toko").error.rfind("failed to upload file: ", 0), 0u);
  EXPECT_EQ(Files(), 0u);
}

}  // namespace
