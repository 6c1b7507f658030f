// cli/serve/web_site: what "melodi serve" answers: the files of one folder, and the SoundFont at
// one fixed path, each answer with the headers that keep the page to its own files.
//
// A request names a file by its path under the folder. The folder is resolved again at each
// request (so a page built while the server runs is served from then on), and so is the file:
// its canonical path must lie inside the folder's, so a symbolic link is followed only where
// it stays inside; it is then opened without following a link put in its place since. Only a
// regular file is served; a folder gives its index.html. Every refusal is a 400 (a path that
// climbs out or cannot be decoded) or a 404 (nothing servable there): nothing says why.
//
// Offers, in namespace melodi::cli:
//   kSoundFontPath          "/soundfont.sf2", the path the SoundFont is served at
//   Reply                   an answer: head (status line and headers, ending in the blank
//                           line), then body, then file_size bytes of file (when open)
//   WebSite(folder, soundfont)
//                           the site: the folder's files, and the SoundFont file (followed
//                           where it is a link: the user named it) at kSoundFontPath
//   answer(head)            the reply to a whole request head: GET or HEAD of a file (HEAD: no
//                           body), 405 with Allow for any other method
//   refusal(status)         the reply of an error status, such as 431 for a head too long
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/unique_fd.h"

namespace melodi::cli {

inline constexpr std::string_view kSoundFontPath = "/soundfont.sf2";

struct Reply {
  std::string head;
  std::string body;
  UniqueFd file;
  uint64_t file_size = 0;
};

class WebSite {
public:
  WebSite(std::string folder, std::string soundfont)
      : folder_(std::move(folder)), soundfont_(std::move(soundfont)) {}

  Reply answer(std::string_view head) const;
  Reply refusal(int status) const;

private:
  std::string folder_;
  std::string soundfont_;
};

} // namespace melodi::cli
