// cli/serve/http: the little of HTTP/1.1 that "melodi serve" speaks: request heads read whole,
// the few headers it looks at, and the texts of its responses. No request body is ever read.
//
// Offers, in namespace melodi::cli::http:
//   kMaxHead                the longest request head read, in bytes; a longer one is refused
//   Request                 the request line (method, target as sent, version) and the header
//                           fields, names in lower case, values without surrounding blanks;
//                           header(name) the value of the field name, nullopt when absent
//   parse_request(head)     the request of a whole head (ending in its blank line); nullopt when
//                           the line is not "METHOD TARGET HTTP/1.x" with a token for the method
//                           and visible characters for the target, a field is not "name: value",
//                           or Host is given twice
//   decode_path(target)     the segments of target's path, percent-decoded, empty ones dropped,
//                           without the query; nullopt when the target does not begin with
//                           '/', holds a bad escape or a NUL, or has a segment "." or ".."
//   Range                   a byte range asked for: kWhole (no single range: the whole file),
//                           kPart (bytes first to last, both included) or kUnsatisfiable
//   parse_range(value, size)  the range that a Range field's value asks of a file of size bytes
//   trim(text)              text without the blanks (spaces, tabs) around it
//   reason(status)          the reason phrase of a status the server gives
//   content_type(name)      the media type that the extension of a file's name gives; nullopt
//                           for an extension that is not one of the page's kinds of file
//   date(time)              time as an HTTP date, "Sun, 06 Nov 1994 08:49:37 GMT"
//   parse_date(text)        the time of an HTTP date in that form; nullopt for any other text
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace melodi::cli::http {

inline constexpr std::size_t kMaxHead = 16 * 1024;

struct Request {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> fields;

  std::optional<std::string_view> header(std::string_view name) const;
};

std::optional<Request> parse_request(std::string_view head);

std::optional<std::vector<std::string>> decode_path(std::string_view target);

struct Range {
  enum class Kind { kWhole, kPart, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  uint64_t first = 0;
  uint64_t last = 0;
};

Range parse_range(std::string_view value, uint64_t size);

std::string_view trim(std::string_view text);

std::string_view reason(int status);

std::optional<std::string_view> content_type(std::string_view name);

std::string date(std::time_t time);

std::optional<std::time_t> parse_date(std::string_view text);

} // namespace melodi::cli::http
