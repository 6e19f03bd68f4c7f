#include "utils/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kb::utils {

OpenFile OpenFile::TakeOver(const std::string& path) {
  OpenFile file;
  file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ::unlink(path.c_str());
  struct stat st {};
  if (file.fd_ >= 0 && ::fstat(file.fd_, &st) == 0) {
    file.size_ = static_cast<uint64_t>(st.st_size);
  } else {
    file.Close();
  }
  return file;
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
  fd_ = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
  if (fd_ >= 0) size_ = other.size_;
}

OpenFile& OpenFile::operator=(const OpenFile& other) {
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
