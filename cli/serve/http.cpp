// cli/serve/http: the request head, the target's path, ranges, dates and the texts of a response.
#include "cli/serve/http.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

namespace melodi::cli::http {
namespace {

// The characters of a token (a method's name): letters, digits and !#$%&'*+-.^_`|~.
bool is_token(std::string_view text) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kMarks.find(c) != std::string_view::npos;
  });
}

// Visible ASCII, no space: what a request target may hold.
bool is_visible(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

// The value of a hexadecimal digit; -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// path with every %XX replaced by its byte; nullopt for a '%' not followed by two hexadecimal
// digits, and for an escaped NUL, which no file name can hold.
std::optional<std::string> percent_decode(std::string_view path) {
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = hex_value(path[i + 1]);
    const int low = hex_value(path[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lowered;
}

// A field value may hold visible characters, blanks and bytes of UTF-8 and the like, but no
// other control character.
bool is_field_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) < ' ' && c != '\t') || c == '\x7f';
  });
}

std::optional<Request> parse_request_line(std::string_view line) {
  const std::size_t first = line.find(' ');
  const std::size_t second = line.find(' ', first == line.npos ? line.size() : first + 1);
  if (second == line.npos || line.find(' ', second + 1) != line.npos) return std::nullopt;
  Request request{std::string(line.substr(0, first)),
                  std::string(line.substr(first + 1, second - first - 1)),
                  std::string(line.substr(second + 1)),
                  {}};
  if (!is_token(request.method) || !is_visible(request.target)) return std::nullopt;
  if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") return std::nullopt;
  return request;
}

// "name: value"; nullopt for a line without a token before its colon (a folded line, which
// begins with a blank, among them).
std::optional<std::pair<std::string, std::string>> parse_field(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == line.npos || !is_token(line.substr(0, colon))) return std::nullopt;
  const std::string_view value = trim(line.substr(colon + 1));
  if (!is_field_value(value)) return std::nullopt;
  return std::pair{lower(line.substr(0, colon)), std::string(value)};
}

// The number of digits, the largest number for one too long to hold; nullopt for no digits.
std::optional<uint64_t> parse_count(std::string_view digits) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || end != digits.end()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return std::numeric_limits<uint64_t>::max();
  return value;
}

// The number of exactly width digits at the start of text.
std::optional<int> parse_fixed(std::string_view text, std::size_t width) {
  int value = 0;
  if (text.size() < width) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + width, value);
  if (error != std::errc() || end != text.data() + width || text[0] == '-' || text[0] == '+')
    return std::nullopt;
  return value;
}

template <std::size_t N>
std::optional<int> index_of(const std::array<const char*, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

} // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [field, value] : fields) {
    if (field == name) return value;
  }
  return std::nullopt;
}

std::optional<Request> parse_request(std::string_view head) {
  std::size_t end = head.find("\r\n");
  std::optional<Request> request = parse_request_line(head.substr(0, end));
  while (request && end != head.npos) {
    const std::size_t start = end + 2;
    end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end - start);
    if (line.empty()) break;
    auto field = parse_field(line);
    if (!field || (field->first == "host" && request->header("host"))) return std::nullopt;
    request->fields.push_back(std::move(*field));
  }
  return request;
}

// The decoded path is split after decoding, so an escaped '/' separates segments too and an
// escaped ".." is seen as the segment it spells.
std::optional<std::vector<std::string>> decode_path(std::string_view target) {
  if (!target.starts_with('/')) return std::nullopt;
  const std::optional<std::string> path = percent_decode(target.substr(0, target.find('?')));
  if (!path) return std::nullopt;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path->size()) {
    const std::size_t end = std::min(path->find('/', start), path->size());
    std::string segment = path->substr(start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    if (!segment.empty()) segments.push_back(std::move(segment));
    start = end + 1;
  }
  return segments;
}

// One range of bytes in the form "bytes=first-last", "bytes=first-" or "bytes=-count"; a list
// of ranges, another unit or a malformed value asks for nothing the server must honour, and the
// whole file is given.
Range parse_range(std::string_view value, uint64_t size) {
  const std::string_view unit = "bytes=";
  if (value.size() < unit.size() || lower(value.substr(0, unit.size())) != unit) return {};
  const std::string_view spec = trim(value.substr(unit.size()));
  const std::size_t dash = spec.find('-');
  if (dash == spec.npos || spec.find(',') != spec.npos) return {};
  const std::optional<uint64_t> first = parse_count(spec.substr(0, dash));
  const std::optional<uint64_t> last = parse_count(spec.substr(dash + 1));
  const Range unsatisfiable{Range::Kind::kUnsatisfiable};
  if (!first) {
    if (!last) return {};
    if (*last == 0 || size == 0) return unsatisfiable;
    return {Range::Kind::kPart, size - std::min(*last, size), size - 1};
  }
  if (dash + 1 < spec.size() && !last) return {};
  if (last && *last < *first) return {};
  if (*first >= size) return unsatisfiable;
  return {Range::Kind::kPart, *first, std::min(last.value_or(size - 1), size - 1)};
}

std::string_view reason(int status) {
  switch (status) {
  case 200: return "OK";
  case 206: return "Partial Content";
  case 304: return "Not Modified";
  case 400: return "Bad Request";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 405: return "Method Not Allowed";
  case 408: return "Request Timeout";
  case 416: return "Range Not Satisfiable";
  case 421: return "Misdirected Request";
  case 431: return "Request Header Fields Too Large";
  case 503: return "Service Unavailable";
  default: return "Error";
  }
}

std::optional<std::string_view> content_type(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"},
  }};
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == name.npos || (slash != name.npos && dot < slash)) return std::nullopt;
  const std::string extension = lower(name.substr(dot + 1));
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return std::nullopt;
}

std::string date(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[static_cast<std::size_t>(parts.tm_wday)], parts.tm_mday,
                kMonths[static_cast<std::size_t>(parts.tm_mon)], parts.tm_year + 1900,
                parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// "Sun, 06 Nov 1994 08:49:37 GMT": the form date() writes, the one form a client must send.
std::optional<std::time_t> parse_date(std::string_view text) {
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT" ||
      text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' ||
      !index_of(kDays, text.substr(0, 3)))
    return std::nullopt;
  const std::optional<int> month = index_of(kMonths, text.substr(8, 3));
  const std::optional<int> day = parse_fixed(text.substr(5), 2);
  const std::optional<int> year = parse_fixed(text.substr(12), 4);
  const std::optional<int> hour = parse_fixed(text.substr(17), 2);
  const std::optional<int> minute = parse_fixed(text.substr(20), 2);
  const std::optional<int> second = parse_fixed(text.substr(23), 2);
  if (!month || !day || !year || !hour || !minute || !second || *day < 1 || *day > 31 ||
      *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  std::tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = *month;
  parts.tm_mday = *day;
  parts.tm_hour = *hour;
  parts.tm_min = *minute;
  parts.tm_sec = *second;
  return timegm(&parts);
}

} // namespace melodi::cli::http
