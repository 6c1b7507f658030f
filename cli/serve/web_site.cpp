// cli/serve/web_site: requests resolved to files, and the replies with their headers.
#include "cli/serve/web_site.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "cli/serve/http.h"

namespace melodi::cli {
namespace {

// The page may load its own scripts, styles, module and data, and compile WebAssembly; nothing
// from elsewhere, no plugin, and no other page may frame it. The score's SVG (Verovio's) carries
// inline styles and its music font as a data: URL, which it needs to draw staff lines, bar
// lines and glyphs.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

struct File {
  UniqueFd fd;
  uint64_t size = 0;
  std::string path; // canonical; its extension gives the type
  bool folder = false;
};

// The canonical form of path; "" when it names nothing or cannot be resolved.
std::string canonical(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Whether the canonical path lies inside the canonical folder, or is the folder.
bool inside(std::string_view path, std::string_view folder) {
  if (folder == "/") return true;
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The regular file or folder at path, opened and checked for what it is after opening; its
// type is looked at first, so no other kind of file (a FIFO, a device) is ever opened. With
// follow false, a link at path is refused.
std::optional<File> open_entry(const std::string& path, bool follow) {
  struct stat status {};
  const auto servable = [&] { return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode); };
  if (stat(path.c_str(), &status) != 0 || !servable()) return std::nullopt;
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
  UniqueFd fd(open(path.c_str(), flags));
  if (!fd || fstat(fd.get(), &status) != 0 || !servable()) return std::nullopt;
  return File{std::move(fd), static_cast<uint64_t>(status.st_size), path, S_ISDIR(status.st_mode)};
}

// The regular file or folder that path resolves to inside root.
std::optional<File> entry_inside(const std::string& path, const std::string& root) {
  const std::string found = canonical(path);
  if (found.empty() || !inside(found, root)) return std::nullopt;
  return open_entry(found, false);
}

// The file that the segments name inside folder: a folder's own index.html for a folder.
std::optional<File> find_file(const std::string& folder, const std::vector<std::string>& segments) {
  const std::string root = canonical(folder);
  if (root.empty()) return std::nullopt;
  std::string path = root;
  for (const std::string& segment : segments)
    path += "/" + segment;
  std::optional<File> file = entry_inside(path, root);
  if (file && file->folder) file = entry_inside(file->path + "/index.html", root);
  return file;
}

std::string reply_head(int status, std::string_view type, uint64_t length, bool allow) {
  std::string head =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(http::reason(status)) + "\r\n";
  head += "Date: " + http::date(std::time(nullptr)) + "\r\n";
  head += "Content-Type: " + std::string(type) + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Cache-Control: no-cache\r\n";
  head += "Content-Security-Policy: " + std::string(kContentSecurityPolicy) + "\r\n";
  head += "X-Content-Type-Options: nosniff\r\n";
  if (allow) head += "Allow: GET, HEAD\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

Reply error_reply(int status, bool with_body) {
  const std::string text = std::to_string(status) + " " + std::string(http::reason(status)) + "\n";
  Reply reply;
  reply.head = reply_head(status, "text/plain; charset=utf-8", text.size(), status == 405);
  if (with_body) reply.body = text;
  return reply;
}

Reply file_reply(File&& file, bool with_body) {
  Reply reply;
  reply.head = reply_head(200, http::content_type(file.path), file.size, false);
  if (!with_body) return reply;
  reply.file = std::move(file.fd);
  reply.file_size = file.size;
  return reply;
}

} // namespace

Reply WebSite::answer(std::string_view head) const {
  const std::optional<http::Request> request = http::parse_request(head);
  if (!request) return refusal(400);
  if (request->method != "GET" && request->method != "HEAD") return refusal(405);
  const bool with_body = request->method == "GET";
  const std::optional<std::vector<std::string>> segments = http::decode_path(request->target);
  if (!segments) return error_reply(400, with_body);
  const bool soundfont = segments->size() == 1 && "/" + segments->front() == kSoundFontPath;
  std::optional<File> file =
      soundfont ? open_entry(soundfont_, true) : find_file(folder_, *segments);
  if (!file || file->folder) return error_reply(404, with_body);
  return file_reply(std::move(*file), with_body);
}

Reply WebSite::refusal(int status) const {
  return error_reply(status, true);
}

} // namespace melodi::cli
