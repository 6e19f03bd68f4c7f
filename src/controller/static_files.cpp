/*
 * Serves files from the public template folder, and the favicon, straight from disk. A template
 * request is first screened as text, then resolved to its real location and compared with the
 * resolved root and credentials file; only after that does it become a redirect, a directory
 * listing or a file. SendFile is the common end for files and handles modification dates and byte
 * ranges. The helpers share no state, and the order of checks in ServeTemplate matters, since
 * later steps rely on a target that exists inside the root.
 */
#include "controller/static_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.hpp"
#include "http/url.hpp"

namespace kb::controller {

namespace fs = std::filesystem;

namespace {

// The result is a view into the caller's characters, so it lives no longer than they do.
std::string_view Trim(std::string_view s) {
  auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// File names reach the file system as C strings: a NUL would cut the name short (serving "a.css" for
// "a.css\0.html"), and no file of the template folder has a control byte in its name.
bool HasControlByte(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Compares whole segments: "a/../b" is caught, while "a..b" and "..." pass. The loop condition
// uses <= so that the empty segment after a trailing slash ends the scan normally.
bool HasDotDotSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string_view ContentTypeFor(std::string_view file) {
  size_t slash = file.rfind('/');
  size_t dot = file.rfind('.');
  // A dot counts only in the last segment: "v1.2/readme" has its last dot before the last slash
  // and is plain text. The extension match below is case-sensitive.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "text/plain";
  std::string_view ext = file.substr(dot);
  if (ext == ".js") return "application/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".php") return "text/php";
  if (ext == ".html") return "text/html";
  return "text/plain";
}

std::string HttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// Accepts just the format HttpDate writes, with nothing after it. Any other text, including an
// empty header, gives nullopt, and SendFile then ignores the condition.
std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  std::tm tm{};
  std::string s(text);
  const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift the result by the server's time zone.
  return timegm(&tm);
}

void NotFound(http::Context& c) { c.Answer(404, "text/plain; charset=utf-8", "404 page not found"); }

void Redirect(http::Context& c, std::string location) {
  c.SetHeader("Location", location);
  // The header carries the location as given; only the copy inside the HTML is escaped.
  c.Answer(301, "text/html; charset=utf-8", "<a href=\"" + http::HtmlEscape(location) + "\">Moved Permanently</a>.\n\n");
}

// The resolved form of a path, or the empty path when it does not exist.
fs::path Resolve(const fs::path& p) {
  std::error_code ec;
  // canonical follows symbolic links and removes dot segments, so comparing two results compares
  // real locations rather than spellings.
  fs::path r = fs::canonical(p, ec);
  return ec ? fs::path{} : r;
}

// Compares path components, not characters: "/srv/template2" is not under "/srv/template". A path
// counts as under itself, which lets the root folder be listed.
bool IsUnder(const fs::path& child, const fs::path& root) {
  if (root.empty() || child.empty()) return false;
  auto [r, c] = std::mismatch(root.begin(), root.end(), child.begin(), child.end());
  return r == root.end();
}

fs::path CredentialsFile() {
  return Resolve(fs::path("public/template") / (common::PathSC + ".json"));
}

void SendFile(http::Context& c, const fs::path& file, std::string_view content_type) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return NotFound(c);
  std::ifstream in(file, std::ios::binary);
  if (!in) return c.Answer(403, "text/plain; charset=utf-8", "403 Forbidden");
  // The whole file is held in memory, and ranges are cut from this copy.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return c.Answer(403, "text/plain; charset=utf-8", "403 Forbidden");

  // Set before the date check so that a 304 carries these headers too.
  c.SetHeader("Last-Modified", HttpDate(st.st_mtime));
  c.SetHeader("Accept-Ranges", "bytes");
  if (auto since = ParseHttpDate(c.GetHeader("If-Modified-Since")); since && st.st_mtime <= *since) {
    c.AnswerEmpty(304);
    return;
  }
  // A single byte range; anything else is answered whole.
  std::string_view range = c.GetHeader("Range");
  // For a file of 1000 bytes, "bytes=-200" gives 800 to 999, "bytes=900-" gives 900 to 999,
  // "bytes=500-2000" is cut to 500 to 999, and "bytes=1000-" is answered 416.
  if (range.starts_with("bytes=") && range.find(',') == std::string_view::npos) {
    std::string_view spec = range.substr(6);
    size_t dash = spec.find('-');
    if (dash != std::string_view::npos) {
      size_t size = data.size();
      size_t first = 0, last = size ? size - 1 : 0;
      std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
      bool ok = true;
      // The text must be digits from end to end; empty text, a sign or an overflow clears ok. It
      // never sets ok back to true, so one bad number spoils the range.
      auto num = [&](std::string_view t, size_t& v) {
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        ok = ok && r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty();
      };
      if (a.empty()) {
        size_t suffix = 0;
        num(b, suffix);
        // A suffix longer than the file means the whole file. A suffix of 0 makes first equal to
        // size, which the check below turns into 416.
        if (ok) first = suffix >= size ? 0 : size - suffix;
      } else {
        num(a, first);
        if (!b.empty()) num(b, last);
        if (last >= size) last = size ? size - 1 : 0;
      }
      // An empty file has no byte to send, so any range that gets this far on it is refused.
      if (!ok || size == 0 || first >= size || first > last) {
        c.SetHeader("Content-Range", "bytes */" + std::to_string(size));
        return c.Answer(416, "text/plain; charset=utf-8", "invalid range: failed to overlap");
      }
      c.SetHeader("Content-Range",
                  "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
      return c.Answer(206, content_type, data.substr(first, last - first + 1));
    }
  }
  c.Answer(200, content_type, std::move(data));
}

void ListDirectory(http::Context& c, const fs::path& dir, const fs::path& hidden) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Entries are resolved before comparing, so a link pointing at the hidden file is left out as
    // well.
    if (!hidden.empty() && Resolve(it->path()) == hidden) continue;
    std::string name = it->path().filename().string();
    if (it->is_directory(ec)) name += "/";
    names.push_back(std::move(name));
  }
  if (ec) return c.Answer(500, "text/plain; charset=utf-8", "Error reading directory");
  // Directory iteration has no defined order; sorting keeps the page stable.
  std::sort(names.begin(), names.end());
  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  // Two layers for the link: percent-escaping for the URL, then HTML escaping for the attribute.
  // The visible name needs only the second.
  for (const auto& n : names) body += "<a href=\"" + http::HtmlEscape(http::EscapePath(n)) + "\">" + http::HtmlEscape(n) + "</a>\n";
  body += "</pre>\n";
  c.Answer(200, "text/html; charset=utf-8", std::move(body));
}

}  // namespace

void ServeTemplate(http::Context& c) {
  std::string_view filepath = Trim(c.Param("filepath"));
  std::string_view content_type = ContentTypeFor(filepath);
  c.SetHeader("Content-Type", content_type);

  if (HasDotDotSegment(c.Path()) || HasDotDotSegment(filepath)) {
    return c.Answer(400, "text/plain; charset=utf-8", "invalid URL path");
  }
  if (HasControlByte(filepath)) return NotFound(c);
  fs::path root = Resolve(fs::path(".") / common::Path_public / "template");
  // Leading slashes must go, because joining root with an absolute path would discard root.
  std::string relative(filepath);
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  // A missing root or target both come out as the empty path and end in 404.
  fs::path target = Resolve(root.empty() ? fs::path{} : root / relative);
  // Only what lies inside the template folder is served, never the object store's credentials.
  fs::path credentials = CredentialsFile();
  if (target.empty() || !IsUnder(target, root) || (!credentials.empty() && target == credentials)) {
    return NotFound(c);
  }
  if (c.Path().ends_with("/index.html")) return Redirect(c, "./");

  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    // Without the final slash a browser would resolve the listing's relative links against the
    // parent folder. A path ending in "/css" is redirected to "css/".
    if (!c.Path().ends_with("/")) {
      std::string base = c.Path().substr(c.Path().rfind('/') + 1);
      return Redirect(c, http::EscapePath(base) + "/");
    }
    fs::path index = target / "index.html";
    if (fs::is_regular_file(index, ec)) return SendFile(c, index, "text/html; charset=utf-8");
    return ListDirectory(c, target, credentials);
  }
  SendFile(c, target, content_type);
}

void ServeFavicon(http::Context& c) {
  fs::path file = fs::path(".") / common::Path_public / "favicon.ico";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return NotFound(c);
  SendFile(c, file, "image/x-icon");
}

}  // namespace kb::controller
