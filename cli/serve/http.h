// cli/serve/http: the little of HTTP/1.1 that "melodi serve" speaks: it reads one request
// head, writes one response and closes the connection, so no header of the request matters and
// no body is ever read.
//
// Offers, in namespace melodi::cli::http:
//   kMaxHead                the longest request head read, in bytes; a longer one is refused
//   Request                 the request line: method, target (as sent) and version
//   parse_request(head)     the request line of head (up to its first CRLF); nullopt when it is
//                           not "METHOD TARGET HTTP/1.x" with a token for the method and
//                           visible characters for the target
//   decode_path(target)     the segments of target's path, percent-decoded, empty ones dropped,
//                           without the query; nullopt when the target does not begin with
//                           '/', holds a bad escape or a NUL, or has a segment "." or ".."
//   reason(status)          the reason phrase of a status the server gives
//   content_type(name)      the media type that the extension of a file's name gives;
//                           application/octet-stream for one it does not know
//   date(time)              time as an HTTP date, "Sun, 06 Nov 1994 08:49:37 GMT"
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melodi::cli::http {

inline constexpr std::size_t kMaxHead = 16 * 1024;

struct Request {
  std::string method;
  std::string target;
  std::string version;
};

std::optional<Request> parse_request(std::string_view head);

std::optional<std::vector<std::string>> decode_path(std::string_view target);

std::string_view reason(int status);

std::string_view content_type(std::string_view name);

std::string date(std::time_t time);

} // namespace melodi::cli::http
