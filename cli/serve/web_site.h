// cli/serve/web_site: what "melodi serve" answers: the page's files in one folder, and the
// SoundFont at one fixed path, to requests addressed to this server alone.
//
// A request must name this server in its Host (127.0.0.1 or localhost, with its port), or it
// is answered 421: a page of another site whose name was made to point here would name that
// site; a request that says it comes from a page of another origin is answered 403.
//
// A request names a file by its path under the folder. The folder is resolved again at each
// request (so a page built while the server runs is served from then on), and so is the file:
// its canonical path must lie inside the folder's, so a symbolic link is followed only where
// it stays inside; it is then opened without following a link put in its place since. Only a
// regular file of the page's kinds (by its extension) is served, never one whose path inside
// the folder has a name beginning with a dot; a folder gives its index.html. A path that
// climbs out or cannot be decoded is a 400, anything else not served a 404: nothing says why.
//
// The page learns the web module's address from a module the site makes for each request,
// kVersionsPath: "export const moduleAddress = 'melodi.wasm?v=VERSION';", VERSION the module
// file's present version. Kept by the browser for a year at that address, the module costs a
// reload no request; built anew, it has another address (see reply.h).
//
// Offers, in namespace melodi::cli::serve:
//   kSoundFontPath          "/soundfont.sf2", the path the SoundFont is served at
//   kModuleName, kVersionsPath
//                           "melodi.wasm", the web module in the folder; "/versions.mjs", the
//                           path of the module that gives its address
//   WebSite(folder, soundfont, port)
//                           the site on port: the folder's files, and the SoundFont file
//                           (followed where it is a link: the user named it) at kSoundFontPath
//   answer(head)            the reply to a whole request head: GET or HEAD of a file (HEAD: no
//                           body), 405 with Allow for any other method. The connection is kept
//                           for another request where HTTP/1.1 allows it and nothing was refused
//   refusal(status)         the reply of an error status, such as 431 for a head too long,
//                           after which the connection is closed
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/serve/reply.h"

namespace melodi::cli::serve {

inline constexpr std::string_view kSoundFontPath = "/soundfont.sf2";
inline constexpr std::string_view kModuleName = "melodi.wasm";
inline constexpr std::string_view kVersionsPath = "/versions.mjs";

class WebSite {
public:
  WebSite(std::string folder, std::string soundfont, uint16_t port);

  Reply answer(std::string_view head) const;
  Reply refusal(int status) const;

private:
  bool names_this_server(std::string_view authority) const;

  std::string folder_;
  std::string soundfont_;
  std::string port_;
};

} // namespace melodi::cli::serve
