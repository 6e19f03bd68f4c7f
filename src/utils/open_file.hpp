#pragma once
// An open file whose name has been removed already: it lives until the last holder closes it, so
// a file answered in pieces (a spreadsheet) disappears on every path an answer can take, whether
// it is sent whole, cut off by the client or replaced by an error answer, and on every way the
// process can end (a stop past its grace, a crash), since the kernel frees it with the process.
#include <cstdint>
#include <string>

namespace kb::utils {

class OpenFile {
 public:
  OpenFile() = default;
  // Makes an empty file in `dir` that can be read and written, and removes its name (`prefix`
  // and six random characters) at once; a closed OpenFile when none can be made. A library that
  // wants a file name writes to it through Path().
  static OpenFile CreateNameless(const std::string& dir, const std::string& prefix);

  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  // A copy holds a descriptor of its own on the same file (closed when none can be had); reads
  // are positioned (pread), so the holders never move each other's place.
  OpenFile(const OpenFile& other);
  OpenFile& operator=(const OpenFile& other);
  ~OpenFile();

  explicit operator bool() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The name this process reaches the open file by ("/proc/self/fd/<n>").
  std::string Path() const;
  uint64_t size() const { return size_; }  // as Measure() last found it
  // Reads the file's size again, after it was written through Path(); false when it cannot.
  bool Measure();

 private:
  void Close();
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace kb::utils
