// cli/serve/reply: status lines, headers, validators and ranges.
#include "cli/serve/reply.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

namespace melodi::cli::serve {
namespace {

// The page may load its own scripts, styles, module and data, and compile WebAssembly; nothing
// from elsewhere, no plugin, and no other page may frame it. The score's SVG (Verovio's) carries
// inline styles and its music font as a data: URL, which it needs to draw staff lines, bar
// lines and glyphs.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src 'self'; img-src 'self' data:; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";
constexpr std::string_view kRevalidate = "no-cache";
constexpr std::string_view kKeepForAYear = "public, max-age=31536000, immutable";
constexpr int kRetrySeconds = 1;

// The status line, the headers every answer carries, then fields (each ending in CRLF), the
// connection's fate and the blank line.
std::string reply_head(int status, std::string_view fields, bool keep_alive) {
  std::string head =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(http::reason(status)) + "\r\n";
  head += "Date: " + http::date(std::time(nullptr)) + "\r\n";
  head += "Content-Security-Policy: " + std::string(kContentSecurityPolicy) + "\r\n";
  head += "X-Content-Type-Options: nosniff\r\n";
  head += fields;
  if (!keep_alive) head += "Connection: close\r\n";
  return head + "\r\n";
}

std::string field(std::string_view name, std::string_view value) {
  return std::string(name) + ": " + std::string(value) + "\r\n";
}

// The reply of status with text as its body (sent when with_body), revalidated at each use;
// fields are more headers.
Reply text_of(int status, std::string_view type, std::string text, std::string_view fields,
              bool with_body, bool keep_alive) {
  const std::string all = field("Content-Type", type) +
                          field("Content-Length", std::to_string(text.size())) +
                          field("Cache-Control", kRevalidate) + std::string(fields);
  Reply reply;
  reply.head = reply_head(status, all, keep_alive);
  if (with_body) reply.body = std::move(text);
  reply.keep_alive = keep_alive;
  return reply;
}

// Whether an If-None-Match list names tag ("*" names any): compared weakly, as the field asks.
bool names_tag(std::string_view list, std::string_view tag) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view entry = http::trim(list.substr(0, comma));
    if (entry.starts_with("W/")) entry.remove_prefix(2);
    if (entry == "*" || entry == tag) return true;
    list.remove_prefix(comma == list.npos ? list.size() : comma + 1);
  }
  return false;
}

// Whether the browser's copy is the file as it is: If-None-Match decides when given, else
// If-Modified-Since.
bool unchanged(const http::Request& request, std::string_view tag, std::time_t modified) {
  if (const auto list = request.header("if-none-match")) return names_tag(*list, tag);
  const auto since = request.header("if-modified-since");
  const std::optional<std::time_t> date = since ? http::parse_date(*since) : std::nullopt;
  return date && modified <= *date;
}

// The range asked for, when it is asked of this very file: If-Range, when given, must name its
// tag or its date exactly, or the whole file is given.
http::Range asked_range(const http::Request& request, const ServedFile& file, std::string_view tag,
                        std::string_view date) {
  const auto range = request.header("range");
  if (request.method != "GET" || !range) return {};
  const auto condition = request.header("if-range");
  if (condition && *condition != tag && *condition != date) return {};
  return http::parse_range(*range, file.size);
}

} // namespace

std::string version(const ServedFile& file) {
  char text[64];
  std::snprintf(text, sizeof text, "%" PRIx64 "-%llx-%lx", file.size,
                static_cast<unsigned long long>(file.modified.tv_sec), file.modified.tv_nsec);
  return text;
}

Reply error_reply(int status, bool with_body, bool keep_alive) {
  std::string fields;
  if (status == 405) fields += field("Allow", "GET, HEAD");
  if (status == 503) fields += field("Retry-After", std::to_string(kRetrySeconds));
  return text_of(status, "text/plain; charset=utf-8",
                 std::to_string(status) + " " + std::string(http::reason(status)) + "\n", fields,
                 with_body, keep_alive);
}

Reply text_reply(std::string_view type, std::string text, bool with_body, bool keep_alive) {
  return text_of(200, type, std::move(text), "", with_body, keep_alive);
}

Reply file_reply(const http::Request& request, ServedFile&& file, bool keep_alive) {
  const std::string now = version(file);
  const std::string tag = "\"" + now + "\"";
  const std::string date = http::date(file.modified.tv_sec);
  const bool named = !file.asked_version.empty() && file.asked_version == now;
  std::string fields = field("Cache-Control", named ? kKeepForAYear : kRevalidate) +
                       field("ETag", tag) + field("Last-Modified", date);
  Reply reply;
  reply.keep_alive = keep_alive;
  if (unchanged(request, tag, file.modified.tv_sec)) {
    reply.head = reply_head(304, fields, keep_alive);
    return reply;
  }
  const http::Range range = asked_range(request, file, tag, date);
  const std::string size = std::to_string(file.size);
  if (range.kind == http::Range::Kind::kUnsatisfiable) {
    reply = error_reply(416, true, keep_alive);
    reply.head.insert(reply.head.find("\r\n") + 2, field("Content-Range", "bytes */" + size));
    return reply;
  }
  int status = 200;
  reply.file_offset = 0;
  reply.file_length = file.size;
  if (range.kind == http::Range::Kind::kPart) {
    status = 206;
    reply.file_offset = range.first;
    reply.file_length = range.last - range.first + 1;
    fields += field("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                         std::to_string(range.last) + "/" + size);
  }
  fields += field("Content-Type", file.type) + field("Accept-Ranges", "bytes") +
            field("Content-Length", std::to_string(reply.file_length));
  reply.head = reply_head(status, fields, keep_alive);
  if (request.method == "GET") reply.file = std::move(file.fd);
  return reply;
}

} // namespace melodi::cli::serve
