#pragma once
// The body of an answer as Beast writes it: a text, or an open file (a spreadsheet download) sent
// in pieces of kFilePiece bytes read as the socket takes them, so that an answer of any size holds
// one piece in memory. Seen by the server only.
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "utils/open_file.hpp"

namespace kb::http {

struct AnswerBody {
  static constexpr std::size_t kFilePiece = 64 * 1024;

  struct value_type {
    std::string text;
    utils::OpenFile file;  // sent instead of `text` when open
  };

  static std::uint64_t size(const value_type& body) { return body.file ? body.file.size() : body.text.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      if (!body_.file) return {{const_buffers_type(body_.text.data(), body_.text.size()), false}};
      const std::uint64_t size = body_.file.size();
      if (offset_ >= size) return boost::none;
      if (!piece_) piece_ = std::make_unique<char[]>(kFilePiece);
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kFilePiece, size - offset_));
      ssize_t n;
      do {
        n = ::pread(body_.file.fd(), piece_.get(), want, static_cast<off_t>(offset_));
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        // A file shorter than its announced length cannot be answered whole: the connection ends.
        ec = n < 0 ? boost::beast::error_code(errno, boost::system::generic_category())
                   : boost::beast::error_code(static_cast<int>(boost::system::errc::io_error), boost::system::generic_category());
        return boost::none;
      }
      offset_ += static_cast<std::uint64_t>(n);
      return {{const_buffers_type(piece_.get(), static_cast<std::size_t>(n)), offset_ < size}};
    }

   private:
    const value_type& body_;
    std::uint64_t offset_ = 0;
    std::unique_ptr<char[]> piece_;
  };
};

}  // namespace kb::http
