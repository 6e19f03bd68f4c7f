/*
 * Owns one file descriptor, -1 when there is none, together with a size that is known only after
 * Measure(). Moving hands the descriptor over, copying duplicates it, and each object closes its
 * own.
 */
#include "utils/open_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace kb::utils {

OpenFile OpenFile::CreateNameless(const std::string& dir, const std::string& prefix) {
  // A name of our own, made with the file so that no other process takes it, and removed before
  // anything is written.
  std::string pattern = (std::filesystem::path(dir) / (prefix + "XXXXXX")).string();
  OpenFile file;
  // mkostemp writes the chosen name into pattern, which unlink then needs.
  file.fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (file.fd_ >= 0) ::unlink(pattern.c_str());
  return file;
}

// Names the descriptor within this process, so it is usable only while this object keeps it open.
std::string OpenFile::Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

bool OpenFile::Measure() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

OpenFile::OpenFile(const OpenFile& other) {
  if (other.fd_ < 0) return;
  // The duplicate shares its file offset with the original. If duplication fails, the copy is left
  // empty.
  fd_ = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
  if (fd_ >= 0) size_ = other.size_;
}

OpenFile& OpenFile::operator=(const OpenFile& other) {
  // The temporary is moved in, so a failed duplication leaves this object empty.
  if (this != &other) *this = OpenFile(other);
  return *this;
}

OpenFile::~OpenFile() { Close(); }

void OpenFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace kb::utils
