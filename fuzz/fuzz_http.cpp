// fuzz/fuzz_http: feeds arbitrary bytes to what "melodi serve" reads of a request: the head,
// the path of its target, a Range value and an HTTP date, and checks what each gives.
//
// Offers:
//   LLVMFuzzerTestOneInput(data, size)  libFuzzer entry; data may be null when size is 0
//
// The input is the head as a client would send it; its fields' values are also tried as a
// range of a file as long as the input and as a date. A violated invariant traps.
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/serve/http.h"

namespace {

namespace http = melodi::cli::http;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A segment names one entry of a folder: never "." or "..", no separator, no NUL.
void check_path(std::string_view target) {
  const auto segments = http::decode_path(target);
  if (!segments) return;
  for (const std::string& segment : *segments) {
    check(!segment.empty() && segment != "." && segment != "..");
    check(segment.find('/') == segment.npos && segment.find('\0') == segment.npos);
  }
}

// A part lies inside the file; a date read back is the date written.
void check_value(std::string_view value, uint64_t size) {
  const http::Range range = http::parse_range(value, size);
  if (range.kind == http::Range::Kind::kPart) check(range.first <= range.last && range.last < size);
  if (const auto time = http::parse_date(value)) check(http::parse_date(http::date(*time)) == time);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), size);
  check_value(head, size);
  const auto request = http::parse_request(head);
  if (!request) return 0;
  check(request->method.find(' ') == std::string::npos);
  check_path(request->target);
  for (const auto& [name, value] : request->fields) {
    check(!name.empty() && name.find(':') == name.npos);
    check(value == http::trim(value) && value.find('\n') == value.npos);
    check_value(value, size);
  }
  return 0;
}
