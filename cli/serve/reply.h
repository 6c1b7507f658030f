// cli/serve/reply: the responses of "melodi serve", head and body, with the headers that keep
// the page to its own files and let a browser keep what it fetched.
//
// A file's answer carries strong validators, an ETag made of its size and modification time
// and its Last-Modified date, and honours If-None-Match and If-Modified-Since with a 304, and a
// single range of bytes with a 206 (an unsatisfiable one with a 416). A target whose query
// names the file's present version ("?v=VERSION", the ETag's text) may be kept by the browser
// for a year: that address names these very bytes, and a file rewritten has another version.
// Anything else, a version that is not the file's own included, is revalidated at each use.
//
// Offers, in namespace melodi::cli::serve:
//   Reply                   an answer: head (status line and headers, ending in the blank
//                           line), then body, then file_length bytes of file from file_offset
//                           (when open); keep_alive when the connection may take another request
//   ServedFile              a file to answer with: open, its size, modification time, media
//                           type, and the version its address asks for ("" when none)
//   version(file)           the version of file as it is now: its size and modification time
//   error_reply(status, with_body, keep_alive)
//                           the reply of an error status, its body the status line's text (sent
//                           when with_body); a 405 says Allow, a 503 says Retry-After
//   file_reply(request, file, keep_alive)
//                           the reply to a GET or HEAD (no body) of file
//   text_reply(type, text, with_body, keep_alive)
//                           a 200 with text of media type type (sent when with_body), made for
//                           this request alone and so revalidated at each use, with no validator
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "cli/serve/http.h"
#include "cli/unique_fd.h"

namespace melodi::cli::serve {

struct Reply {
  std::string head;
  std::string body;
  UniqueFd file;
  uint64_t file_offset = 0;
  uint64_t file_length = 0;
  bool keep_alive = false;
};

struct ServedFile {
  UniqueFd fd;
  uint64_t size = 0;
  timespec modified{};
  std::string_view type;
  std::string asked_version;
};

std::string version(const ServedFile& file);

Reply error_reply(int status, bool with_body, bool keep_alive);

Reply file_reply(const http::Request& request, ServedFile&& file, bool keep_alive);

Reply text_reply(std::string_view type, std::string text, bool with_body, bool keep_alive);

} // namespace melodi::cli::serve
