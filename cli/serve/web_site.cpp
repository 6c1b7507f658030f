// cli/serve/web_site: requests checked and resolved to files.
#include "cli/serve/web_site.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "cli/serve/http.h"

namespace melodi::cli::serve {
namespace {

struct Entry {
  ServedFile file;
  std::string path; // canonical; its extension gives the type
  bool folder = false;
};

// The canonical form of path; "" when it names nothing or cannot be resolved.
std::string canonical(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Whether the canonical path lies inside the canonical folder, or is the folder, with no name
// beginning with a dot on the way.
bool inside(std::string_view path, std::string_view folder) {
  if (folder == "/") folder = "";
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/') &&
         path.find("/.", folder.size()) == path.npos;
}

// The regular file or folder at path, opened and checked for what it is after opening; its
// type is looked at first, so no other kind of file (a FIFO, a device) is ever opened. With
// follow false, a link at path is refused.
std::optional<Entry> open_entry(const std::string& path, bool follow) {
  struct stat status {};
  const auto servable = [&] { return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode); };
  if (stat(path.c_str(), &status) != 0 || !servable()) return std::nullopt;
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
  UniqueFd fd(open(path.c_str(), flags));
  if (!fd || fstat(fd.get(), &status) != 0 || !servable()) return std::nullopt;
  Entry entry;
  entry.file.fd = std::move(fd);
  entry.file.size = static_cast<uint64_t>(status.st_size);
  entry.file.modified = status.st_mtim;
  entry.path = path;
  entry.folder = S_ISDIR(status.st_mode);
  return entry;
}

// The regular file or folder that path resolves to inside root.
std::optional<Entry> entry_inside(const std::string& path, const std::string& root) {
  const std::string found = canonical(path);
  if (found.empty() || !inside(found, root)) return std::nullopt;
  return open_entry(found, false);
}

// The file of the page that the segments name inside folder: a folder's own index.html for a
// folder; nothing of a kind the page is not made of.
std::optional<Entry> find_file(const std::string& folder,
                               const std::vector<std::string>& segments) {
  const std::string root = canonical(folder);
  if (root.empty()) return std::nullopt;
  std::string path = root;
  for (const std::string& segment : segments)
    path += "/" + segment;
  std::optional<Entry> entry = entry_inside(path, root);
  if (entry && entry->folder) entry = entry_inside(entry->path + "/index.html", root);
  const auto type = entry ? http::content_type(entry->path) : std::nullopt;
  if (!type || entry->folder) return std::nullopt;
  entry->file.type = *type;
  return entry;
}

// The version that the query of target asks for: the value of its first "v=" parameter; ""
// when it names none.
std::string asked_version(std::string_view target) {
  const std::size_t question = target.find('?');
  std::string_view query = question == target.npos ? "" : target.substr(question + 1);
  while (!query.empty()) {
    const std::string_view parameter = query.substr(0, query.find('&'));
    if (parameter.starts_with("v=")) return std::string(parameter.substr(2));
    query.remove_prefix(std::min(query.size(), parameter.size() + 1));
  }
  return "";
}

// The page's module of versions: the address of the web module that names its present version,
// so that the browser keeps the module until it is built anew, and asks for nothing before.
std::optional<std::string> versions_module(const std::string& folder) {
  const std::optional<Entry> module = find_file(folder, {std::string(kModuleName)});
  if (!module) return std::nullopt;
  return "export const moduleAddress = '" + std::string(kModuleName) +
         "?v=" + version(module->file) + "';\n";
}

// Whether the connection may take another request after this one: HTTP/1.1 unless the client
// said close, and no body follows the head (none is ever read).
bool may_keep(const http::Request& request) {
  const auto connection = request.header("connection");
  const auto length = request.header("content-length");
  return request.version == "HTTP/1.1" &&
         !(connection && connection->find("close") != std::string_view::npos) &&
         !(length && *length != "0") && !request.header("transfer-encoding");
}

} // namespace

WebSite::WebSite(std::string folder, std::string soundfont, uint16_t port)
    : folder_(std::move(folder)), soundfont_(std::move(soundfont)), port_(std::to_string(port)) {}

// "127.0.0.1:port" or "localhost:port" (any case), the port left out where it is HTTP's own.
bool WebSite::names_this_server(std::string_view authority) const {
  const std::size_t colon = authority.rfind(':');
  const std::string_view port = colon == authority.npos ? "80" : authority.substr(colon + 1);
  std::string host(authority.substr(0, colon));
  for (char& c : host)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return port == port_ && (host == "127.0.0.1" || host == "localhost");
}

Reply WebSite::answer(std::string_view head) const {
  const std::optional<http::Request> request = http::parse_request(head);
  if (!request) return refusal(400);
  const auto host = request->header("host");
  if (!host && request->version == "HTTP/1.1") return refusal(400);
  if (host && !names_this_server(*host)) return refusal(421);
  const auto origin = request->header("origin");
  if (origin && !(origin->starts_with("http://") && names_this_server(origin->substr(7))))
    return refusal(403);
  if (request->method != "GET" && request->method != "HEAD") return refusal(405);
  const bool with_body = request->method == "GET";
  const bool keep = may_keep(*request);
  const std::optional<std::vector<std::string>> segments = http::decode_path(request->target);
  if (!segments) return error_reply(400, with_body, false);
  if (segments->size() == 1 && "/" + segments->front() == kVersionsPath) {
    std::optional<std::string> versions = versions_module(folder_);
    if (!versions) return error_reply(404, with_body, keep);
    return text_reply(*http::content_type(kVersionsPath), std::move(*versions), with_body, keep);
  }
  std::optional<Entry> entry;
  if (segments->size() == 1 && "/" + segments->front() == kSoundFontPath) {
    entry = open_entry(soundfont_, true);
    if (entry && !entry->folder) entry->file.type = "application/octet-stream";
  } else {
    entry = find_file(folder_, *segments);
  }
  if (!entry || entry->folder) return error_reply(404, with_body, keep);
  entry->file.asked_version = asked_version(request->target);
  return file_reply(*request, std::move(entry->file), keep);
}

Reply WebSite::refusal(int status) const {
  return error_reply(status, true, false);
}

} // namespace melodi::cli::serve
