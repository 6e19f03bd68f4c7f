#pragma once
// An open file whose name has been removed already: it lives until the last holder closes it, so
// a file answered in pieces (a spreadsheet) disappears on every path an answer can take, whether
// it is sent whole, cut off by the client or replaced by an error answer.
#include <cstdint>
#include <string>

namespace kb::utils {

class OpenFile {
 public:
  OpenFile() = default;
  // Opens the file at `path` for reading and removes its name; a file that cannot be opened gives
  // a closed OpenFile (and is removed all the same).
  static OpenFile TakeOver(const std::string& path);

  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  // A copy holds a descriptor of its own on the same file (closed when none can be had); reads
  // are positioned (pread), so the holders never move each other's place.
  OpenFile(const OpenFile& other);
  OpenFile& operator=(const OpenFile& other);
  ~OpenFile();

  explicit operator bool() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }  // at the moment it was taken over

 private:
  void Close();
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace kb::utils
